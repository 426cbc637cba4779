// The scanning engine on its own: a read error ends the scan after the pieces
// before it, whose outcomes are whole; a piece that ends the scan stops the
// ones after it; the worker count follows the CPUs the process may run on.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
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

// A piece that ends the scan (found, as a search's match or a record it could
// not test does) tells the pieces after it to stop, while the caller has not
// stopped the scan: their work is never taken. Piece 1 is claimed while piece
// 0 runs, and looks once piece 0's outcome has been taken.
TEST(PieceScanEngine, APieceAfterOneThatEndedTheScanIsToldToStop) {
    std::atomic<bool> second_started{false};
    std::atomic<bool> first_taken{false};
    std::atomic<int> second_saw{-1};  // whether piece 1 was told to stop; -1: not looked yet
    PieceScan scan(counting_source(1000, 1000), {0, 1000, 1000, 0, 0}, {10, 2}, [&]() -> PieceWork {
        return [&](const PieceView& piece, PieceOutcome& outcome) {
            if (piece.index == 0) {
                while (!second_started.load()) std::this_thread::yield();
                outcome.found = true;
            } else if (piece.index == 1) {
                second_started.store(true);
                while (!first_taken.load()) std::this_thread::yield();
                second_saw.store(piece.stop_requested() ? 1 : 0);
            }
        };
    });
    PieceOutcome outcome;
    PieceView piece;
    while (!scan.take_next(outcome, piece)) scan.wait(5);
    EXPECT_EQ(piece.index, 0);
    EXPECT_TRUE(outcome.found);
    EXPECT_TRUE(scan.finished());
    first_taken.store(true);
    while (second_saw.load() < 0) std::this_thread::yield();
    EXPECT_EQ(second_saw.load(), 1);
}

// Runs body in a thread of its own whose CPUs are the first `count` of this one's.
template <typename Body>
bool on_cpus(int count, Body body) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0 || CPU_COUNT(&mine) < count) return false;
    bool ran = false;
    std::thread thread([&] {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &mine)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        if (::sched_setaffinity(0, sizeof some, &some) != 0) return;
        body();
        ran = true;
    });
    thread.join();
    return ran;
}

TEST(PieceScanEngine, WorkersAreOnePerCpuTheProcessMayUse) {
    struct Row {
        const char* name;
        int cpus;
        int asked;
        int workers;
    };
    const Row rows[] = {
        {"one CPU", 1, 0, 1},
        {"two CPUs", 2, 0, 2},
        {"four CPUs", 4, 0, 4},
        {"more CPUs than the most workers", MAX_SCAN_WORKERS + 1, 0, MAX_SCAN_WORKERS},
        {"a count asked for is kept", 1, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int workers = -1;
        if (!on_cpus(row.cpus, [&] { workers = scan_workers({DEFAULT_PIECE_SIZE, row.asked}); })) {
            std::printf("skipped: fewer than %d CPUs to run on\n", row.cpus);
            continue;
        }
        EXPECT_EQ(workers, row.workers);
    }
}

}  // namespace
}  // namespace vellumin::test
