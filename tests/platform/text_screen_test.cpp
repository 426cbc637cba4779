// Text output into the cell memory: colours, carriage return and line feed,
// wrapping at column 80 and scrolling past row 25; counted output shows control
// bytes as glyphs.
#include <gtest/gtest.h>

#include "platform/text_screen.h"
#include "support/screen_helpers.h"

namespace vellumin {
namespace {

using test::row_text;

TextScreen blank_screen() {
    TextScreen screen;
    set_background(screen, BLUE);
    clear_screen(screen);
    return screen;
}

TEST(TextScreen, ClearFillsEveryCellWithBlanksInTheBackground) {
    TextScreen screen = blank_screen();
    EXPECT_TRUE(test::span_has_attr(screen, 1, 1, 80, 0x17));
    EXPECT_TRUE(test::span_has_attr(screen, 25, 1, 80, 0x17));
    EXPECT_EQ(row_text(screen, 13), std::string(80, ' '));
}

TEST(TextScreen, StringOutputUsesCurrentColoursAndAdvances) {
    TextScreen screen = blank_screen();
    set_text_colour(screen, BLACK);
    set_background(screen, CYAN);
    put_string_at(screen, 3, 10, "abc");
    put_string(screen, "de");
    EXPECT_EQ(row_text(screen, 3, 10, 14), "abcde");
    EXPECT_TRUE(test::span_has_attr(screen, 3, 10, 14, 0x30));
    EXPECT_EQ(attr_at(screen, 3, 15), 0x17);
}

TEST(TextScreen, CarriageReturnAndLineFeedMoveThePosition) {
    TextScreen screen = blank_screen();
    put_string_at(screen, 5, 10, "ab\rX\nY");
    EXPECT_EQ(char_at(screen, 5, 1), 'X');  // CR went to column 1 of row 5
    EXPECT_EQ(row_text(screen, 5, 10, 11), "ab");
    EXPECT_EQ(char_at(screen, 6, 1), 'Y');      // LF went to column 1 of row 6
}

TEST(TextScreen, OutputPastColumn80WrapsToTheNextRow) {
    TextScreen screen = blank_screen();
    put_string_at(screen, 2, 79, "abcd");
    EXPECT_EQ(row_text(screen, 2, 79, 80), "ab");
    EXPECT_EQ(row_text(screen, 3, 1, 2), "cd");
}

TEST(TextScreen, WritingTheLastCellScrollsTheScreenUp) {
    TextScreen screen = blank_screen();
    put_string_at(screen, 1, 1, "top");
    put_string_at(screen, 25, 80, "x");
    EXPECT_EQ(row_text(screen, 1, 1, 3), "   ");
    EXPECT_EQ(char_at(screen, 24, 80), 'x');
    EXPECT_EQ(row_text(screen, 25), std::string(80, ' '));
}

TEST(TextScreen, CountedOutputShowsControlBytesWithoutMoving) {
    TextScreen screen = blank_screen();
    const char bytes[] = {'a', '\r', '\n', 0x1D, 0x1E, 0x1F, 0x00, 'b'};
    set_position(screen, 4, 2);
    put_counted(screen, bytes, sizeof bytes);
    EXPECT_EQ(row_text(screen, 4, 2, 9), std::string(bytes, sizeof bytes));
    EXPECT_EQ(screen.column, 10);
}

TEST(TextScreen, DirectCellWritesLeaveThePositionAlone) {
    TextScreen screen = blank_screen();
    set_position(screen, 7, 7);
    set_cell(screen, 25, 80, ' ', 0x30);
    set_attr(screen, 1, 1, 0x07);
    EXPECT_EQ(attr_at(screen, 25, 80), 0x30);
    EXPECT_EQ(attr_at(screen, 1, 1), 0x07);
    EXPECT_EQ(screen.row, 7);
    EXPECT_EQ(screen.column, 7);
    set_cell(screen, 26, 1, 'x', 0x11);  // off the screen: ignored
    set_cell(screen, 1, 81, 'x', 0x11);
    EXPECT_EQ(row_text(screen, 25), std::string(80, ' '));
}

}  // namespace
}  // namespace vellumin
