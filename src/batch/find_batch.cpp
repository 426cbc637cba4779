// The --find run on the batch runner: the query parsed first (a bad one is
// told with the place it goes wrong), then each sound record tested by the
// finders' query test on the workers, the matching ones copied whole. A record
// the query is too costly for stops the run there, an error.
#include "batch/find_batch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "batch/batch.h"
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

// One file's run: its matches to out_fd, or with count only their number.
BatchTotals find_in(BatchInput& input, const Query& query, const BatchRequest& request, int out_fd,
                    const PieceScanSettings& settings) {
    if (!input.file.record) {
        BatchTotals none;
        none.problem = input.copy_problem;
        return none;
    }
    // The walk checked each image: the test is given sound ones only.
    const RecordTestMaker make_test = query_test(*input.file.record, request.charset, query, ImageCheck::Done);
    const bool count_only = request.count;
    const BatchWorkMaker make_work = [&make_test, count_only]() -> BatchWork {
        return [test = make_test(), count_only](BatchRecord& record, std::string& written) {
            if (record.damaged) return false;
            const int verdict = test(record.bytes, record.available);
            record.untestable = (verdict & TEST_TOO_COSTLY) != 0;
            if ((verdict & TEST_MATCH) == 0) return false;
            if (!count_only) written.append(reinterpret_cast<const char*>(record.bytes), static_cast<std::size_t>(record.length));
            return true;
        };
    };
    BatchTotals totals = run_batch(input, make_work, out_fd, {}, settings);
    if (totals.stopped_at > 0) {
        totals.problem = fill_message(messages::FIND_TOO_COSTLY, {input.name, std::to_string(totals.stopped_at)});
    }
    return totals;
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
        BatchTotals totals = find_in(input, query, request, out_fd, settings);
        tell_records(err, messages::DAMAGED_LEFT_OUT, input.name, totals.damaged);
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
