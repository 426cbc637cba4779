// The scanning engine on its own: a read error ends the scan after the pieces
// before it, whose outcomes are whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "scan/piece_scan.h"

namespace vellumin::test {
namespace {

// A source of size bytes, byte i being i % 251, whose reads that reach fail_at fail.
PieceReader counting_source(std::int64_t size, std::int64_t fail_at) {
    return [size, fail_at](std::uint8_t* dest, std::size_t count, std::int64_t offset) -> std::int64_t {
        if (offset + static_cast<std::int64_t>(count) > fail_at) return -1;
        const std::int64_t end = std::min(size, offset + static_cast<std::int64_t>(count));
        for (std::int64_t at = offset; at < end; ++at) dest[at - offset] = static_cast<std::uint8_t>(at % 251);
        return std::max<std::int64_t>(end - offset, 0);
    };
}

struct Taken {
    std::vector<std::int64_t> pieces;
    bool read_failed = false;
};

// Takes every outcome as a caller without a screen would.
Taken take_all(PieceScan& scan) {
    Taken taken;
    PieceOutcome outcome;
    PieceView piece;
    while (!scan.finished()) {
        while (scan.take_next(outcome, piece)) {
            EXPECT_EQ(outcome.count, piece.end - piece.begin) << "piece " << piece.index;
            taken.pieces.push_back(piece.index);
        }
        scan.wait(5);
    }
    taken.read_failed = scan.read_failed();
    return taken;
}

// Each piece checks that it holds its own bytes and counts them.
PieceWork byte_checker() {
    return [](const PieceView& piece, PieceOutcome& outcome) {
        for (std::int64_t at = piece.begin; at < piece.end; ++at) {
            if (*piece.at(at) != at % 251) return;
        }
        outcome.count = piece.end - piece.begin;
    };
}

TEST(PieceScanEngine, AReadErrorEndsTheScanAfterThePiecesBeforeIt) {
    struct Row {
        const char* name;
        std::int64_t fail_at;
        std::size_t tail;
        std::int64_t pieces_taken;  // of 100 pieces of 10 bytes
    };
    const Row rows[] = {
        {"no error", 1000, 0, 100},
        {"in a middle piece", 555, 0, 55},
        {"in the first piece", 3, 0, 0},
        // A piece whose own bytes are sound but whose tail cannot be read.
        {"in the bytes past a piece", 558, 4, 55},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int workers : {1, 3, 8}) {
            SCOPED_TRACE(workers);
            PieceScan scan(counting_source(1000, row.fail_at), {0, 1000, 1000, 0, row.tail}, {10, workers},
                           [] { return byte_checker(); });
            const Taken taken = take_all(scan);
            ASSERT_EQ(static_cast<std::int64_t>(taken.pieces.size()), row.pieces_taken);
            for (std::size_t i = 0; i < taken.pieces.size(); ++i) EXPECT_EQ(taken.pieces[i], static_cast<std::int64_t>(i));
            EXPECT_EQ(taken.read_failed, row.pieces_taken != 100);
        }
    }
}

}  // namespace
}  // namespace vellumin::test
