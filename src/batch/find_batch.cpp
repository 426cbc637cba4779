// The --find run on the batch runner: the query parsed first (a bad one is
// told with the place it goes wrong), then each sound record tested by the
// finders' query test on the workers, the matching ones copied whole. A record
// the query is too costly for stops the run there, an error.
#include "batch/find_batch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "batch/batch.h"
#include "batch/lenient.h"
#include "platform/unicode_text.h"
#include "query/query.h"
#include "records/record_finder.h"
#include "text/messages.h"

namespace vellumin {

namespace {

std::string utf8_text(const std::u32string& text) {
    std::string bytes;
    for (char32_t c : text) bytes += utf8_of(c);
    return bytes;
}

}  // namespace

void tell_bad_query(std::FILE* err, const std::u32string& text, const QueryError& error) {
    tell_batch(err, fill_message(messages::BAD_QUERY, {query_error_text(error)}));
    if (error.problem == QueryProblem::TooManyCharacters) return;  // a caret far past any line's end says nothing
    // The caret stands under the character as the query is shown, escapes and all.
    const std::u32string before = text.substr(0, std::min(error.position, text.size()));
    std::fprintf(err, "  %s\n  %s^\n", visible_text(valid_utf8(utf8_text(text))).c_str(),
                 std::string(static_cast<std::size_t>(display_width(visible_text(utf8_text(before)))), ' ').c_str());
    if (error.hint == QueryHint::PlainText) std::fprintf(err, "  %s\n", messages::FIND_TEXT_HINT);
    std::fflush(err);
}

Query batch_query(const BatchRequest& request) {
    if (!request.plain_text) return read_query(request.find, QueryUse::Batch);
    Query query;
    query.plain = request.find;
    return query;
}

namespace {

// What one file's run came to: its totals, and under --lenient the damaged
// records tested as their readable fields, and those of them that matched.
struct FileFind {
    BatchTotals totals;
    std::int64_t readable = 0;
    std::int64_t readable_matched = 0;
};

// One file's run: its matches to out_fd, or with count only their number.
// Under --lenient a damaged record with readable fields is tested as them and
// written as them when it matches.
FileFind find_in(BatchInput& input, const Query& query, const BatchRequest& request, int out_fd,
                 const PieceScanSettings& settings) {
    FileFind result;
    if (!input.file.record) {
        result.totals.problem = input.copy_problem;
        return result;
    }
    // The walk checked each image: the test is given sound ones only.
    const MarcRecord& separators = *input.file.record;
    const RecordTestMaker make_test = query_test(separators, request.charset, query, ImageCheck::Done);
    const bool count_only = request.count;
    const bool lenient = request.lenient;
    std::atomic<std::int64_t> readable{0};
    std::atomic<std::int64_t> readable_matched{0};
    const BatchWorkMaker make_work = [&]() -> BatchWork {
        return [test = make_test(), count_only, lenient, &separators, &readable, &readable_matched](
                   BatchRecord& record, std::string& written) {
            std::string fields;
            if (record.damaged) {
                if (lenient) fields = readable_image(record, separators);
                if (fields.empty()) return false;
                ++readable;
            }
            const auto* bytes = record.damaged ? reinterpret_cast<const std::uint8_t*>(fields.data()) : record.bytes;
            const std::int64_t available = record.damaged ? static_cast<std::int64_t>(fields.size()) : record.available;
            const std::int64_t length = record.damaged ? available : record.length;
            const int verdict = test(bytes, available);
            record.untestable = (verdict & TEST_TOO_COSTLY) != 0;
            if ((verdict & TEST_MATCH) == 0) return false;
            if (record.damaged) ++readable_matched;
            if (!count_only) written.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
            return true;
        };
    };
    BatchTotals& totals = result.totals;
    totals = run_batch(input, make_work, out_fd, {}, settings);
    if (totals.stopped_at > 0) {
        totals.problem = fill_message(messages::FIND_TOO_COSTLY, {input.name, std::to_string(totals.stopped_at)});
    }
    result.readable = readable;
    result.readable_matched = readable_matched;
    return result;
}

}  // namespace

int run_find(const BatchRequest& request, std::FILE* out, std::FILE* err, const PieceScanSettings& settings) {
    const Query query = batch_query(request);
    if (query.kind == Query::Kind::Error) {
        tell_bad_query(err, request.find, query.error);
        return BATCH_FAILED;
    }
    std::fflush(out);  // the records go to its descriptor
    const int out_fd = fileno(out);
    if (!batch_output_ready(request, out_fd, err)) return BATCH_FAILED;
    // With more than one file, each count is "FILE:N", as grep -c gives it.
    const bool counts_named = request.files.size() > 1;
    BatchOutcome outcome;
    run_each_file(request, out_fd, err, outcome, [&](BatchInput& input) {
        const FileFind found = find_in(input, query, request, out_fd, settings);
        BatchTotals totals = found.totals;
        if (request.lenient) {
            tell_records(err, messages::NONE_READABLE_LEFT_OUT, input.name, totals.damaged - found.readable);
            // With --count the matches are counted, not written.
            if (!request.count) tell_records(err, messages::LENIENT_WRITTEN, input.name, found.readable_matched);
        } else {
            tell_records(err, messages::DAMAGED_LEFT_OUT, input.name, totals.damaged);
        }
        if (totals.problem.empty() && request.count) {
            const std::string line = (counts_named ? input.name + ":" : "") + std::to_string(totals.counted) + "\n";
            totals.output_failed = !write_batch_output(out_fd, line, totals.problem);
        }
        if (!totals.problem.empty()) tell_batch(err, totals.problem);
        outcome.add(totals);
    });
    return outcome.status();
}

}  // namespace vellumin
