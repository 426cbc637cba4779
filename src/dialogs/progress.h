// The windows shown while work runs: the progress window with its 20-cell bar,
// which fills from the left as the index scan or a search goes on, and the copy
// window, the same window counting the bytes of an input copied before it can
// be viewed. They are designs for the 80 x 25 screen, placed on a larger one as
// screen/layout.h says; the work and the keys belong to the caller.
#pragma once

#include <cstdint>

#include "dialogs/dialogs.h"
#include "platform/platform.h"

#include "platform/text_screen.h"
#include "screen/layout.h"

namespace vellumin {

inline constexpr int PROGRESS_CELLS = 20;
// The copy counts its bytes in the same window, on the bar's row.
inline constexpr Rect PROGRESS_WINDOW = {11, 24, 15, 55};
inline constexpr int PROGRESS_ROW = 13;
inline constexpr int PROGRESS_COLUMN = 30;

// Draws the window with an empty bar, and fills its cells from the left; after
// a new size of the screen, redraw() shows it in its new place as it stood.
struct ProgressBar {
    explicit ProgressBar(TextScreen& s) : screen(s) {}
    void draw();
    void fill_to(int cells);  // never empties a cell already full
    void redraw();
    // What the window and its shadow cover where the screen's size puts it.
    Rect cover() const;

    TextScreen& screen;
    int cells_filled = 0;
};

// The progress window of work that may run long: shown once the work has run
// after_ms, its bar filled as done grows towards total, and what it covered put
// back when it goes. The work and the keys stay the caller's.
struct LateProgress {
    LateProgress(Platform& p, std::int32_t after_ms, std::int64_t all);
    ~LateProgress();
    LateProgress(const LateProgress&) = delete;
    LateProgress& operator=(const LateProgress&) = delete;

    // Shows the window once it is due and fills the bar to done.
    void tick();
    // A new size of the screen while the window shows: after the screen below, the
    // window saves what it covers in its new place and stands there as it was.
    void redraw();

    Platform& platform;
    ProgressBar bar;
    std::int64_t total;  // at least 1
    std::int32_t due_ms;
    std::int64_t done = 0;
    bool shown = false;
    SavedRect under_bar;
};

// The copy window: the window drawn with the count, and the count alone
// written again as it grows.
void draw_copy_window(TextScreen& screen, std::int64_t bytes);
void show_copy_count(TextScreen& screen, std::int64_t bytes);
// The same window counting the records of an input in another format as they
// are turned into ISO 2709.
void draw_convert_window(TextScreen& screen, std::int64_t records);
void show_convert_count(TextScreen& screen, std::int64_t records);

}  // namespace vellumin
