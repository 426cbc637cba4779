// The loop that waits on a scan while polling the keys.
#include "app/scan_progress.h"

#include "console/console.h"

namespace vellumin {

// Each round empties the key queue, hands take whatever outcomes are ready, calls tick, then waits
// on the scan for at most ESC_NOTICE_MS before polling again.
DriveOutcome drive_scan(Platform& platform, PieceScan& scan,
                        const std::function<bool(PieceOutcome&, const PieceView&)>& take,
                        const std::function<void()>& tick) {
    PieceOutcome outcome;
    PieceView piece;
    for (;;) {
        for (KeyCode key = get_key(platform, KEY_WAIT_MODE_POLL); key != 0; key = get_key(platform, KEY_WAIT_MODE_POLL)) {
            if (key == KEY_ESC) {
                scan.stop();
                return DriveOutcome::Escaped;
            }
            if (key == KEY_RESIZE) platform.redraw_backdrop();
        }
        // Stays true when the ready outcomes merely run out; only a refusal by take clears it.
        bool more = true;
        while (more && scan.take_next(outcome, piece)) more = take(outcome, piece);
        // Comes before both Done returns, so the last round is ticked too; Esc returns without it.
        tick();
        if (!more) {
            scan.stop();
            return DriveOutcome::Done;
        }
        if (scan.finished()) return DriveOutcome::Done;
        scan.wait(ESC_NOTICE_MS);
    }
}

}  // namespace vellumin
