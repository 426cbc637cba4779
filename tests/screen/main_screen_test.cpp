// The frame of the main screen: the title row with its shortened path, the blue
// work area, the function-key bar cell by cell, and the plain screen that
// restore_screen leaves.
#include "platform/colour_roles.h"
#include "screen/main_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_platform.h"
#include "support/screen_helpers.h"

namespace vellumin {
namespace {

using test::fill_pattern;
using test::row_text;
using test::span_has_attr;

// Draws the main screen on a HeadlessPlatform and reads its TextScreen back: characters, colours,
// cursor, and the key a press on the bar returns. Where fill_pattern runs before the call under
// test, the blanks and colours found afterwards must come from that call and not from a screen
// that began that way. Table tests that draw make a new platform for each case, so nothing carries
// over. title_path is also checked by itself, since the title row is built on its result.
std::string padded(const std::string& text, std::size_t width) {
    std::string out = text;
    out.resize(width, ' ');
    return out;
}

struct TitleCase {
    const char* name;
    std::string cur_dir;
    std::string in_name;
    std::string expected;
};

// The path may take 29 columns. A longer one becomes "/..." and the last 25 - N characters of the
// directory, N being the name's length: for a 21-character directory and books.mrc that is 4 + 16
// + 9 = 29. Once N reaches 25 not even the closing slash fits, so the name loses its middle
// instead. Behind "/.../" it has 24 columns: 11 from its start, three dots and 10 from its end. A
// directory shorter than "/.../" stays whole, which leaves the name 28 columns after "/" and 25
// after "/ab/".
TEST(TitlePath, ShortensTheDirectoryMiddleAndThenTheName) {
    const TitleCase cases[] = {
        {"root directory", "/", "books.mrc", "/books.mrc"},
        {"directory and name fill exactly 29", "/home/user/catalog1/", "books.mrc",
         "/home/user/catalog1/books.mrc"},
        {"one over 29 replaces four directory characters by dots", "/home/user/catalog12/", "books.mrc",
         "/.../user/catalog12/books.mrc"},
        {"long directory keeps 25 - N characters of its end", "/library/catalogue/records/", "books.mrc",
         "/...talogue/records/books.mrc"},
        {"twelve-character name keeps 13 of the directory", "/library/catalogue/records/", "catalog1.mrc",
         "/...ogue/records/catalog1.mrc"},
        {"letter case is kept", "/Data/MARC/Incoming/2024/", "Books.MRC", "/...C/Incoming/2024/Books.MRC"},
        {"24-character name keeps only the closing slash", "/library/catalogue/", "abcdefghijklmnopqrstuvwx",
         "/.../abcdefghijklmnopqrstuvwx"},
        {"25-character name is shortened behind /.../", "/library/catalogue/", "abcdefghijklmnopqrstuvwxy",
         "/.../abcdefghijk...pqrstuvwxy"},
        {"long name in the root fits whole up to 28", "/", "abcdefghijklmnopqrstuvwxyzAB",
         "/abcdefghijklmnopqrstuvwxyzAB"},
        {"long name in the root keeps the root whole", "/", "abcdefghijklmnopqrstuvwxyzABC",
         "/abcdefghijklm...rstuvwxyzABC"},
        {"short directory before a long name stays whole", "/ab/", "abcdefghijklmnopqrstuvwxyzA",
         "/ab/abcdefghijk...qrstuvwxyzA"},
    };
    for (const TitleCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::string title = title_path(row.cur_dir, row.in_name);
        EXPECT_EQ(title, row.expected);
        EXPECT_LE(title.size(), 29u);
        // A shortened path must use the whole width: stopping below 29 would drop characters there
        // was still room for.
        if (row.cur_dir.size() + row.in_name.size() > 29) {
            EXPECT_EQ(title.size(), 29u);
        }
    }
}

// Number and label columns of row 25, as the bar is laid out.
struct KeyColumns {
    int key;
    // From the second key on, the number's span starts with the blank before the digit, so that
    // blank has the number's colours and not those of the label before it. The tenth key needs
    // three columns, which leaves its label five instead of six.
    int number_first, number_last;
    int label_first, label_last;
};
constexpr KeyColumns BAR_COLUMNS[] = {
    {1, 1, 1, 2, 7},     {2, 8, 9, 10, 15},   {3, 16, 17, 18, 23}, {4, 24, 25, 26, 31}, {5, 32, 33, 34, 39},
    {6, 40, 41, 42, 47}, {7, 48, 49, 50, 55}, {8, 56, 57, 58, 63}, {9, 64, 65, 66, 71}, {10, 72, 74, 75, 79},
};

TEST(MainScreen, FunctionKeyBarColumnsAndColours) {
    HeadlessPlatform platform;
    fill_pattern(platform.screen());
    draw_main_screen(platform, "/data/", "books.mrc");
    const TextScreen& screen = platform.screen();

    EXPECT_EQ(row_text(screen, 25),
              "1Info   2Save   3Filter 4MARC   5Go to  6Damage 7Search 8Viewer 9Export 10Quit  ");
    // The text compare above can't see where one colour ends and the next begins, so each span is
    // checked by its attribute. Together the spans cover columns 1 to 79; column 80 has a test of
    // its own.
    for (const KeyColumns& key : BAR_COLUMNS) {
        SCOPED_TRACE("F" + std::to_string(key.key));
        EXPECT_TRUE(span_has_attr(screen, 25, key.number_first, key.number_last, role_attribute(ColourRole::KeyBar)));
        EXPECT_TRUE(span_has_attr(screen, 25, key.label_first, key.label_last, role_attribute(ColourRole::KeyBarLabel)));
    }
    EXPECT_EQ(row_text(screen, 25, 72, 74), " 10");
    EXPECT_EQ(row_text(screen, 25, 26, 31), "MARC  ");
}

// Text output that filled column 80 of the last row would move the position on and could scroll
// the screen, so that cell must get its blank and its colour without it.
TEST(MainScreen, LastCellIsStoredDirectlyAndNothingScrolls) {
    HeadlessPlatform platform;
    fill_pattern(platform.screen());
    draw_main_screen(platform, "/data/", "books.mrc");
    const TextScreen& screen = platform.screen();

    EXPECT_EQ(char_at(screen, 25, 80), ' ');
    EXPECT_EQ(attr_at(screen, 25, 80), role_attribute(ColourRole::KeyBarLabel));
    // The bar's text output stopped right after column 79, so the position never
    // wrapped past the end of the screen.
    EXPECT_EQ(screen.row, 25);
    EXPECT_EQ(screen.column, 80);
    // A scroll by one row would have carried the title off the screen, so finding it on row 1 with
    // a blank row 2 shows that none took place.
    EXPECT_EQ(row_text(screen, 1, 1, 28), " Vellumine: /data/books.mrc ");
    EXPECT_EQ(row_text(screen, 2), std::string(80, ' '));
}

struct ScreenCase {
    const char* name;
    std::string cur_dir;
    std::string in_name;
    // Given without the blank in column 1; the test puts that in front and pads the rest of the
    // row with blanks.
    std::string title;  // from column 2
};

TEST(MainScreen, TitleRowAndWorkArea) {
    const ScreenCase cases[] = {
        {"short directory", "/data/", "books.mrc", "Vellumine: /data/books.mrc"},
        {"29 columns exactly", "/home/user/catalog1/", "books.mrc", "Vellumine: /home/user/catalog1/books.mrc"},
        {"30 columns shortened", "/home/user/catalog12/", "books.mrc",
         "Vellumine: /.../user/catalog12/books.mrc"},
        {"long directory", "/library/catalogue/records/", "books.mrc",
         "Vellumine: /...talogue/records/books.mrc"},
        {"control bytes in the name stay on the title row", "/data/", "a\r\nb.mrc", "Vellumine: /data/a\r\nb.mrc"},
    };
    for (const ScreenCase& row : cases) {
        SCOPED_TRACE(row.name);
        HeadlessPlatform platform;
        fill_pattern(platform.screen());
        draw_main_screen(platform, row.cur_dir, row.in_name);
        const TextScreen& screen = platform.screen();

        EXPECT_EQ(row_text(screen, 1), padded(" " + row.title, 80));
        EXPECT_TRUE(span_has_attr(screen, 1, 1, 80, role_attribute(ColourRole::Title)));
        // "Vellumine: " takes 11 columns and the path at most 29, which makes 40.
        EXPECT_LE(row.title.size(), 40u);
        for (int r = 2; r <= 24; ++r) {
            SCOPED_TRACE(r);
            // For the name with a carriage return and a line feed, row 2 is the one that matters:
            // if those bytes were acted on instead of stored as cells, the rest of the name would
            // land there.
            EXPECT_EQ(row_text(screen, r), std::string(80, ' '));
            // The upper four bits of an attribute are the background. The text colour is left
            // unchecked, as it doesn't show on a blank. ASSERT ends the test at the first wrong
            // cell, so one fault doesn't report up to 80 times a row.
            for (int c = 1; c <= 80; ++c) ASSERT_EQ(attr_at(screen, r, c) >> 4, role_colours(ColourRole::Backdrop).background) << "column " << c;
        }
        // These are states the drawing leaves behind, not cells: the cursor is off, and later text
        // output starts out black on cyan.
        EXPECT_FALSE(screen.cursor_visible);
        EXPECT_EQ(screen.text_colour, BLACK);
        EXPECT_EQ(screen.background, CYAN);
    }
}

// The order matters. Drawing first turns the cursor off, so finding it on proves that
// restore_screen turned it on; filling after the drawing means the blank rows can't be left over
// from the work area.
TEST(MainScreen, RestoreLeavesAPlainScreenWithTheCursorOn) {
    HeadlessPlatform platform;
    draw_main_screen(platform, "/data/", "books.mrc");
    fill_pattern(platform.screen());
    restore_screen(platform);
    const TextScreen& screen = platform.screen();

    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(row_text(screen, r), std::string(80, ' '));
        EXPECT_TRUE(span_has_attr(screen, r, 1, 80, role_attribute(ColourRole::Plain)));
    }
    EXPECT_TRUE(screen.cursor_visible);
}

// The key bar answers the mouse from the moment it is drawn until the screen
// is given back, at every size the screen takes meanwhile.
TEST(MainScreen, TheKeyBarTakesPressesWhileItIsShown) {
    // Column 35 lies in the fifth key's columns, 32 to 39, at both sizes used here.
    constexpr KeyValue F5 = 0x3F00;
    HeadlessPlatform platform;
    TextScreen& screen = platform.screen();
    EXPECT_EQ(press_key(screen, 25, 35), NO_KEY) << "nothing drawn yet";
    draw_main_screen(platform, "/data/", "books.mrc");
    EXPECT_EQ(press_key(screen, 25, 35), F5);
    EXPECT_EQ(press_key(screen, 24, 35), NO_KEY) << "the row above the bar";
    // Nothing is drawn between the resize and the press, so the bar's row must be taken from the
    // screen's present size. A row remembered from the drawing would still be 25.
    resize_screen(screen, 43, 132);
    EXPECT_EQ(press_key(screen, 43, 35), F5) << "the bar of the new size, before it is drawn again";
    restore_screen(platform);
    EXPECT_EQ(press_key(screen, 43, 35), NO_KEY);
}

// File names are text in the locale's encoding, UTF-8: they show as their
// letters, measured and shortened by the cells they take.
TEST(MainScreen, FileNamesAreShownAsText) {
    std::string long_name;
    // Each letter is two bytes in UTF-8 but one cell. The name is 44 cells in 84 bytes, so a cut
    // made by bytes would come out at another place than the one expected below.
    for (int i = 0; i < 20; ++i) long_name += "а";
    for (int i = 0; i < 20; ++i) long_name += "б";
    long_name += ".mrc";
    struct Row {
        const char* name;
        std::string cur_dir, in_name;
        std::string title;  // the title row from column 2, as UTF-8
        int cells;          // the cells it takes
    };
    const Row rows[] = {
        {"Cyrillic letters", "/data/", "каталог.mrc", "Vellumine: /data/каталог.mrc", 28},
        {"a Cyrillic directory", "/данные/", "books.mrc", "Vellumine: /данные/books.mrc", 28},
        {"wide characters take two cells each", "/data/", "目录.mrc", "Vellumine: /data/目录.mrc", 25},
        {"a byte that is not UTF-8 is a replacement character", "/data/", "bad\xFF.mrc",
         "Vellumine: /data/bad\uFFFD.mrc", 25},
        {"a line break shows as the PC's picture of it", "/data/", "a\nb.mrc", "Vellumine: /data/a\u25D9b.mrc", 24},
        {"a long name loses its middle by cells", "/data/", long_name,
         "Vellumine: /.../ааааааааааа...бббббб.mrc", 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeadlessPlatform platform;
        draw_main_screen(platform, row.cur_dir, row.in_name);
        const TextScreen& screen = platform.screen();
        // The title starts in column 2, so its last cell is column cells + 1. A count that took a
        // wide character for one cell would make the compare or the blank after it fail.
        EXPECT_EQ(test::row_utf8(screen, 1, 2, row.cells + 1), row.title);
        EXPECT_EQ(glyph_at(screen, 1, row.cells + 2), U' ') << "the band after the title";
    }
}

}  // namespace
}  // namespace vellumin
