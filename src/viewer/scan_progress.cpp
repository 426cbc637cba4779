// The loop that waits on a scan while polling the keys.
#include "viewer/scan_progress.h"

#include "dialogs/modal.h"

namespace vellumin {

DriveOutcome drive_scan(Platform& platform, PieceScan& scan,
                        const std::function<bool(PieceOutcome&, const PieceView&)>& take,
                        const std::function<void()>& tick, const std::function<void()>& redraw_window) {
    PieceOutcome outcome;
    PieceView piece;
    bool more = true;
    const WorkOutcome worked = run_work(platform, redraw_window, [&](std::int32_t wait_ms) {
        while (more && scan.take_next(outcome, piece)) more = take(outcome, piece);
        tick();
        if (!more || scan.finished()) return false;
        scan.wait(wait_ms);
        return true;
    });
    // A scan that ends early is stopped; a finished one has nothing left to stop.
    if (worked == WorkOutcome::Escaped || !more) scan.stop();
    return worked == WorkOutcome::Escaped ? DriveOutcome::Escaped : DriveOutcome::Done;
}

}  // namespace vellumin
