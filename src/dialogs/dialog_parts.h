// Small pieces that every dialog of this folder shares: the rectangle a window
// saves (the window and the cells its shadow darkens), the window placed on the
// screen and moved after a resize, and writing a text of the window in given
// colours. Private to the dialogs.
#pragma once

#include <cstring>
#include <string_view>

#include "dialogs/dialogs.h"
#include "platform/text_screen.h"
#include "screen/layout.h"

namespace vellumin::dialog_parts {

// A window of n cells of text is n + 12 wide, n + 14 with its shadow; its left
// column (68 - n) / 2 is (80 - (n + 14)) / 2 + 1: window and shadow centred on
// the 80 columns, the spare column of an odd n on the right.
inline constexpr int CENTRING_BASE = 68;

// The shadow falls one row below and two columns to the right of the window.
inline constexpr int SHADOW_ROWS = 1;
inline constexpr int SHADOW_COLUMNS = 2;

inline Rect with_shadow(Rect window) {
    return {window.top, window.left, window.bottom + SHADOW_ROWS, window.right + SHADOW_COLUMNS};
}

// Counted output, so a control byte in a caller's text shows as its glyph
// instead of moving the position out of the window.
inline void put_text(TextScreen& screen, int row, int column, const char* text, int fg, int bg) {
    set_text_colour(screen, fg);
    set_background(screen, bg);
    set_position(screen, row, column);
    put_counted(screen, text, std::strlen(text));
}

// The same for UTF-8 text (a file name), which shows control characters as
// glyphs too.
inline void put_unicode_text(TextScreen& screen, int row, int column, std::string_view text, int fg, int bg) {
    set_text_colour(screen, fg);
    set_background(screen, bg);
    put_utf8_at(screen, row, column, text);
}

// An open window: its rectangle in the 80 x 25 design, where that stands on the
// screen, and the cells it and its shadow cover there.
struct OpenWindow {
    explicit OpenWindow(Rect design_rect) : design(design_rect) {}
    Rect design;
    DialogPlace place{0, 0};
    SavedRect saved;
};

// Places the window for the screen's size and saves what it covers; the caller
// then draws it.
inline void open_window(TextScreen& screen, OpenWindow& window) {
    window.place = place_window(screen, window.design);
    save_rect(screen, window.place.moved(with_shadow(window.design)), window.saved);
}

// Puts back what the window covered.
inline void close_window(TextScreen& screen, OpenWindow& window) {
    restore_rect(screen, window.place.moved(with_shadow(window.design)), window.saved);
}

// After the screen got a new size: what lies below the window is drawn again for
// that size and the window is placed and saved anew; the caller draws it again.
inline void reopen_window(Platform& platform, OpenWindow& window) {
    window.saved.reset();
    platform.redraw_backdrop();
    open_window(platform.screen(), window);
}

}  // namespace vellumin::dialog_parts
