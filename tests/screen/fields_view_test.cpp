// The Fields view: the leader line, field and subfield lines, wrapping at 69
// text columns, scrolling by display lines, the "more below" flag, malformed
// heads, and conversion of texts (and of nothing else).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/colour_roles.h"
#include "platform/headless/headless_platform.h"
#include "screen/views.h"
#include "support/screen_helpers.h"
#include "text/search_text.h"
#include "view_fixtures.h"

namespace vellumin {
namespace {

using test::expect_outside_work_area_unchanged;
using test::expect_view_rows;
using test::record_with_leader;

constexpr const char* LEADER = "01234nam a2200289 a 4500";
const std::string LEADER_LINE = std::string("ldr      ") + LEADER;

// Holds copies of the screen before and after the drawing, since the platform that owns the live
// one ends with draw_fields, and the scroll state as the view left it.
struct Drawn {
    TextScreen before;
    TextScreen screen;
    ViewScroll scroll;
};

// Draws on a patterned screen, so cells the view leaves alone show.
Drawn draw_fields(MarcRecord& record, std::int16_t fields_scroll, ViewerCharset charset = ViewerCharset::Dos) {
    HeadlessPlatform platform;
    test::fill_pattern(platform.screen());
    Drawn drawn{platform.screen(), {}, {}};
    drawn.scroll.top = fields_scroll;
    drawn.scroll.more = true;  // must be overwritten
    show_fields_view(platform, record, charset, drawn.scroll);
    drawn.screen = platform.screen();
    return drawn;
}

// A text of distinct-looking characters, so an offset slip shows.
std::string sample_text(std::size_t length) {
    // The characters run from '!' to 'z' and repeat after 90, not 69, so the wrapped lines of a
    // text start differently: '!' at 0, 'f' at 69, 'Q' at 138. None is a blank, which could pass
    // for an empty cell.
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('!' + i % 90);
    return text;
}

// Nine blanks, as wide as the prefix "245 10 a ", so a continued text stands under its own first
// line.
std::string continuation(const std::string& text) { return std::string(9, ' ') + text; }

TEST(FieldsView, LeaderThenFieldsAndSubfieldsEachOnTheirLine) {
    auto record = record_with_leader(LEADER);
    add_node(*record, "001", "ocm12345");
    // A key of a tag alone starts a field, and a key of tag and code adds a subfield under it.
    // With subfields following, the head's text gives the indicators and is not printed as text;
    // the first subfield shares the head's line, and the next has blanks in place of tag and
    // indicators.
    add_node(*record, "245", "10");
    add_node(*record, "245a", "Title");
    add_node(*record, "245c", "Author");
    add_node(*record, "650", " 0");
    add_node(*record, "650a", "Subject");

    Drawn drawn = draw_fields(*record, 0);
    expect_view_rows(drawn.screen, {
                                       LEADER_LINE,
                                       "001      ocm12345",
                                       "245 10 a Title",
                                       "       c Author",
                                       "650  0 a Subject",
                                   });
    EXPECT_FALSE(drawn.scroll.more);
    expect_outside_work_area_unchanged(drawn.before, drawn.screen);
}

struct WrapCase {
    const char* name;
    std::size_t length;
    int lines;
};

TEST(FieldsView, WrapsTextsEvery69Characters) {
    const WrapCase cases[] = {
        {"one character", 1, 1}, {"69 fill one line", 69, 1},    {"70 spill one character", 70, 2},
        {"138 fill two", 138, 2}, {"139 spill into a third", 139, 3},
    };
    for (const WrapCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string text = sample_text(row.length);
        for (bool control : {false, true}) {
            SCOPED_TRACE(control ? "control field" : "subfield");
            auto record = record_with_leader(LEADER);
            if (control) {
                add_node(*record, "008", text.c_str());
            } else {
                add_node(*record, "245", "10");
                add_node(*record, "245a", text.c_str());
            }
            // A field after the text shows where the wrapping stopped: for 69 or 138 characters, a
            // blank line after the last full one would push "999" down a row.
            add_node(*record, "999", "end");

            std::vector<std::string> lines = {LEADER_LINE, (control ? "008      " : "245 10 a ") + text.substr(0, 69)};
            // Cuts the rest as the view should: 139 characters give pieces at 69 and 138, the last
            // of one character; with 69 the loop does not run.
            for (std::size_t at = 69; at < text.size(); at += 69) lines.push_back(continuation(text.substr(at, 69)));
            lines.push_back("999      end");
            // Checks the expectation built above against the count given by hand, so that a slip
            // in the cutting cannot agree with a slip in the view. The 2 are the leader and the
            // 999.
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(row.lines) + 2);

            Drawn drawn = draw_fields(*record, 0);
            expect_view_rows(drawn.screen, lines);
            EXPECT_FALSE(drawn.scroll.more);
        }
    }
}

TEST(FieldsView, EmptyTextsStillTakeTheirLine) {
    auto record = record_with_leader(LEADER);
    add_node(*record, "005", "");
    add_node(*record, "245", "10");
    add_node(*record, "245a", "");
    add_node(*record, "245b", "x");
    add_node(*record, "245c", "");

    Drawn drawn = draw_fields(*record, 0);
    expect_view_rows(drawn.screen, {LEADER_LINE, "005", "245 10 a", "       b x", "       c"});
}

// A head with no subfield after it has no separate indicators: its text goes whole to the text
// column, so "10" stays part of the 500's text. With a subfield next, as in 650, the head's " 0"
// goes to the indicator places. The 999 checks the same where the list ends and there is no next
// node to look at.
TEST(FieldsView, FieldWithoutSubfieldsShowsItsWholeText) {
    auto record = record_with_leader(LEADER);
    add_node(*record, "008", "850101s1985    ru            000 0 rus d");
    add_node(*record, "500", "10 no subfields follow");  // a data field head directly before another head
    add_node(*record, "650", " 0");
    add_node(*record, "650a", "Subject");
    add_node(*record, "999", "ab");  // the last node of the list

    Drawn drawn = draw_fields(*record, 0);
    expect_view_rows(drawn.screen, {
                                       LEADER_LINE,
                                       "008      850101s1985    ru            000 0 rus d",
                                       "500      10 no subfields follow",
                                       "650  0 a Subject",
                                       "999      ab",
                                   });
}

TEST(FieldsView, RecordWithoutFieldsShowsTheLeaderAndBlankRows) {
    auto record = record_with_leader(LEADER);
    Drawn drawn = draw_fields(*record, 0);
    expect_view_rows(drawn.screen, {LEADER_LINE});
    EXPECT_FALSE(drawn.scroll.more);
    expect_outside_work_area_unchanged(drawn.before, drawn.screen);
}

struct HeadCase {
    const char* name;
    const char* head;
    const char* line;
};

// The prefix keeps its width whatever the head holds: a short head is filled up with blanks, and
// what follows the second character is left out, so "xyz" appears nowhere on the line.
TEST(FieldsView, IndicatorsAreTheFirstTwoHeadCharactersOrBlanks) {
    const HeadCase cases[] = {
        {"empty head", "", "245    a x"},
        {"one character", "1", "245 1  a x"},
        {"two characters", "10", "245 10 a x"},
        {"more than two shows two", "10xyz", "245 10 a x"},
    };
    for (const HeadCase& row : cases) {
        SCOPED_TRACE(row.name);
        auto record = record_with_leader(LEADER);
        add_node(*record, "245", row.head);
        add_node(*record, "245a", "x");
        Drawn drawn = draw_fields(*record, 0);
        expect_view_rows(drawn.screen, {LEADER_LINE, row.line});
    }
}

// A record of a leader and `count` control fields, one display line each.
std::unique_ptr<MarcRecord> one_line_fields(int count) {
    auto record = record_with_leader(LEADER);
    for (int i = 1; i <= count; ++i) add_node(*record, "500", ("line " + std::to_string(i)).c_str());
    return record;
}

// Must match one_line_fields in wording and number. It returns count + 1 lines, with the leader at
// index 0 and field i at index i, which the slices in the test below rely on.
std::vector<std::string> one_line_display(int count) {
    std::vector<std::string> lines = {LEADER_LINE};
    for (int i = 1; i <= count; ++i) lines.push_back("500      line " + std::to_string(i));
    return lines;
}

TEST(FieldsView, MoreFlagTellsWhetherALineLiesBelowRow24) {
    // Leader and 22 fields: the last line lands on row 24.
    auto exact = one_line_fields(22);
    // The view has rows 2 to 24, 23 in all, and the leader takes one of them, so 22 one-line
    // fields fill it to the last.
    Drawn full = draw_fields(*exact, 0);
    expect_view_rows(full.screen, one_line_display(22));
    EXPECT_FALSE(full.scroll.more);

    // One field more: it does not fit, and the flag says so.
    auto longer = one_line_fields(23);
    std::vector<std::string> lines = one_line_display(23);
    Drawn first = draw_fields(*longer, 0);
    expect_view_rows(first.screen, std::vector<std::string>(lines.begin(), lines.begin() + 23));
    EXPECT_TRUE(first.scroll.more);
    expect_outside_work_area_unchanged(first.before, first.screen);

    // One Down: every line one row up, the last field on row 24.
    Drawn down = draw_fields(*longer, 1);
    expect_view_rows(down.screen, std::vector<std::string>(lines.begin() + 1, lines.end()));
    EXPECT_FALSE(down.scroll.more);
}

TEST(FieldsView, ScrollingSkipsLinesFromTheLeaderOnIncludingContinuations) {
    const std::string text = sample_text(150);  // three lines
    auto record = record_with_leader(LEADER);
    add_node(*record, "245", "10");
    add_node(*record, "245a", text.c_str());
    add_node(*record, "245b", "rest");

    // The scroll counts display lines, not fields: 1 takes away the leader, 2 also the first line
    // of the 245, and the screen then opens inside a subfield, on a line with a blank prefix. The
    // 150 characters break into 69, 69 and 12.
    Drawn one = draw_fields(*record, 1);
    expect_view_rows(one.screen, {"245 10 a " + text.substr(0, 69), continuation(text.substr(69, 69)),
                                  continuation(text.substr(138)), "       b rest"});
    Drawn two = draw_fields(*record, 2);
    expect_view_rows(two.screen,
                     {continuation(text.substr(69, 69)), continuation(text.substr(138)), "       b rest"});
    EXPECT_FALSE(two.scroll.more);
    expect_outside_work_area_unchanged(two.before, two.screen);
}

TEST(FieldsView, ScrollAtOrPastTheEndLeavesBlankRows) {
    auto record = one_line_fields(2);  // three display lines
    // 3 is the first value with nothing left to show, since the lines are numbered 0 to 2. The
    // view takes the value as given and does not pull it back to the last line.
    for (std::int16_t scroll : {3, 4, 40}) {
        SCOPED_TRACE(scroll);
        Drawn drawn = draw_fields(*record, scroll);
        expect_view_rows(drawn.screen, {});
        EXPECT_FALSE(drawn.scroll.more);
    }
}

struct CharsetCase {
    const char* name;
    ViewerCharset charset;
    std::string leader;
    std::string indicators;
    std::string subfield_key;  // tag and a code byte that the conversion would change
    std::string text;
    std::string shown;  // the text as converted
};

TEST(FieldsView, ConvertsTextsButNotLeaderTagsIndicatorsOrCodes) {
    // Both rows spell the same five Cyrillic letters, once in Windows-1251 and once in UTF-8, and
    // so must show the same five code page 866 bytes. The leader literals are split after a hex
    // escape because the escape would take in the digits that follow it.
    const CharsetCase cases[] = {
        {"Win", ViewerCharset::Win, "01234nam\xC0\xE0" "2200289 a 4500", "\xC0\xE0", "245\xE0", "\xCA\xED\xE8\xE3\xE0",
         "\x8A\xAD\xA8\xA3\xA0"},
        {"UTF-8", ViewerCharset::Utf8, "01234nam\xD0\x90" "2200289 a 4500", "\xD0\x90", "245\xD0",
         "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0", "\x8A\xAD\xA8\xA3\xA0"},
    };
    for (const CharsetCase& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.leader.size(), 24u);
        auto record = record_with_leader(row.leader.c_str());
        add_node(*record, "001", row.text.c_str());
        add_node(*record, "245", row.indicators.c_str());
        add_node(*record, row.subfield_key.c_str(), row.text.c_str());

        Drawn drawn = draw_fields(*record, 0, row.charset);
        expect_view_rows(drawn.screen, {"ldr      " + row.leader, "001      " + row.shown,
                                        "245 " + row.indicators + " " + row.subfield_key.substr(3) + " " + row.shown});

        // The same record without conversion shows every text as stored.
        Drawn plain = draw_fields(*record, 0, ViewerCharset::Dos);
        // The record has been drawn once with conversion by now, so seeing the text as stored also
        // shows that the view left the nodes as they were.
        expect_view_rows(plain.screen, {"ldr      " + row.leader, "001      " + row.text,
                                        "245 " + row.indicators + " " + row.subfield_key.substr(3) + " " + row.text});
    }
}

TEST(FieldsView, WrapsTheConvertedText) {
    std::string utf8;
    for (int i = 0; i < 70; ++i) utf8 += "\xD0\x90";  // 140 bytes, 70 letters
    auto record = record_with_leader(LEADER);
    add_node(*record, "245", "10");
    add_node(*record, "245a", utf8.c_str());

    Drawn drawn = draw_fields(*record, 0, ViewerCharset::Utf8);
    // Counted in bytes, the 140 would fill three lines, and a break after byte 69 would split a
    // letter, as each takes two. Converted first, they are 70 characters: 69 and one over.
    expect_view_rows(drawn.screen, {LEADER_LINE, "245 10 a " + std::string(69, '\x80'), continuation("\x80")});
}

TEST(FieldsView, ControlBytesInTextsStayInsideTheirLine) {
    // The last line lands on row 24; a line feed there must not reach the key bar.
    auto record = one_line_fields(21);
    // The leader and 21 fields fill rows 2 to 23, which leaves row 24 for this one. The carriage
    // return and the line feed each take a cell like any other character.
    add_node(*record, "900", "ab\rcd\nef");
    std::vector<std::string> lines = one_line_display(21);
    lines.push_back("900      ab\rcd\nef");

    Drawn drawn = draw_fields(*record, 0);
    expect_view_rows(drawn.screen, lines);
    expect_outside_work_area_unchanged(drawn.before, drawn.screen);
}

// The characters of cells first..last of a row, as Unicode.
std::u32string glyph_row(const TextScreen& screen, int row, int first, int last) {
    std::u32string text;
    for (int column = first; column <= last; ++column) text += glyph_at(screen, row, column);
    return text;
}

using test::row_text;

// Columns 2 to 10 hold the prefix and 11 to 79 the text, which gives the 69 cells of a line.
constexpr int TEXT_COLUMN = 11;  // position 10 of a line, where field texts start
constexpr std::uint8_t ILL_FORMED_ATTRIBUTE = role_attribute(ColourRole::IllFormed);

TEST(FieldsView, FullConversionsShowTheirCharactersOneCellEach) {
    struct Case {
        const char* name;
        ViewerCharset charset;
        std::string text;
        std::u32string shown;
    };
    const Case cases[] = {
        {"Unicode", ViewerCharset::Unicode, "imprim\xC3\xA9", U"imprimé"},
        {"Unicode, decomposed, composed to one cell", ViewerCharset::Unicode, "imprime\xCC\x81", U"imprimé"},
        {"MARC-8, mark before its base", ViewerCharset::Marc8, "\xE1" "a la communaut\xE2" "e", U"à la communauté"},
        {"Latin-1", ViewerCharset::Latin1, "imprim\xE9", U"imprimé"},
        {"KOI8-R", ViewerCharset::Koi8r, "\xEB\xCE\xC9\xC7\xC1", U"Книга"},
        {"Win-1251 full, numero sign", ViewerCharset::Win1251, "\xB9 5", U"№ 5"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto record = record_with_leader(LEADER);
        add_node(*record, "245", "10");
        add_node(*record, "245a", row.text.c_str());
        Drawn drawn = draw_fields(*record, 0, row.charset);
        const int last = TEXT_COLUMN + static_cast<int>(row.shown.size()) - 1;
        EXPECT_EQ(row_text(drawn.screen, 3, 2, 10), "245 10 a ");
        EXPECT_EQ(glyph_row(drawn.screen, 3, TEXT_COLUMN, last), row.shown);
        // The rest of the line has to be blank up to column 79, so bytes that joined into one
        // character leave no cell behind: 62 blanks after "imprimé".
        EXPECT_EQ(row_text(drawn.screen, 3, last + 1, 79), std::string(static_cast<std::size_t>(79 - last), ' '));
        test::expect_work_area_colours(drawn.screen);
        expect_outside_work_area_unchanged(drawn.before, drawn.screen);
    }
}

TEST(FieldsView, ACodeAbove0x7FIsACharacterOfTheConversionInForce) {
    // danMARC has subfield codes such as å (0xE5 in Latin-1).
    struct Case {
        const char* name;
        ViewerCharset charset;
        char32_t code;
        char32_t mark;
    };
    // One byte, 0xE5, read five ways. In MARC-8 it is a combining mark, which has no base in the
    // code's place and so gets a dotted circle; in UTF-8 it opens a sequence of three bytes and,
    // alone, becomes the replacement character.
    const Case cases[] = {
        {"Latin-1", ViewerCharset::Latin1, U'å', 0},
        {"Windows-1251 full", ViewerCharset::Win1251, U'е', 0},
        {"MARC-8: a mark on a dotted circle", ViewerCharset::Marc8, DOTTED_CIRCLE, 0x0304},
        {"Unicode: a lone lead byte", ViewerCharset::Unicode, REPLACEMENT_CHARACTER, 0},
        {"DOS: the code page 866 glyph", ViewerCharset::Dos, U'х', 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto record = record_with_leader(LEADER);
        add_node(*record, "795", "  ");
        add_node(*record, "795\xE5", "text");
        Drawn drawn = draw_fields(*record, 0, row.charset);
        EXPECT_EQ(row_text(drawn.screen, 3, 2, 8), "795    ");
        EXPECT_EQ(static_cast<std::uint32_t>(glyph_at(drawn.screen, 3, 9)), static_cast<std::uint32_t>(row.code));
        EXPECT_EQ(static_cast<std::uint32_t>(cell_at(drawn.screen, 3, 9).marks[0]), static_cast<std::uint32_t>(row.mark));
        // The blank before the text, the four letters and the blank after stand where they do for
        // a plain letter code: the code took one cell in each conversion, mark or not.
        EXPECT_EQ(glyph_row(drawn.screen, 3, 10, 15), U" text ");
        test::expect_work_area_colours(drawn.screen);
    }
}

TEST(FieldsView, ReplacementsForUnreadableBytesHaveAColourOfTheirOwn) {
    auto record = record_with_leader(LEADER);
    add_node(*record, "245", "10");
    add_node(*record, "245a", "a\xFF\xFE" "b");
    Drawn drawn = draw_fields(*record, 0, ViewerCharset::Unicode);
    // Each bad byte gets a replacement of its own, so the two stay countable and "b" lands in the
    // fourth cell.
    EXPECT_EQ(glyph_row(drawn.screen, 3, TEXT_COLUMN, TEXT_COLUMN + 4), U"a\uFFFD\uFFFDb ");
    EXPECT_EQ(attr_at(drawn.screen, 3, TEXT_COLUMN), test::VIEW_ATTRIBUTE);
    EXPECT_EQ(attr_at(drawn.screen, 3, TEXT_COLUMN + 1), ILL_FORMED_ATTRIBUTE);
    EXPECT_EQ(attr_at(drawn.screen, 3, TEXT_COLUMN + 2), ILL_FORMED_ATTRIBUTE);
    EXPECT_EQ(attr_at(drawn.screen, 3, TEXT_COLUMN + 3), test::VIEW_ATTRIBUTE);
    // A replacement character that is in the data is text like any other.
    auto genuine = record_with_leader(LEADER);
    add_node(*genuine, "245", "10");
    add_node(*genuine, "245a", "\xEF\xBF\xBD");
    Drawn plain = draw_fields(*genuine, 0, ViewerCharset::Unicode);
    EXPECT_EQ(glyph_at(plain.screen, 3, TEXT_COLUMN), U'\uFFFD');
    // The same glyph as above but in the ordinary colour: the view has to go by how the character
    // came about, since the character alone cannot tell.
    EXPECT_EQ(attr_at(plain.screen, 3, TEXT_COLUMN), test::VIEW_ATTRIBUTE);
}

TEST(FieldsView, WrapsByCellsAndNeverSplitsAWideCharacter) {
    // 35 ideographs take 70 cells: 34 fill 68 of the 69, the 35th starts the next line.
    std::string text;
    for (int i = 0; i < 35; ++i) text += "\xE4\xB8\xAD";  // U+4E2D
    auto record = record_with_leader(LEADER);
    add_node(*record, "245", "10");
    add_node(*record, "245a", text.c_str());
    add_node(*record, "245b", "next");
    Drawn drawn = draw_fields(*record, 0, ViewerCharset::Unicode);
    for (int i = 0; i < 34; ++i) {
        EXPECT_EQ(glyph_at(drawn.screen, 3, TEXT_COLUMN + 2 * i), U'\u4E2D') << i;
        EXPECT_EQ(glyph_at(drawn.screen, 3, TEXT_COLUMN + 2 * i + 1), CONTINUATION) << i;
    }
    // One cell is left over, and half a character may not stand in it.
    EXPECT_EQ(glyph_at(drawn.screen, 3, 79), U' ');
    EXPECT_EQ(row_text(drawn.screen, 4, 2, 10), std::string(9, ' '));
    EXPECT_EQ(glyph_at(drawn.screen, 4, TEXT_COLUMN), U'\u4E2D');
    EXPECT_EQ(row_text(drawn.screen, 4, TEXT_COLUMN + 2, 79), std::string(67, ' '));
    EXPECT_EQ(row_text(drawn.screen, 5, 2, 14), "       b next");
    expect_outside_work_area_unchanged(drawn.before, drawn.screen);
}

TEST(FieldLines, EachLineKnowsItsPrefixAndWhereInTheRecordItComesFrom) {
    const std::string text = sample_text(150);  // three lines
    auto record = record_with_leader(LEADER);
    add_node(*record, "001", "ocm1");
    add_node(*record, "245", "10");
    add_node(*record, "245a", text.c_str());
    add_node(*record, "245b", "rest");
    add_node(*record, "650", "");
    add_node(*record, "650a", "x");
    find_node(*record, "245b");  // the cursor, which the layout leaves alone

    struct Row {
        const char* prefix;
        LineSource source;
        int cells;
    };
    // A source gives the field, the subfield within it and the offset in its text where the line
    // begins, each counted from 0. -1 means none: the leader has neither, 001 has no subfield. A
    // continuation keeps the field and subfield of its first line and moves the offset on, to 69
    // and then 138.
    const Row rows[] = {
        {"ldr      ", {-1, -1, 0}, 24}, {"001      ", {0, -1, 0}, 4},  {"245 10 a ", {1, 0, 0}, 69},
        {"         ", {1, 0, 69}, 69},  {"         ", {1, 0, 138}, 12}, {"       b ", {1, 1, 0}, 4},
        {"650    a ", {2, 0, 0}, 1},
    };
    // 78 is the width of a line, nine cells of prefix and 69 of text; the empty query means there
    // is nothing to mark, hence the first_match_line of -1 below.
    const FieldLines lines = lay_out_field_lines(*record, ViewerCharset::Dos, 78, U"");
    ASSERT_EQ(lines.line_count(), static_cast<int>(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const FieldLine& line = lines.lines[i];
        EXPECT_EQ(std::string(line.prefix.bytes, 9), rows[i].prefix);
        EXPECT_EQ(line.source.field, rows[i].source.field);
        EXPECT_EQ(line.source.subfield, rows[i].source.subfield);
        EXPECT_EQ(line.source.offset, rows[i].source.offset);
        EXPECT_EQ(line.cells, rows[i].cells);
        EXPECT_EQ(line.end - line.first, static_cast<std::size_t>(rows[i].cells));
    }
    EXPECT_EQ(lines.first_match_line, -1);
    EXPECT_EQ(record->cursor, find_node(*record, "245b"));
}

TEST(FieldLines, TheFirstMatchLineIsWhereTheFirstMarkedCellStands) {
    struct Row {
        const char* name;
        std::u32string query;
        int line;
    };
    // Lines: 0 leader, 1 "001 ocm1", 2 "245 x7 a" + 66 a's and "needle",
    // 3 the rest of it, 4 "b" + 100 b's, 5 their continuation with "pin".
    const Row rows[] = {
        {"nothing", U"zzz", -1},
        {"a tag", U"245", 2},
        {"indicators", U"X7", 2},
        {"a match that wraps begins on its first line", U"needle", 2},
        {"a match on a continuation line", U"bpin", 5},
        {"the leader is not searched", U"nam", -1},
        {"the first of several", U"ocm", 1},
    };
    auto record = record_with_leader(LEADER);
    add_node(*record, "001", "ocm1");
    add_node(*record, "245", "x7");
    // 66 a's leave three cells on the line, so "needle" breaks into "nee" and "dle". The "ocm"
    // after it is a second one, for the search whose answer must be the 001.
    add_node(*record, "245a", (std::string(66, 'a') + "needle ocm").c_str());
    add_node(*record, "245b", (std::string(100, 'b') + "pin").c_str());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The query is folded before it is passed in; that is how "X7" finds "x7".
        const FieldLines lines = lay_out_field_lines(*record, ViewerCharset::Dos, 78, fold_text(row.query));
        ASSERT_EQ(lines.line_count(), 6);
        EXPECT_EQ(lines.first_match_line, row.line);
    }
}

TEST(FieldsView, AMarkInAMatchColoursTheCellItIsDrawnOver) {
    // q and a macron do not compose: the macron is drawn over the q's cell,
    // and a search for both (folded to q, the mark dropped) marks that cell.
    struct Row {
        const char* name;
        std::string text;
        int column;  // of the q
    };
    // In the second row 68 a's and the q fill columns 11 to 79, and the macron adds no cell, so it
    // must stay on the q at the edge and not open a line of its own.
    const Row rows[] = {
        {"inside a line", "q\xCC\x84x", TEXT_COLUMN},
        {"at the end of a full line", std::string(68, 'a') + "q\xCC\x84", 79},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto record = record_with_leader(LEADER);
        add_node(*record, "245", "10");
        add_node(*record, "245a", row.text.c_str());
        HeadlessPlatform platform;
        test::fill_pattern(platform.screen());
        const TextScreen before = platform.screen();
        ViewScroll scroll;
        show_fields_view(platform, *record, ViewerCharset::Unicode, scroll, fold_text(U"q\u0304"));
        const TextScreen& screen = platform.screen();
        EXPECT_EQ(glyph_at(screen, 3, row.column), U'q');
        EXPECT_EQ(cell_at(screen, 3, row.column).marks[0], U'\u0304');
        EXPECT_EQ(attr_at(screen, 3, row.column), MATCH_ATTRIBUTE);
        EXPECT_EQ(attr_at(screen, 3, row.column - 1), test::VIEW_ATTRIBUTE);
        // Column 79 is the last of the work area, so the cell to its right belongs to the check of
        // what lies outside.
        if (row.column < 79) {
            EXPECT_EQ(attr_at(screen, 3, row.column + 1), test::VIEW_ATTRIBUTE);
        }
        expect_outside_work_area_unchanged(before, screen);
    }
}

}  // namespace
}  // namespace vellumin
