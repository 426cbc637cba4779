// The layout for the screen's size: the facts of each size, where a dialog of
// the 80 x 25 design stands, the key bar's columns for the mouse, and texts
// wrapped by the cells their characters take.
#include "screen/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/main_screen.h"
#include "screen/views.h"
#include "text/convert.h"

namespace vellumin {
namespace {

// Sets nothing but the size, so the tests here can ask about rows and columns without a platform
// or anything drawn.
TextScreen screen_of(int rows, int columns) {
    TextScreen screen;
    resize_screen(screen, rows, columns);
    return screen;
}

// The expected numbers follow from the size: the bar is on the last row, the views end one row
// above it, a view line is two columns narrower than the screen and a field text eleven. Dialogs
// are centred by half the space beyond 80 x 25, rounded down: 60 rows give (60 - 25) / 2 = 17 and
// 200 columns give (200 - 80) / 2 = 60. At 24 rows the offset stays 0; it does not turn negative.
TEST(ScreenLayout, FactsOfEachSize) {
    struct Row {
        int rows, columns;
        int bar_row, view_bottom_row, view_line_width, field_text_width, counter_end_column;
        int dialog_row_offset, dialog_column_offset;
    };
    const Row rows[] = {
        {24, 80, 24, 23, 78, 69, 79, 0, 0},
        {25, 80, 25, 24, 78, 69, 79, 0, 0},
        {43, 132, 43, 42, 130, 121, 131, 9, 26},
        {60, 200, 60, 59, 198, 189, 199, 17, 60},
        {100, 300, 100, 99, 298, 289, 299, 37, 110},
        {24, 81, 24, 23, 79, 70, 80, 0, 0},  // an odd spare column goes to the right
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.columns) + " x " + std::to_string(row.rows));
        ScreenLayout layout = screen_layout(screen_of(row.rows, row.columns));
        EXPECT_EQ(layout.bar_row, row.bar_row);
        EXPECT_EQ(layout.view_bottom_row, row.view_bottom_row);
        EXPECT_EQ(layout.view_line_width, row.view_line_width);
        EXPECT_EQ(layout.field_text_width, row.field_text_width);
        EXPECT_EQ(layout.counter_end_column, row.counter_end_column);
        EXPECT_EQ(layout.dialog_row_offset, row.dialog_row_offset);
        EXPECT_EQ(layout.dialog_column_offset, row.dialog_column_offset);
    }
}

TEST(DialogPlace, MovedUpOnlyWhereItWouldReachTheBar) {
    struct Row {
        const char* name;
        int rows;
        // Top, left, bottom and right of the window as designed for 80 x 25, before any move.
        Rect covered;
        WindowRows kind;
        int row_offset;
        int rows_given_up;
    };
    constexpr WindowRows FIXED = WindowRows::Fixed, SCROLLED = WindowRows::Scrolled;
    // The last usable row is the one above the bar. At 20 rows that is row 19, so a window ending
    // on row 24 moves up 5. No window moves above row 2: a scrolled one from 3 to 24 moves up 1,
    // to 2 to 23, and gives up 4 rows to end on 19. A fixed window gives up no rows, even when it
    // is still too tall after the move.
    const Row rows[] = {
        {"fits at 80 x 24", 24, {6, 16, 18, 65}, FIXED, 0, 0},
        {"the last row of the work area is still free", 24, {10, 28, 23, 54}, FIXED, 0, 0},
        {"would cover the bar at 80 x 24: one row up", 24, {10, 28, 24, 54}, FIXED, -1, 0},
        {"fits at 80 x 25", 25, {10, 28, 24, 54}, FIXED, 0, 0},
        {"taller than the work area: up to row 2, no further", 24, {4, 10, 30, 70}, FIXED, -2, 0},
        {"centred on a taller screen", 43, {10, 28, 24, 54}, FIXED, 9, 0},
        {"at 80 x 20: up to the work area's last row", 20, {10, 28, 24, 54}, FIXED, -5, 0},
        {"at 80 x 20, the work area's height: up to row 2", 20, {4, 1, 21, 80}, FIXED, -2, 0},
        {"scrolled, fits once moved: keeps its rows", 20, {4, 1, 21, 80}, SCROLLED, -2, 0},
        {"scrolled, from row 2 at 80 x 24: a row given up", 24, {2, 1, 24, 80}, SCROLLED, 0, 1},
        {"scrolled, moved up and made lower at 80 x 20", 20, {3, 1, 24, 80}, SCROLLED, -1, 4},
        {"scrolled, fits at 80 x 25", 25, {2, 1, 24, 80}, SCROLLED, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DialogPlace place = dialog_place(screen_of(row.rows, 80), row.covered, row.kind);
        EXPECT_EQ(place.row_offset, row.row_offset);
        EXPECT_EQ(place.rows_given_up, row.rows_given_up);
        // Moved or made lower, a window the work area can hold ends above the bar.
        const bool can_fit = row.kind == SCROLLED || row.covered.bottom - row.covered.top + 1 <= row.rows - 2;
        // The work area has rows - 2 rows. The fixed window from 4 to 30 takes 27 where 24 screen
        // rows leave 22, so it is the one case without this check.
        if (can_fit) {
            // Checks the rectangle itself, so fitted has to apply both the move and the rows given
            // up, not one of them.
            EXPECT_LE(place.fitted(row.covered).bottom, row.rows - 1);
        }
    }
}

TEST(KeyBar, PressesOnNumbersAndLabelsAreFunctionKeys) {
    struct Press {
        int column;
        KeyValue key;
    };
    // Each key has eight columns, and column / 8 counts the keys from 0: column 15 gives 1, the
    // second key, 0x3C00, and column 16 gives 2, 0x3D00. The first key has seven columns, since
    // column 0 is not on the screen.
    const Press presses[] = {
        {1, 0x3B00},  {7, 0x3B00},  {8, 0x3C00},  {15, 0x3C00}, {16, 0x3D00}, {24, 0x3E00}, {31, 0x3E00},
        {32, 0x3F00}, {39, 0x3F00}, {40, 0x4000}, {48, 0x4100}, {56, 0x4200}, {63, 0x4200}, {64, 0x4300},
        {71, 0x4300}, {72, 0x4400}, {79, 0x4400},
        // The last cell of the labels' colours and everything past it is no key.
        {80, NO_KEY}, {0, NO_KEY},
    };
    // The bar follows the last row, but its keys keep the same columns at 132 as at 80; they are
    // not spread over the wider screen.
    for (int rows : {24, 25, 43}) {
        for (int columns : {80, 132}) {
            const TextScreen screen = screen_of(rows, columns);
            for (const Press& press : presses) {
                SCOPED_TRACE(testing::Message() << columns << " x " << rows << ", column " << press.column);
                EXPECT_EQ(key_for_bar_press(screen, rows, press.column), press.key);
            }
            // At 132 columns this is a press far to the right of the labels.
            EXPECT_EQ(key_for_bar_press(screen, rows, columns), NO_KEY);
            // Column 10 would be the second key on the bar itself, so it is the row alone that
            // makes this no key.
            EXPECT_EQ(key_for_bar_press(screen, rows - 1, 10), NO_KEY) << "the row above the bar";
            EXPECT_EQ(key_for_bar_press(screen, 1, 10), NO_KEY);
        }
    }
}

// Gives one element to each code point, a combining mark included, so the positions in the
// expected lines count code points and not cells.
DecodedText decoded(const std::u32string& text) {
    DecodedText out;
    for (char32_t c : text) out.push_back({c, false});
    return out;
}

std::u32string repeat(const std::u32string& piece, int times) {
    std::u32string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(WrapDisplay, LinesOfDisplayCells) {
    struct Row {
        const char* name;
        std::u32string text;
        int width;
        // Each line is its first character, the one after its last, and the cells it takes. The
        // ranges join up, so no character is lost or shown twice between lines.
        std::vector<TextLine> lines;
    };
    // Characters and cells part ways where a character is not one cell wide. With the mark U+0323,
    // 70 characters take 69 cells. At 189 cells, 47 groups of "ab中" are 141 characters in 188
    // cells; the next "a" fills the last cell, which gives {0, 142, 189}, and "b中" is left with 3
    // cells.
    const Row rows[] = {
        {"empty text, one empty line", U"", 69, {{0, 0, 0}}},
        {"letters filling a line exactly", repeat(U"a", 69), 69, {{0, 69, 69}}},
        {"one letter more starts a second line", repeat(U"a", 70), 69, {{0, 69, 69}, {69, 70, 1}}},
        {"wide characters: 34 fill 68 cells, the 35th does not fit in the 69th",
         repeat(U"中", 35), 69, {{0, 34, 68}, {34, 35, 2}}},
        {"a wide character after 68 letters moves to the next line", repeat(U"a", 68) + U"中b", 69,
         {{0, 68, 68}, {68, 70, 3}}},
        {"a mark stays with its letter at the end of a line", repeat(U"a", 69) + U"\u0323b", 69,
         {{0, 70, 69}, {70, 71, 1}}},
        {"at 189 cells: 94 wide characters and one more", repeat(U"字", 95), 189, {{0, 94, 188}, {94, 95, 2}}},
        {"at 189 cells: 47 groups of four cells, then a letter in the last cell", repeat(U"ab中", 48), 189,
         {{0, 142, 189}, {142, 144, 3}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(wrap_display(decoded(row.text), row.width), row.lines);
    }
}

}  // namespace
}  // namespace vellumin
