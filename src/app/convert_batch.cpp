// The --to run on the batch runner. Each worker has a writer of its own; the
// records' output comes back in file order, and the separators of a JSON array
// go between the records there, on the calling thread.
#include "app/convert_batch.h"

#include <atomic>
#include <cstring>
#include <string>

#include "app/batch.h"
#include "app/find_batch.h"
#include "app/record_finder.h"
#include "dialogs/messages.h"
#include "screen/query.h"
#include "screen/record_writer.h"

namespace vellumin {

namespace {

// A sound image put into a worker's record, for Auto to decide on.
void load_image(MarcRecord& record, const BatchRecord& batch) {
    // Clearing comes first because the same record is refilled for each image a worker handles, so
    // nothing of the previous one may remain.
    record_clear(record);
    const auto length = static_cast<std::size_t>(batch.length);
    // One byte more than the image holds, for the zero put after it. A 26-byte image takes 27
    // bytes, with raw[26] zero, while raw_size and record_length both stay 26.
    record.raw = std::make_unique<std::uint8_t[]>(length + 1);
    std::memcpy(record.raw.get(), batch.bytes, length);
    record.raw[length] = 0;
    record.raw_size = static_cast<std::uint32_t>(length);
    record.record_length = static_cast<std::uint32_t>(length);
}

// The bytes of a record as they stand: through its terminator, or to the end
// of the file for the last one, which the file may end inside.
std::string_view as_it_stands(const BatchRecord& record, std::uint8_t terminator) {
    const auto available = static_cast<std::size_t>(record.available);
    const void* hit = std::memchr(record.bytes, terminator, available);
    // The terminator is part of the copy, hence the 1 added: found at offset 99, it gives 100
    // bytes. The view points into the batch's bytes and is valid only as long as they are.
    const std::size_t size =
        hit == nullptr ? available : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - record.bytes) + 1;
    return {reinterpret_cast<const char*>(record.bytes), size};
}

}  // namespace

int run_conversion(const Invocation& invocation, std::FILE* out, std::FILE* err, const PieceScanSettings& settings) {
    const BatchRequest& request = invocation.batch;
    const ExportFormat format = *request.to;
    Query query;
    const bool finds = !request.find.empty();
    if (finds) {
        query = parse_query(request.find);
        if (query.kind == Query::Kind::Error) {
            tell_bad_query(err, request.find, query.error);
            return BATCH_FAILED;
        }
    }
    {
        const RecordWriter probe(format);
        if (!probe.ready()) {
            tell_batch(err, messages::EXPORT_NO_LIBRARY);
            return BATCH_FAILED;
        }
    }
    std::fflush(out);  // the records go to its descriptor
    BatchInput input;
    if (!open_invocation_input(invocation, input, err)) return BATCH_FAILED;

    const int out_fd = fileno(out);
    RecordWriter ends(format);
    BatchTotals totals;
    std::atomic<std::int64_t> too_long{0};
    std::atomic<std::int64_t> unsound{0};
    std::atomic<std::int64_t> stand_ins{0};  // damaged too: counted apart
    if (!write_batch_output(out_fd, ends.start(), totals.problem)) {
        tell_batch(err, totals.problem);
        return BATCH_FAILED;
    }
    if (input.separators) {
        const MarcRecord& separators = *input.separators;
        const RecordTestMaker make_test =
            finds ? query_test(separators, request.charset, query) : RecordTestMaker{};
        const ViewerCharset chosen = request.charset;
        const BatchWorkMaker make_work = [&]() -> BatchWork {
            auto writer = std::make_shared<RecordWriter>(format);
            std::shared_ptr<MarcRecord> record = record_new(separators.format);
            RecordTest test = make_test ? make_test() : RecordTest{};
            return [writer, record, test, chosen, &separators, &too_long, &unsound, &stand_ins](
                       const BatchRecord& batch, std::string& written) {
                // A stand-in is left out and counted, whether a query is given or not.
                const std::string_view bytes =
                    batch.damaged ? as_it_stands(batch, separators.record_terminator) : std::string_view{};
                if (batch.damaged && is_stand_in(bytes)) {
                    ++stand_ins;
                    return false;
                }
                if (test && (batch.damaged || (test(batch.bytes, batch.available) & TEST_MATCH) == 0)) return false;
                if (batch.damaged) {
                    if (converts_texts(writer->format())) return false;
                    written.append(bytes);
                    return true;
                }
                load_image(*record, batch);
                const std::string_view image(reinterpret_cast<const char*>(batch.bytes),
                                             static_cast<std::size_t>(batch.length));
                switch (writer->write(image, export_charset(*record, chosen), written)) {
                case WriteResult::Written:
                    return true;
                case WriteResult::TooLong:
                    ++too_long;
                    return false;
                case WriteResult::Unsound:
                case WriteResult::NoLibrary:
                    ++unsound;
                    return false;
                case WriteResult::StandIn:
                    ++stand_ins;
                    return false;
                }
                return false;
            };
        };
        const std::string between = ends.between();
        bool first = true;
        const BatchNumbering numbering = [&](std::int64_t, std::string_view made, std::string& placed) {
            if (!first) placed += between;
            first = false;
            placed.append(made);
        };
        totals = run_batch(input, make_work, out_fd, between.empty() ? BatchNumbering{} : numbering, settings);
    } else {
        totals.problem = input.copy_problem;
    }
    if (totals.problem.empty()) write_batch_output(out_fd, ends.end(), totals.problem);

    const std::int64_t damaged = converts_texts(format) ? totals.damaged - stand_ins + unsound : 0;
    if (damaged > 0) {
        tell_batch(err, fill_message(messages::DAMAGED_SKIPPED, {input.name, std::to_string(damaged),
                                                                 damaged == 1 ? "" : "s"}));
    }
    if (stand_ins > 0) {
        tell_batch(err, fill_message(messages::NOT_CONVERTED_SKIPPED, {input.name, std::to_string(stand_ins.load()),
                                                                       stand_ins == 1 ? "" : "s"}));
    }
    if (too_long > 0) {
        tell_batch(err, fill_message(messages::TOO_LONG_SKIPPED, {input.name, std::to_string(too_long.load()),
                                                                  too_long == 1 ? "" : "s"}));
    }
    if (!totals.problem.empty()) tell_batch(err, totals.problem);
    // A record lost on the way in is an error of the run, though the others were written.
    if (stand_ins > 0) return BATCH_FAILED;
    return batch_status(totals);
}

}  // namespace vellumin
