// A PieceScan driven while the keys are looked at between its waits, so that Esc
// is noticed within ESC_NOTICE_MS however long a piece takes (dialogs/modal.h).
// The progress window the caller shows meanwhile is in dialogs/progress.h.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "scan/piece_scan.h"

namespace vellumin {

enum class DriveOutcome { Done, Escaped };

// Takes the outcomes of scan in piece order, giving each to take (which returns
// false to end the scan there), calling tick after each round of taking, and
// polling the keyboard: every key is read and dropped, Esc ends the drive, and a
// new size of the screen has the screen's backdrop drawn again and then
// redraw_window, when given. Keys are polled before anything is taken, so an Esc
// already waiting always wins.
DriveOutcome drive_scan(Platform& platform, PieceScan& scan,
                        const std::function<bool(PieceOutcome&, const PieceView&)>& take,
                        const std::function<void()>& tick, const std::function<void()>& redraw_window = {});

}  // namespace vellumin
