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
#include <new>
#include <string>
#include <utility>

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "platform/text_screen.h"

namespace vellumin {

namespace {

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

Box on_screen_part(const TextScreen& screen, Box box) {
    return {std::max<std::int64_t>(box.top, 1), std::max<std::int64_t>(box.left, 1),
            std::min<std::int64_t>(box.bottom, screen.rows), std::min<std::int64_t>(box.right, screen.columns)};
}

bool is_empty(Box box) { return box.top > box.bottom || box.left > box.right; }

// The part widened so that no row's edge cuts a wide character: drawing inside
// the rectangle blanks the half outside it, and the restore must bring it back.
Box whole_characters(const TextScreen& screen, Box part) {
    Box wide = part;
    for (std::int64_t row = part.top; row <= part.bottom; ++row) {
        int r = static_cast<int>(row);
        if (part.left > 1 && glyph_at(screen, r, static_cast<int>(part.left)) == CONTINUATION) wide.left = part.left - 1;
        if (part.right < screen.columns && glyph_at(screen, r, static_cast<int>(part.right + 1)) == CONTINUATION) {
            wide.right = part.right + 1;
        }
    }
    return wide;
}

char frame_cell(const FrameRow& style, std::int64_t index, std::int64_t width) {
    if (index < PIECE_WIDTH) return style.left[index];
    if (index >= width - PIECE_WIDTH) return style.right[index - (width - PIECE_WIDTH)];
    return style.fill;
}

// One window row: built as a line and written with one positioning and one
// counted output, clipped to the screen columns.
void write_window_row(TextScreen& screen, std::int64_t row, Box window, const FrameRow& style) {
    if (row < 1 || row > screen.rows) return;
    std::int64_t first = std::max<std::int64_t>(window.left, 1);
    std::int64_t last = std::min<std::int64_t>(window.right, screen.columns);
    if (first > last) return;
    std::int64_t width = window.right - window.left + 1;
    std::string line;
    line.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t column = first; column <= last; ++column) line += frame_cell(style, column - window.left, width);
    std::size_t count = line.size();
    // Output into the last cell of the screen would scroll it up; that cell is
    // stored directly.
    bool reaches_last_cell = row == screen.rows && last == screen.columns;
    if (reaches_last_cell) --count;
    set_position(screen, static_cast<int>(row), static_cast<int>(first));
    put_counted(screen, line.data(), count);
    if (reaches_last_cell) {
        set_cell(screen, screen.rows, screen.columns, static_cast<std::uint8_t>(line[count]), screen.attribute());
    }
}

void shadow_span(TextScreen& screen, std::int64_t row, std::int64_t first, std::int64_t last) {
    if (row < 1 || row > screen.rows) return;
    first = std::max<std::int64_t>(first, 1);
    last = std::min<std::int64_t>(last, screen.columns);
    for (std::int64_t column = first; column <= last; ++column) {
        set_attr(screen, static_cast<int>(row), static_cast<int>(column), SHADOW_ATTRIBUTE);
    }
}

}  // namespace

DialogPlace place_window(const TextScreen& screen, Rect window, WindowRows rows) {
    return dialog_place(screen, dialog_parts::with_shadow(window), rows);
}

void save_rect(TextScreen& screen, Rect rect, SavedRect& saved) {
    saved.reset();
    Box part = on_screen_part(screen, box_of(rect));
    if (is_empty(part)) return;
    part = whole_characters(screen, part);
    auto columns = static_cast<std::size_t>(part.right - part.left + 1);
    auto rows = static_cast<std::size_t>(part.bottom - part.top + 1);
    // Without memory the handle stays empty: the dialog still works, and
    // restore_rect then leaves its drawing on the screen.
    try {
        saved.cells = std::make_unique<Cell[]>(rows * columns);
    } catch (const std::bad_alloc&) {
        return;
    }
    saved.area = {static_cast<int>(part.top), static_cast<int>(part.left), static_cast<int>(part.bottom),
                  static_cast<int>(part.right)};
    Cell* to = saved.cells.get();
    for (std::int64_t row = part.top; row <= part.bottom; ++row) {
        const Cell* from = cell_pointer(std::as_const(screen), static_cast<int>(row), static_cast<int>(part.left));
        std::copy(from, from + columns, to);
        to += columns;
    }
}

// The rectangle is the one given to save_rect; the handle knows which cells that
// saved, widened or clipped.
void restore_rect(TextScreen& screen, Rect, SavedRect& saved) {
    Box part = box_of(saved.area);
    if (saved && !is_empty(part) && part.bottom <= screen.rows && part.right <= screen.columns) {
        auto columns = static_cast<std::size_t>(part.right - part.left + 1);
        const Cell* from = saved.cells.get();
        for (std::int64_t row = part.top; row <= part.bottom; ++row) {
            Cell* to = cell_pointer(screen, static_cast<int>(row), static_cast<int>(part.left));
            std::copy(from, from + columns, to);
            from += columns;
        }
    }
    saved.reset();
}

void draw_frame(TextScreen& screen, Rect rect, ColourRole role) {
    set_colours(screen, role);
    Box window = box_of(rect);
    if (is_empty(window)) return;
    // A window too narrow or too low for the border is a plain block with its shadow.
    bool has_border = window.right - window.left + 1 >= MIN_FRAME_WIDTH &&
                      window.bottom - window.top + 1 >= MIN_FRAME_HEIGHT;
    std::int64_t first_row = std::max<std::int64_t>(window.top, 1);
    std::int64_t last_row = std::min<std::int64_t>(window.bottom, screen.rows);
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
    for (std::int64_t row = std::max<std::int64_t>(window.top + 1, 1); row <= std::min<std::int64_t>(window.bottom, screen.rows);
         ++row) {
        shadow_span(screen, row, window.right + 1, window.right + dialog_parts::SHADOW_COLUMNS);
    }
    shadow_span(screen, window.bottom + dialog_parts::SHADOW_ROWS, window.left + dialog_parts::SHADOW_COLUMNS,
                window.right + dialog_parts::SHADOW_COLUMNS);
}

}  // namespace vellumin
