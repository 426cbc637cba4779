// Small pieces that every dialog of this folder shares: the rectangle a window
// saves (the window and the cells its shadow darkens) and writing a text of the
// window in given colours. Private to the dialogs.
#pragma once

#include <cstring>
#include <string_view>

#include "dialogs/dialogs.h"
#include "platform/colour_roles.h"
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

constexpr Rect with_shadow(Rect window) {
    return {window.top, window.left, window.bottom + SHADOW_ROWS, window.right + SHADOW_COLUMNS};
}

// Whether a window of the 80 x 25 design stands whole, with its shadow, on the
// smallest screen laid out (80 x MIN_SCREEN_ROWS), once moved up: every window
// of fixed rows must, and says so beside its design with a static_assert.
constexpr bool fits_smallest(Rect window) { return fits_smallest_screen(with_shadow(window)); }

// The tallest window, the help's and the profile's: eighteen rows with the
// shadow's, so it fits the work area of an 80 x 20 screen. The frame stands one
// row and three columns inside it, as in every window.
inline constexpr Rect TALL_WINDOW = {4, 1, 20, 78};
static_assert(fits_smallest(TALL_WINDOW));

// Counted output, so a control byte in a caller's text shows as its glyph
// instead of moving the position out of the window.
inline void put_text(TextScreen& screen, int row, int column, const char* text, ColourRole role) {
    set_colours(screen, role);
    set_position(screen, row, column);
    put_counted(screen, text, std::strlen(text));
}

// The same for UTF-8 text (a file name), which shows control characters as
// glyphs too.
inline void put_unicode_text(TextScreen& screen, int row, int column, std::string_view text, ColourRole role) {
    set_colours(screen, role);
    put_utf8_at(screen, row, column, text);
}

}  // namespace vellumin::dialog_parts
