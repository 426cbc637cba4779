// The profile window (s) on the whole program: its lines with their counts,
// % and bars at 80 x 20 and 132 x 43, the drill-down into a tag's indicators
// and subfields and into a column's values, Enter on a value setting the
// filter and showing its first record, the title over the filter's records,
// Esc going back a page, the profile kept until the filter changes, and with
// the MARC 21 schema installed the values named from its positions' codes and
// its code lists.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/program/app_fixture.h"
#include "dialogs/profile_window.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

void type(HeadlessPlatform& platform, const std::string& ascii) {
    for (char c : ascii) platform.press(HP::character(c));
}

// Eight records: 245 in each (ind1 1 in r1-r6, 0 in r7-r8; r2 holds it
// twice, which the schema forbids), 650 in r1-r4, r3's 650 with $x.
std::string eight_records() {
    std::string file;
    for (int n = 1; n <= 8; ++n) {
        std::vector<FieldParts> fields = {{"001", "r" + std::to_string(n)},
                                          {"008", std::string(35, ' ') + (n <= 6 ? "eng" : "fre") + " d"},
                                          {"245", std::string(n <= 6 ? "1" : "0") + "0\x1f" "aTitle " + std::to_string(n)}};
        if (n == 2) fields.push_back({"245", "10\x1f" "aAgain"});
        if (n <= 4) fields.push_back({"650", std::string(" 0\x1f" "aSewing") + (n == 3 ? "\x1fxHistory" : "")});
        file += marc_record(fields);
    }
    return file;
}

// Where the window stands on a screen: its title row and the column its text
// starts in (two past the frame's left edge).
struct WindowAt {
    int title_row = 0;
    int text_column = 0;
};

WindowAt window_at(const TextScreen& screen) {
    for (int row = 1; row <= screen.rows; ++row) {
        if (row_utf8(screen, row).find(" Profile of ") == std::string::npos &&
            row_utf8(screen, row).find(" in the ") == std::string::npos &&
            row_utf8(screen, row).find(" values in ") == std::string::npos) {
            continue;
        }
        for (int column = 1; column <= screen.columns; ++column) {
            if (row_utf8(screen, row, column, column) == "╔") return {row, column + 2};
        }
    }
    return {};
}

// The window's lines under its head line, as they read, their trailing blanks dropped.
std::vector<std::string> window_lines(const TextScreen& screen) {
    const WindowAt at = window_at(screen);
    std::vector<std::string> lines;
    for (int row = at.title_row + 2; at.title_row > 0; ++row) {
        std::string text = row_utf8(screen, row, at.text_column, at.text_column + 67);
        if (text.find("═") != std::string::npos) break;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) lines.push_back(text);
    }
    return lines;
}

std::string window_title(const TextScreen& screen) {
    const WindowAt at = window_at(screen);
    std::string text = row_utf8(screen, at.title_row, at.text_column - 2, at.text_column + 69);
    const std::size_t from = text.find(' ');
    const std::size_t to = text.rfind(' ');
    return from == std::string::npos || to <= from ? "" : text.substr(from + 1, to - from - 1);
}

class ProfileView : public ViewerRun {
protected:
    void SetUp() override {
        ViewerRun::SetUp();
        platform.keep_snapshots = true;
        schema_paths = SchemaPaths{write_file("schema.json", TITLE_SCHEMA).string(), ""};
        write_file("f.mrc", eight_records());
    }
    const TextScreen& last_screen() const { return screen_at(waits() - 1); }
};

TEST(ProfileBar, EighthsOfACell) {
    EXPECT_EQ(profile_bar(100, 8), "████████");
    EXPECT_EQ(profile_bar(50, 8), "████");
    EXPECT_EQ(profile_bar(12.5 + 100.0 / 64 * 3, 8), "█▍");
    EXPECT_EQ(profile_bar(0.1, 8), "▏");
    EXPECT_EQ(profile_bar(0, 8), "");
}

const std::vector<std::string> TAG_LINES = {
    "LDR Leader                          8 100.0% ████████",
    "001 Control number                  8 100.0% ████████      8    1",
    "008                                 8 100.0% ████████      8    1",
    "245 Title                           8 100.0% ████████      9    2  !",
    "650                                 4  50.0% ████          4    1",
};

TEST_F(ProfileView, OneLinePerTagWithItsBarAtEachSize) {
    struct Size {
        int rows, columns;
    };
    for (const Size size : {Size{20, 80}, Size{43, 132}}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        resize_screen(platform.screen(), size.rows, size.columns);
        platform.press(HP::character('s'));
        platform.press(HP::DOWN);
        run_on("f.mrc");
        ASSERT_GE(waits(), 3u);
        const TextScreen& screen = screen_at(1);
        EXPECT_EQ(window_title(screen), "Profile of the whole file: 8 records");
        EXPECT_EQ(window_lines(screen), TAG_LINES);
        const WindowAt at = window_at(screen);
        EXPECT_NE(row_utf8(screen, at.title_row + 1).find("tag                             count      %          occurs most"),
                  std::string::npos);
        // The bar stands on the line chosen, and Down moves it.
        const std::uint8_t bar = role_attribute(ColourRole::DialogHighlight);
        EXPECT_TRUE(span_has_attr(screen, at.title_row + 2, at.text_column, at.text_column + 60, bar));
        EXPECT_FALSE(span_has_attr(screen, at.title_row + 3, at.text_column, at.text_column + 60, bar));
        EXPECT_TRUE(span_has_attr(screen_at(2), at.title_row + 3, at.text_column, at.text_column + 60, bar));
        EXPECT_EQ(platform.tones().size(), 0u);
    }
}

TEST_F(ProfileView, EnterOpensATagThenItsValuesAndEscGoesBack) {
    resize_screen(platform.screen(), 20, 80);
    platform.press(HP::character('s'));
    for (int i = 0; i < 3; ++i) platform.press(HP::DOWN);
    platform.press(HP::ENTER);   // 245
    platform.press(HP::ESC);     // back to the tags, on 245
    platform.press(HP::ENTER);   // 245 again
    platform.press(HP::END);     // its $a
    platform.press(HP::ENTER);   // the values of 245$a: a pass of their own
    run_on("f.mrc");
    const TextScreen& tag = screen_at(5);
    EXPECT_EQ(window_title(tag), "245 Title in the whole file: 8 records");
    EXPECT_EQ(window_lines(tag), (std::vector<std::string>{
                                     "^1 0 No                             2  22.2% █▊       of fields",
                                     "^1 1 Yes                            7  77.8% ██████▎  of fields",
                                     "^2 0                                9 100.0% ████████ of fields",
                                     "$a Title                            8 100.0% ████████      9    1",
                                 }));
    EXPECT_EQ(window_lines(screen_at(6)), TAG_LINES);
    EXPECT_NE(row_utf8(screen_at(6), 17).find(" 4 / 5 "), std::string::npos);
    ASSERT_GE(waits(), 10u);
    const TextScreen& values = screen_at(9);
    EXPECT_EQ(window_title(values), "245$a: 9 values in the whole file: 8 records");
    const std::vector<std::string> lines = window_lines(values);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Again                               1  11.1% ▉");
    EXPECT_EQ(lines[1], "Title 1                             1  11.1% ▉");
}

TEST_F(ProfileView, EnterOnACodedValueSetsTheFilterAndShowsItsFirstRecord) {
    resize_screen(platform.screen(), 20, 80);
    platform.press(HP::character('s'));
    platform.press(HP::DOWN);
    platform.press(HP::DOWN);
    platform.press(HP::ENTER);  // 008's positions
    platform.press(HP::ENTER);  // its first: 07-10
    platform.press(HP::ESC);
    for (int i = 0; i < 2; ++i) platform.press(HP::DOWN);
    platform.press(HP::ENTER);  // 35-37, the language
    platform.press(HP::DOWN);
    platform.press(HP::ENTER);  // fre
    run_on("f.mrc");
    const std::vector<std::string> positions = window_lines(screen_at(4));
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions[2], "/35-37 Language                     8 100.0% ████████ 2 values");
    const TextScreen& languages = screen_at(waits() - 3);
    EXPECT_EQ(window_title(languages), "008/35-37 Language: 2 values in the whole file: 8 records");
    EXPECT_EQ(window_lines(languages), (std::vector<std::string>{
                                           "eng                                 6  75.0% ██████",
                                           "fre                                 2  25.0% ██",
                                       }));
    EXPECT_EQ(row_text(last_screen(), 1, 42, 79), " Filter: 008/35-37=fre      1 / 2 of 8");
    EXPECT_EQ(row_text(last_screen(), 3, 1, 12), " 001      r7");
}

TEST_F(ProfileView, OverTheFiltersRecordsAValueNarrowsTheFilter) {
    resize_screen(platform.screen(), 20, 80);
    platform.press(HP::F3);
    type(platform, "650");
    platform.press(HP::ENTER);
    platform.press(HP::character('s'));
    for (int i = 0; i < 3; ++i) platform.press(HP::DOWN);
    platform.press(HP::ENTER);  // 245
    platform.press(HP::ENTER);  // ^1 1
    run_on("f.mrc");
    const TextScreen& tags = screen_at(waits() - 6);
    EXPECT_EQ(window_title(tags), "Profile of the filter's 4 records");
    const std::vector<std::string> lines = window_lines(tags);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "245 Title                           4 100.0% ████████      5    2  !");
    EXPECT_EQ(window_lines(screen_at(waits() - 2))[0],
              "^1 1 Yes                            5 100.0% ████████ of fields");
    EXPECT_EQ(row_text(last_screen(), 1, 42, 79), " Filter: (650) and 245^1=1  1 / 4 of 8");
}

TEST_F(ProfileView, EscDuringThePassShowsNoWindowAndTheNextSCountsAgain) {
    resize_screen(platform.screen(), 20, 80);
    platform.press(HP::character('s'), {HP::ESC});
    platform.press(HP::character('s'));
    run_on("f.mrc");
    ASSERT_GE(waits(), 3u);
    EXPECT_EQ(window_at(screen_at(1)).title_row, 0);  // given up: the record stays
    EXPECT_EQ(row_text(screen_at(1), 3, 1, 12), " 001      r1");
    EXPECT_EQ(window_title(screen_at(2)), "Profile of the whole file: 8 records");
    EXPECT_EQ(window_lines(screen_at(2)), TAG_LINES);
}

TEST_F(ProfileView, TheWindowFollowsANewSize) {
    resize_screen(platform.screen(), 20, 80);
    platform.press(HP::character('s'));
    platform.press_resize(43, 132);
    platform.press(HP::DOWN);
    run_on("f.mrc");
    ASSERT_GE(waits(), 4u);
    const TextScreen& wide = screen_at(waits() - 2);
    ASSERT_EQ(wide.columns, 132);
    EXPECT_GT(window_at(wide).text_column, window_at(screen_at(1)).text_column);
    EXPECT_EQ(window_lines(wide), TAG_LINES);
    // The footer, on the frame's bottom row, says which line the bar is on.
    EXPECT_NE(row_utf8(wide, window_at(wide).title_row + 14).find(" 2 / 5 "), std::string::npos);
}

TEST_F(ProfileView, OnceTheChecksRunALineCountsTheRuleWarnings) {
    resize_screen(platform.screen(), 20, 80);
    platform.press(HP::character('s'));  // before w: no line for them
    platform.press(HP::ESC);
    platform.press(HP::character('w'));
    platform.press(HP::ESC);
    platform.press(HP::character('s'));  // counted again, with the warnings
    platform.press(HP::ENTER);
    run_on("f.mrc");
    ASSERT_GE(waits(), 7u);
    EXPECT_EQ(window_lines(screen_at(1)), TAG_LINES);
    const std::vector<std::string> lines = window_lines(screen_at(5));
    ASSERT_EQ(lines.size(), TAG_LINES.size() + 1);
    // Every 245's second indicator is 0 where the schema defines none; r2
    // repeats 245; the small schema defines neither 008 nor 650.
    EXPECT_EQ(lines[0], "Rule warnings (w)                   8 100.0% ████████      4 kinds");
    EXPECT_EQ(window_title(screen_at(6)), "Rule warnings in the whole file: 8 records");
    EXPECT_EQ(window_lines(screen_at(6)), (std::vector<std::string>{
                                              "245 indicator undefined             8 100.0% ████████      9",
                                              "008 tag undefined                   8 100.0% ████████      8",
                                              "650 tag undefined                   4  50.0% ████          4",
                                              "245 repeated, not repeatable        1  12.5% █             1",
                                          }));
}

TEST_F(ProfileView, DamagedRecordsAreLeftOutAndTheTitleSaysHowMany) {
    std::string damaged = marc_record({{"001", "r9"}, {"245", "10\x1f" "aBroken"}});
    damaged[28] = 'X';  // a directory entry's length that is no number
    write_file("f.mrc", eight_records() + damaged);
    resize_screen(platform.screen(), 20, 80);
    platform.press(HP::character('s'));
    run_on("f.mrc");
    ASSERT_GE(waits(), 2u);
    EXPECT_EQ(window_title(screen_at(1)), "Profile of the whole file: 8 records (1 damaged left out)");
    EXPECT_EQ(window_lines(screen_at(1)), TAG_LINES);
}

TEST_F(ProfileView, SlashFindsALineByItsLabel) {
    resize_screen(platform.screen(), 20, 80);
    platform.press(HP::character('s'));
    platform.press(HP::character('/'));
    type(platform, "titl");
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    run_on("f.mrc");
    ASSERT_GE(waits(), 9u);
    EXPECT_EQ(window_title(screen_at(8)), "245 Title in the whole file: 8 records");
}

// The values of the 008's place and language, of 041 $a and of 043 $a with
// their meanings from the MARC 21 schema installed: the positions' codes and
// the code lists of languages, countries and geographic areas.
constexpr const char* INSTALLED_MARC21_SCHEMA = "/usr/share/perl5/auto/share/dist/MARC-Schema/marc-schema.json";

// Three books: one French, published in France, two English ones from the
// United States.
std::string three_books() {
    std::string file;
    for (int n = 1; n <= 3; ++n) {
        const bool french = n == 1;
        const std::string fixed = std::string("840112s1962    ") + (french ? "fr " : "xxu") + std::string(17, ' ') +
                                  (french ? "fre" : "eng") + " d";
        file += marc_record({{"001", "b" + std::to_string(n)},
                             {"008", fixed},
                             {"041", std::string("0 \x1f" "a") + (french ? "fre" : "eng")},
                             {"043", std::string("  \x1f" "a") + (french ? "e-fr---" : "n-us---")},
                             {"245", "10\x1f" "aTitle"}});
    }
    return file;
}

TEST_F(ProfileView, ValuesAreNamedFromTheSchemasPositionsAndCodeLists) {
    if (!std::ifstream(INSTALLED_MARC21_SCHEMA)) GTEST_SKIP() << INSTALLED_MARC21_SCHEMA << " is not installed";
    struct Row {
        const char* name;
        std::vector<KeyValue> keys;       // from the tags' page to the values
        std::string title;                // how the values' title begins
        std::vector<std::string> labels;  // the values' lines, as they begin
    };
    using Keys = std::vector<KeyValue>;
    const Row rows[] = {
        {"008/15-17 from the countries", Keys{HP::DOWN, HP::DOWN, HP::ENTER, HP::DOWN, HP::ENTER}, "008/15-17 ",
         {"xxu United States ", "fr  France "}},
        {"008/35-37 from the languages", Keys{HP::DOWN, HP::DOWN, HP::ENTER, HP::DOWN, HP::DOWN, HP::ENTER},
         "008/35-37 ", {"eng English ", "fre French "}},
        {"008/23 from the position's codes", Keys{HP::DOWN, HP::DOWN, HP::ENTER, HP::DOWN, HP::DOWN, HP::DOWN,
                                                  HP::DOWN, HP::ENTER},
         "008/23 ", {"# None of the following "}},
        {"041 $a from the languages", Keys{HP::DOWN, HP::DOWN, HP::DOWN, HP::ENTER, HP::END, HP::ENTER}, "041$a: ",
         {"eng English ", "fre French "}},
        {"043 $a from the geographic areas", Keys{HP::DOWN, HP::DOWN, HP::DOWN, HP::DOWN, HP::ENTER, HP::END, HP::ENTER},
         "043$a: ", {"n-us--- United States ", "e-fr--- France "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        resize_screen(platform.screen(), 43, 132);
        schema_paths = SchemaPaths{INSTALLED_MARC21_SCHEMA, ""};
        write_file("b.mrc", three_books());
        platform.press(HP::character('s'));
        for (const KeyValue key : row.keys) platform.press(key);
        run_on("b.mrc");
        // The last screen showing the values' page.
        std::size_t shown = waits();
        while (shown > 0 && window_title(screen_at(shown - 1)).rfind(row.title, 0) != 0) --shown;
        ASSERT_GT(shown, 0u) << "no page of values";
        const std::vector<std::string> lines = window_lines(screen_at(shown - 1));
        ASSERT_EQ(lines.size(), row.labels.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(row.labels[i], 0), 0u) << lines[i];
        }
    }
}

}  // namespace
}  // namespace vellumin::test
