// The record index: one pass over the input counts the records and keeps the
// offset of every index_step-th one, so any record is one seek and a few skips
// away. A record is counted by its terminator alone, and the bytes after the
// last one, when they are more than padding, as one more. The pass runs on the
// scanning engine: the workers list the terminators of their pieces, and the
// pieces are taken back in file order and fed to the same countdown the slots
// have always been filled by, so the index does not depend on how the file was
// cut. A 20-cell progress bar fills as the pieces are taken; Esc is noticed
// between waits.
#include <algorithm>
#include <cstring>

#include "app/scan_progress.h"
#include "app/session.h"
#include "dialogs/progress.h"
#include "scan/piece_scan.h"

namespace vellumin {

namespace {

// A piece lists at most this many terminators (64 KiB of offsets); a piece of
// more, which only a file of records shorter than 32 bytes gives, is read again
// by the taker for the rest.
constexpr std::size_t MAX_MARKS = 16384;
constexpr std::size_t REREAD_BUFFER = 64 * 1024;

// Calls found(at) for each byte of [p, end) that is the terminator, in order;
// stops early when found returns false.
template <typename Found>
void for_each_terminator(const std::uint8_t* p, const std::uint8_t* const end, std::uint8_t terminator, Found found) {
    while (p < end) {
        const void* hit = std::memchr(p, terminator, static_cast<std::size_t>(end - p));
        if (hit == nullptr) return;
        const auto* at = static_cast<const std::uint8_t*>(hit);
        if (!found(at)) return;
        p = at + 1;
    }
}

PieceWork terminator_lister(std::uint8_t terminator) {
    return [terminator](const PieceView& piece, PieceOutcome& outcome) {
        const std::uint8_t* const begin = piece.at(piece.begin);
        outcome.marks.reserve(1024);
        for_each_terminator(begin, piece.at(piece.end), terminator, [&](const std::uint8_t* at) {
            if (outcome.marks.size() == MAX_MARKS) {
                outcome.overflow = true;  // the taker reads the rest of the piece itself
                return false;
            }
            ++outcome.count;
            outcome.marks.push_back(static_cast<std::uint32_t>(at - begin));
            return true;
        });
    };
}

// The sequential slot countdown, fed one terminator at a time.
struct SlotFiller {
    Session& session;
    std::int64_t until_next_slot = 0;

    void record_ends_at(std::int64_t terminator_offset) {
        RecordIndex& index = session.index;
        // Every index_step-th record gets a slot; a countdown spares a division
        // per record. It restarts with the step in force when the slot was taken,
        // so the record after a compaction's last slot lands on the new step.
        ++session.record_count;
        if (until_next_slot == 0) {
            until_next_slot = index.index_step;
            index.index_slots[index.index_used++] = session.scan_offset;
            if (index.index_used == INDEX_SLOTS) compact_index(index);
        }
        --until_next_slot;
        session.scan_offset = terminator_offset + 1;
    }
};

// The terminators of [from, to) that a piece could not list: read here.
bool list_the_rest(const ByteStream& file, std::int64_t from, std::int64_t to, std::uint8_t terminator,
                   SlotFiller& filler) {
    std::vector<std::uint8_t> buffer(REREAD_BUFFER);
    while (from < to) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(to - from, REREAD_BUFFER));
        const std::int64_t got = file.read_at(buffer.data(), want, from);
        if (got <= 0) return false;
        for_each_terminator(buffer.data(), buffer.data() + got, terminator, [&](const std::uint8_t* at) {
            filler.record_ends_at(from + (at - buffer.data()));
            return true;
        });
        from += got;
    }
    return true;
}

// Whether [from, to) holds a byte that is not padding (is_padding_byte). Bytes
// that cannot be read are not known to be padding: they count as a record,
// which then says what it can.
bool holds_more_than_padding(const ByteStream& file, std::int64_t from, std::int64_t to) {
    std::vector<std::uint8_t> buffer(REREAD_BUFFER);
    while (from < to) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(to - from, REREAD_BUFFER));
        const std::int64_t got = file.read_at(buffer.data(), want, from);
        if (got <= 0) return true;
        const auto end = buffer.begin() + got;
        if (std::find_if_not(buffer.begin(), end, is_padding_byte) != end) return true;
        from += got;
    }
    return false;
}

}  // namespace

void compact_index(RecordIndex& index) {
    index.index_step *= 10;
    index.index_used = 1;
    for (int k = 10; k < INDEX_SLOTS; k += 10) index.index_slots[index.index_used++] = index.index_slots[k];
}

ScanOutcome build_index(Session& session) {
    ProgressBar bar(session.platform.screen());
    bar.draw();
    const std::int64_t progress_step = session.file_size / PROGRESS_CELLS;
    std::int64_t progress_next = progress_step;
    int cells = 0;

    RecordIndex& index = session.index;
    index.index_slots.assign(INDEX_SLOTS, 0);
    index.index_used = 0;
    index.index_step = 1;
    session.record_count = 0;
    session.unterminated_bytes = 0;

    MarcRecord& record = *session.record;
    ByteStream& file = session.input_file;
    if (session.first_record >= 0) {
        file.seek(session.first_record, ByteStream::Whence::Start);
    } else {
        skip_blanks(record, file);
    }
    session.scan_offset = file.tell();

    const std::uint8_t terminator = record.record_terminator;
    PieceRange range;
    range.begin = session.scan_offset;
    range.end = std::max(session.file_size, range.begin);
    range.file_end = range.end;
    SlotFiller filler{session};
    DriveOutcome outcome;
    bool read_failed = false;
    {
        PieceScan scan(piece_reader(file), range, session.scan_settings,
                       [terminator] { return terminator_lister(terminator); });
        outcome = drive_scan(
            session.platform, scan,
            [&](PieceOutcome& piece_outcome, const PieceView& piece) {
                for (std::uint32_t mark : piece_outcome.marks) filler.record_ends_at(piece.begin + mark);
                if (!piece_outcome.overflow) return true;
                // A piece that cannot be read again ends the index at the last
                // terminator read, as a read error does anywhere.
                read_failed = !list_the_rest(file, session.scan_offset, piece.end, terminator, filler);
                return !read_failed;
            },
            [&] {
                if (session.record_count == 0) return;  // the bar moves from the first record on
                while (session.scan_offset >= progress_next && cells != PROGRESS_CELLS) {
                    ++cells;
                    progress_next += progress_step;
                }
                bar.fill_to(cells);
            },
            [&bar] { bar.redraw(); });
        read_failed = read_failed || scan.read_failed();
    }

    if (outcome == DriveOutcome::Done && !read_failed &&
        holds_more_than_padding(file, session.scan_offset, session.file_size)) {
        // The file ends inside a record: it counts, and fails the check.
        session.unterminated_bytes = session.file_size - session.scan_offset;
        filler.record_ends_at(session.file_size - 1);
    }

    if (outcome == DriveOutcome::Escaped) {
        index.index_slots.clear();
        file.close();
        return ScanOutcome::Escaped;
    }
    if (session.record_count == 0) {
        index.index_slots.clear();
        file.close();
    }
    if (read_failed) return ScanOutcome::ReadFailed;
    return session.record_count == 0 ? ScanOutcome::NoRecords : ScanOutcome::Indexed;
}

void seek_record(Session& session, std::int64_t n) {
    const RecordIndex& index = session.index;
    std::int64_t ordinal = n - 1;
    session.input_file.seek(index.index_slots[static_cast<std::size_t>(ordinal / index.index_step)],
                            ByteStream::Whence::Start);
    for (std::int64_t skips = ordinal % index.index_step; skips > 0; --skips) {
        skip_record(*session.record, session.input_file);
    }
}

}  // namespace vellumin
