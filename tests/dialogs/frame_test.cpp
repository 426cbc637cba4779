// The window primitives: the frame's rows, its shadow, and save/restore putting
// back every cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/colour_roles.h"
#include "support/screen_helpers.h"

namespace vellumin {
namespace {

using test::changed_cells;
using test::fill_pattern;
using test::row_text;
using test::span_has_attr;

// Checks draw_frame(), save_rect() and restore_rect() directly on a TextScreen, with no platform
// and no keys. A test fills the screen with a pattern, keeps a copy, draws, and compares cells
// with the copy. Rectangles are top, left, bottom, right, counted from 1 with both ends included.
// A window's shadow reaches one row below it and two columns to its right, so what is saved must
// be larger than what is drawn by that much, and the same rectangle must be given to save and
// restore.
const std::string TOP_LEFT = "   \xC9", TOP_RIGHT = "\xBB   ";
// The left and right pieces are 4 cells each, three blanks of margin and one border character, so
// a row of width w has w - 8 cells between them.
const std::string SIDE_LEFT = "   \xBA", SIDE_RIGHT = "\xBA   ";
const std::string BOTTOM_LEFT = "   \xC8", BOTTOM_RIGHT = "\xBC   ";

// The count must not be negative: the cast would turn it into a huge size. Zero gives an empty
// string.
std::string line(int count) { return std::string(static_cast<std::size_t>(count), '\xCD'); }
std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// Both ends belong to the rectangle; one whose bottom is above its top contains no cell.
bool in_rect(Rect r, int row, int column) {
    return row >= r.top && row <= r.bottom && column >= r.left && column <= r.right;
}

TEST(DrawFrame, ExampleWindowRowsBorderAndShadow) {
    TextScreen screen;
    fill_pattern(screen);
    // The copy is taken after the pattern is filled in, so a cell that differs from it later was
    // changed by draw_frame().
    const TextScreen before = screen;
    draw_frame(screen, {10, 28, 16, 52}, ColourRole::Dialog);

    EXPECT_EQ(row_text(screen, 10, 28, 52), blanks(25));
    // The window is 25 wide, which leaves 25 - 8 = 17 cells of line between the corners.
    EXPECT_EQ(row_text(screen, 11, 28, 52), TOP_LEFT + line(17) + TOP_RIGHT);
    for (int row = 12; row <= 14; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(row_text(screen, row, 28, 52), SIDE_LEFT + blanks(17) + SIDE_RIGHT);
    }
    EXPECT_EQ(row_text(screen, 15, 28, 52), BOTTOM_LEFT + line(17) + BOTTOM_RIGHT);
    EXPECT_EQ(row_text(screen, 16, 28, 52), blanks(25));
    EXPECT_EQ(char_at(screen, 11, 31), 0xC9);
    EXPECT_EQ(char_at(screen, 11, 49), 0xBB);
    for (int row = 10; row <= 16; ++row) EXPECT_TRUE(span_has_attr(screen, row, 28, 52, role_attribute(ColourRole::Dialog))) << row;

    // The shadow: columns 53-54 of rows 11-16 and columns 30-54 of row 17, and
    // nothing else outside the window changes.
    const Rect window = {10, 28, 16, 52};
    // Goes over the whole screen, not just the window's surroundings, so a stray write far away is
    // found too. Characters must be the old ones in the shadow as well, since it changes the
    // attribute alone.
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            if (in_rect(window, row, column)) continue;
            bool shadow = (row >= 11 && row <= 16 && (column == 53 || column == 54)) ||
                          (row == 17 && column >= 30 && column <= 54);
            SCOPED_TRACE(testing::Message() << row << "," << column);
            EXPECT_EQ(char_at(screen, row, column), char_at(before, row, column));
            EXPECT_EQ(attr_at(screen, row, column), shadow ? SHADOW_ATTRIBUTE : attr_at(before, row, column));
        }
    }
    // draw_frame() leaves the screen's current colours set to the role's. A caller that needs the
    // earlier colours has to keep them itself.
    EXPECT_EQ(screen.text_colour, role_colours(ColourRole::Dialog).text);
    EXPECT_EQ(screen.background, role_colours(ColourRole::Dialog).background);
}

TEST(DrawFrame, NarrowAndLowWindowsKeepTheirPieces) {
    struct Case {
        const char* name;
        Rect rect;
        std::vector<std::string> rows;  // top to bottom
    };
    // These are the smallest sizes that still have a border: 8 wide, where no line fits between
    // the corners, and 4 high, where no interior row is left. The last window ends in the bottom
    // right cell, so its shadow would fall on row 26 and columns 81 and 82, all off the screen.
    const Case cases[] = {
        {"width 8: the pieces touch", {5, 10, 9, 17},
         {blanks(8), TOP_LEFT + TOP_RIGHT, SIDE_LEFT + SIDE_RIGHT, BOTTOM_LEFT + BOTTOM_RIGHT, blanks(8)}},
        {"height 4: border rows adjacent", {5, 10, 8, 21},
         {blanks(12), TOP_LEFT + line(4) + TOP_RIGHT, BOTTOM_LEFT + line(4) + BOTTOM_RIGHT, blanks(12)}},
        {"height 5: one interior row", {5, 10, 9, 21},
         {blanks(12), TOP_LEFT + line(4) + TOP_RIGHT, SIDE_LEFT + blanks(4) + SIDE_RIGHT,
          BOTTOM_LEFT + line(4) + BOTTOM_RIGHT, blanks(12)}},
        {"full width on the bottom row", {22, 1, 25, 80},
         {blanks(80), TOP_LEFT + line(72) + TOP_RIGHT, BOTTOM_LEFT + line(72) + BOTTOM_RIGHT, blanks(80)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen;
        fill_pattern(screen);
        // No window in the table reaches row 1, so a change there can only come from the screen
        // moving.
        const std::string first_row = row_text(screen, 1);
        draw_frame(screen, c.rect, ColourRole::Alert);
        // The list has to hold as many rows as the rectangle is high; a window row without an
        // entry would go unchecked.
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            int row = c.rect.top + static_cast<int>(i);
            EXPECT_EQ(row_text(screen, row, c.rect.left, c.rect.right), c.rows[i]) << "row " << row;
            EXPECT_TRUE(span_has_attr(screen, row, c.rect.left, c.rect.right, role_attribute(ColourRole::Alert))) << "row " << row;
        }
        // Writing up to the last cell of the screen must not scroll it.
        EXPECT_EQ(row_text(screen, 1), first_row);
    }
}

TEST(DrawFrame, ShadowTouchesOnlyTheCellsBelowAndRight) {
    TextScreen screen;
    fill_pattern(screen);
    const TextScreen before = screen;
    const Rect r = {3, 5, 9, 20};
    draw_frame(screen, r, ColourRole::Dialog);
    struct Cell {
        const char* name;
        int row, column;
        bool shadowed;
    };
    // For this window the shadow is columns 21 and 22 on rows 4 to 9 and columns 7 to 22 on row
    // 10. The cells are taken in pairs around its ends, such as columns 22 and 23 on row 10, so
    // that a shift by one in either direction fails.
    const Cell cells[] = {
        {"below the first column", r.bottom + 1, r.left, false},
        {"below the second column", r.bottom + 1, r.left + 1, false},
        {"below the third column", r.bottom + 1, r.left + 2, true},
        {"below the last column", r.bottom + 1, r.right, true},
        {"below, one to the right", r.bottom + 1, r.right + 1, true},
        {"below, two to the right", r.bottom + 1, r.right + 2, true},
        {"below, three to the right", r.bottom + 1, r.right + 3, false},
        {"top row, one to the right", r.top, r.right + 1, false},
        {"top row, two to the right", r.top, r.right + 2, false},
        {"second row, one to the right", r.top + 1, r.right + 1, true},
        {"bottom row, two to the right", r.bottom, r.right + 2, true},
        {"bottom row, three to the right", r.bottom, r.right + 3, false},
        {"two rows below", r.bottom + 2, r.right, false},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        // A character under the shadow keeps its code; only the attribute changes.
        EXPECT_EQ(char_at(screen, c.row, c.column), char_at(before, c.row, c.column));
        EXPECT_EQ(attr_at(screen, c.row, c.column), c.shadowed ? SHADOW_ATTRIBUTE : attr_at(before, c.row, c.column));
    }
}

TEST(SaveRestore, RestoreLeavesEveryCellAsBefore) {
    TextScreen screen;
    fill_pattern(screen);
    const TextScreen before = screen;
    const Rect window = {6, 16, 17, 63};
    // The window with its shadow: one row more at the bottom, 17 to 18, and two columns more at
    // the right, 63 to 65. Saving the window alone would leave the shadow behind.
    const Rect covered = {6, 16, 18, 65};
    SavedRect saved;
    save_rect(screen, covered, saved);
    ASSERT_TRUE(saved);
    draw_frame(screen, window, ColourRole::Dialog);
    put_string_at(screen, 9, 24, "text inside the window");
    // Makes sure there is something to undo; otherwise the comparison after the restore would pass
    // without proving anything.
    ASSERT_FALSE(changed_cells(before, screen).empty());
    restore_rect(screen, covered, saved);
    EXPECT_EQ(changed_cells(before, screen), "");
    EXPECT_FALSE(saved) << "restore_rect releases the buffer";
}

TEST(SaveRestore, RectanglesOffTheScreenAreClipped) {
    struct Case {
        const char* name;
        Rect rect;
        bool saves_cells;
    };
    // The part on the screen is what counts: the first rectangle comes down to rows 20 to 25 and
    // columns 70 to 80, the second to rows 1 to 4 and columns 1 to 6. The last two have no cell on
    // the screen, the final one because its bottom is above its top, and for them the buffer stays
    // empty.
    const Case cases[] = {
        {"past the bottom right corner", {20, 70, 30, 95}, true},
        {"past the top left corner", {-3, -10, 4, 6}, true},
        {"whole screen and more", {0, 0, 26, 81}, true},
        {"wholly below the screen", {26, 1, 30, 80}, false},
        {"empty", {10, 40, 9, 50}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen;
        fill_pattern(screen);
        const TextScreen before = screen;
        SavedRect saved;
        save_rect(screen, c.rect, saved);
        EXPECT_EQ(static_cast<bool>(saved), c.saves_cells);
        // Takes the shadow off again to get the window, so that window and shadow together fill
        // the saved rectangle. Where nothing was saved, this call must change no cell, as there is
        // nothing to put back.
        draw_frame(screen, {c.rect.top, c.rect.left, c.rect.bottom - 1, c.rect.right - 2}, ColourRole::DialogHighlight);
        // Also runs with an empty buffer, which restore_rect() has to accept.
        restore_rect(screen, c.rect, saved);
        EXPECT_EQ(changed_cells(before, screen), "");
    }
}

TEST(DrawFrame, WindowTooSmallForABorderIsAPlainBlock) {
    TextScreen screen;
    fill_pattern(screen);
    const TextScreen before = screen;
    // A border needs 8 columns and 4 rows. This block has the height but not the width, the next
    // one the width but not the height. With its shadow the first ends on row 10, clear of the
    // second at row 15.
    draw_frame(screen, {5, 10, 9, 15}, ColourRole::Dialog);  // 6 wide
    draw_frame(screen, {15, 10, 17, 30}, ColourRole::Dialog);  // 3 high
    for (int row = 5; row <= 9; ++row) EXPECT_EQ(row_text(screen, row, 10, 15), blanks(6)) << row;
    for (int row = 15; row <= 17; ++row) EXPECT_EQ(row_text(screen, row, 10, 30), blanks(21)) << row;
    // The shadow is drawn even without a border. Column 17 is its last one here, two past the
    // right edge at 15; for the second block that is 30 + 2 = 32.
    EXPECT_EQ(attr_at(screen, 10, 17), SHADOW_ATTRIBUTE);
    EXPECT_EQ(char_at(screen, 10, 17), char_at(before, 10, 17));
    EXPECT_EQ(attr_at(screen, 18, 32), SHADOW_ATTRIBUTE);
}

}  // namespace
}  // namespace vellumin

namespace vellumin {
namespace {

// A row of wide characters under a window whose edges cut some of them in two.
TEST(SaveRestore, WideCharactersAtTheEdgesAreNeverSplit) {
    struct Case {
        const char* name;
        int wide_from;  // the first wide character's column; they fill the row from there
    };
    // From column 9 the characters take the pairs 9-10 to 37-38, and the window's left edge at 10
    // cuts the first pair. From column 10 they take 10-11 to 38-39; now the window's right edge
    // cuts 30-31, and the edge of the saved rectangle cuts 32-33.
    const Case cases[] = {
        {"the window's edges on left halves", 9},
        {"the window's edges on right halves", 10},
    };
    const Rect window = {5, 10, 9, 30};
    const Rect covered = {window.top, window.left, window.bottom + 1, window.right + 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen;
        fill_pattern(screen);
        // One row more than the saved rows 5 to 10 at both ends, so damage just above or below is
        // seen as well.
        for (int row = 4; row <= 11; ++row) {
            // The position is set once per row; the 15 characters then follow one another, two
            // cells each, and end at column 39 at the latest, well before the end of the row.
            set_position(screen, row, c.wide_from);
            for (int i = 0; i < 15; ++i) put_utf8(screen, "\xE4\xB8\xAD");  // 中
        }
        const TextScreen before = screen;
        SavedRect saved;
        save_rect(screen, covered, saved);
        draw_frame(screen, window, ColourRole::Dialog);
        for (int row = 4; row <= 11; ++row) {
            for (int column = 1; column <= 80; ++column) {
                // While the window is open no right half is without its character.
                if (glyph_at(screen, row, column) == CONTINUATION) {
                    ASSERT_EQ(glyph_at(screen, row, column - 1), U'中') << row << "," << column;
                }
            }
        }
        // A cut character has one half outside the saved rectangle, such as column 9 beside 10 or
        // 33 beside 32. That half must also be as before, so putting back the cells inside is not
        // enough if drawing or restoring touched their neighbour.
        restore_rect(screen, covered, saved);
        EXPECT_EQ(changed_cells(before, screen), "");
    }
}

}  // namespace
}  // namespace vellumin
