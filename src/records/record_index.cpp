// The record index: one pass over the input counts the records and keeps the
// offset of every index_step-th one, so any record is one seek and a few skips
// away. A record is counted by its terminator alone, and the bytes after the
// last one, when they are more than padding, as one more. The pass runs on the
// scanning engine: the workers list the terminators of their pieces, and the
// pieces are taken back in file order by one countdown, which strides over each
// list to the records that take a slot, so the index does not depend on how
// the file was cut. The sink hears how far the pass has come as the pieces
// are taken, and may give it up between waits.
#include "records/record_index.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

#include "records/scan_drive.h"
#include "scan/piece_scan.h"

namespace vellumin {

namespace {

// The shortest record with a field: its leader, one directory entry, the
// directory's terminator, the field's terminator and the record's.
constexpr std::size_t SHORTEST_RECORD_WITH_A_FIELD = LEADER_LENGTH + DIRECTORY_ENTRY_LENGTH + 3;
// A piece lists every terminator of records that long or longer. A piece of
// more terminators (shorter records, which hold no field, or bytes that are
// not records) stops listing there, and the taker reads the rest of it again.
std::size_t most_marks(std::size_t piece_size) { return piece_size / SHORTEST_RECORD_WITH_A_FIELD + 1; }
constexpr std::size_t REREAD_BUFFER = 64 * 1024;

// Calls found(at) for each byte of [p, end) that is the terminator, in order;
// stops early when found returns false. Where SSE2 is there, 64 bytes are
// compared at a time and the terminators among them taken from a bit mask, so
// records of a few dozen bytes cost no call per record; the bytes after the
// last whole block go to memchr.
template <typename Found>
void for_each_terminator(const std::uint8_t* p, const std::uint8_t* const end, std::uint8_t terminator, Found found) {
#if defined(__SSE2__)
    constexpr std::ptrdiff_t BLOCK = 64;
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(terminator));
    const auto equal_at = [&wanted](const std::uint8_t* at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), wanted);
    };
    const auto bits = [](__m128i equal) { return static_cast<std::uint64_t>(_mm_movemask_epi8(equal) & 0xFFFF); };
    for (; end - p >= BLOCK; p += BLOCK) {
        const __m128i a = equal_at(p);
        const __m128i b = equal_at(p + 16);
        const __m128i c = equal_at(p + 32);
        const __m128i d = equal_at(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
        for (std::uint64_t mask = bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48; mask != 0; mask &= mask - 1) {
            if (!found(p + std::countr_zero(mask))) return;
        }
    }
#endif
    while (p < end) {
        const void* hit = std::memchr(p, terminator, static_cast<std::size_t>(end - p));
        if (hit == nullptr) return;
        const auto* at = static_cast<const std::uint8_t*>(hit);
        if (!found(at)) return;
        p = at + 1;
    }
}

PieceWork terminator_lister(std::uint8_t terminator, std::size_t piece_size) {
    const std::size_t max_marks = most_marks(piece_size);
    return [terminator, max_marks](const PieceView& piece, PieceOutcome& outcome) {
        const std::uint8_t* const begin = piece.at(piece.begin);
        outcome.marks.reserve(std::min<std::size_t>(max_marks, static_cast<std::size_t>(piece.end - piece.begin) + 1));
        for_each_terminator(begin, piece.at(piece.end), terminator, [&](const std::uint8_t* at) {
            if (outcome.marks.size() == max_marks) {
                outcome.overflow = true;  // the taker reads the rest of the piece itself
                return false;
            }
            ++outcome.count;
            outcome.marks.push_back(static_cast<std::uint32_t>(at - begin));
            return true;
        });
    };
}

// The sequential slot countdown, fed the terminators in file order.
struct SlotFiller {
    RecordFile& input;
    std::int64_t until_next_slot = 0;

    // The records that end at piece_begin + each mark, in order: the countdown
    // strides from one record that takes a slot to the next, so a piece costs
    // its slots, not its records.
    void records_end_at(std::int64_t piece_begin, const std::vector<std::uint32_t>& marks) {
        RecordIndex& index = input.index;
        const auto count = static_cast<std::int64_t>(marks.size());
        std::int64_t done = 0;
        while (done < count) {
            if (until_next_slot == 0) {
                until_next_slot = index.index_step;
                index.index_slots[index.index_used++] = input.scan_offset;
                if (index.index_used == INDEX_SLOTS) compact_index(index);
            }
            const std::int64_t run = std::min(until_next_slot, count - done);
            until_next_slot -= run;
            done += run;
            input.record_count += run;
            input.scan_offset = piece_begin + marks[static_cast<std::size_t>(done - 1)] + 1;
        }
    }

    void record_ends_at(std::int64_t terminator_offset) {
        RecordIndex& index = input.index;
        // Every index_step-th record gets a slot; a countdown spares a division
        // per record. It restarts with the step in force when the slot was taken,
        // so the record after a compaction's last slot lands on the new step.
        ++input.record_count;
        if (until_next_slot == 0) {
            until_next_slot = index.index_step;
            index.index_slots[index.index_used++] = input.scan_offset;
            if (index.index_used == INDEX_SLOTS) compact_index(index);
        }
        --until_next_slot;
        input.scan_offset = terminator_offset + 1;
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

}  // namespace

void compact_index(RecordIndex& index) {
    index.index_step *= 10;
    index.index_used = 1;
    for (int k = 10; k < INDEX_SLOTS; k += 10) index.index_slots[index.index_used++] = index.index_slots[k];
}

WorkEnd build_index(RecordFile& input, const ProgressSink& sink) {
    RecordIndex& index = input.index;
    index.index_slots.assign(INDEX_SLOTS, 0);
    index.index_used = 0;
    index.index_step = 1;
    input.record_count = 0;
    input.unterminated_bytes = 0;

    MarcRecord& record = *input.record;
    ByteStream& file = input.stream;
    if (input.first_record >= 0) {
        file.seek(input.first_record, ByteStream::Whence::Start);
    } else {
        skip_blanks(record, file);
    }
    input.scan_offset = file.tell();

    const std::uint8_t terminator = record.record_terminator;
    const std::size_t piece_size = input.scan_settings.piece_size;
    PieceRange range;
    range.begin = input.scan_offset;
    range.end = std::max(input.size, range.begin);
    range.file_end = range.end;
    SlotFiller filler{input};
    WorkEnd outcome;
    bool read_failed = false;
    {
        PieceScan scan(piece_reader(file), range, input.scan_settings,
                       [terminator, piece_size] { return terminator_lister(terminator, piece_size); });
        outcome = drive_scan(
            scan,
            [&](PieceOutcome& piece_outcome, const PieceView& piece) {
                filler.records_end_at(piece.begin, piece_outcome.marks);
                if (!piece_outcome.overflow) return true;
                // A piece that cannot be read again ends the index at the last
                // terminator read, as a read error does anywhere.
                read_failed = !list_the_rest(file, input.scan_offset, piece.end, terminator, filler);
                return !read_failed;
            },
            [&] {
                // The progress counts from the first record on.
                if (input.record_count > 0) report_progress(sink, input.scan_offset, input.size);
            },
            sink);
        read_failed = read_failed || scan.read_failed();
    }

    if (outcome == WorkEnd::Done && !read_failed &&
        holds_more_than_padding(file, input.scan_offset, input.size)) {
        // The file ends inside a record: it counts, and fails the check.
        input.unterminated_bytes = input.size - input.scan_offset;
        filler.record_ends_at(input.size - 1);
    }

    if (outcome == WorkEnd::Escaped) {
        index.index_slots.clear();
        file.close();
        return WorkEnd::Escaped;
    }
    if (input.record_count == 0) {
        index.index_slots.clear();
        file.close();
    }
    return read_failed ? WorkEnd::ReadFailed : WorkEnd::Done;
}

void seek_record(RecordFile& input, std::int64_t n) {
    const RecordIndex& index = input.index;
    std::int64_t ordinal = n - 1;
    input.stream.seek(index.index_slots[static_cast<std::size_t>(ordinal / index.index_step)],
                            ByteStream::Whence::Start);
    for (std::int64_t skips = ordinal % index.index_step; skips > 0; --skips) {
        skip_record(*input.record, input.stream);
    }
}

std::int64_t record_offset(RecordFile& file, std::int64_t n) {
    if (n > file.record_count) return file.scan_offset;
    seek_record(file, n);
    return file.stream.tell();
}

}  // namespace vellumin
