// The one walk over the records that begin in a piece of the scan, for the
// finders, the filter and the batch runs alike: a record begins at the
// range's first byte or right after a terminator. What is done with each
// record is the caller's; the walk never reads outside the piece's data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "marc/marc.h"
#include "scan/piece_scan.h"

namespace vellumin {

// The range of a scan whose pieces are walked for records in [begin, end):
// each piece reads the byte before it, to see whether a record begins at its
// first byte, and a longest record and its terminator past its end, for the
// record that begins last in it. Reads stop at file_end.
inline PieceRange record_range(std::int64_t begin, std::int64_t end, std::int64_t file_end) {
    PieceRange range;
    range.begin = begin;
    range.end = end;
    range.file_end = file_end;
    range.lead = 1;
    range.tail = static_cast<std::size_t>(MAX_RECORD_LENGTH) + 1;
    return range;
}

// Calls visit(bytes, available) for each record that begins in the piece,
// available being the bytes from its first to the end of the piece's data;
// visit returns false to end the walk. The walk ends too when the scan gives
// the piece up. A last stretch of padding, with no terminator after it and
// reaching file_end, is no record.
template <typename Visit>
void walk_piece_records(const PieceView& piece, std::int64_t range_begin, std::uint8_t terminator,
                        std::int64_t file_end, Visit&& visit) {
    const std::uint8_t* const data_end = piece.data + piece.size;
    const std::uint8_t* start = piece.first_record(range_begin, terminator);
    if (start == nullptr) return;
    const std::uint8_t* const piece_end = piece.at(piece.end);
    while (start < piece_end) {
        if (piece.stop_requested()) return;
        const void* hit = std::memchr(start, terminator, static_cast<std::size_t>(data_end - start));
        if (hit == nullptr && piece.data_end() == file_end && std::all_of(start, data_end, is_padding_byte)) {
            return;  // the padding after the last record
        }
        if (!visit(start, static_cast<std::int64_t>(data_end - start))) return;
        if (hit == nullptr) return;
        start = static_cast<const std::uint8_t*>(hit) + 1;
    }
}

}  // namespace vellumin
