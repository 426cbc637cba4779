// The loop that waits on a scan between the steps of a progress sink.
#include "records/scan_drive.h"

namespace vellumin {

namespace {

// How long a step with no wait limit waits on the workers at a time.
constexpr std::int32_t UNLIMITED_WAIT_MS = 50;

}  // namespace

WorkEnd drive_scan(PieceScan& scan, const std::function<bool(PieceOutcome&, const PieceView&)>& take,
                   const std::function<void()>& tick, const ProgressSink& sink) {
    PieceOutcome outcome;
    PieceView piece;
    bool more = true;
    const bool finished = run_steps(sink, [&](std::int32_t wait_ms) {
        while (more && scan.take_next(outcome, piece)) more = take(outcome, piece);
        tick();
        if (!more || scan.finished()) return false;
        scan.wait(wait_ms == NO_WAIT_LIMIT ? UNLIMITED_WAIT_MS : wait_ms);
        return true;
    });
    // A scan that ends early is stopped; a finished one has nothing left to stop.
    if (!finished || !more) scan.stop();
    return finished ? WorkEnd::Done : WorkEnd::Escaped;
}

}  // namespace vellumin
