// Text output into the cell memory. Wrapping and scrolling follow the PC text
// screen the views were laid out for; nothing here touches a terminal.
//
// A wide character and its CONTINUATION cell are one thing: whatever overwrites
// either half blanks the other, so the memory never holds half a character.
#include "platform/text_screen.h"

#include <algorithm>

#include "platform/cp866.h"
#include "platform/unicode_text.h"

namespace vellumin {

namespace {

constexpr std::uint8_t UNKNOWN_BYTE = '?';

// Rows and columns count from 1 and cells from 0: on an 80-column screen (2, 3) gives 1 * 80 + 2 =
// 82. There is no range check here, so callers test on_screen() first or pass a position already
// known to lie on the screen.
std::size_t index_of(const TextScreen& screen, int row, int column) {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(screen.columns) +
           static_cast<std::size_t>(column - 1);
}

bool on_screen(const TextScreen& screen, int row, int column) {
    return row >= 1 && row <= screen.rows && column >= 1 && column <= screen.columns;
}

Cell& cell_ref(TextScreen& screen, int row, int column) { return screen.cells[index_of(screen, row, column)]; }

Cell blank_cell(std::uint8_t attr) {
    Cell cell;
    cell.attr = attr;
    return cell;
}

Cell glyph_cell(char32_t ch, std::uint8_t attr) {
    Cell cell;
    cell.ch = ch;
    cell.attr = attr;
    return cell;
}

// Character and marks go but the colours stay, so losing half a wide character leaves no hole in
// the background around it.
void blank_keeping_attr(Cell& cell) { cell = blank_cell(cell.attr); }

// Before (row, column) is overwritten by a one-cell character: the other half of
// a wide character it was part of becomes a blank.
void part_from_neighbours(TextScreen& screen, int row, int column) {
    const Cell& old = cell_ref(screen, row, column);
    // The cell holds a right half, so its left half is the one to blank. The cell itself is left
    // alone, as the caller overwrites it next.
    if (old.ch == CONTINUATION && column > 1) blank_keeping_attr(cell_ref(screen, row, column - 1));
    // A CONTINUATION to the right means this cell holds the left half, which is about to vanish.
    if (column < screen.columns && cell_ref(screen, row, column + 1).ch == CONTINUATION) {
        blank_keeping_attr(cell_ref(screen, row, column + 1));
    }
}

void store(TextScreen& screen, int row, int column, const Cell& cell) {
    part_from_neighbours(screen, row, column);
    cell_ref(screen, row, column) = cell;
}

// A wide character into (row, column) and (row, column + 1).
void store_wide(TextScreen& screen, int row, int column, const Cell& head) {
    // Both cells are parted before either is written. With wide characters at 4-5 and 6-7 and a
    // new one going to 5-6, the first call blanks 4 and the second blanks 7.
    part_from_neighbours(screen, row, column);
    part_from_neighbours(screen, row, column + 1);
    cell_ref(screen, row, column) = head;
    Cell right = head;
    // The right half keeps the colours of the left but no marks, which belong to the cell holding
    // the character.
    right.ch = CONTINUATION;
    right.marks = {};
    cell_ref(screen, row, column + 1) = right;
}

// The copy runs forward onto an earlier place, so the overlap does no harm. The row that comes
// free takes the current colours, not those of the row that stood there.
void scroll_up(TextScreen& screen) {
    auto row_cells = static_cast<std::ptrdiff_t>(screen.columns);
    std::copy(screen.cells.begin() + row_cells, screen.cells.end(), screen.cells.begin());
    std::fill(screen.cells.end() - row_cells, screen.cells.end(), blank_cell(screen.attribute()));
}

void next_row(TextScreen& screen) {
    screen.column = 1;
    if (screen.row == screen.rows) {
        scroll_up(screen);
    } else {
        ++screen.row;
    }
}

// Wrapping happens at once, not at the next character: on an 80-column screen, writing column 80
// moves to column 1 of the next row, and in the last row that scrolls already.
void advance(TextScreen& screen, int cells) {
    screen.column += cells;
    if (screen.column > screen.columns) next_row(screen);
}

void put_narrow(TextScreen& screen, char32_t ch) {
    // advance() never leaves the column past the edge, but the position is a public field and may
    // have been set there directly.
    if (screen.column > screen.columns) next_row(screen);
    store(screen, screen.row, screen.column, glyph_cell(ch, screen.attribute()));
    advance(screen, 1);
}

void put_wide(TextScreen& screen, char32_t ch) {
    if (screen.column > screen.columns) next_row(screen);
    // A one-column screen has no place for two halves on any row, so the replacement character
    // stands in for the wide one.
    if (screen.columns < 2) {
        put_narrow(screen, REPLACEMENT_CHARACTER);
        return;
    }
    if (screen.column == screen.columns) {
        // No room for both halves: the row ends in a blank, the character starts the next.
        store(screen, screen.row, screen.column, blank_cell(screen.attribute()));
        next_row(screen);
    }
    store_wide(screen, screen.row, screen.column, glyph_cell(ch, screen.attribute()));
    advance(screen, 2);
}

// The first free slot takes the mark, since a 0 ends the list. When all the slots are taken the
// mark is dropped.
void add_mark(Cell& cell, char32_t mark) {
    for (char32_t& slot : cell.marks) {
        if (slot == 0) {
            slot = mark;
            return;
        }
    }
}

// A combining mark joins the cell before the position: the one just written,
// which may have wrapped to the end of the row above.
void put_mark(TextScreen& screen, char32_t mark, bool wrote_before) {
    int row = screen.row, column = screen.column - 1;
    // After a wrap from (5, 80) to (6, 1) the mark goes back to (5, 80). If this call has written
    // nothing yet, the row above holds unrelated text and must not gain a mark.
    if (column < 1 && wrote_before && row > 1) {
        row -= 1;
        column = screen.columns;
    }
    if (column < 1) {
        // Nothing before it on this row: the mark gets a dotted circle to sit on.
        Cell carrier = glyph_cell(DOTTED_CIRCLE, screen.attribute());
        add_mark(carrier, mark);
        if (screen.column > screen.columns) next_row(screen);
        store(screen, screen.row, screen.column, carrier);
        advance(screen, 1);
        return;
    }
    // Marks live on the left half, so from a CONTINUATION cell the mark steps one cell back.
    if (cell_ref(screen, row, column).ch == CONTINUATION && column > 1) --column;
    add_mark(cell_ref(screen, row, column), mark);
}

}  // namespace

KeyValue press_key(const TextScreen& screen, int row, int column) {
    return screen.press_meaning != nullptr ? screen.press_meaning(screen, row, column) : NO_KEY;
}

void redraw_backdrop(TextScreen& screen) {
    // Calling an empty std::function would throw.
    if (screen.backdrop) screen.backdrop();
}

void resize_screen(TextScreen& screen, int rows, int columns) {
    // At least one row and one column keep the ranges in set_position() valid and give scroll_up()
    // a row to blank.
    screen.rows = std::max(rows, 1);
    screen.columns = std::max(columns, 1);
    screen.cells.assign(static_cast<std::size_t>(screen.rows) * static_cast<std::size_t>(screen.columns),
                        blank_cell(screen.attribute()));
    screen.row = 1;
    screen.column = 1;
    ++screen.generation;
}

void set_position(TextScreen& screen, int row, int column) {
    screen.row = std::clamp(row, 1, screen.rows);
    screen.column = std::clamp(column, 1, screen.columns);
}

// Only the low four bits count, so 17 becomes 1; with the background cut to three bits,
// attribute() stays within 0..127.
void set_text_colour(TextScreen& screen, int colour) { screen.text_colour = static_cast<std::uint8_t>(colour & 0x0F); }

void set_background(TextScreen& screen, int colour) { screen.background = static_cast<std::uint8_t>(colour & 0x07); }

void show_cursor(TextScreen& screen, bool on) {
    // Showing a cursor that already shows causes no repaint.
    if (screen.cursor_visible != on) ++screen.generation;
    screen.cursor_visible = on;
}

void clear_screen(TextScreen& screen) {
    std::fill(screen.cells.begin(), screen.cells.end(), blank_cell(screen.attribute()));
    screen.row = 1;
    screen.column = 1;
    ++screen.generation;
}

void put_string(TextScreen& screen, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        // Through a signed char, bytes from 128 up would become negative.
        std::uint8_t ch = static_cast<std::uint8_t>(*p);
        if (ch == '\r') {
            screen.column = 1;
        } else if (ch == '\n') {
            // Text that exactly fills a row has wrapped already, so a line feed after it leaves an
            // empty row.
            next_row(screen);
        } else {
            put_narrow(screen, cp866_glyph(ch));
        }
    }
    ++screen.generation;
}

void put_counted(TextScreen& screen, const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put_narrow(screen, cp866_glyph(static_cast<std::uint8_t>(text[i])));
    ++screen.generation;
}

void put_string_at(TextScreen& screen, int row, int column, const char* text) {
    set_position(screen, row, column);
    put_string(screen, text);
}

void put_utf8(TextScreen& screen, std::string_view text) {
    bool wrote = false;
    for (const DisplayChar& c : display_chars(text)) {
        if (c.width == 0) {
            put_mark(screen, c.ch, wrote);
        } else if (c.width == 2) {
            put_wide(screen, c.ch);
        } else {
            put_narrow(screen, c.ch);
        }
        // Set after marks too, as a mark with nothing before it writes a carrier cell that the
        // next mark can join.
        wrote = true;
    }
    ++screen.generation;
}

void put_code_points(TextScreen& screen, std::u32string_view text) {
    std::string utf8;
    // The text is joined before it is drawn, so a letter and its mark can still compose in
    // normalisation.
    for (char32_t c : text) utf8 += utf8_of(c);
    put_utf8(screen, utf8);
}

void put_utf8_at(TextScreen& screen, int row, int column, std::string_view text) {
    set_position(screen, row, column);
    put_utf8(screen, text);
}

const Cell& cell_at(const TextScreen& screen, int row, int column) {
    // Static, because the function returns a reference that must outlive the call.
    static const Cell OFF_SCREEN{};
    return on_screen(screen, row, column) ? screen.cells[index_of(screen, row, column)] : OFF_SCREEN;
}

char32_t glyph_at(const TextScreen& screen, int row, int column) { return cell_at(screen, row, column).ch; }

std::uint8_t char_at(const TextScreen& screen, int row, int column) {
    // Without this test an off-screen cell would read as a space instead of 0.
    if (!on_screen(screen, row, column)) return 0;
    return cp866_byte_for(cell_at(screen, row, column).ch).value_or(UNKNOWN_BYTE);
}

std::uint8_t attr_at(const TextScreen& screen, int row, int column) { return cell_at(screen, row, column).attr; }

void set_cell(TextScreen& screen, int row, int column, std::uint8_t ch, std::uint8_t attr) {
    if (!on_screen(screen, row, column)) return;
    store(screen, row, column, glyph_cell(cp866_glyph(ch), attr));
    ++screen.generation;
}

void set_attr(TextScreen& screen, int row, int column, std::uint8_t attr) {
    if (!on_screen(screen, row, column)) return;
    // Just this cell changes; the other half of a wide character keeps its own attribute.
    cell_ref(screen, row, column).attr = attr;
    ++screen.generation;
}

void put_cells(TextScreen& screen, int row, int column, const Cell* cells, std::size_t count) {
    if (!on_screen(screen, row, column) || count == 0) return;
    // From column 78 of 80, at most 80 - 78 + 1 = 3 cells fit.
    count = std::min(count, static_cast<std::size_t>(screen.columns - column + 1));
    const int last = column + static_cast<int>(count) - 1;
    // Only the two ends can cut an old wide character in half; those in between are overwritten
    // whole. The new cells are copied as they are, so the caller provides both halves of its wide
    // characters.
    part_from_neighbours(screen, row, column);
    if (last != column) part_from_neighbours(screen, row, last);
    std::copy(cells, cells + count, screen.cells.begin() + static_cast<std::ptrdiff_t>(index_of(screen, row, column)));
    ++screen.generation;
}

// Nothing checks the position or mends wide characters cut by writes through the pointer.
// resize_screen() may move the cells, so the pointer should not be kept across it.
Cell* cell_pointer(TextScreen& screen, int row, int column) {
    ++screen.generation;  // the caller is about to write through it
    return screen.cells.data() + index_of(screen, row, column);
}

// Reading through a const screen leaves the generation alone, so it causes no repaint.
const Cell* cell_pointer(const TextScreen& screen, int row, int column) {
    return screen.cells.data() + index_of(screen, row, column);
}

}  // namespace vellumin
