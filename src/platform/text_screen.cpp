// Text output into the cell memory. Wrapping and scrolling follow the PC text
// screen the views were laid out for; nothing here touches a terminal.
#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>

namespace vellumin {

namespace {

constexpr std::size_t ROW_BYTES = SCREEN_COLUMNS * 2;

std::size_t offset_of(int row, int column) {
    return (static_cast<std::size_t>(row - 1) * SCREEN_COLUMNS + static_cast<std::size_t>(column - 1)) * 2;
}

bool on_screen(int row, int column) {
    return row >= 1 && row <= SCREEN_ROWS && column >= 1 && column <= SCREEN_COLUMNS;
}

void scroll_up(TextScreen& screen) {
    std::memmove(screen.cells.data(), screen.cells.data() + ROW_BYTES, ROW_BYTES * (SCREEN_ROWS - 1));
    std::uint8_t* last = screen.cells.data() + ROW_BYTES * (SCREEN_ROWS - 1);
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
        last[c * 2] = ' ';
        last[c * 2 + 1] = screen.attribute();
    }
}

void next_row(TextScreen& screen) {
    screen.column = 1;
    if (screen.row == SCREEN_ROWS) {
        scroll_up(screen);
    } else {
        ++screen.row;
    }
}

void put_glyph(TextScreen& screen, std::uint8_t ch) {
    if (screen.column > SCREEN_COLUMNS) next_row(screen);
    std::size_t at = offset_of(screen.row, screen.column);
    screen.cells[at] = ch;
    screen.cells[at + 1] = screen.attribute();
    ++screen.column;
    if (screen.column > SCREEN_COLUMNS) next_row(screen);
}

}  // namespace

void set_position(TextScreen& screen, int row, int column) {
    screen.row = std::clamp(row, 1, SCREEN_ROWS);
    screen.column = std::clamp(column, 1, SCREEN_COLUMNS);
}

void set_text_colour(TextScreen& screen, int colour) { screen.text_colour = static_cast<std::uint8_t>(colour & 0x0F); }

void set_background(TextScreen& screen, int colour) { screen.background = static_cast<std::uint8_t>(colour & 0x07); }

void show_cursor(TextScreen& screen, bool on) {
    if (screen.cursor_visible != on) ++screen.generation;
    screen.cursor_visible = on;
}

void clear_screen(TextScreen& screen) {
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        screen.cells[i * 2] = ' ';
        screen.cells[i * 2 + 1] = screen.attribute();
    }
    screen.row = 1;
    screen.column = 1;
    ++screen.generation;
}

void put_string(TextScreen& screen, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        std::uint8_t ch = static_cast<std::uint8_t>(*p);
        if (ch == '\r') {
            screen.column = 1;
        } else if (ch == '\n') {
            next_row(screen);
        } else {
            put_glyph(screen, ch);
        }
    }
    ++screen.generation;
}

void put_counted(TextScreen& screen, const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put_glyph(screen, static_cast<std::uint8_t>(text[i]));
    ++screen.generation;
}

void put_string_at(TextScreen& screen, int row, int column, const char* text) {
    set_position(screen, row, column);
    put_string(screen, text);
}

std::uint8_t char_at(const TextScreen& screen, int row, int column) {
    return on_screen(row, column) ? screen.cells[offset_of(row, column)] : 0;
}

std::uint8_t attr_at(const TextScreen& screen, int row, int column) {
    return on_screen(row, column) ? screen.cells[offset_of(row, column) + 1] : 0;
}

void set_cell(TextScreen& screen, int row, int column, std::uint8_t ch, std::uint8_t attr) {
    if (!on_screen(row, column)) return;
    std::size_t at = offset_of(row, column);
    screen.cells[at] = ch;
    screen.cells[at + 1] = attr;
    ++screen.generation;
}

void set_attr(TextScreen& screen, int row, int column, std::uint8_t attr) {
    if (!on_screen(row, column)) return;
    screen.cells[offset_of(row, column) + 1] = attr;
    ++screen.generation;
}

std::uint8_t* cell_pointer(TextScreen& screen, int row, int column) {
    ++screen.generation;  // the caller is about to write through it
    return screen.cells.data() + offset_of(row, column);
}

}  // namespace vellumin
