// Text output into the cell memory: colours, carriage return and line feed,
// wrapping at column 80 and scrolling past row 25; counted output shows control
// bytes as glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_screen.h"
#include "platform/unicode_text.h"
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
    // Byte 0's glyph is a blank, and it reads back as one.
    EXPECT_EQ(row_text(screen, 4, 2, 9), std::string("a\r\n\x1D\x1E\x1F b"));
    EXPECT_EQ(glyph_at(screen, 4, 3), U'♪');
    EXPECT_EQ(glyph_at(screen, 4, 4), U'◙');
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

namespace vellumin {
namespace {

// The characters of columns 1..n of a row, CONTINUATION for a right half.
std::u32string row_cells(const TextScreen& screen, int row, int n) {
    std::u32string out;
    for (int column = 1; column <= n; ++column) out += glyph_at(screen, row, column);
    return out;
}

constexpr char32_t CONT = CONTINUATION;

TEST(UnicodeOutput, CharactersTakeTheCellsTheyNeed) {
    struct Row {
        const char* name;
        int column;
        const char* text;
        std::u32string cells;  // columns 1.. of row 3 afterwards
        int end_row, end_column;
    };
    const Row rows[] = {
        {"ASCII, one cell each", 1, "abc", U"abc ", 3, 4},
        {"Cyrillic and Latin letters", 1, "Жé", U"Жé ", 3, 3},
        {"a decomposed e and acute compose to one cell", 1, "e\xCC\x81x", U"\u00E9x ", 3, 3},
        {"a wide ideograph takes its cell and a continuation", 1, "\xE4\xB8\xAD!", {U'中', CONT, U'!', U' '}, 3, 4},
        {"an emoji is wide", 2, "\xF0\x9F\x98\x80", {U' ', 0x1F600, CONT, U' '}, 3, 4},
        {"Hangul jamo compose to one wide syllable", 1, "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB",
         {U'한', CONT, U' '}, 3, 3},
        {"a control character shows as its PC picture, CR and LF do not move", 1, "a\r\n\x1F",
         U"a♪◙▼ ", 3, 5},
        {"DEL is the house", 1, "\x7F", U"⌂ ", 3, 2},
        {"a C1 control is a replacement character", 1, "\xC2\x85", U"\uFFFD ", 3, 2},
        {"a byte that is not UTF-8 is a replacement character", 1, "a\xFF" "b", U"a\uFFFDb ", 3, 4},
        {"a bidi override is not obeyed", 1, "\xE2\x80\xAEok", U"\uFFFDok ", 3, 4},
        {"an unassigned code point is a replacement character", 1, "\xCD\xB8", U"\uFFFD ", 3, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextScreen screen = blank_screen();
        set_position(screen, 3, row.column);
        put_utf8(screen, row.text);
        EXPECT_EQ(row_cells(screen, 3, static_cast<int>(row.cells.size())), row.cells);
        EXPECT_EQ(screen.row, row.end_row);
        EXPECT_EQ(screen.column, row.end_column);
    }
}

// Each of columns 1..n of a row as its character followed by its marks, "-"
// for the right half of a wide character.
std::vector<std::u32string> row_cells_with_marks(const TextScreen& screen, int row, int n) {
    std::vector<std::u32string> out;
    for (int column = 1; column <= n; ++column) {
        const Cell& cell = cell_at(screen, row, column);
        std::u32string text(1, cell.ch == CONTINUATION ? U'-' : cell.ch);
        for (char32_t mark : cell.marks) {
            if (mark != 0) text += mark;
        }
        out.push_back(text);
    }
    return out;
}

TEST(UnicodeOutput, ScriptsWithMarksKeepEveryCharacterInTheCellTheTerminalGivesIt) {
    // A spacing vowel sign takes a column on a terminal, so it is a cell of its
    // own; a mark over or under its letter, and a Hangul vowel or final
    // consonant that no syllable takes in, go with the cell before them.
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::u32string> cells;
    };
    const Row rows[] = {
        {"Devanagari: vowel signs i, aa and ii are cells", "बिहानी", {U"ब", U"ि", U"ह", U"ा", U"न", U"ी", U" "}},
        {"Devanagari: the vowel sign u rides on its letter", "कुल", {U"कु", U"ल", U" "}},
        {"Devanagari: candrabindu and anusvara", "काठमाडौं", {U"क", U"ा", U"ठ", U"म", U"ा", U"ड", U"ौं", U" "}},
        {"Bengali", "বাংলা", {U"ব", U"া", U"ং", U"ল", U"া", U" "}},
        {"Tamil: a vowel sign, and the virama on its letter", "தமிழ்", {U"த", U"ம", U"ி", U"ழ்", U" "}},
        {"Thai: a vowel and a tone mark over one letter", "ที่นี่", {U"ที่", U"นี่", U" "}},
        {"Hangul: a vowel no syllable takes in joins its consonant", "\u1100\u119E", {U"\u1100\u119E", U"-", U" "}},
        {"emoji with a skin-tone modifier: two wide characters", "\U0001F44D\U0001F3FD",
         {U"\U0001F44D", U"-", U"\U0001F3FD", U"-", U" "}},
        {"emoji joined by ZWJ: the joiner shows as a stand-in", "\U0001F468\u200D\U0001F469",
         {U"\U0001F468", U"-", U"\uFFFD", U"\U0001F469", U"-", U" "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextScreen screen = blank_screen();
        put_utf8_at(screen, 3, 1, row.text);
        EXPECT_EQ(row_cells_with_marks(screen, 3, static_cast<int>(row.cells.size())), row.cells);
        EXPECT_EQ(screen.column, static_cast<int>(row.cells.size())) << "the position after the text";
        EXPECT_EQ(display_width(row.text), static_cast<int>(row.cells.size()) - 1) << "the width measured";
    }
}

TEST(UnicodeOutput, WideCharacterAtTheLastColumnMovesToTheNextRow) {
    TextScreen screen = blank_screen();
    set_text_colour(screen, BLACK);
    set_background(screen, CYAN);
    put_utf8_at(screen, 3, 79, "a\xE4\xB8\xAD");
    EXPECT_EQ(glyph_at(screen, 3, 79), U'a');
    EXPECT_EQ(glyph_at(screen, 3, 80), U' ');
    EXPECT_EQ(attr_at(screen, 3, 80), 0x30) << "the blank left behind has the text's colours";
    EXPECT_EQ(glyph_at(screen, 4, 1), U'中');
    EXPECT_EQ(glyph_at(screen, 4, 2), CONTINUATION);
    EXPECT_EQ(attr_at(screen, 4, 2), 0x30);
    EXPECT_EQ(screen.row, 4);
    EXPECT_EQ(screen.column, 3);
}

TEST(UnicodeOutput, MarkThatDoesNotComposeStaysWithTheCellBefore) {
    TextScreen screen = blank_screen();
    // q has no precomposed form with a dot below; the mark rides on the q.
    put_utf8_at(screen, 2, 5, "q\xCC\xA3r");
    EXPECT_EQ(glyph_at(screen, 2, 5), U'q');
    EXPECT_EQ(cell_at(screen, 2, 5).marks[0], U'\u0323');
    EXPECT_EQ(glyph_at(screen, 2, 6), U'r');
    // A mark in a text of its own joins the cell written just before.
    put_utf8(screen, "\xCC\x88");
    EXPECT_EQ(cell_at(screen, 2, 6).marks[0], U'\u0308');
    EXPECT_EQ(screen.column, 7);
    // On a wide character it goes to the character, not its right half.
    put_utf8_at(screen, 5, 1, "\xE4\xB8\xAD\xCC\x81");
    EXPECT_EQ(cell_at(screen, 5, 1).marks[0], U'\u0301');
    EXPECT_EQ(cell_at(screen, 5, 2).marks[0], 0U);
    // With nothing before it on the row, a dotted circle carries it.
    put_utf8_at(screen, 7, 1, "\xCC\x81");
    EXPECT_EQ(glyph_at(screen, 7, 1), DOTTED_CIRCLE);
    EXPECT_EQ(cell_at(screen, 7, 1).marks[0], U'\u0301');
    EXPECT_EQ(test::row_utf8(screen, 2, 5, 6), "q\xCC\xA3r\xCC\x88");
}

TEST(UnicodeOutput, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    struct Row {
        const char* name;
        int column;      // where the one-cell write goes; the wide character is at 10-11
        bool code_page;  // through set_cell rather than put_utf8
        std::u32string cells;  // columns 9..12 afterwards
    };
    const Row rows[] = {
        {"over the left half", 10, false, U" x  "},
        {"over the right half", 11, false, U"  x "},
        {"a code page byte over the right half", 11, true, U"  x "},
        {"a wide character one column to the right", 0, false, {U' ', U' ', U'中', CONT}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextScreen screen = blank_screen();
        put_utf8_at(screen, 4, 10, "\xE5\xAD\x97");  // 字
        if (row.column == 0) {
            put_utf8_at(screen, 4, 11, "\xE4\xB8\xAD");
        } else if (row.code_page) {
            set_cell(screen, 4, row.column, 'x', 0x17);
        } else {
            put_utf8_at(screen, 4, row.column, "x");
        }
        std::u32string cells;
        for (int column = 9; column <= 12; ++column) cells += glyph_at(screen, 4, column);
        EXPECT_EQ(cells, row.cells);
        EXPECT_EQ(attr_at(screen, 4, 10), 0x17);
    }
}

TEST(CellOutput, ALineOfCellsGoesInWholeAndPartsTheWideCharactersAtItsEnds) {
    struct Row {
        const char* name;
        int wide_at;       // where a wide character stands first
        int column;        // where the two cells "ab" go
        std::u32string cells;  // columns 9..14 afterwards
    };
    const Row rows[] = {
        {"starting on its right half", 9, 10, U" ab   "},
        {"ending on its left half", 11, 10, U" ab   "},
        {"over both halves", 10, 10, U" ab   "},
        {"clear of it", 13, 10, {U' ', U'a', U'b', U' ', U'字', CONT}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextScreen screen = blank_screen();
        put_utf8_at(screen, 4, row.wide_at, "\xE5\xAD\x97");  // 字
        set_position(screen, 7, 7);
        const std::uint64_t generation = screen.generation;
        Cell line[2];
        line[0].ch = U'a';
        line[1].ch = U'b';
        line[0].attr = line[1].attr = 0x1E;
        put_cells(screen, 4, 10, line, 2);
        std::u32string cells;
        for (int column = 9; column <= 14; ++column) cells += glyph_at(screen, 4, column);
        EXPECT_EQ(cells, row.cells);
        EXPECT_EQ(attr_at(screen, 4, 11), 0x1E);
        EXPECT_EQ(screen.row, 7);  // the position stays
        EXPECT_EQ(screen.column, 7);
        EXPECT_GT(screen.generation, generation);
    }
    // Cells past the end of the row are left out.
    TextScreen screen = blank_screen();
    Cell line[3];
    for (Cell& cell : line) cell.ch = U'x';
    put_cells(screen, 4, 79, line, 3);
    EXPECT_EQ(row_text(screen, 4, 78, 80), " xx");
    EXPECT_EQ(row_text(screen, 5, 1, 2), "  ");
}

TEST(UnicodeOutput, CodePageReadBackOfUnicodeCells) {
    TextScreen screen = blank_screen();
    put_utf8_at(screen, 1, 1, "Я\xE2\x95\x94\xE4\xB8\xAD");  // Я ╔ 中
    EXPECT_EQ(char_at(screen, 1, 1), 0x9F);
    EXPECT_EQ(char_at(screen, 1, 2), 0xC9);
    EXPECT_EQ(char_at(screen, 1, 3), '?') << "no code page 866 glyph";
    EXPECT_EQ(char_at(screen, 1, 4), '?') << "the right half";
}

TEST(TextScreen, ResizeGivesABlankScreenOfTheNewSize) {
    TextScreen screen = blank_screen();
    set_background(screen, CYAN);
    resize_screen(screen, 43, 132);
    EXPECT_EQ(screen.rows, 43);
    EXPECT_EQ(screen.columns, 132);
    EXPECT_EQ(screen.cells.size(), 43U * 132U);
    EXPECT_TRUE(test::span_has_attr(screen, 43, 1, 132, 0x37));
    put_string_at(screen, 2, 131, "abc");
    EXPECT_EQ(row_text(screen, 2, 131, 132), "ab");
    EXPECT_EQ(row_text(screen, 3, 1, 1), "c");
    set_position(screen, 99, 999);
    EXPECT_EQ(screen.row, 43);
    EXPECT_EQ(screen.column, 132);
}

}  // namespace
}  // namespace vellumin
