// The text screen as cell memory, which is the truth for both platforms: rows x
// columns cells in row-major order, each a Unicode character with its attribute
// byte. The drawing operations of the system work on it; the terminal platform
// copies it to the terminal, the headless one lets tests read it. Rows and
// columns count from 1.
//
// Two ways to write characters:
// - In code page 866 bytes (put_string, put_counted, set_cell): each byte is its
//   PC glyph (platform/cp866.h) in one cell. All the drawing that was laid out for
//   the PC's screen goes this way, and char_at reads a cell back as that byte.
// - In Unicode (put_utf8): text is normalised to NFC and takes the cells it needs
//   on a terminal: a wide character two, a combining mark none (it is drawn with
//   the cell before it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/key_value.h"

namespace vellumin {

// The size the screen starts with, that of the PC's text screen.
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_CELLS = SCREEN_ROWS * SCREEN_COLUMNS;

inline constexpr std::uint8_t BLACK = 0;
inline constexpr std::uint8_t BLUE = 1;
inline constexpr std::uint8_t CYAN = 3;
inline constexpr std::uint8_t RED = 4;
inline constexpr std::uint8_t LIGHT_GREY = 7;
inline constexpr std::uint8_t LIGHT_CYAN = 11;
inline constexpr std::uint8_t BRIGHT_WHITE = 15;

// The right half of a wide character: the cell after the one holding it. It is
// never drawn on its own; the terminal draws the wide character over both.
inline constexpr char32_t CONTINUATION = 0x110000;  // no Unicode scalar has this value
// Combining marks a cell keeps over its character; more are not shown.
inline constexpr std::size_t MAX_CELL_MARKS = 4;

struct Cell {
    char32_t ch = U' ';  // a Unicode scalar value, or CONTINUATION
    std::array<char32_t, MAX_CELL_MARKS> marks{};  // combining marks drawn over ch; 0 ends them
    std::uint8_t attr = 0;  // background * 16 + text colour
    bool operator==(const Cell&) const = default;
};

struct TextScreen {
    int rows = SCREEN_ROWS;
    int columns = SCREEN_COLUMNS;
    // Cell (row, column) is cells[(row - 1) * columns + (column - 1)].
    std::vector<Cell> cells = std::vector<Cell>(SCREEN_CELLS);
    int row = 1;
    int column = 1;
    std::uint8_t text_colour = LIGHT_GREY;
    std::uint8_t background = BLACK;
    bool cursor_visible = true;
    // Bumped by every change; the terminal repaints when it moved.
    std::uint64_t generation = 0;

    // What the drawing side keeps with the screen for the platform and the
    // windows; neither changes the cells or the generation.
    // What a press of the mouse's first button on cell (row, column) means: a
    // key value, or NO_KEY. Set by the drawing that puts something to press on
    // the screen (the main screen's key bar), and taken away with it; without
    // it presses mean nothing.
    using PressMeaning = KeyValue (*)(const TextScreen& screen, int row, int column);
    PressMeaning press_meaning = nullptr;
    // Draws everything that lies below the open windows again, after the screen
    // got a new size; each window then draws itself over it in its new place.
    // Set by the application for as long as it has a screen up.
    std::function<void()> backdrop;

    std::uint8_t attribute() const { return static_cast<std::uint8_t>(background * 16 + text_colour); }
};

// The key a press of the mouse at (row, column) means on the screen as it is.
KeyValue press_key(const TextScreen& screen, int row, int column);
// Has what lies below the open windows drawn again, when anything was set to.
void redraw_backdrop(TextScreen& screen);

// Gives the screen a new size, every cell blank in the current colours and the
// position at 1,1. The caller draws everything again.
void resize_screen(TextScreen& screen, int rows, int columns);

// Positioned text output in the current colours. A carriage return goes to column
// 1 of its row, a line feed to column 1 of the next row; output past the last
// column goes on in the next row, and past the last row the screen scrolls up one
// row.
void set_position(TextScreen& screen, int row, int column);
void set_text_colour(TextScreen& screen, int colour);  // 0..15
void set_background(TextScreen& screen, int colour);   // 0..7
void show_cursor(TextScreen& screen, bool on);
void clear_screen(TextScreen& screen);  // all cells blank in the current colours, position 1,1
// Code page 866 bytes up to the zero byte, each its glyph in one cell; CR and LF act.
void put_string(TextScreen& screen, const char* text);
// Exactly count bytes as glyphs, control bytes included: nothing moves but the position.
void put_counted(TextScreen& screen, const char* text, std::size_t count);
// Convenience: set_position then put_string.
void put_string_at(TextScreen& screen, int row, int column, const char* text);

// Unicode text at the text position in the current colours; the position
// advances by the cells the text takes, wrapping and scrolling as above.
// - The text is UTF-8 (a byte that is not valid UTF-8 shows as U+FFFD) and is
//   normalised to NFC first.
// - A wide character takes two cells, the second a CONTINUATION cell. One that
//   would start in the last column leaves a blank there and goes to the next row.
// - A combining mark that did not compose joins the marks of the cell before the
//   position (before a cell holding a dotted circle when the position is 1,1).
// - Control characters (CR and LF too: nothing moves but the position), format
//   characters and unassigned code points show as visible stand-ins
//   (platform/unicode_text.h).
// Callers that must stay inside a width measure first with fit_display().
void put_utf8(TextScreen& screen, std::string_view text);
// The same for text as code points.
void put_code_points(TextScreen& screen, std::u32string_view text);
// Convenience: set_position then put_utf8.
void put_utf8_at(TextScreen& screen, int row, int column, std::string_view text);

// Direct cell access, without moving the text position. Off the screen, reads give
// a blank cell with attribute 0 (char_at gives 0) and writes do nothing.
const Cell& cell_at(const TextScreen& screen, int row, int column);
// The character of a cell: a Unicode scalar or CONTINUATION.
char32_t glyph_at(const TextScreen& screen, int row, int column);
// The cell read back as its code page 866 byte; '?' for a character that code
// page has no glyph for (and for the right half of a wide character).
std::uint8_t char_at(const TextScreen& screen, int row, int column);
std::uint8_t attr_at(const TextScreen& screen, int row, int column);
// Stores the glyph of code page 866 byte ch with attribute attr.
void set_cell(TextScreen& screen, int row, int column, std::uint8_t ch, std::uint8_t attr);
void set_attr(TextScreen& screen, int row, int column, std::uint8_t attr);
// Stores count cells from (row, column) on, as far as the row reaches, without
// moving the text position: a line composed whole. A wide character of which
// the cells overwrite one half loses the other half to a blank.
void put_cells(TextScreen& screen, int row, int column, const Cell* cells, std::size_t count);
// The cells of a row from the given column on, for block moves of whole cells.
Cell* cell_pointer(TextScreen& screen, int row, int column);
const Cell* cell_pointer(const TextScreen& screen, int row, int column);

}  // namespace vellumin
