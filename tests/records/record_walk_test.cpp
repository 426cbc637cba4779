// The one walk over the records that begin in a piece, which the finders, the
// filter and the batch runs share: where each record begins, how many bytes it
// is given, the padding after the last record, and the ways the walk ends.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "records/record_walk.h"

namespace vellumin {
namespace {

constexpr std::uint8_t RT = 0x1D;

// A piece over data (which stands at data_offset in the file) from begin to end.
PieceView piece_over(const std::string& data, std::int64_t data_offset, std::int64_t begin, std::int64_t end) {
    PieceView piece;
    piece.begin = begin;
    piece.end = end;
    piece.data_offset = data_offset;
    piece.data = reinterpret_cast<const std::uint8_t*>(data.data());
    piece.size = data.size();
    return piece;
}

// Each record visited: its offset in the file and its available bytes.
using Visits = std::vector<std::pair<std::int64_t, std::int64_t>>;

Visits walk(const PieceView& piece, std::int64_t range_begin, std::int64_t file_end, std::size_t most = 100) {
    Visits visits;
    walk_piece_records(piece, range_begin, RT, file_end, [&](const std::uint8_t* bytes, std::int64_t available) {
        visits.emplace_back(piece.data_offset + (bytes - piece.data), available);
        return visits.size() < most;
    });
    return visits;
}

TEST(RecordWalk, RecordsBeginAtTheRangeAndAfterEachTerminator) {
    struct Case {
        const char* name;
        std::string data;
        std::int64_t data_offset, begin, end, range_begin, file_end;
        Visits expected;
    };
    const std::string three = "aa\x1D" "bbb\x1D" "c\x1D";  // records at 0, 3 and 7; the file is 9 bytes
    const Case cases[] = {
        {"a piece that begins the range", three, 0, 0, 9, 0, 9, {{0, 9}, {3, 6}, {7, 2}}},
        {"a piece after the range's start: from after the terminator before it",
         three, 0, 4, 9, 0, 9, {{7, 2}}},
        {"a piece that begins right after a terminator", three, 0, 3, 9, 0, 9, {{3, 6}, {7, 2}}},
        {"a record that begins in the piece runs on past its end", three, 0, 0, 4, 0, 9, {{0, 9}, {3, 6}}},
        {"no terminator in the piece: no record begins there", three, 0, 4, 6, 0, 9, {}},
        {"data that stands later in the file", three, 100, 100, 109, 100, 109, {{100, 9}, {103, 6}, {107, 2}}},
        {"padding after the last record, reaching the file end, is none",
         three + std::string(" \r\n\0\x1A", 5), 0, 0, 14, 0, 14, {{0, 14}, {3, 11}, {7, 7}}},
        {"padding that does not reach the file end is a record",
         three + "  ", 0, 0, 11, 0, 20, {{0, 11}, {3, 8}, {7, 4}, {9, 2}}},
        {"anything but padding after the last terminator is a record",
         three + " x", 0, 0, 11, 0, 11, {{0, 11}, {3, 8}, {7, 4}, {9, 2}}},
        {"padding before a terminator is a record", std::string("  \x1D", 3), 0, 0, 3, 0, 3, {{0, 3}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const PieceView piece = piece_over(row.data, row.data_offset, row.begin, row.end);
        EXPECT_EQ(walk(piece, row.range_begin, row.file_end), row.expected);
    }
}

TEST(RecordWalk, EndsWhereTheVisitOrTheScanSays) {
    const std::string data = "aa\x1D" "bbb\x1D" "c\x1D";
    const PieceView piece = piece_over(data, 0, 0, 9);
    const Visits first_two = {{0, 9}, {3, 6}};
    EXPECT_EQ(walk(piece, 0, 9, 2), first_two);

    std::atomic<bool> stopping{true};
    PieceView given_up = piece;
    given_up.stopping = &stopping;
    EXPECT_TRUE(walk(given_up, 0, 9).empty());
}

}  // namespace
}  // namespace vellumin
