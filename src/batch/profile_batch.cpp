// The --profile run on the batch runner: each worker tallies the records it
// is handed into a ProfileCounter of its own (made in its thread, kept past
// the run), and once a file's workers are done their profiles are merged into
// the run's. The schema is read on the calling thread for the names and the
// repeatability when the profile is printed; the workers never read it.
#include "batch/profile_batch.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/find_batch.h"
#include "query/record_tests.h"
#include "platform/unicode_text.h"
#include "profile/profile.h"
#include "query/query.h"
#include "text/messages.h"

namespace vellumin {

namespace {

// The counters of one file's workers.
struct WorkerCounters {
    // Guards the growth of the list while workers start; the merge in profile_file takes no lock,
    // because it runs after run_batch has returned.
    std::mutex mutex;
    // Adding to a list leaves the elements already in it where they are, so a pointer taken by one
    // worker stays good while others add theirs. In a vector, growth could move them.
    std::list<ProfileCounter> counters;  // a list: each worker holds on to its own
};

// Adds one file's counts to total, which goes on from file to file through the run. Counts are
// merged even when the scan stopped early, so the caller must look at the outcome before it prints
// total.
BatchTotals profile_file(BatchInput& input, const std::optional<Query>& query, const BatchRequest& request,
                         const ProfileRequest& wanted, FileProfile& total, const PieceScanSettings& settings) {
    // Without file.record there are no separators to read by, so the file adds nothing to total.
    // The copy problem goes back as the reason, and run_profile tells it when it is not empty.
    if (!input.file.record) {
        BatchTotals none;
        none.problem = input.copy_problem;
        return none;
    }
    const MarcRecord& separators = *input.file.record;
    // A pattern with no bytes in it: the separators and the UNIMARC/RUSMARC flag are set once for
    // the file, and each record's bytes and size are filled into a copy.
    const ImageReading reading{nullptr, 0, separators.field_terminator, separators.subfield_delimiter,
                               separators.format == MarcFormat::Unimarc || separators.format == MarcFormat::Rusmarc};
    // With no query the maker stays empty, each worker gets an empty test, and every undamaged
    // record handed over is counted.
    const RecordTestMaker make_test = query ? query_test(separators, request.charset, *query) : RecordTestMaker();
    WorkerCounters workers;
    // Captures by reference, which holds because the maker is used within run_batch, while these
    // locals live. The work it returns instead owns its copies of the pointer, the reading and the
    // test.
    const BatchWorkMaker make_work = [&]() -> BatchWork {
        ProfileCounter* counter = nullptr;
        {
            // The lock covers the adding alone. Counting needs none, since each worker writes to
            // its own counter.
            const std::lock_guard<std::mutex> lock(workers.mutex);
            counter = &workers.counters.emplace_back(wanted);
        }
        return [counter, reading, test = make_test ? make_test() : RecordTest()](BatchRecord& record, std::string&) {
            // Damaged records are counted before the query is asked, so under --find the damaged
            // count also takes in records that were not tested against it.
            if (record.damaged) {
                counter->add_damaged();
                return false;
            }
            if (test) {
                const int verdict = test(record.bytes, record.available);
                // The two bits are read separately: a verdict of "too costly" without a match
                // marks the record as untestable and still leaves it uncounted.
                record.untestable = (verdict & TEST_TOO_COSTLY) != 0;
                if ((verdict & TEST_MATCH) == 0) return false;
            }
            ImageReading image = reading;
            image.raw = record.bytes;
            // The test above is given all the available bytes, but the counter gets the record's
            // own length, so bytes after the record are not profiled as part of it.
            image.size = static_cast<std::size_t>(record.length);
            counter->add_record(image);
            return true;
        };
    };
    BatchTotals totals = run_batch(input, make_work, -1, {}, settings);
    for (const ProfileCounter& counter : workers.counters) merge_profiles(total, counter.profile());
    if (totals.stopped_at > 0) {
        totals.problem = fill_message(messages::FIND_TOO_COSTLY, {input.name, std::to_string(totals.stopped_at)});
    }
    return totals;
}

// The names and repeatability the schema gives; none when it is not loaded.
struct Names {
    // Null means no schema: field() then answers null for every tag, and the printers below leave
    // out names and marks instead of failing.
    const Schema* schema = nullptr;

    const FieldDef* field(const std::string& tag) const { return schema != nullptr ? schema->field(tag) : nullptr; }
};

// One decimal, so 1 of 3 gives "33.3". A whole of 0, as when no record was counted, gives "0.0"
// and avoids the division.
std::string percent_text(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return "0.0";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// Text already as wide as the column comes back whole; the test also keeps the unsigned width -
// size from wrapping round to a huge count.
std::string padded_left(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// One line of the table: its first column and its counts.
struct TableLine {
    std::string place;  // "245", or "  $a"
    OccurrenceCounts counts;
    bool marked = false;  // repeated where the schema says it is not repeatable
    std::string name;
};

// Works in two passes, since a column's width depends on all of its cells: first the lines are
// gathered, tags with their subfields under them, then they are measured and laid out.
std::string table_text(const FileProfile& profile, const Names& names) {
    std::vector<TableLine> lines;
    for (const auto& [tag, tp] : profile.tags) {
        const FieldDef* def = names.field(tag);
        // The mark needs a definition that says "not repeatable" and at least one repeat. A tag
        // the schema does not know has no label and is not marked.
        lines.push_back({tag, tp.counts, def != nullptr && !def->repeatable && tp.counts.repeated > 0,
                         def != nullptr ? def->label : ""});
        for (const auto& [code, sp] : tp.subfields) {
            const SubfieldDef* sub = def != nullptr ? def->subfield(static_cast<char>(code)) : nullptr;
            lines.push_back({"  $" + visible_text(std::string(1, static_cast<char>(code))), sp.counts,
                             sub != nullptr && !sub->repeatable && sp.counts.repeated > 0, sub != nullptr ? sub->label : ""});
        }
    }
    static constexpr const char* HEADS[] = {"tag", "records", "%", "occurrences", "most", "repeated"};
    std::size_t widths[6];
    // Each column starts as wide as its heading, so "occurrences" keeps 11 cells even when the
    // counts have one digit.
    for (std::size_t i = 0; i < 6; ++i) widths[i] = std::string(HEADS[i]).size();
    widths[2] = 5;  // "100.0"
    for (const TableLine& line : lines) {
        widths[0] = std::max(widths[0], line.place.size());
        widths[1] = std::max(widths[1], std::to_string(line.counts.records).size());
        widths[3] = std::max(widths[3], std::to_string(line.counts.occurrences).size());
        widths[4] = std::max(widths[4], std::to_string(line.counts.most).size());
        widths[5] = std::max(widths[5], std::to_string(line.counts.repeated).size());
    }
    const auto row = [&widths](const std::string cells[6], char mark, const std::string& name) {
        std::string text = cells[0];
        text.append(widths[0] - cells[0].size(), ' ');
        for (std::size_t i = 1; i < 6; ++i) {
            text += "  ";
            text += padded_left(cells[i], widths[i]);
        }
        // The mark takes its cell even when it is a blank, which keeps the names lined up under
        // their heading; blanks left at the end of a nameless line are dropped below.
        text += mark;
        if (!name.empty()) {
            text += ' ';
            text += visible_text(name);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text + "\n";
    };
    std::string text = "records: " + std::to_string(profile.records) + "\n";
    const std::string heads[6] = {HEADS[0], HEADS[1], HEADS[2], HEADS[3], HEADS[4], HEADS[5]};
    text += row(heads, ' ', "name");
    for (const TableLine& line : lines) {
        const std::string cells[6] = {visible_text(line.place),
                                      std::to_string(line.counts.records),
                                      percent_text(line.counts.records, profile.records),
                                      std::to_string(line.counts.occurrences),
                                      std::to_string(line.counts.most),
                                      std::to_string(line.counts.repeated)};
        text += row(cells, line.marked ? '!' : ' ', line.name);
    }
    return text;
}

// The percentage goes through percent_text and back to a number, so JSON carries the same rounding
// as the table: 1 of 3 is 33.3 in both. For subfields too it is a share of all the profiled
// records.
nlohmann::json counts_json(const OccurrenceCounts& counts, std::int64_t records) {
    return {{"records", counts.records},
            {"percent", std::stod(percent_text(counts.records, records))},
            {"occurrences", counts.occurrences},
            {"most", counts.most},
            {"repeated", counts.repeated}};
}

// Keys appear only where there is something to say: name and repeatable need a schema definition,
// and indicators and subfields are left out for control fields.
nlohmann::json table_json(const FileProfile& profile, const Names& names) {
    nlohmann::json tags = nlohmann::json::array();
    for (const auto& [tag, tp] : profile.tags) {
        const FieldDef* def = names.field(tag);
        nlohmann::json one = counts_json(tp.counts, profile.records);
        one["tag"] = valid_utf8(tag);
        if (def != nullptr) {
            one["name"] = def->label;
            one["repeatable"] = def->repeatable;
        }
        if (!tp.control) {
            nlohmann::json indicators = nlohmann::json::object();
            for (int i = 0; i < 2; ++i) {
                nlohmann::json values = nlohmann::json::object();
                for (const auto& [value, count] : tp.indicator_values[i]) {
                    values[valid_utf8(std::string(1, static_cast<char>(value)))] = count;
                }
                // Indicators are counted from 0 in the profile and named from 1 in the output, so
                // index 0 becomes the key "1".
                indicators[std::to_string(i + 1)] = values;
            }
            one["indicators"] = indicators;
            nlohmann::json subfields = nlohmann::json::array();
            for (const auto& [code, sp] : tp.subfields) {
                const SubfieldDef* sub = def != nullptr ? def->subfield(static_cast<char>(code)) : nullptr;
                nlohmann::json s = counts_json(sp.counts, profile.records);
                s["code"] = valid_utf8(std::string(1, static_cast<char>(code)));
                s["fields"] = sp.fields;
                if (sub != nullptr) {
                    s["name"] = sub->label;
                    s["repeatable"] = sub->repeatable;
                }
                subfields.push_back(s);
            }
            one["subfields"] = subfields;
        }
        tags.push_back(one);
    }
    return {{"records", profile.records}, {"damaged", profile.damaged}, {"tags", tags}};
}

// The values not among those listed: the total less what the list holds.
std::int64_t others_of(const ValueTally& values, const std::vector<CountedValue>& listed) {
    std::int64_t listed_total = 0;
    for (const CountedValue& v : listed) listed_total += v.count;
    return std::max<std::int64_t>(0, values.total() - listed_total);
}

// Needs profile.place to be set, since it is dereferenced here; run_profile calls this in its
// place branch alone. The caller passes the list in, so the values and "others" rest on the same
// one.
nlohmann::json values_json(const FileProfile& profile, const std::vector<CountedValue>& listed) {
    nlohmann::json values = nlohmann::json::array();
    for (const CountedValue& v : listed) values.push_back({{"value", valid_utf8(v.value)}, {"count", v.count}});
    return {{"place", profile.place->text()},
            {"records", profile.records},
            {"damaged", profile.damaged},
            {"total", profile.values.total()},
            {"distinct", profile.values.distinct()},
            {"exact", profile.values.exact()},
            {"undercount", profile.values.undercount()},
            {"others", others_of(profile.values, listed)},
            {"values", values}};
}

}  // namespace

// Checks the query and the output before any file is run, then gathers all files into one profile,
// and only then loads the names and prints. The text is built whole and written at the end, so a
// failed file leaves no partial profile on out.
int run_profile(const BatchRequest& request, SchemaShelf& shelf, std::FILE* out, std::FILE* err,
                const PieceScanSettings& settings) {
    std::optional<Query> query;
    if (!request.find.empty()) {
        query = batch_query(request);
        if (query->kind == Query::Kind::Error) {
            tell_bad_query(err, request.find, query->error);
            return BATCH_FAILED;
        }
    }
    ProfileRequest wanted;
    wanted.positions = false;  // the batch table has no positions: a place asks for one
    if (!request.profile_place.empty()) {
        wanted.place = parse_profile_place(request.profile_place);
        wanted.structure = false;  // only the values are printed
    }
    // The profile is written straight to the descriptor, past the buffer of out. Anything still
    // buffered there has to go first or it would come out after the profile.
    std::fflush(out);
    const int out_fd = fileno(out);
    if (!batch_output_ready(request, out_fd, err)) return BATCH_FAILED;
    FileProfile profile;
    // The total needs the place as well as the workers' request: the choice between values and
    // table below is made on profile.place.
    profile.place = wanted.place;
    std::optional<SchemaFlavour> flavour;
    BatchOutcome outcome;
    run_each_file(request, out_fd, err, outcome, [&](BatchInput& input) {
        // The first file with a record settles the flavour for the whole run; in a run of mixed
        // formats the names for every tag come from that one schema.
        if (!flavour && input.file.record) flavour = schema_flavour(input.file.record->format);
        // profile.damaged grows over the whole run, so the file's own number is a difference: 3
        // before and 5 after tells 2.
        const std::int64_t damaged_before = profile.damaged;
        BatchTotals totals = profile_file(input, query, request, wanted, profile, settings);
        tell_records(err, messages::DAMAGED_NOT_PROFILED, input.name, profile.damaged - damaged_before);
        if (!totals.problem.empty()) tell_batch(err, totals.problem);
        outcome.add(totals);
    });
    // A file that could not be had, or not be read through, leaves no whole
    // profile to print: its workers may have counted records past the failure.
    if (outcome.failed) return outcome.status();
    // A schema that does not load is no failure here: names stays empty and the profile is printed
    // without labels.
    Names names;
    if (flavour) {
        const SchemaLoad& load = shelf_schema(shelf, *flavour);
        if (load.ok()) names.schema = &load.schema;
    }
    std::string text;
    if (profile.place) {
        const std::vector<CountedValue> listed = profile.values.top();
        if (request.json) {
            // The replace handler matters because dump throws on invalid UTF-8 by default; the
            // false leaves non-ASCII characters as they are instead of escaping them.
            text = values_json(profile, listed).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        } else {
            for (const CountedValue& v : listed) text += std::to_string(v.count) + "\t" + v.value + "\n";
        }
        // The notice that counts are estimates goes to err, so out holds nothing but the values
        // and can be piped on.
        if (!profile.values.exact()) {
            tell_batch(err, fill_message(messages::PROFILE_ESTIMATED,
                                         {profile.place->text(), std::to_string(profile.values.distinct()),
                                          std::to_string(profile.values.undercount()),
                                          std::to_string(others_of(profile.values, listed))}));
        }
    } else {
        text = request.json ? table_json(profile, names).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n" : table_text(profile, names);
    }
    std::string problem;
    // A failed write decides the exit status even when every file was read without trouble.
    if (!write_batch_output(out_fd, text, problem)) {
        tell_batch(err, problem);
        return BATCH_FAILED;
    }
    return outcome.status();
}

}  // namespace vellumin
