// The 80 x 25 text screen as cell memory: a character byte (code page 866) and an
// attribute byte per cell, row-major, which is the truth for both platforms. The
// drawing operations of the system work on it; the terminal platform copies it to
// the terminal, the headless one lets tests read it. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vellumin {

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

struct TextScreen {
    // Cell (row, column) is at byte offset ((row - 1) * 80 + (column - 1)) * 2:
    // the character, then the attribute (background * 16 + text colour).
    std::array<std::uint8_t, SCREEN_CELLS * 2> cells{};
    int row = 1;
    int column = 1;
    std::uint8_t text_colour = LIGHT_GREY;
    std::uint8_t background = BLACK;
    bool cursor_visible = true;
    // Bumped by every change; the terminal repaints when it moved.
    std::uint64_t generation = 0;

    std::uint8_t attribute() const { return static_cast<std::uint8_t>(background * 16 + text_colour); }
};

// Positioned text output in the current colours. A carriage return goes to column
// 1 of its row, a line feed to column 1 of the next row; output past column 80
// goes on in the next row, and past row 25 the screen scrolls up one row.
void set_position(TextScreen& screen, int row, int column);
void set_text_colour(TextScreen& screen, int colour);  // 0..15
void set_background(TextScreen& screen, int colour);   // 0..7
void show_cursor(TextScreen& screen, bool on);
void clear_screen(TextScreen& screen);  // all cells blank in the current colours, position 1,1
void put_string(TextScreen& screen, const char* text);  // up to the zero byte; CR and LF act
// Exactly count bytes as glyphs, control bytes included: nothing moves but the position.
void put_counted(TextScreen& screen, const char* text, std::size_t count);
// Convenience: set_position then put_string.
void put_string_at(TextScreen& screen, int row, int column, const char* text);

// Direct cell access, without moving the text position.
std::uint8_t char_at(const TextScreen& screen, int row, int column);
std::uint8_t attr_at(const TextScreen& screen, int row, int column);
void set_cell(TextScreen& screen, int row, int column, std::uint8_t ch, std::uint8_t attr);
void set_attr(TextScreen& screen, int row, int column, std::uint8_t attr);
std::uint8_t* cell_pointer(TextScreen& screen, int row, int column);  // for row block moves

}  // namespace vellumin
