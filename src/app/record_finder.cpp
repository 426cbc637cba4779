// The finders' side of the scanning engine: cutting the records after the one
// shown and those up to it into two byte ranges, finding where records begin in
// a piece, numbering the one found from the pieces' counts, and the progress
// window with the Esc that ends the search.
#include "app/record_finder.h"

#include <algorithm>
#include <cstring>

#include "app/scan_progress.h"
#include "dialogs/dialogs.h"
#include "dialogs/progress.h"

namespace vellumin {

namespace {

// Tests every record that begins in the piece: at the range's first byte, or
// right after a terminator.
PieceWork record_walker(std::int64_t range_begin, std::uint8_t terminator, RecordTest test) {
    return [range_begin, terminator, test = std::move(test)](const PieceView& piece, PieceOutcome& outcome) {
        const std::uint8_t* const data_end = piece.data + piece.size;
        const std::uint8_t* start = nullptr;
        if (piece.begin == range_begin) {
            start = piece.at(piece.begin);
        } else {
            const std::uint8_t* from = piece.at(piece.begin - 1);
            const void* hit = std::memchr(from, terminator, static_cast<std::size_t>(piece.at(piece.end) - from));
            if (hit == nullptr) return;
            start = static_cast<const std::uint8_t*>(hit) + 1;
        }
        const std::uint8_t* const piece_end = piece.at(piece.end);
        while (start < piece_end) {
            if (piece.stop_requested()) return;
            const int verdict = test(start, data_end - start);
            if ((verdict & TEST_DAMAGED) != 0) ++outcome.tally;
            if ((verdict & TEST_MATCH) != 0) {
                outcome.found = true;
                return;  // count is the number of records before it in the piece
            }
            ++outcome.count;
            const void* hit = std::memchr(start, terminator, static_cast<std::size_t>(data_end - start));
            if (hit == nullptr) return;
            start = static_cast<const std::uint8_t*>(hit) + 1;
        }
    };
}

struct Pass {
    std::int64_t first_record;  // number of the record at the range's start
    std::int64_t begin, end;    // bytes of the records
};

}  // namespace

RecordTestMaker damaged_test(const MarcRecord& separators) {
    return [&separators]() -> RecordTest {
        return [&separators](const std::uint8_t* bytes, std::int64_t available) {
            const std::int32_t length = image_length(bytes, available);
            const bool damaged = length == 0 || check_image(separators, bytes, length).result != CheckResult::Ok;
            return damaged ? TEST_MATCH | TEST_DAMAGED : 0;
        };
    };
}

std::int64_t record_offset(Session& session, std::int64_t n) {
    if (n > session.record_count) return session.scan_offset;
    seek_record(session, n);
    return session.input_file.tell();
}

FindResult find_record(Session& session, const RecordTestMaker& make_test) {
    Platform& platform = session.platform;
    const std::int64_t shown = session.record_no;
    const std::int64_t after = record_offset(session, shown + 1);
    const Pass passes[2] = {
        {shown + 1, after, session.scan_offset},
        {1, record_offset(session, 1), after},
    };
    const std::int64_t total_bytes =
        std::max<std::int64_t>((passes[0].end - passes[0].begin) + (passes[1].end - passes[1].begin), 1);
    const std::uint8_t terminator = session.record->record_terminator;

    const std::int32_t started = platform.clock_ms();
    ProgressBar bar(platform.screen());
    bool bar_shown = false;
    SavedRect under_bar;
    std::int64_t bytes_done = 0;
    // A new size of the screen while the window shows: after the screen below, the
    // window saves what it covers in its new place and stands there as it was.
    const auto redraw_bar = [&] {
        if (!bar_shown) return;
        save_rect(platform.screen(), bar.cover(), under_bar);
        bar.redraw();
    };

    FindResult result;
    for (int p = 0; p < 2 && result.kind == FindResult::Kind::NotFound; ++p) {
        const Pass& pass = passes[p];
        if (pass.end <= pass.begin) continue;
        PieceRange range;
        range.begin = pass.begin;
        range.end = pass.end;
        range.file_end = session.file_size;
        range.lead = 1;
        range.tail = static_cast<std::size_t>(MAX_RECORD_LENGTH) + 1;
        std::int64_t next_number = pass.first_record;
        PieceScan scan(session.input_file.fd(), range, session.scan_settings,
                       [&] { return record_walker(range.begin, terminator, make_test()); });
        const DriveOutcome drive = drive_scan(
            platform, scan,
            [&](PieceOutcome& outcome, const PieceView& piece) {
                bytes_done += piece.end - piece.begin;
                result.damaged += outcome.tally;
                if (outcome.found) {
                    result.kind = FindResult::Kind::Found;
                    result.record_no = next_number + outcome.count;
                    result.wrapped = p == 1;
                    return false;
                }
                next_number += outcome.count;
                return true;
            },
            [&] {
                if (!bar_shown && platform.clock_ms() - started >= PROGRESS_AFTER_MS) {
                    save_rect(platform.screen(), bar.cover(), under_bar);
                    bar.draw();
                    bar_shown = true;
                }
                if (bar_shown) bar.fill_to(static_cast<int>(bytes_done * PROGRESS_CELLS / total_bytes));
            },
            redraw_bar);
        if (drive == DriveOutcome::Escaped) result.kind = FindResult::Kind::Escaped;
        if (scan.read_failed()) break;
    }
    if (bar_shown) restore_rect(platform.screen(), bar.cover(), under_bar);
    return result;
}

}  // namespace vellumin
