// The --to run on the batch runner. Each worker has a writer of its own and
// puts the separator of a JSON array before each record it writes; the
// records' output comes back in file order, and the run leaves out the
// separator before the document's first record.
#include "batch/convert_batch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "batch/batch.h"
#include "batch/find_batch.h"
#include "batch/lenient.h"
#include "scan/piece_scan.h"
#include "formats/record_writer.h"
#include "query/query.h"
#include "records/record_finder.h"
#include "text/messages.h"

namespace vellumin {

namespace {

// A sound image put into a worker's record, for Auto to decide on.
void load_image(MarcRecord& record, std::string_view image) {
    record_clear(record);
    const std::size_t length = image.size();
    record.raw = std::make_unique<std::uint8_t[]>(length + 1);
    std::memcpy(record.raw.get(), image.data(), length);
    record.raw[length] = 0;
    record.raw_size = static_cast<std::uint32_t>(length);
    record.record_length = static_cast<std::uint32_t>(length);
}

// Each piece's output waits in the scan's ring until its turn comes, and
// MARCXML or MARC-in-JSON is some two and a half times the records it holds:
// pieces of a quarter of the scan's usual size keep the outputs in flight
// within a few tens of MiB in every format.
constexpr std::size_t CONVERSION_PIECE_SIZE = DEFAULT_PIECE_SIZE / 4;

// What one file's conversion came to: its totals, and the records left out
// as too long or as ones the writer could not build.
struct FileConversion {
    BatchTotals totals;
    std::int64_t too_long = 0;
    std::int64_t unsound = 0;
    std::int64_t stand_ins = 0;  // left out: records that could not be converted
    // --lenient: damaged records with readable fields, and those of them written.
    std::int64_t readable = 0;
    std::int64_t readable_written = 0;
};

// One file's records (with a query, its matches) written by writers of
// format to out_fd, between before each record but the document's first
// (first says whether one was written yet, by this file or those before):
// each worker puts it before every record it writes, and the run leaves out
// the document's first.

FileConversion convert_file(BatchInput& input, ExportFormat format, const Query* query, ViewerCharset chosen,
                            bool lenient, const std::string& between, bool& first, int out_fd,
                            const PieceScanSettings& settings) {
    FileConversion result;
    if (!input.file.record) {
        result.totals.problem = input.copy_problem;
        return result;
    }
    std::atomic<std::int64_t> too_long{0};
    std::atomic<std::int64_t> unsound{0};
    std::atomic<std::int64_t> stand_ins{0};  // damaged too: counted apart
    std::atomic<std::int64_t> readable{0};
    std::atomic<std::int64_t> readable_written{0};
    const MarcRecord& separators = *input.file.record;
    const RecordTestMaker make_test =
        query != nullptr ? query_test(separators, chosen, *query, ImageCheck::Done) : RecordTestMaker{};
    const BatchWorkMaker make_work = [&]() -> BatchWork {
        auto writer = std::make_shared<RecordWriter>(format);
        std::shared_ptr<MarcRecord> record = record_new(separators.format);
        RecordTest test = make_test ? make_test() : RecordTest{};
        return [writer, record, test, chosen, lenient, &between, &separators, &too_long, &unsound, &stand_ins, &readable,
                &readable_written](BatchRecord& batch, std::string& written) {
            // A stand-in is left out and counted, whether a query is given or not.
            const std::string_view bytes =
                batch.damaged ? as_it_stands(batch, separators.record_terminator) : std::string_view{};
            if (batch.damaged && is_stand_in(bytes)) {
                ++stand_ins;
                return false;
            }
            // Under --lenient a damaged record with readable fields goes on as them.
            const std::string fields = lenient && batch.damaged ? readable_image(batch, separators) : std::string{};
            const bool as_readable = !fields.empty();
            if (as_readable) ++readable;
            if (test && batch.damaged && !as_readable) return false;
            const std::string_view image =
                as_readable ? std::string_view(fields)
                            : std::string_view(reinterpret_cast<const char*>(batch.bytes),
                                               static_cast<std::size_t>(batch.length));
            if (test) {
                const int verdict =
                    test(reinterpret_cast<const std::uint8_t*>(image.data()), static_cast<std::int64_t>(image.size()));
                batch.untestable = (verdict & TEST_TOO_COSTLY) != 0;
                if ((verdict & TEST_MATCH) == 0) return false;
            }
            if (batch.damaged && !as_readable) {
                if (converts_texts(writer->format())) return false;
                written += between;
                written.append(bytes);
                return true;
            }
            // Auto looks into a record only when its bytes leave something to decide.
            ViewerCharset charset = chosen;
            if (chosen == ViewerCharset::Auto && reads_alike_everywhere(image, *record)) {
                charset = ViewerCharset::Unicode;
            } else if (chosen == ViewerCharset::Auto) {
                load_image(*record, image);
                charset = export_charset(*record, chosen);
            }
            const std::size_t before = written.size();
            written += between;
            const WriteResult result = writer->write(image, charset, written);
            if (result != WriteResult::Written) written.resize(before);
            switch (result) {
            case WriteResult::Written:
                if (as_readable) ++readable_written;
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
    PieceScanSettings pieces = settings;
    pieces.piece_size = std::min(settings.piece_size, CONVERSION_PIECE_SIZE);
    result.totals = run_batch(input, make_work, out_fd, {}, pieces, first ? between.size() : 0);
    if (result.totals.counted > 0) first = false;
    if (result.totals.stopped_at > 0) {
        result.totals.problem = fill_message(messages::FIND_TOO_COSTLY, {input.name, std::to_string(result.totals.stopped_at)});
    }
    result.too_long = too_long;
    result.unsound = unsound;
    result.stand_ins = stand_ins;
    result.readable = readable;
    result.readable_written = readable_written;
    return result;
}

}  // namespace

int run_conversion(const BatchRequest& request, std::FILE* out, std::FILE* err, const PieceScanSettings& settings) {
    const ExportFormat format = *request.to;
    Query query;
    const bool finds = !request.find.empty();
    if (finds) {
        query = batch_query(request);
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
    const int out_fd = fileno(out);
    if (!batch_output_ready(request, out_fd, err)) return BATCH_FAILED;

    // The records of every file go into one document: its start before the
    // first file that opens, the records of each file in turn, and its end
    // once every file was run, whatever failed, unless the output itself did.
    // When no file opens, nothing is written.
    RecordWriter ends(format);
    const std::string between = ends.between();
    bool started = false;
    bool first = true;
    std::string problem;
    BatchOutcome outcome;
    bool start_failed = false;
    run_each_file(request, out_fd, err, outcome, [&](BatchInput& input) {
        if (!started && !write_batch_output(out_fd, ends.start(), problem)) {
            tell_batch(err, problem);
            start_failed = outcome.output_failed = true;
            return;
        }
        started = true;
        const FileConversion converted =
            convert_file(input, format, finds ? &query : nullptr, request.charset, request.lenient, between, first,
                         out_fd, settings);
        // Under --lenient the damaged records read as their fields are told apart.
        const std::int64_t damaged = converts_texts(format) ? converted.totals.damaged - converted.stand_ins -
                                                                  converted.readable + converted.unsound
                                                            : 0;
        tell_records(err, request.lenient ? messages::NONE_READABLE_LEFT_OUT : messages::DAMAGED_SKIPPED, input.name,
                     damaged);
        tell_records(err, messages::LENIENT_WRITTEN, input.name, converted.readable_written);
        tell_records(err, messages::NOT_CONVERTED_SKIPPED, input.name, converted.stand_ins);
        // A record lost on the way in is an error of the run, though the others were written.
        if (converted.stand_ins > 0) outcome.failed = true;
        tell_records(err, messages::TOO_LONG_SKIPPED, input.name, converted.too_long);
        if (!converted.totals.problem.empty()) tell_batch(err, converted.totals.problem);
        outcome.add(converted.totals);
    });
    if (start_failed) return BATCH_FAILED;
    if (started && !outcome.output_failed && !write_batch_output(out_fd, ends.end(), problem)) {
        tell_batch(err, problem);
        outcome.failed = true;
    }
    return outcome.status();
}

}  // namespace vellumin
