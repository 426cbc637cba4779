// What the user sees and does while a PieceScan runs: the 20-cell progress bar
// in its small window, and the keyboard polled between waits so that Esc is
// noticed within ESC_NOTICE_MS however long a piece takes.
#pragma once

#include <functional>

#include "dialogs/dialogs.h"
#include "platform/platform.h"
#include "scan/piece_scan.h"

namespace vellumin {

inline constexpr int PROGRESS_CELLS = 20;
// The progress window; the copy of an input that cannot be read in place counts
// its bytes in the same window, on the bar's row, before the scan.
inline constexpr Rect PROGRESS_WINDOW = {11, 24, 15, 55};
inline constexpr int PROGRESS_ROW = 13;
inline constexpr int PROGRESS_COLUMN = 30;
inline constexpr int ESC_NOTICE_MS = 20;  // the longest the keyboard goes unpolled

// Draws the window with an empty bar, and fills its cells from the left; after
// a new size of the screen, redraw() shows it in its new place as it stood.
struct ProgressBar {
    explicit ProgressBar(TextScreen& s) : screen(s) {}
    void draw();
    void fill_to(int cells);  // never empties a cell already full
    void redraw();

    TextScreen& screen;
    int cells_filled = 0;
};

enum class DriveOutcome { Done, Escaped };

// Takes the outcomes of scan in piece order, giving each to take (which returns
// false to end the scan there), calling tick after each round of taking, and
// polling the keyboard: every key is read and dropped, Esc ends the drive, and a
// new size of the screen has the platform's backdrop drawn again. Keys are
// polled before anything is taken, so an Esc already waiting always wins.
DriveOutcome drive_scan(Platform& platform, PieceScan& scan,
                        const std::function<bool(PieceOutcome&, const PieceView&)>& take,
                        const std::function<void()>& tick);

}  // namespace vellumin
