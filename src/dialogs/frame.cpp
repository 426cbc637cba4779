// The window primitives: save_rect copies a rectangle of cells into a buffer the
// caller owns, restore_rect puts them back and releases it, draw_frame paints a
// solid window with its double-line border and the shadow that darkens the cells
// one row below and two columns to the right of it.
//
// All coordinates are clipped to the screen: a rectangle partly off the screen
// saves, restores and draws only its cells on the screen, and one wholly off it
// touches nothing. The dialogs of the system never ask for such rectangles; the
// clipping only keeps every access inside the cell memory.
#include <algorithm>
#include <cstring>
#include <new>

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "platform/text_screen.h"

namespace vellumin {

namespace {

constexpr std::size_t CELL_BYTES = 2;  // character, then attribute
constexpr std::size_t ROW_BYTES = SCREEN_COLUMNS * CELL_BYTES;

// A border needs three blanks, a corner and the same again on the other side,
// and two border rows with a blank row outside each.
constexpr std::int64_t PIECE_WIDTH = 4;
constexpr std::int64_t MIN_FRAME_WIDTH = 2 * PIECE_WIDTH;
constexpr std::int64_t MIN_FRAME_HEIGHT = 4;

// One kind of window row: its left piece "   X", the character repeated between
// the pieces, and its right piece "X   ".
struct FrameRow {
    const char* left;
    char fill;
    const char* right;
};
constexpr FrameRow BLANK_ROW = {"    ", ' ', "    "};
constexpr FrameRow TOP_BORDER = {"   \xC9", '\xCD', "\xBB   "};     // ╔ ═ ╗
constexpr FrameRow SIDE_ROW = {"   \xBA", ' ', "\xBA   "};         // ║   ║
constexpr FrameRow BOTTOM_BORDER = {"   \xC8", '\xCD', "\xBC   "};  // ╚ ═ ╝

// The rectangle in 64-bit arithmetic, so that shadow offsets and widths of any
// int rectangle neither overflow nor wrap.
struct Box {
    std::int64_t top, left, bottom, right;
};

Box box_of(Rect rect) { return {rect.top, rect.left, rect.bottom, rect.right}; }

Box on_screen_part(Box box) {
    return {std::max<std::int64_t>(box.top, 1), std::max<std::int64_t>(box.left, 1),
            std::min<std::int64_t>(box.bottom, SCREEN_ROWS), std::min<std::int64_t>(box.right, SCREEN_COLUMNS)};
}

bool is_empty(Box box) { return box.top > box.bottom || box.left > box.right; }

std::size_t byte_offset(std::int64_t row, std::int64_t column) {
    return (static_cast<std::size_t>(row - 1) * SCREEN_COLUMNS + static_cast<std::size_t>(column - 1)) * CELL_BYTES;
}

char frame_cell(const FrameRow& style, std::int64_t index, std::int64_t width) {
    if (index < PIECE_WIDTH) return style.left[index];
    if (index >= width - PIECE_WIDTH) return style.right[index - (width - PIECE_WIDTH)];
    return style.fill;
}

// One window row: built as a line and written with one positioning and one
// counted output, clipped to the screen columns.
void write_window_row(TextScreen& screen, std::int64_t row, Box window, const FrameRow& style) {
    if (row < 1 || row > SCREEN_ROWS) return;
    std::int64_t first = std::max<std::int64_t>(window.left, 1);
    std::int64_t last = std::min<std::int64_t>(window.right, SCREEN_COLUMNS);
    if (first > last) return;
    std::int64_t width = window.right - window.left + 1;
    char line[SCREEN_COLUMNS + 1];
    std::size_t count = 0;
    for (std::int64_t column = first; column <= last; ++column) {
        line[count++] = frame_cell(style, column - window.left, width);
    }
    line[count] = '\0';
    // Output into the last cell of the screen would scroll it up; that cell is
    // stored directly.
    bool reaches_last_cell = row == SCREEN_ROWS && last == SCREEN_COLUMNS;
    if (reaches_last_cell) --count;
    set_position(screen, static_cast<int>(row), static_cast<int>(first));
    put_counted(screen, line, count);
    if (reaches_last_cell) {
        set_cell(screen, SCREEN_ROWS, SCREEN_COLUMNS, static_cast<std::uint8_t>(line[count]), screen.attribute());
    }
}

void shadow_span(TextScreen& screen, std::int64_t row, std::int64_t first, std::int64_t last) {
    if (row < 1 || row > SCREEN_ROWS) return;
    first = std::max<std::int64_t>(first, 1);
    last = std::min<std::int64_t>(last, SCREEN_COLUMNS);
    for (std::int64_t column = first; column <= last; ++column) {
        set_attr(screen, static_cast<int>(row), static_cast<int>(column), SHADOW_ATTRIBUTE);
    }
}

}  // namespace

void save_rect(TextScreen& screen, Rect rect, SavedRect& saved) {
    saved.reset();
    Box part = on_screen_part(box_of(rect));
    if (is_empty(part)) return;
    std::size_t row_bytes = static_cast<std::size_t>(part.right - part.left + 1) * CELL_BYTES;
    std::size_t rows = static_cast<std::size_t>(part.bottom - part.top + 1);
    // Without memory the handle stays empty: the dialog still works, and
    // restore_rect then leaves its drawing on the screen.
    try {
        saved = std::make_unique_for_overwrite<std::uint8_t[]>(rows * row_bytes);
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::uint8_t* from = screen.cells.data() + byte_offset(part.top, part.left);
    std::uint8_t* to = saved.get();
    for (std::size_t r = 0; r < rows; ++r) {
        std::memcpy(to, from, row_bytes);
        to += row_bytes;
        from += ROW_BYTES;
    }
}

void restore_rect(TextScreen& screen, Rect rect, SavedRect& saved) {
    Box part = on_screen_part(box_of(rect));
    if (saved && !is_empty(part)) {
        std::size_t row_bytes = static_cast<std::size_t>(part.right - part.left + 1) * CELL_BYTES;
        std::size_t rows = static_cast<std::size_t>(part.bottom - part.top + 1);
        const std::uint8_t* from = saved.get();
        std::uint8_t* to = cell_pointer(screen, static_cast<int>(part.top), static_cast<int>(part.left));
        for (std::size_t r = 0; r < rows; ++r) {
            std::memcpy(to, from, row_bytes);
            from += row_bytes;
            to += ROW_BYTES;
        }
    }
    saved.reset();
}

void draw_frame(TextScreen& screen, Rect rect, int fg, int bg) {
    set_text_colour(screen, fg);
    set_background(screen, bg);
    Box window = box_of(rect);
    if (is_empty(window)) return;
    // A window too narrow or too low for the border is a plain block with its shadow.
    bool has_border = window.right - window.left + 1 >= MIN_FRAME_WIDTH &&
                      window.bottom - window.top + 1 >= MIN_FRAME_HEIGHT;
    std::int64_t first_row = std::max<std::int64_t>(window.top, 1);
    std::int64_t last_row = std::min<std::int64_t>(window.bottom, SCREEN_ROWS);
    for (std::int64_t row = first_row; row <= last_row; ++row) {
        const FrameRow* style = &SIDE_ROW;
        if (!has_border || row == window.top || row == window.bottom) {
            style = &BLANK_ROW;
        } else if (row == window.top + 1) {
            style = &TOP_BORDER;
        } else if (row == window.bottom - 1) {
            style = &BOTTOM_BORDER;
        }
        write_window_row(screen, row, window, *style);
    }
    // Shadow: attributes only, the characters under it stay.
    for (std::int64_t row = std::max<std::int64_t>(window.top + 1, 1); row <= std::min<std::int64_t>(window.bottom, SCREEN_ROWS);
         ++row) {
        shadow_span(screen, row, window.right + 1, window.right + dialog_parts::SHADOW_COLUMNS);
    }
    shadow_span(screen, window.bottom + dialog_parts::SHADOW_ROWS, window.left + dialog_parts::SHADOW_COLUMNS,
                window.right + dialog_parts::SHADOW_COLUMNS);
}

}  // namespace vellumin
