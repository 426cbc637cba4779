// The scanning engine's workers: each claims the next piece while fewer than
// in_flight_ outcomes wait to be taken, reads it into its own buffer,
// runs the piece function and files the outcome in the piece's slot of a ring.
#include "scan/piece_scan.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>

namespace vellumin {

namespace {

constexpr std::size_t MIN_IN_FLIGHT = 16;
constexpr int MOST_CPUS_ASKED = 1 << 16;

// The CPUs this thread may run on, which a taskset or a cpuset narrows; the
// machine's count when the kernel does not say.
int usable_cpus() {
    for (int cpus = CPU_SETSIZE; cpus <= MOST_CPUS_ASKED; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        const bool known = ::sched_getaffinity(0, bytes, set) == 0;
        const int count = known ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (known) return std::max(count, 1);
        if (errno != EINVAL) break;  // EINVAL: the kernel's mask is larger than this one
    }
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace

int scan_workers(const PieceScanSettings& settings) {
    int wanted = settings.workers;
    if (wanted <= 0) wanted = usable_cpus();
    return std::clamp(wanted, 1, MAX_SCAN_WORKERS);
}

PieceScan::PieceScan(PieceReader read, const PieceRange& range, const PieceScanSettings& settings,
                     const std::function<PieceWork()>& make_work)
    : read_(std::move(read)), range_(range), make_work_(make_work), piece_size_(std::max<std::size_t>(settings.piece_size, 1)) {
    const std::int64_t length = std::max<std::int64_t>(range_.end - range_.begin, 0);
    const auto size = static_cast<std::int64_t>(piece_size_);
    piece_count_ = (length + size - 1) / size;
    last_piece_ = piece_count_ - 1;
    last_wanted_.store(last_piece_);
    const int workers = static_cast<int>(std::min<std::int64_t>(scan_workers(settings), std::max<std::int64_t>(piece_count_, 1)));
    // Enough outcomes in flight that the taker, woken once per half ring rather
    // than once per piece, never holds the workers up.
    in_flight_ = std::max<std::size_t>(static_cast<std::size_t>(workers) * 4, MIN_IN_FLIGHT);
    slots_.resize(in_flight_);
    if (piece_count_ == 0) return;
    workers_.reserve(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        workers_.emplace_back([this] { worker_loop(); });
    }
}

PieceScan::~PieceScan() {
    stop();
    for (std::thread& worker : workers_) worker.join();
}

PieceView PieceScan::piece_bounds(std::int64_t index) const {
    PieceView piece;
    piece.index = index;
    piece.begin = range_.begin + index * static_cast<std::int64_t>(piece_size_);
    piece.end = std::min(piece.begin + static_cast<std::int64_t>(piece_size_), range_.end);
    return piece;
}

void PieceScan::worker_loop() {
    PieceWork work = make_work_();
    const std::size_t capacity = range_.lead + piece_size_ + range_.tail;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[capacity]);
    for (;;) {
        std::int64_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            worker_cv_.wait(lock, [this] {
                return stopping_.load() || next_claim_ > last_piece_ ||
                       next_claim_ < next_take_ + static_cast<std::int64_t>(in_flight_);
            });
            if (stopping_.load() || next_claim_ > last_piece_) return;
            index = next_claim_++;
        }

        PieceView piece = piece_bounds(index);
        piece.stopping = &stopping_;
        piece.last_wanted = &last_wanted_;
        piece.data_offset = std::max<std::int64_t>(piece.begin - static_cast<std::int64_t>(range_.lead), 0);
        const std::int64_t read_end = std::min(piece.end + static_cast<std::int64_t>(range_.tail),
                                               std::max(range_.file_end, piece.end));
        const std::int64_t got =
            buffer ? read_(buffer.get(), static_cast<std::size_t>(read_end - piece.data_offset), piece.data_offset)
                   : -1;
        PieceOutcome outcome;
        bool failed = got < 0 || piece.data_offset + got < piece.end;
        if (!failed) {
            piece.data = buffer.get();
            piece.size = static_cast<std::size_t>(got);
            work(piece, outcome);
        }
        piece.data = nullptr;
        piece.size = 0;

        std::lock_guard<std::mutex> lock(mutex_);
        if (failed) {
            // The bytes stop here: the scan ends before this piece.
            read_failed_ = true;
            last_piece_ = std::min(last_piece_, index - 1);
            last_wanted_.store(last_piece_, std::memory_order_relaxed);
        } else {
            if (outcome.found) {
                last_piece_ = std::min(last_piece_, index);
                last_wanted_.store(last_piece_, std::memory_order_relaxed);
                found_ = true;
            }
            Slot& slot = slots_[static_cast<std::size_t>(index) % in_flight_];
            slot.outcome = std::move(outcome);
            slot.piece = piece;
            slot.ready = true;
            ++ready_count_;
        }
        if (taker_should_wake()) taker_cv_.notify_all();
    }
}

bool PieceScan::take_next(PieceOutcome& outcome, PieceView& piece) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_take_ > last_piece_) return false;
    Slot& slot = slots_[static_cast<std::size_t>(next_take_) % in_flight_];
    if (!slot.ready) return false;
    outcome = std::move(slot.outcome);
    piece = slot.piece;
    slot.ready = false;
    slot.outcome = PieceOutcome{};
    --ready_count_;
    ++next_take_;
    worker_cv_.notify_all();
    return true;
}

bool PieceScan::finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_take_ > last_piece_ || stopping_.load();
}

void PieceScan::wait(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    taker_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return taker_should_wake(); });
}

bool PieceScan::taker_should_wake() const {
    if (next_take_ > last_piece_ || stopping_.load()) return true;
    if (!slots_[static_cast<std::size_t>(next_take_) % in_flight_].ready) return false;
    // The next outcome is ready: worth a wake-up once half the ring is, or when
    // no piece is left to claim, or when the scan can end early.
    return ready_count_ * 2 >= in_flight_ || next_claim_ > last_piece_ || read_failed_ || found_;
}

void PieceScan::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    worker_cv_.notify_all();
    taker_cv_.notify_all();
}

bool PieceScan::read_failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return read_failed_;
}

}  // namespace vellumin
