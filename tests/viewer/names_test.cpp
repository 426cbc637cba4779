// l over the whole program: names on and off, with small schemas of our own
// for MARC 21 and UNIMARC. A book's and a map's 008 decoded by their material
// type, indicators and subfields named, a local tag shown as such, the names
// following the width at 80 x 25 and 132 x 43, embedded fields of a RUSMARC
// linking field nested, and the message when the schema is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"
#include "text/messages.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

// The shared schema for the MARC 21 tests. Under 008 the positions are split by material type:
// those of "All Materials" hold for every record, while "Books" and "Maps" are picked by the
// record's leader. 952 is left out on purpose, since the first test needs a tag the schema does
// not know. The labels here are the very texts the expected rows repeat, so changing one means
// changing both.
constexpr const char* MARC21_SCHEMA = R"({"title": "Test MARC 21", "fields": {
  "LDR": {"positions": {
    "05": {"label": "Record status", "codes": {"n": {"label": "New"}}},
    "06": {"label": "Type of record", "codes": {"a": {"label": "Language material"}, "e": {"label": "Cartographic material"}}},
    "07": {"label": "Bibliographic level", "codes": {"m": {"label": "Monograph/Item"}}}}},
  "001": {"label": "Control Number", "repeatable": false},
  "008": {"label": "Fixed-Length Data Elements", "types": {
    "All Materials": {"positions": {
      "00-05": {"label": "Date entered on file"},
      "06": {"label": "Type of date", "codes": {"s": {"label": "Single known date"}}},
      "35-37": {"label": "Language"}}},
    "Books": {"positions": {
      "18-21": {"label": "Illustrations", "repeatableContent": true, "unitLength": 1,
                "codes": {" ": {"label": "No illustrations"}, "a": {"label": "Illustrations"}, "b": {"label": "Maps"}}},
      "33": {"label": "Literary form", "codes": {"0": {"label": "Not fiction"}}}}},
    "Maps": {"positions": {
      "25": {"label": "Type of cartographic material", "codes": {"a": {"label": "Single map"}}}}}}},
  "245": {"label": "Title Statement", "repeatable": false,
    "indicator1": {"label": "Title added entry", "codes": {"0": {"label": "No added entry"}, "1": {"label": "Added entry"}}},
    "indicator2": {"label": "Nonfiling characters", "codes": {"0": {"label": "No nonfiling characters"},
                                                               "1-9": {"label": "Number of nonfiling characters"}}},
    "subfields": {"a": {"label": "Title"}, "c": {"label": "Statement of responsibility, etc."}}}}})";

// 001 and 200 serve twice here: as fields of the record and as names for fields embedded in a 461
// $1. There is no LDR entry, so with names on the leader stays a single row and the 001 follows it
// on row 3.
constexpr const char* UNIMARC_SCHEMA = R"({"title": "Test UNIMARC", "fields": {
  "001": {"label": "Record Identifier"},
  "200": {"label": "Title and Statement of Responsibility",
    "indicator1": {"label": "Title significance", "codes": {"1": {"label": "Significant"}}},
    "subfields": {"a": {"label": "Title Proper"}, "f": {"label": "First Statement of Responsibility"}}},
  "461": {"label": "Set Level", "indicator2": {"label": "Note indicator", "codes": {"0": {"label": "Do not make a note"}}},
    "subfields": {"1": {"label": "Linking data"}}}}})";

// The leader as the MARC 21 schema gives it: a structure position's one code
// says its name again at length.
constexpr const char* MARC21_LEADER_SCHEMA = R"({"fields": {
  "LDR": {"positions": {
    "06": {"label": "Type of record", "codes": {"a": {"label": "Language material"}}},
    "10": {"label": "Indicator count", "codes": {"2": {"label": "Number of character positions used for indicators"}}},
    "11": {"label": "Subfield code count", "codes": {"2": {"label": "Number of character positions used for a subfield code"}}},
    "20": {"label": "Length of the length-of-field portion",
           "codes": {"4": {"label": "Number of characters in the length-of-field portion of a Directory entry"}}}}},
  "245": {"label": "Title Statement"}}})";

// Forty characters, counted from 0: 15-17 are "pau", 19 is "a" within the illustrations of 18-21,
// 33 is "0" and 35-37 are "eng". A blank added or lost moves every later position and breaks the
// decoded rows.
std::string book_008() { return "840112s1962    pau a         000 0 eng d"; }
// The same dates, place and language as the book, but the one "a" stands at 25, where the schema's
// "Maps" has a position and its "Books" has none.
std::string map_008() { return "840112s1962    pau       a         eng d"; }

// Rows first to first + count - 1, columns 2 to last, trailing blanks dropped.
std::vector<std::string> rows_of(const TextScreen& screen, int first, int count, int last = 79) {
    // Reading starts at column 2, so index 0 of each string is column 2 of the screen. With the
    // default last column of 79 a row is 78 cells.
    std::vector<std::string> rows;
    for (int row = first; row < first + count; ++row) {
        std::string text = row_text(screen, row, 2, last);
        // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // text is erased and the row becomes an empty string.
        rows.push_back(text.erase(text.find_last_not_of(' ') + 1));
    }
    return rows;
}

// Gives each test its own pair of small schema files, so the expected labels do not depend on what
// is installed on the machine. A test that wants other schemas sets schema_paths again before it
// runs the program.
class Names : public ViewerRun {
protected:
    // The base is set up first and the paths are set after it, so that the paths chosen here are
    // the ones in force when the test body starts.
    void SetUp() override {
        ViewerRun::SetUp();
        // The MARC 21 path comes first and the UNIMARC path second; both are strings, so swapping
        // them would still compile.
        schema_paths = SchemaPaths{write_file("marc21.json", MARC21_SCHEMA).string(),
                                   write_file("unimarc.json", UNIMARC_SCHEMA).string()};
    }
};

// Runs one session over two records and compares the screen before any key with the one after each
// of the three keys. The keys are queued first and the program is run once, so screen_at(n) is the
// screen after the n-th key.
TEST_F(Names, BookAndMapAt80x25) {
    // The literals are split after \x1f because a hex escape takes in every hex digit that
    // follows: "\x1fa" would be read as one longer escape, not as a delimiter and the code a.
    const std::string book = marc_record({
        {"001", "ocm1"},
        {"008", book_008()},
        {"245", "10\x1f" "aOpen Source GIS /\x1f" "cedited by M. Neteler."},
        {"952", "  \x1f" "ashelf 4"},
    });
    std::string map = marc_record({{"001", "ocm2"}, {"008", map_008()}});
    // The leader is the first 24 bytes of the record, so byte 6 is leader/06, the type of record.
    // Overwriting one byte keeps the record's length and directory right. Left at "a", the type
    // would name language material, not the map wanted here.
    map[6] = 'e';
    write_file("names.mrc", book + map);
    platform.press(HP::character('l'));  // 1: names on
    platform.press(HP::PGDN);            // 2: the map, names kept on
    platform.press(HP::character('l'));  // 3: names off
    EXPECT_EQ(run_on("names.mrc"), 0);
    // An assertion that stops the test, because screen_at(3) is read below and needs a fourth wait
    // to have been recorded.
    ASSERT_GE(waits(), 4u);
    // Eight rows are asked for though the record fills six; the two empty ones show that nothing
    // is drawn after the last field.
    const std::vector<std::string> off = rows_of(screen_at(0), 2, 8);
    EXPECT_EQ(off, (std::vector<std::string>{
                       "ldr      " + book.substr(0, 24),
                       "001      ocm1",
                       "008      " + book_008(),
                       "245 10 a Open Source GIS /",
                       "       c edited by M. Neteler.",
                       "952    a shelf 4",
                       "",
                       "",
                   }));
    // Twenty lines, standing on rows 2 to 21, so entry i is on row i + 2. The blanks of 18-21 are
    // drawn as backslashes, and that value " a  " gives its meaning once, without "No
    // illustrations" for the blanks around it. The unknown 952 is headed "Local field" and its $a
    // has no name.
    const std::vector<std::string> on = {
        "ldr      " + book.substr(0, 24),
        "         05 Record status: n  New",
        "         06 Type of record: a  Language material",
        "         07 Bibliographic level: m  Monograph/Item",
        "001      Control Number",
        "         ocm1",
        "008      Fixed-Length Data Elements: Books",
        "         " + book_008(),
        "         00-05 Date entered on file: 840112",
        "         06 Type of date: s  Single known date",
        "         18-21 Illustrations: \\a\\\\  Illustrations",
        "         33 Literary form: 0  Not fiction",
        "         35-37 Language: eng",
        "245 10   Title Statement",
        "         Ind 1 Title added entry: 1  Added entry",
        "         Ind 2 Nonfiling characters: 0  No nonfiling characters",
        "       a Title: Open Source GIS /",
        "       c Statement of responsibility, etc.: edited by M. Neteler.",
        "952      Local field",
        "       a shelf 4",
    };
    EXPECT_EQ(rows_of(screen_at(1), 2, 20), std::vector<std::string>(on.begin(), on.begin() + 20));
    // Columns 43 to 68 are 26 cells. The notice takes 11 and the 15 blanks fill the rest, so text
    // left over from an earlier notice would fail here.
    EXPECT_EQ(row_text(screen_at(1), 1, 43, 68), messages::NAMES_ON_NOTICE + std::string(15, ' '));
    // The names in their own colour, the record's texts and values in theirs.
    EXPECT_TRUE(span_has_attr(screen_at(1), 6, 11, 24, role_attribute(ColourRole::Name)));
    // Row 7 is the 001's value under its name. The span of 40 cells runs on past "ocm1", so the
    // blanks after the value are checked for the same colour too.
    EXPECT_TRUE(span_has_attr(screen_at(1), 7, 11, 50, role_attribute(ColourRole::WorkArea)));
    // Row 18 is "a Title: Open Source GIS /". The name with its colon fills columns 11 to 16 and
    // the 17 characters of the value fill 18 to 34; the blank at 17 is left unchecked.
    EXPECT_TRUE(span_has_attr(screen_at(1), 18, 11, 16, role_attribute(ColourRole::Name)));
    EXPECT_TRUE(span_has_attr(screen_at(1), 18, 18, 34, role_attribute(ColourRole::WorkArea)));

    // The position of the map's own type, 25, is merged in number order between 06 and 35-37 of
    // "All Materials", and the book's 18-21 and 33 are gone. Names were switched on at the first
    // record, so this also shows that moving to another record keeps them.
    EXPECT_EQ(rows_of(screen_at(2), 2, 12), (std::vector<std::string>{
                                                 "ldr      " + map.substr(0, 24),
                                                 "         05 Record status: n  New",
                                                 "         06 Type of record: e  Cartographic material",
                                                 "         07 Bibliographic level: m  Monograph/Item",
                                                 "001      Control Number",
                                                 "         ocm2",
                                                 "008      Fixed-Length Data Elements: Maps",
                                                 "         " + map_008(),
                                                 "         00-05 Date entered on file: 840112",
                                                 "         06 Type of date: s  Single known date",
                                                 "         25 Type of cartographic material: a  Single map",
                                                 "         35-37 Language: eng",
                                             }));
    // The second l brings back one row for each field, with the 008 undecoded and without its
    // heading.
    EXPECT_EQ(rows_of(screen_at(3), 2, 3), (std::vector<std::string>{
                                               "ldr      " + map.substr(0, 24),
                                               "001      ocm2",
                                               "008      " + map_008(),
                                           }));
}

// Checks that the wrap follows the real width of the screen. The title is one unbroken word longer
// than a line, so the cut must fall at the exact cell where the line is full.
TEST_F(Names, NamesWrapAtTheWidthAt132x43) {
    const std::string long_name(150, 'x');
    write_file("names.mrc", marc_record({{"245", "10\x1f" "a" + long_name + "\x1f" "cby M."}}));
    // The size goes in as rows, then columns. It is set before the run, so the first screen is
    // already drawn at this width.
    resize_screen(platform.screen(), 43, 132);
    platform.press(HP::character('l'));
    EXPECT_EQ(run_on("names.mrc"), 0);
    ASSERT_GE(waits(), 2u);
    // 130 cells a line: 9 of prefix and 121 of text.
    EXPECT_EQ(rows_of(screen_at(1), 5, 7, 131), (std::vector<std::string>{
                                                    "         07 Bibliographic level: m  Monograph/Item",
                                                    "245 10   Title Statement",
                                                    "         Ind 1 Title added entry: 1  Added entry",
                                                    "         Ind 2 Nonfiling characters: 0  No nonfiling characters",
                                                    "       a Title: " + long_name.substr(0, 121 - 7),
                                                    "         " + long_name.substr(121 - 7),
                                                    "       c Statement of responsibility, etc.: by M.",
                                                }));
}

TEST_F(Names, RusmarcEmbeddedFieldsNestWithNamesOn) {
    // The first $1 holds "2001 ": tag 200 with the indicators "1" and blank, and the $a and $f
    // after it belong to that embedded field. The second $1 holds "001" followed straight by its
    // data, since a control field has neither indicators nor subfields.
    const std::string linking = " 0\x1f" "12001 \x1f" "aSeries title\x1f" "fby Someone\x1f" "1001RU\\NLR\\bibl\\7";
    // Both tests here that expect UNIMARC names pass "450 " to marc_record; the records read
    // against a MARC 21 schema leave that argument out.
    write_file("rusmarc.mrc", marc_record({{"001", "r1"}, {"461", linking}}, "450 "));
    platform.press(HP::character('l'));
    EXPECT_EQ(run_on("rusmarc.mrc"), 0);
    ASSERT_GE(waits(), 2u);
    // Off: the $1 text as stored, its delimiters as their glyph.
    EXPECT_EQ(rows_of(screen_at(0), 4, 1)[0], "461  0 1 2001 \x1f" "aSeries title\x1f" "fby Someone\x1f" "1001RU\\NLR\\bibl\\7");
    // The embedded 200 puts its tag, indicators and name on the row of the $1, and its subfields
    // stand nine cells further in than those of an ordinary field. It gets no "Ind" rows, though
    // the schema names its first indicator. The embedded 001 has name and value on one row, where
    // the 001 of the record takes two.
    EXPECT_EQ(rows_of(screen_at(1), 3, 8), (std::vector<std::string>{
                                               "001      Record Identifier",
                                               "         r1",
                                               "461  0   Set Level",
                                               "         Ind 2 Note indicator: 0  Do not make a note",
                                               "       1 200 1  Title and Statement of Responsibility",
                                               "                a Title Proper: Series title",
                                               "                f First Statement of Responsibility: by Someone",
                                               "       1 001 Record Identifier: RU\\NLR\\bibl\\7",
                                           }));
}

TEST_F(Names, MissingSchemaSaysHowToInstallIt) {
    // Replaces the two files written by SetUp with paths that name no file in the test's own
    // directory, so the result is the same on a machine with schemas installed.
    schema_paths = SchemaPaths{(dir() / "no-such-schema.json").string(), (dir() / "no-unimarc.json").string()};
    write_file("one.mrc", marc_record({{"001", "ocm1"}}));
    platform.press(HP::character('l'));  // 1: the message box
    platform.press(HP::ENTER);           // 2: gone; the names stay off
    EXPECT_EQ(run_on("one.mrc"), 0);
    // Two keys give three screens: the plain view, the message box and the view after Enter.
    ASSERT_GE(waits(), 3u);
    std::string box;
    // The rows are joined with line breaks, so a text is found only when it stands whole on one
    // row. Where the box is drawn does not matter.
    for (int row = 2; row <= 24; ++row) box += row_text(screen_at(1), row) + "\n";
    EXPECT_NE(box.find("libmarc-schema-perl"), std::string::npos) << box;
    EXPECT_NE(box.find(messages::MARC21_NAMES_MISSING), std::string::npos) << box;
    // With names on, row 3 would hold a heading and the value would stand on the row below. Tag
    // and value on one row prove that the names stayed off.
    EXPECT_EQ(rows_of(screen_at(2), 3, 1)[0], "001      ocm1");
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

using WordWrap = ViewerRun;

// Names wrap between words at narrow widths: an indicator's long label and
// the meaning of its code come out whole words to a row, the rows after the
// first hanging under the label, and read together they give the line.
TEST_F(WordWrap, NamesBreakBetweenWordsNeverInsideOne) {
    // 92 characters. With "Ind 1 " before it and the code with its meaning after it, the whole
    // line has 134, more than the 102 text cells of the widest screen tried, so it has to wrap at
    // all three widths.
    const std::string label =
        "Number of character positions used for indicators in the variable data fields of this record";
    // The raw strings end and start again inside the quotes around the label. The label goes into
    // the JSON as it is, so it must hold no quote or backslash.
    const std::string schema = std::string(R"({"fields": {"245": {"label": "Title Statement",
    "indicator1": {"label": ")") + label + R"(", "codes": {"1": {"label": "Added entry, traced differently"}}},
    "subfields": {"a": {"label": "Title"}}}}})";
    const std::string whole = "Ind 1 " + label + ": 1  Added entry, traced differently";
    for (int columns : {80, 97, 113}) {
        SCOPED_TRACE(columns);
        // A fresh platform for every width drops the keys and screens of the pass before, so that
        // waits() and screen_at(1) count from this run. keep_snapshots belongs to the object
        // replaced and has to be set again.
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        resize_screen(platform.screen(), 25, columns);
        schema_paths = SchemaPaths{write_file("marc21.json", schema).string(), write_file("unimarc.json", "{}").string()};
        write_file("w.mrc", marc_record({{"245", "10\x1f" "aThe lighthouse"}}));
        platform.press(HP::character('l'));
        EXPECT_EQ(run_on("w.mrc"), 0);
        ASSERT_GE(waits(), 2u);
        const TextScreen& shown = screen_at(1);
        // Looks for the field's heading by its first nine cells. The two blanks after the
        // indicators matter: with names off the subfield code would stand there, as in "245 10 a".
        // If there is no such row the loop ends at 25 and the assertion below stops the test.
        int row = 1;
        while (row <= 24 && row_text(shown, row, 2, 10) != "245 10   ") ++row;
        ASSERT_LE(row, 24) << "no 245 head line";
        std::string joined;
        const int text_column = 11;  // after the prefix of nine cells
        // Puts the wrapped indicator line together again. The first row is taken whole; each row
        // after it loses its indent and is joined with one blank, which stands for the break
        // between two words.
        for (int r = row + 1; r <= 24; ++r) {
            std::string text = row_text(shown, r, text_column, columns - 1);
            text.erase(text.find_last_not_of(' ') + 1);
            if (r > row + 1) {
                // Columns 2 to 16, fifteen cells, are blank on a continuation row: nine of prefix
                // and six under "Ind 1 ". The subfield row that follows has its code at column 9,
                // so it ends the loop.
                if (row_text(shown, r, 2, text_column + 5) != std::string(text_column + 4, ' ')) break;  // the next line
                text.erase(0, text.find_first_not_of(' '));
                joined += " ";
            }
            joined += text;
            // The line must be closed by another one before the last row; otherwise the text
            // collected might be cut off by the end of the screen.
            ASSERT_LT(r, 24);
        }
        // A break may fall in the two blanks before the meaning: compared with one blank for each run.
        const auto one_blank = [](std::string text) {
            // unique drops a blank that follows a blank and leaves other doubled letters alone;
            // erase then cuts off what unique left at the end.
            text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                       text.end());
            return text;
        };
        // A word broken across two rows would come back with a blank inside it and differ from the
        // whole line, so this one comparison covers both lost text and breaks within words.
        EXPECT_EQ(one_blank(joined), one_blank(whole));
        // The text is longer than the cells from column 11 to the last one read, 69 at 80 columns,
        // so it cannot have stood on one row.
        EXPECT_GT(joined.size(), static_cast<std::size_t>(columns - text_column)) << "the line must wrap";
    }
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

using CodedNames = ViewerRun;

// With names on, a UNIMARC 100 $a is read position by position against the
// UNIMARC schema this program carries, as 008 is for MARC 21, and the
// leader's structure positions give their value without repeating their
// name at length.
TEST_F(CodedNames, Unimarc100aPositionByPositionAndTheLeaderShort) {
    // The UNIMARC schema is the real file from the source tree, so the labels expected below
    // change when that file does.
    schema_paths = SchemaPaths{write_file("marc21.json", MARC21_LEADER_SCHEMA).string(),
                               std::string(VELLUMIN_SOURCE_DIR) + "/data/schema/unimarc.json"};
    // The $a of the 100 is 36 characters, positions 0 to 35. The blanks and fill characters in it
    // are deliberate: 13-16 and 30-33 are wholly blank, and 17-20 are all "|".
    write_file("u.mrc", marc_record({{"001", "IT\\ICCU\\1"},
                                     {"100", "  \x1f" "a19961119d1996    ||||0itac50      ba"},
                                     {"200", "1 \x1f" "aL'altra faccia della spirale"}},
                                    "450 "));
    // Sixty rows leave room for the decoded leader and the whole 100 without scrolling.
    resize_screen(platform.screen(), 60, 100);
    platform.press(HP::character('l'));
    EXPECT_EQ(run_on("u.mrc"), 0);
    ASSERT_GE(waits(), 2u);
    const std::vector<std::string> rows = rows_of(screen_at(1), 2, 58, 99);
    // The heading is searched for by its text, because the number of leader rows above it depends
    // on the schema file.
    const auto head = std::find(rows.begin(), rows.end(), "100      General processing data");
    ASSERT_NE(head, rows.end());
    // The $a itself keeps its blanks, while the decoded values draw them as backslashes. At 17-19
    // the meaning is given once for each of the three characters, which makes the line too long;
    // its second row hangs under the label, six cells in from the position number. A value without
    // a meaning, such as the dates, stands alone.
    const std::vector<std::string> expected = {
        "100      General processing data",
        "       a General processing data: 19961119d1996    ||||0itac50      ba",
        "         00-07 Date entered on file (YYYYMMDD): 19961119",
        "         08 Type of date: d  Monograph complete when issued, or issued within one year",
        "         09-12 Date of publication 1: 1996",
        "         13-16 Date of publication 2: \\\\\\\\",
        "         17-19 Intended audience code: |||  Fill character: not coded; Fill character: not coded;",
        "               Fill character: not coded",
        "         20 Government publication code: |  Fill character: not coded",
        "         21 Modified record code: 0  Record not modified",
        "         22-24 Language of cataloguing: ita",
        "         25 Transliteration code: c  Multiple transliterations: ISO or other schemes",
        "         26-29 Character sets: 50\\\\  ISO 10646 (Unicode, UTF-8)",
        "         30-33 Additional character sets: \\\\\\\\",
        "         34-35 Script of title: ba  Latin",
        "200 1    Title and statement of responsibility",
    };
    // Makes sure that enough rows follow the heading, since head plus the expected size would
    // otherwise run past the end of the vector. It also fails when the view was cut short.
    ASSERT_GE(rows.end() - head, static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(head, head + static_cast<std::ptrdiff_t>(expected.size())), expected);
    // The UNIMARC leader's structure positions: the value alone.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "         10 Indicator length: 2"), rows.end());
}

TEST_F(CodedNames, TheLeadersStructurePositionsGiveTheirValueAlone) {
    schema_paths = SchemaPaths{write_file("marc21.json", MARC21_LEADER_SCHEMA).string(),
                               write_file("unimarc.json", "{}").string()};
    write_file("m.mrc", marc_record({{"001", "ocm1"}, {"245", "10\x1f" "aT"}}));
    platform.press(HP::character('l'));
    EXPECT_EQ(run_on("m.mrc"), 0);
    ASSERT_GE(waits(), 2u);
    // 10, 11 and 20 each have a meaning for their value in the schema, and it must not appear; 06
    // keeps its own, so meanings are not dropped for the leader as a whole.
    EXPECT_EQ(rows_of(screen_at(1), 3, 4), (std::vector<std::string>{
                                               "         06 Type of record: a  Language material",
                                               "         10 Indicator count: 2",
                                               "         11 Subfield code count: 2",
                                               "         20 Length of the length-of-field portion: 4",
                                           }));
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

using Marc21Names = ViewerRun;

// The expected labels of the test below are the wording of this file, not of the small schemas
// above.
constexpr const char* INSTALLED_MARC21_SCHEMA = "/usr/share/perl5/auto/share/dist/MARC-Schema/marc-schema.json";

// The 008 of a book, a map and a sound recording read against the MARC 21
// schema installed: each position with its name, value and meaning, the
// language and the place named from the schema's code lists, and the codes
// of a 041 and a 043 named under them.
TEST_F(Marc21Names, The008OfABookAMapAndASoundRecording) {
    // Without the installed schema the test is skipped rather than failed, so the suite can run on
    // a machine that lacks it.
    if (!std::ifstream(INSTALLED_MARC21_SCHEMA)) GTEST_SKIP() << INSTALLED_MARC21_SCHEMA << " is not installed";
    struct Row {
        const char* name;
        char type;  // leader/06
        std::string fixed;
        std::vector<std::string> expected;  // lines that must stand in the view, in order
    };
    // All three records carry "pau" and "eng" at these positions, so the two lines are shared. The
    // names after the codes are looked up in lists, unlike the meanings written beside a position.
    const std::string place = "         15-17 Place of publication, production, or execution: pau  Pennsylvania";
    const std::string language = "         35-37 Language: eng  English";
    // In the sound recording the 008 is put together from pieces that follow its positions: "sy"
    // falls on 18-19 and the "n" after it on 20. Type "j" has to bring up the Music positions
    // there, where a book has its illustrations.
    const Row rows[] = {
        {"a book", 'a', "840112s1962    pau a         000 0 eng d",
         {"008      General Information: Books", "         06 Type of date/Publication status: s  Single known date/probable date",
          place, "         18-21 Illustrations: \\a\\\\  Illustrations", "         33 Literary form: 0  Not fiction (not further specified)",
          language}},
        {"a map", 'e', "840112s1962    pau       a         eng d",
         {"008      General Information: Maps", place, "         25 Type of cartographic material: a  Single map", language}},
        {"a sound recording", 'j', std::string("840112s1962    ") + "pau" + "sy" + "n   " + "      " + "  " + " " + "n" + " " + "eng d",
         {"008      General Information: Music", place, "         18-19 Form of composition: sy  Symphonies",
          "         20 Format of music: n  Not applicable", language}},
    };
    // Checked for all rows before any run: one blank too many or too few would shift the later
    // positions and show up as a puzzling mismatch in the view.
    for (const Row& row : rows) ASSERT_EQ(row.fixed.size(), 40u) << row.name;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        resize_screen(platform.screen(), 80, 120);
        std::string record = marc_record({{"001", "ocm1"}, {"008", row.fixed}, {"041", "0 \x1f" "aeng\x1f" "hfre"},
                                          {"043", "  \x1f" "an-us---"}, {"245", "10\x1f" "aT"}});
        // Sets leader/06, on which the choice of the 008's positions depends; the other fields are
        // the same in all three records.
        record[6] = row.type;
        write_file("r.mrc", record);
        platform.press(HP::character('l'));
        EXPECT_EQ(run_on("r.mrc"), 0);
        ASSERT_GE(waits(), 2u);
        const std::vector<std::string> shown = rows_of(screen_at(1), 2, 78, 119);
        auto at = shown.begin();
        for (const std::string& line : row.expected) {
            // The search goes on from the last line found, so the expected lines must come in this
            // order, though other lines may stand between them. After the first one missing the
            // loop stops, as all later searches would start at the end and fail as well.
            at = std::find(at, shown.end(), line);
            EXPECT_NE(at, shown.end()) << "missing, or out of order: " << line;
            if (at == shown.end()) break;
        }
        // 041: each code named on the line under it.
        const auto code = std::find(shown.begin(), shown.end(),
                                    "       h Language code of original: fre");
        ASSERT_NE(code, shown.end());
        // The row after the code is read next, so it must exist; without this check the end
        // iterator could be dereferenced.
        ASSERT_NE(code + 1, shown.end());
        EXPECT_EQ(*(code + 1), "         French");
        // 043: the area's code with the hyphens that fill it.
        const auto area = std::find(shown.begin(), shown.end(), "       a Geographic area code: n-us---");
        ASSERT_NE(area, shown.end());
        ASSERT_NE(area + 1, shown.end());
        EXPECT_EQ(*(area + 1), "         United States");
    }
}

}  // namespace
}  // namespace vellumin::test
