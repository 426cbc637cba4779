// The scanning engine: a byte range of the input file cut into pieces that
// worker threads read through a PieceReader into buffers of their own and hand
// to a piece function, while the calling thread takes the outcomes back strictly in piece
// order. The number of outcomes in flight is bounded, so memory stays the
// workers' buffers plus a few outcomes whatever the size of the file. The
// engine never draws and never reads keys: the caller polls between wait()s.
//
// The record index, the damaged-record finder and the search all run on it:
// the index has each piece list its record terminators, the finders have each
// piece test the records that begin in it and report the first that matches.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellumin {

// Eight workers with 1 MiB each read a warm file as fast as the memory lets
// them on the machines measured (more add little and cost 1 MiB apiece).
inline constexpr std::size_t DEFAULT_PIECE_SIZE = 1024 * 1024;
inline constexpr int MAX_SCAN_WORKERS = 8;

struct PieceScanSettings {
    std::size_t piece_size = DEFAULT_PIECE_SIZE;  // tests use tiny pieces
    int workers = 0;                              // 0: one per CPU the process may use, at most MAX_SCAN_WORKERS
};

// One piece as a worker sees it: the bytes it owns, [begin, end), and the bytes
// read around them, [data_offset, data_offset + size): `lead` bytes before begin
// (fewer at the start of the file) and `tail` bytes past end (fewer at the end
// of the file).
struct PieceView {
    std::int64_t index = 0;
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::int64_t data_offset = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const std::atomic<bool>* stopping = nullptr;  // set when the caller gave up
    // The last piece still wanted: a piece before this one that found what
    // was sought, or that the file could not be read past, ends the scan.
    const std::atomic<std::int64_t>* last_wanted = nullptr;

    const std::uint8_t* at(std::int64_t offset) const { return data + (offset - data_offset); }
    std::int64_t data_end() const { return data_offset + static_cast<std::int64_t>(size); }
    // The caller gave up, or an earlier piece ended the scan: what this one
    // finds is never taken.
    bool stop_requested() const {
        if (stopping != nullptr && stopping->load(std::memory_order_relaxed)) return true;
        return last_wanted != nullptr && index > last_wanted->load(std::memory_order_relaxed);
    }

    // Where the first record that begins in the piece starts: its first byte
    // when the piece begins the range, else just after the first terminator
    // from the byte before it; none when no record begins in the piece.
    const std::uint8_t* first_record(std::int64_t range_begin, std::uint8_t terminator) const {
        if (begin == range_begin) return at(begin);
        const std::uint8_t* from = at(begin - 1);
        const void* hit = std::memchr(from, terminator, static_cast<std::size_t>(at(end) - from));
        return hit == nullptr ? nullptr : static_cast<const std::uint8_t*>(hit) + 1;
    }
};

// What a piece function reports. `marks` are offsets from the piece's begin;
// `overflow` says the function stopped listing them (the caller then has to
// look at the piece itself); `found` ends the scan after this piece.
// `failed`, with `found`, says the function stopped at a record it could not
// deal with (the one after the `count` it walked), for the caller to tell.
struct PieceOutcome {
    std::int64_t count = 0;
    std::int64_t tally = 0;  // a second count the piece function keeps as it likes
    std::int64_t matched = 0;  // a third: the records a test held for, where they are counted
    std::vector<std::uint32_t> marks;
    std::string bytes;       // what the piece function made for the caller to pass on, in piece order
    bool overflow = false;
    bool found = false;
    bool failed = false;
};

using PieceWork = std::function<void(const PieceView&, PieceOutcome&)>;
// Reads count bytes at offset into dest, fewer at the end of the file; -1 on an
// error. The workers call it at once from their threads.
using PieceReader = std::function<std::int64_t(std::uint8_t* dest, std::size_t count, std::int64_t offset)>;

struct PieceRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;       // bytes of [begin, end) are shared out
    std::int64_t file_end = 0;  // reads around pieces stop here
    std::size_t lead = 0;
    std::size_t tail = 0;
};

class PieceScan {
public:
    // make_work is called once in each worker, so that a worker can keep state
    // of its own (a record to decode into) between pieces.
    PieceScan(PieceReader read, const PieceRange& range, const PieceScanSettings& settings,
              const std::function<PieceWork()>& make_work);
    ~PieceScan();  // stops the workers and waits for them
    PieceScan(const PieceScan&) = delete;
    PieceScan& operator=(const PieceScan&) = delete;

    // The next piece's outcome in piece order; false when it is not ready yet or
    // when the scan is over.
    bool take_next(PieceOutcome& outcome, PieceView& piece);
    // Every piece taken, or the scan ended by a found piece, a read error or stop().
    bool finished();
    // Sleeps until outcomes are ready to be taken, the scan is over, or timeout_ms
    // passed. To spare wake-ups it waits for half the ring to be ready while
    // pieces remain to be claimed.
    void wait(int timeout_ms);
    void stop();
    // The file could not be read past some piece; the outcomes up to it are whole.
    bool read_failed();
    std::int64_t piece_count() const { return piece_count_; }

private:
    struct Slot {
        bool ready = false;
        PieceOutcome outcome;
        PieceView piece;  // data is not valid once handed back
    };

    void worker_loop();
    PieceView piece_bounds(std::int64_t index) const;
    bool taker_should_wake() const;  // with mutex_ held

    PieceReader read_;
    PieceRange range_;
    std::function<PieceWork()> make_work_;
    std::size_t piece_size_;
    std::int64_t piece_count_ = 0;
    std::size_t in_flight_ = 0;

    std::mutex mutex_;
    std::condition_variable worker_cv_;  // room for another piece, or stop
    std::condition_variable taker_cv_;   // an outcome is ready
    std::vector<Slot> slots_;
    std::int64_t next_claim_ = 0;
    std::int64_t next_take_ = 0;
    std::int64_t last_piece_ = 0;  // pieces after it are not wanted
    std::atomic<std::int64_t> last_wanted_{0};  // last_piece_, for the workers to read without the lock
    std::size_t ready_count_ = 0;
    bool read_failed_ = false;
    bool found_ = false;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

// The worker count a scan with these settings uses: the workers asked for, or
// one per CPU the calling thread may run on, at most MAX_SCAN_WORKERS.
int scan_workers(const PieceScanSettings& settings);

}  // namespace vellumin
