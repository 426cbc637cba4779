// Small pieces that every dialog of this folder shares: the rectangle a window
// saves (the window and the cells its shadow darkens) and writing a text of the
// window in given colours. Private to the dialogs.
#pragma once

#include <cstring>

#include "dialogs/dialogs.h"
#include "platform/text_screen.h"

namespace vellumin::dialog_parts {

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

}  // namespace vellumin::dialog_parts
