// The --check run on the batch runner: the schema loaded on the calling
// thread before the workers start (they only read it), each record parsed and
// checked on a worker, and its lines numbered in file order by the runner.
#include "app/check_batch.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/batch.h"
#include "app/record_finder.h"
#include "app/rule_warnings.h"
#include "app/session.h"
#include "dialogs/messages.h"
#include "platform/unicode_text.h"
#include "schema/rule_check.h"

namespace vellumin {

namespace {

constexpr std::string_view CONTROL_NUMBER_TAG = "001";

// Bytes of the record that a terminal would take as controls are shown as
// escapes (visible_text).
void append_printable(std::string& out, std::string_view text) { out += visible_text(text); }

// "001 ..." with the record's control number, or "no 001".
std::string control_number_of(const MarcRecord& record) {
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (node->code == ' ' && std::string_view(node->tag, 3) == CONTROL_NUMBER_TAG) {
            std::string_view text = node->text;
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            std::string shown;
            append_printable(shown, text);
            return fill_message(messages::CHECK_CONTROL_NUMBER, {shown});
        }
    }
    return messages::CHECK_NO_CONTROL_NUMBER;
}

// One worker's checker: its own record to parse into.
struct RecordChecker {
    const MarcRecord& separators;
    const Schema& schema;
    SchemaFlavour flavour;
    std::unique_ptr<MarcRecord> record;
    std::size_t capacity = 0;  // of the record's image buffer

    // Lines without their record number: "\t" stands where it goes.
    bool operator()(const BatchRecord& in, std::string& out) {
        if (in.damaged) {
            CheckDetail detail;
            if (in.length > 0) {
                detail = check_image(separators, in.bytes, in.length);
                // The structure check failed, but what it can read of the fields
                // gives the 001; the parse reads only inside the image.
                parse_image(*record, capacity, separators, in.bytes, in.length);
            } else {
                record_clear(*record);
            }
            if (detail.result == CheckResult::Ok) detail.result = CheckResult::NoRecord;
            out += fill_message(messages::CHECK_LINE, {"\t", control_number_of(*record), messages::CHECK_DAMAGED_PLACE,
                                                       describe_check(detail)});
            out += '\n';
            return true;
        }
        parse_image(*record, capacity, separators, in.bytes, in.length);
        const std::vector<RuleWarning> warnings = check_rules(*record, schema, flavour);
        if (warnings.empty()) return false;
        const std::string number = control_number_of(*record);
        for (const RuleWarning& warning : warnings) {
            std::string text;
            append_printable(text, warning_text(warning));
            std::string place;
            append_printable(place, warning_place(warning));
            out += fill_message(messages::CHECK_LINE, {"\t", number, place, text});
            out += '\n';
        }
        return true;
    }
};

// Puts the record's number where each of its lines holds "\t" first.
void number_lines(std::int64_t number, std::string_view made, std::string& out) {
    const std::string digits = std::to_string(number);
    std::size_t start = 0;
    while (start < made.size()) {
        std::size_t end = made.find('\n', start);
        if (end == std::string_view::npos) end = made.size() - 1;
        const std::string_view line = made.substr(start, end + 1 - start);
        const std::size_t mark = line.find('\t');
        if (mark == std::string_view::npos) {
            out += line;
        } else {
            out += line.substr(0, mark);
            out += digits;
            out += line.substr(mark + 1);
        }
        start = end + 1;
    }
}

}  // namespace

int run_check(const Invocation& invocation, SchemaShelf& shelf, std::FILE* out, std::FILE* err,
              const PieceScanSettings& settings) {
    std::fflush(out);  // the lines go to its descriptor
    BatchInput input;
    if (!open_invocation_input(invocation, input, err)) return CHECK_FAILED;
    BatchTotals totals;
    if (input.separators) {
        const SchemaFlavour flavour = schema_flavour(input.separators->format);
        const SchemaLoad& load = shelf_schema(shelf, flavour);
        if (!load.ok()) {
            tell_batch(err, schema_problem(shelf, flavour, load));
            return CHECK_FAILED;
        }
        const MarcRecord& separators = *input.separators;
        const BatchWorkMaker make_work = [&separators, &load, flavour]() -> BatchWork {
            auto checker = std::make_shared<RecordChecker>(
                RecordChecker{separators, load.schema, flavour, record_new(separators.format)});
            return [checker](const BatchRecord& record, std::string& made) { return (*checker)(record, made); };
        };
        totals = run_batch(input, make_work, fileno(out), number_lines, settings);
    } else {
        totals.problem = input.copy_problem;
    }
    if (!totals.problem.empty()) {
        tell_batch(err, totals.problem);
        return CHECK_FAILED;
    }
    return totals.counted > 0 ? CHECK_FOUND : CHECK_CLEAN;
}

}  // namespace vellumin
