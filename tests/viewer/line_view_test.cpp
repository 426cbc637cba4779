// v and y over the whole program: the text view in its line layout, a line a
// field as .mrk shows it, at 80 x 25 and 132 x 43 for a MARC 21 and a UNIMARC
// record; long fields wrapped under their text, blanks shown as "\", tags,
// indicators and codes in their colour, the search's marks and the names in
// it; view = lines starting there; v in the raw view; y copying the record
// in that form, and saying so or that the terminal takes no copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program/app_fixture.h"
#include "platform/colour_roles.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;
using LineView = ViewerRun;

const std::string LONG_NOTE =
    "Originally published in a smaller edition; this one adds the keeper's log of the winter storms, "
    "with drawings.";

std::string marc21_record() {
    return marc_record({
        {"001", "ocm1"},
        {"008", "850101s1985    fr            000 1 fre d"},
        {"245", "14\x1f" "aThe lighthouse /\x1f" "cMirelle Oakhurst."},
        {"500", "  \x1f" "a" + LONG_NOTE},
        {"650", " 0\x1f" "aLighthouses\x1fzFrance\x1fzBrittany."},
    });
}

std::string unimarc_record() {
    return marc_record(
        {
            {"001", "FRBNF1"},
            {"100", "  \x1f" "a19850101d1985    m  y0frey50      ba"},
            {"200", "1 \x1f" "aLe phare\x1f" "fMireille Oakhurst"},
            {"700", " 1\x1f" "aOakhurst\x1f" "bMireille"},
        },
        "45  ");
}

std::string leader_of(const std::string& record) {
    std::string leader = record.substr(0, 24);
    for (char& c : leader) {
        if (c == ' ') c = '\\';
    }
    return "=LDR  " + leader;
}

TEST_F(LineView, VShowsALineAFieldAt80And132Columns) {
    struct Row {
        const char* name;
        int rows, columns;
        std::string record;
        std::vector<std::string> lines;  // after the leader's
    };
    const std::string note_80 = "=500  \\\\$a" + LONG_NOTE.substr(0, 68);
    const Row rows[] = {
        {"MARC 21 at 80 x 25", 25, 80, marc21_record(),
         {"=001  ocm1", "=008  850101s1985\\\\\\\\fr\\\\\\\\\\\\\\\\\\\\\\\\000\\1\\fre\\d",
          "=245  14$aThe lighthouse /$cMirelle Oakhurst.",
          "=500  \\\\$aOriginally published in a smaller edition; this one adds the keeper'",
          "      s log of the winter storms, with drawings.", "=650  \\0$aLighthouses$zFrance$zBrittany."}},
        {"MARC 21 at 132 x 43", 43, 132, marc21_record(),
         {"=001  ocm1", "=008  850101s1985\\\\\\\\fr\\\\\\\\\\\\\\\\\\\\\\\\000\\1\\fre\\d",
          "=245  14$aThe lighthouse /$cMirelle Oakhurst.", "=500  \\\\$a" + LONG_NOTE,
          "=650  \\0$aLighthouses$zFrance$zBrittany."}},
        {"UNIMARC at 80 x 25", 25, 80, unimarc_record(),
         {"=001  FRBNF1", "=100  \\\\$a19850101d1985    m  y0frey50      ba", "=200  1\\$aLe phare$fMireille Oakhurst",
          "=700  \\1$aOakhurst$bMireille"}},
        {"UNIMARC at 132 x 43", 43, 132, unimarc_record(),
         {"=001  FRBNF1", "=100  \\\\$a19850101d1985    m  y0frey50      ba", "=200  1\\$aLe phare$fMireille Oakhurst",
          "=700  \\1$aOakhurst$bMireille"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        resize_screen(platform.screen(), row.rows, row.columns);
        write_file("lines.mrc", row.record);
        platform.press(HP::character('v'));  // 1: a line a field
        platform.press(HP::character('v'));  // 2: the Fields view again
        EXPECT_EQ(run_on("lines.mrc"), 0);
        ASSERT_GE(waits(), 3u);
        std::vector<std::string> expected = {leader_of(row.record)};
        expected.insert(expected.end(), row.lines.begin(), row.lines.end());
        EXPECT_EQ(view_rows(screen_at(1)), expected);
        EXPECT_EQ(view_rows(screen_at(2)), view_rows(screen_at(0)));
        EXPECT_NE(row_text(screen_at(1), 1).find("A line a field"), std::string::npos) << row_text(screen_at(1), 1);
        EXPECT_NE(row_text(screen_at(2), 1).find("Fields by subfield"), std::string::npos);
        // The tag, the indicators and the codes in their colour, the texts in the view's.
        const TextScreen& lines = screen_at(1);
        const std::uint8_t code = role_attribute(ColourRole::Code);
        const std::uint8_t text = role_attribute(ColourRole::WorkArea);
        const int field = 5;  // the 245 or the 200
        EXPECT_EQ(attr_at(lines, field, 2), code);   // "="
        EXPECT_EQ(attr_at(lines, field, 5), code);   // the tag's last digit
        EXPECT_EQ(attr_at(lines, field, 6), text);
        EXPECT_EQ(attr_at(lines, field, 8), code);   // the first indicator
        EXPECT_EQ(attr_at(lines, field, 10), code);  // "$"
        EXPECT_EQ(attr_at(lines, field, 11), code);  // "a"
        EXPECT_EQ(attr_at(lines, field, 12), text);
        EXPECT_EQ(attr_at(lines, 2, 8), text);  // the leader
    }
}

// --search marks its match in the line layout as in the Fields view, and
// view = lines starts there; v keeps the field at the top.
TEST_F(LineView, SearchMarksAndTheViewSettingStartInLines) {
    write_file("lines.mrc", marc21_record());
    platform.press(HP::character('v'));  // 1: the Fields view
    EXPECT_EQ(run({"vellumin", "--view", "lines", "--search", "Oakhurst", "lines.mrc"}), 0);
    ASSERT_GE(waits(), 2u);
    const TextScreen& screen = screen_at(0);
    EXPECT_EQ(row_text(screen, 5, 2, 46), "=245  14$aThe lighthouse /$cMirelle Oakhurst.");
    const std::uint8_t match = role_attribute(ColourRole::Match);
    EXPECT_TRUE(span_has_attr(screen, 5, 38, 45, match));
    EXPECT_NE(attr_at(screen, 5, 37), match);
    EXPECT_NE(attr_at(screen, 5, 46), match);
    EXPECT_EQ(row_text(screen_at(1), 2, 2, 10), "ldr      ");
}

TEST_F(LineView, TheTagAndIndicatorsAreFoundAndMarked) {
    write_file("lines.mrc", marc21_record());
    EXPECT_EQ(run({"vellumin", "--view", "lines", "--search", "14", "lines.mrc"}), 0);
    const TextScreen& screen = screen_at(0);
    const std::uint8_t match = role_attribute(ColourRole::Match);
    EXPECT_TRUE(span_has_attr(screen, 5, 8, 9, match));
    EXPECT_EQ(attr_at(screen, 5, 3), role_attribute(ColourRole::Code));
}

TEST_F(LineView, NamesFollowEachFieldOnALineOfTheirOwn) {
    schema_paths = SchemaPaths{write_file("marc21.json", TITLE_SCHEMA).string(), (dir() / "none.json").string()};
    write_file("lines.mrc", marc_record({{"001", "ocm1"}, {"245", "10\x1f" "aThe lighthouse"}}));
    platform.press(HP::character('v'));  // 1
    platform.press(HP::character('l'));  // 2: names on
    EXPECT_EQ(run_on("lines.mrc"), 0);
    ASSERT_GE(waits(), 3u);
    const std::vector<std::string> rows = view_rows(screen_at(2));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1], "=001  ocm1");
    EXPECT_EQ(rows[2], "      Control number");
    EXPECT_EQ(rows[3], "=245  10$aThe lighthouse");
    EXPECT_EQ(rows[4], "      Title");
    EXPECT_EQ(attr_at(screen_at(2), 4, 8), role_attribute(ColourRole::Name));
}

// v in the raw view switches the layout the text view comes back in.
TEST_F(LineView, VInTheRawViewChoosesTheLayoutF4ComesBackTo) {
    write_file("lines.mrc", marc21_record());
    platform.press(HP::F4);              // 1: raw
    platform.press(HP::character('v'));  // 2: still raw
    platform.press(HP::F4);              // 3: the text view, a line a field
    EXPECT_EQ(run_on("lines.mrc"), 0);
    ASSERT_GE(waits(), 4u);
    EXPECT_EQ(row_text(screen_at(2), 2, 2, 79), row_text(screen_at(1), 2, 2, 79));
    EXPECT_EQ(row_text(screen_at(3), 3, 2, 11), "=001  ocm1");
}

TEST_F(LineView, YCopiesTheRecordInTheLineFormAndSaysSo) {
    const std::string record = marc21_record();
    write_file("lines.mrc", record);
    platform.press(HP::character('y'));  // 1: copied
    EXPECT_EQ(run_on("lines.mrc"), 0);
    ASSERT_GE(waits(), 2u);
    ASSERT_EQ(platform.clipboard.size(), 1u);
    EXPECT_EQ(platform.clipboard[0],
              leader_of(record) + "\n=001  ocm1\n=008  850101s1985\\\\\\\\fr\\\\\\\\\\\\\\\\\\\\\\\\000\\1\\fre\\d\n"
                                  "=245  14$aThe lighthouse /$cMirelle Oakhurst.\n=500  \\\\$a" +
                  LONG_NOTE + "\n=650  \\0$aLighthouses$zFrance$zBrittany.\n");
    EXPECT_NE(row_text(screen_at(1), 1).find("Copied to the clipboard"), std::string::npos)
        << row_text(screen_at(1), 1);
}

TEST_F(LineView, YOnATerminalThatTakesNoCopySaysSo) {
    write_file("lines.mrc", marc21_record());
    platform.takes_clipboard = false;
    platform.press(HP::character('y'));
    EXPECT_EQ(run_on("lines.mrc"), 0);
    ASSERT_GE(waits(), 2u);
    EXPECT_TRUE(platform.clipboard.empty());
    EXPECT_NE(row_text(screen_at(1), 1).find("Terminal takes no copy"), std::string::npos)
        << row_text(screen_at(1), 1);
}

}  // namespace
}  // namespace vellumin::test
