// The --find run on the batch runner: the query parsed first (a bad one is
// told with the place it goes wrong), then each sound record tested by the
// finders' query test on the workers, the matching ones copied whole.
#include "app/find_batch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/batch.h"
#include "app/record_finder.h"
#include "dialogs/messages.h"
#include "platform/unicode_text.h"
#include "screen/query.h"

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
    // The caret stands under the character as the query is shown, escapes and all.
    const std::u32string before = text.substr(0, std::min(error.position, text.size()));
    std::fprintf(err, "  %s\n  %s^\n", visible_text(valid_utf8(utf8_text(text))).c_str(),
                 std::string(static_cast<std::size_t>(display_width(visible_text(utf8_text(before)))), ' ').c_str());
    std::fflush(err);
}


int run_find(const Invocation& invocation, std::FILE* out, std::FILE* err, const PieceScanSettings& settings) {
    const BatchRequest& request = invocation.batch;
    const Query query = parse_query(request.find);
    if (query.kind == Query::Kind::Error) {
        tell_bad_query(err, request.find, query.error);
        return BATCH_FAILED;
    }
    // Text still buffered in out would otherwise come out after records that run_batch writes
    // straight to the descriptor.
    std::fflush(out);  // the records go to its descriptor
    BatchInput input;
    if (!open_invocation_input(invocation, input, err)) return BATCH_FAILED;
    // Tested before the first record is written, since output going into the file being read would
    // change the input.
    if (output_is_the_input(input, fileno(out))) {
        tell_batch(err, fill_message(messages::OUTPUT_IS_INPUT, {input.name}));
        return BATCH_FAILED;
    }

    BatchTotals totals;
    if (input.separators) {
        const RecordTestMaker make_test = query_test(*input.separators, request.charset, query);
        const bool count_only = request.count;
        // Each call makes a test of its own and keeps it in the work it returns. make_test is held
        // by reference, so it has to outlive run_batch.
        const BatchWorkMaker make_work = [&make_test, count_only]() -> BatchWork {
            return [test = make_test(), count_only](const BatchRecord& record, std::string& written) {
                if (record.damaged || (test(record.bytes, record.available) & TEST_MATCH) == 0) return false;
                if (!count_only) written.append(reinterpret_cast<const char*>(record.bytes), static_cast<std::size_t>(record.length));
                // A match returns true with --count too; written is then left empty.
                return true;
            };
        };
        totals = run_batch(input, make_work, fileno(out), {}, settings);
    } else {
        // Without separators no query test can be made, so the copy's problem stands for the
        // run's.
        totals.problem = input.copy_problem;
    }

    if (totals.damaged > 0) {
        tell_batch(err, fill_message(messages::DAMAGED_LEFT_OUT, {input.name, std::to_string(totals.damaged),
                                                                  totals.damaged == 1 ? "" : "s"}));
    }
    if (totals.problem.empty() && request.count) {
        std::fflush(out);
        write_batch_output(fileno(out), std::to_string(totals.counted) + "\n", totals.problem);
    }
    // Asked after the count is written, because that write can set the problem too.
    if (!totals.problem.empty()) tell_batch(err, totals.problem);
    return batch_status(totals);
}

}  // namespace vellumin
