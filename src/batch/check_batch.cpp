// The --check run on the batch runner: each record parsed and checked on a
// worker under its own flavour's schema (the one --format gives, or the one
// its fields say), and its lines numbered in file order by the runner.
#include "batch/check_batch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "batch/batch.h"
#include "marc/input_format.h"
#include "marc/iso2709.h"
#include "platform/unicode_text.h"
#include "records/check_text.h"
#include "records/record_finder.h"
#include "schema/rule_check.h"
#include "schema/rule_warnings.h"
#include "text/messages.h"

namespace vellumin {

namespace {

constexpr std::string_view CONTROL_NUMBER_TAG = "001";
constexpr std::size_t CONTROL_NUMBER_SHOWN = 40;  // bytes of a 001 a line shows; a longer one is cut
constexpr const char* CUT_MARK = "...";

// Bytes of the record that a terminal would take as controls are shown as
// escapes (visible_text); a text of printable ASCII alone, the most, as it is.
void append_printable(std::string& out, std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
    if (plain) {
        out += text;
    } else {
        out += visible_text(text);
    }
}

// "001 ..." with the record's control number, or "no 001".
std::string control_number_of(const MarcRecord& record) {
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (node->field_head && std::string_view(node->tag, 3) == CONTROL_NUMBER_TAG) {
            std::string_view text = node->text;
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            const bool cut = text.size() > CONTROL_NUMBER_SHOWN;
            if (cut) {
                // Not inside a UTF-8 sequence.
                std::size_t end = CONTROL_NUMBER_SHOWN;
                while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
                text = text.substr(0, end);
            }
            std::string shown;
            append_printable(shown, text);
            if (cut) shown += CUT_MARK;
            return fill_message(messages::CHECK_CONTROL_NUMBER, {shown});
        }
    }
    return messages::CHECK_NO_CONTROL_NUMBER;
}

// What --summary gets from a worker for a record, instead of its lines: a
// first line saying what the record is, then one line per warning.
constexpr char SUMMARY_WARNED = 'W';      // then "kind\tplace" lines
constexpr char SUMMARY_DAMAGED = 'D';     // then one "kind\tplace" line
constexpr char SUMMARY_UNCHECKED = 'N';   // then what the record is ("authority")

// Why a damaged record is damaged, in words. A record whose length runs past
// the end of the file is cut short there; one whose length is no number or 0
// is told by the structure check of what is there.
std::string damage_reason(const MarcRecord& separators, const BatchRecord& in, CheckDetail& detail) {
    if (in.length == 0 && in.available > 0) {
        const std::int64_t there = in.available;
        if (there >= iso2709::NUMBER_DIGITS && all_digits(in.bytes, iso2709::NUMBER_DIGITS)) {
            const std::uint32_t stated = decimal_value_capped(in.bytes, iso2709::NUMBER_DIGITS);
            // The walk reads a longest record past a piece, so a length past
            // what it gives runs past the end of the file.
            if (stated > there) {
                return fill_message(messages::CHECK_CUT_SHORT, {std::to_string(there), std::to_string(stated)});
            }
        }
        detail = check_image(separators, in.bytes, std::min<std::int64_t>(there, MAX_RECORD_LENGTH));
    }
    if (detail.result == CheckResult::Ok) detail.result = CheckResult::NoRecord;
    return describe_check(detail);
}

// The schemas of a file's records, shared by its workers: each flavour's
// loaded from the shelf by the first record that needs it, under the lock,
// and read without it after that.
struct FileSchemas {
    explicit FileSchemas(SchemaShelf& on) : shelf(on) {}
    SchemaShelf& shelf;
    std::mutex lock;
    std::atomic<const SchemaLoad*> loads[SCHEMA_FLAVOURS] = {};
    std::atomic<bool> failed[SCHEMA_FLAVOURS] = {};  // a record went unchecked for it

    const SchemaLoad& of(SchemaFlavour flavour) {
        std::atomic<const SchemaLoad*>& slot = loads[static_cast<int>(flavour)];
        if (const SchemaLoad* load = slot.load(std::memory_order_acquire)) return *load;
        const std::lock_guard<std::mutex> held(lock);
        const SchemaLoad* load = slot.load(std::memory_order_relaxed);
        if (load == nullptr) {
            load = &shelf_schema(shelf, flavour);
            slot.store(load, std::memory_order_release);
        }
        return *load;
    }
};

// One worker's checker: its own record to parse into.
struct RecordChecker {
    const MarcRecord& separators;
    FileSchemas& schemas;
    RuleOptions options;
    bool summary = false;
    std::unique_ptr<MarcRecord> record;
    std::size_t capacity = 0;  // of the record's image buffer

    // Lines without their record number: "\t" stands where it goes. For
    // --summary, what the record is and its kinds of warnings.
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
            // A stand-in's own structure says nothing: its reason says what went wrong.
            const std::optional<std::string> reason =
                in.length > 0 ? stand_in_reason(in.bytes, static_cast<std::size_t>(in.length)) : std::nullopt;
            std::string problem = reason ? fill_message(messages::NOT_CONVERTED_REASON, {*reason})
                                         : damage_reason(separators, in, detail);
            if (reason) problem = visible_text(problem);
            if (summary) {
                // Counted by the reason's first words, before what varies: "Error
                // 9", "Not converted", "the file ends inside this record".
                std::string kind = problem.substr(0, std::min(problem.find_first_of(":("), problem.size()));
                while (!kind.empty() && kind.back() == ' ') kind.pop_back();
                out += SUMMARY_DAMAGED;
                out += "\n" + kind + "\t" + messages::CHECK_DAMAGED_PLACE + "\n";
                return true;
            }
            out += fill_message(messages::CHECK_LINE, {"\t", control_number_of(*record), messages::CHECK_DAMAGED_PLACE,
                                                       problem});
            out += '\n';
            return true;
        }
        parse_image(*record, capacity, separators, in.bytes, in.length);
        // The record's own flavour, or the one --format gives every record.
        const SchemaFlavour flavour = schema_flavour(record->format);
        const SchemaLoad& load = schemas.of(flavour);
        if (!load.ok()) {
            schemas.failed[static_cast<int>(flavour)].store(true, std::memory_order_relaxed);
            return false;
        }
        if (const char* kind = unchecked_kind(std::string_view(record->leader, ::strnlen(record->leader, LEADER_LENGTH)),
                                              flavour);
            kind != nullptr) {
            if (summary) {
                out += SUMMARY_UNCHECKED;
                out += std::string(kind) + "\n";
                return true;
            }
            out += fill_message(messages::CHECK_NOT_CHECKED_LINE, {"\t", control_number_of(*record), kind});
            out += '\n';
            return true;
        }
        const std::vector<RuleWarning> warnings = check_rules(*record, load.schema, flavour, options);
        if (warnings.empty()) return false;
        if (summary) {
            out += SUMMARY_WARNED;
            out += '\n';
            for (const RuleWarning& warning : warnings) {
                append_printable(out, warning_kind(warning));
                out += '\t';
                append_printable(out, warning_place(warning));
                out += '\n';
            }
            return true;
        }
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

// The counts of --summary over all the files, gathered in file order on the
// calling thread.
struct CheckSummary {
    std::map<std::pair<std::string, std::string>, std::int64_t> counts;  // by (kind, place)
    std::map<std::string, std::int64_t> unchecked;                        // by what the records are
    std::int64_t records = 0;
    std::int64_t warned = 0;
    std::int64_t damaged = 0;

    void add(std::string_view made) {
        if (made.empty()) return;
        const char what = made[0];
        const std::size_t first_end = made.find('\n');
        if (what == SUMMARY_UNCHECKED) {
            ++unchecked[std::string(made.substr(1, first_end - 1))];
            return;
        }
        ++(what == SUMMARY_WARNED ? warned : damaged);
        for (std::size_t at = first_end + 1; at < made.size();) {
            std::size_t end = made.find('\n', at);
            if (end == std::string_view::npos) end = made.size();
            const std::string_view line = made.substr(at, end - at);
            const std::size_t tab = line.find('\t');
            ++counts[{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))}];
            at = end + 1;
        }
    }

    // The table, most frequent first, then the records with warnings and
    // the records checked.
    std::string text() const {
        std::vector<std::pair<std::pair<std::string, std::string>, std::int64_t>> rows(counts.begin(), counts.end());
        // Most frequent first; of equal counts, by place (tag order, "damaged" last).
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            if (a.second != b.second) return a.second > b.second;
            return std::tie(a.first.second, a.first.first) < std::tie(b.first.second, b.first.first);
        });
        std::size_t count_width = 1;
        std::size_t place_width = 1;
        for (const auto& [key, count] : rows) {
            count_width = std::max(count_width, std::to_string(count).size());
            place_width = std::max(place_width, key.second.size());
        }
        std::string out;
        for (const auto& [key, count] : rows) {
            const std::string number = std::to_string(count);
            out += std::string(count_width - number.size(), ' ') + number + "  " + key.second +
                   std::string(place_width - key.second.size(), ' ') + "  " + key.first + "\n";
        }
        std::int64_t not_checked = 0;
        std::string kinds;
        for (const auto& [kind, count] : unchecked) {
            not_checked += count;
            if (!kinds.empty()) kinds += ", ";
            kinds += fill_message(messages::SUMMARY_UNCHECKED_KIND, {std::to_string(count), kind, count == 1 ? "" : "s"});
        }
        out += fill_message(messages::SUMMARY_WARNED, {std::to_string(warned)}) + "\n";
        out += fill_message(messages::SUMMARY_CHECKED, {std::to_string(records - damaged - not_checked), std::to_string(records)});
        if (damaged > 0) out += fill_message(messages::SUMMARY_DAMAGED, {std::to_string(damaged)});
        if (not_checked > 0) out += fill_message(messages::SUMMARY_NOT_CHECKED, {kinds});
        out += "\n";
        return out;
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
// With summary, the records are counted there and nothing is written.
BatchTotals check_file(BatchInput& input, SchemaShelf& shelf, const std::string& prefix, int out_fd,
                       std::vector<SchemaFlavour>& told, std::FILE* err, const PieceScanSettings& settings,
                       const RuleOptions& options, std::optional<MarcFormat> format, CheckSummary* summary) {
    BatchTotals totals;
    if (!input.file.record) {
        totals.problem = input.copy_problem;
        return totals;
    }
    if (format) {
        input.file.record->format = *format;
        input.file.record->format_given = true;
    }
    // The schema of the first leader's flavour is had before the workers
    // start, so that a file it fails for is told before any line; a record of
    // the other flavour loads the other one.
    const SchemaFlavour first = schema_flavour(input.file.record->format);
    FileSchemas schemas(shelf);
    const SchemaLoad& load = schemas.of(first);
    if (!load.ok()) {
        totals.problem = schema_problem(shelf, first, load);
        if (std::find(told.begin(), told.end(), first) == told.end()) {
            told.push_back(first);
            tell_batch(err, totals.problem);
        }
        return totals;
    }
    const MarcRecord& separators = *input.file.record;
    const BatchWorkMaker make_work = [&separators, &schemas, options, summary]() -> BatchWork {
        auto checker = std::make_shared<RecordChecker>(
            RecordChecker{separators, schemas, options, summary != nullptr, record_new(separators.format)});
        return [checker](const BatchRecord& record, std::string& made) { return (*checker)(record, made); };
    };
    const BatchNumbering numbering = [&prefix, summary](std::int64_t number, std::string_view made, std::string& out) {
        if (summary != nullptr) {
            summary->add(made);
            return;
        }
        number_lines(number, made, out, prefix);
    };
    totals = run_batch(input, make_work, out_fd, numbering, settings);
    if (summary != nullptr) summary->records += totals.records;
    if (!totals.problem.empty()) tell_batch(err, totals.problem);
    for (const SchemaFlavour flavour : {SchemaFlavour::Marc21, SchemaFlavour::Unimarc}) {
        if (!schemas.failed[static_cast<int>(flavour)].load()) continue;
        const std::string problem = schema_problem(shelf, flavour, schemas.of(flavour));
        if (totals.problem.empty()) totals.problem = problem;
        if (std::find(told.begin(), told.end(), flavour) == told.end()) {
            told.push_back(flavour);
            tell_batch(err, problem);
        }
    }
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
    CheckSummary summary;
    const RuleOptions options{request.strict};
    run_each_file(request, out_fd, err, outcome, [&](BatchInput& input) {
        const std::string prefix = named ? visible_text(input.name) + ": " : "";
        outcome.add(check_file(input, shelf, prefix, out_fd, told, err, settings, options, request.format,
                               request.summary ? &summary : nullptr));
    });
    if (request.summary && !outcome.failed) {
        std::string problem;
        if (!write_batch_output(out_fd, summary.text(), problem)) {
            tell_batch(err, problem);
            return CHECK_FAILED;
        }
    }
    if (outcome.failed) return CHECK_FAILED;
    return outcome.counted ? CHECK_FOUND : CHECK_CLEAN;
}

}  // namespace vellumin
