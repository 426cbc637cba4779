// The --check run on the batch runner: the schema loaded on the calling
// thread before the workers start (they only read it), each record parsed and
// checked on a worker, and its lines numbered in file order by the runner.
#include "batch/check_batch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "marc/input_format.h"
#include "platform/unicode_text.h"
#include "records/check_text.h"
#include "records/record_finder.h"
#include "schema/rule_check.h"
#include "schema/rule_warnings.h"
#include "text/messages.h"

namespace vellumin {

namespace {

constexpr std::string_view CONTROL_NUMBER_TAG = "001";

// Bytes of the record that a terminal would take as controls are shown as
// escapes (visible_text).
void append_printable(std::string& out, std::string_view text) { out += visible_text(text); }

// "001 ..." with the record's control number, or "no 001".
std::string control_number_of(const MarcRecord& record) {
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (node->field_head && std::string_view(node->tag, 3) == CONTROL_NUMBER_TAG) {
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
            // A stand-in's own structure says nothing: its reason says what went wrong.
            const std::optional<std::string> reason =
                in.length > 0 ? stand_in_reason(in.bytes, static_cast<std::size_t>(in.length)) : std::nullopt;
            std::string problem = reason ? fill_message(messages::NOT_CONVERTED_REASON, {*reason}) : describe_check(detail);
            if (reason) problem = visible_text(problem);
            out += fill_message(messages::CHECK_LINE, {"\t", control_number_of(*record), messages::CHECK_DAMAGED_PLACE,
                                                       problem});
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

// Puts the record's number where each of its lines holds "\t" first, and
// starts each with prefix.
void number_lines(std::int64_t number, std::string_view made, std::string& out, const std::string& prefix) {
    const std::string digits = std::to_string(number);
    std::size_t start = 0;
    while (start < made.size()) {
        std::size_t end = made.find('\n', start);
        if (end == std::string_view::npos) end = made.size() - 1;
        const std::string_view line = made.substr(start, end + 1 - start);
        const std::size_t mark = line.find('\t');
        out += prefix;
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

// One file's records checked, their lines to out_fd after prefix, and its
// problem told on err; a schema that cannot be had is told once a flavour.
BatchTotals check_file(BatchInput& input, SchemaShelf& shelf, const std::string& prefix, int out_fd,
                       std::vector<SchemaFlavour>& told, std::FILE* err, const PieceScanSettings& settings) {
    BatchTotals totals;
    if (!input.file.record) {
        totals.problem = input.copy_problem;
        return totals;
    }
    const SchemaFlavour flavour = schema_flavour(input.file.record->format);
    const SchemaLoad& load = shelf_schema(shelf, flavour);
    if (!load.ok()) {
        totals.problem = schema_problem(shelf, flavour, load);
        if (std::find(told.begin(), told.end(), flavour) == told.end()) {
            told.push_back(flavour);
            tell_batch(err, totals.problem);
        }
        return totals;
    }
    const MarcRecord& separators = *input.file.record;
    const BatchWorkMaker make_work = [&separators, &load, flavour]() -> BatchWork {
        auto checker = std::make_shared<RecordChecker>(
            RecordChecker{separators, load.schema, flavour, record_new(separators.format)});
        return [checker](const BatchRecord& record, std::string& made) { return (*checker)(record, made); };
    };
    const BatchNumbering numbering = [&prefix](std::int64_t number, std::string_view made, std::string& out) {
        number_lines(number, made, out, prefix);
    };
    totals = run_batch(input, make_work, out_fd, numbering, settings);
    if (!totals.problem.empty()) tell_batch(err, totals.problem);
    return totals;
}

}  // namespace

int run_check(const BatchRequest& request, SchemaShelf& shelf, std::FILE* out, std::FILE* err,
              const PieceScanSettings& settings) {
    std::fflush(out);  // the lines go to its descriptor
    const int out_fd = fileno(out);
    if (!batch_output_ready(request, out_fd, err)) return CHECK_FAILED;
    // With more than one file, each line starts with the file's name, as grep's do.
    const bool named = request.files.size() > 1;
    std::vector<SchemaFlavour> told;
    BatchOutcome outcome;
    run_each_file(request, out_fd, err, outcome, [&](BatchInput& input) {
        const std::string prefix = named ? visible_text(input.name) + ": " : "";
        outcome.add(check_file(input, shelf, prefix, out_fd, told, err, settings));
    });
    if (outcome.failed) return CHECK_FAILED;
    return outcome.counted ? CHECK_FOUND : CHECK_CLEAN;
}

}  // namespace vellumin
