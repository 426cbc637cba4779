// w and Shift-F6 over the whole program, with a small MARC 21 schema of our
// own: the window of a record's warnings with the place of each, the count on
// the title row and the marks on the lines concerned once w was asked for,
// Shift-F6 going to the next record with warnings, and the message when the
// schema is not there. Until w or Shift-F6 the screens are as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"
#include "text/messages.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

constexpr KeyValue SHIFT_F6 = 0x5900;  // the PC's scan code of Shift-F6, no character

constexpr const char* MARC21_SCHEMA = R"({"title": "Test MARC 21", "fields": {
  "001": {"label": "Control Number", "repeatable": false},
  "245": {"label": "Title Statement", "repeatable": false,
    "indicator1": {"label": "Title added entry", "codes": {"0": {"label": "No added entry"}, "1": {"label": "Added entry"}}},
    "indicator2": {"label": "Nonfiling characters", "codes": {"0": {"label": "None"}}},
    "subfields": {"a": {"label": "Title", "repeatable": false}, "c": {"label": "Statement of responsibility"}}}}})";

std::string window_text(const TextScreen& screen) {
    std::string text;
    for (int row = 2; row <= 24; ++row) text += row_text(screen, row) + "\n";
    return text;
}

class Warnings : public ViewerRun {
protected:
    void SetUp() override {
        ViewerRun::SetUp();
        schema_paths = SchemaPaths{write_file("marc21.json", MARC21_SCHEMA).string(), (dir() / "none.json").string()};
        write_file("three.mrc", marc_record({{"001", "ok1"}, {"245", "10\x1f" "aSound"}}) +
                                    marc_record({{"001", "bad2"}, {"245", "20\x1f" "aOne\x1f" "aTwo"}}) +
                                    marc_record({{"001", "ok3"}, {"245", "00\x1f" "aSound"}}));
    }
};

// In the line layout a field is one line: a warning about one of its
// subfields (here the second $a) marks that line after its tag.
TEST_F(Warnings, TheLineLayoutMarksTheFieldsLineForASubfieldsWarning) {
    write_file("repeat.mrc", marc_record({{"001", "rep1"}, {"245", "10\x1f" "aOne\x1f" "aTwo"}}));
    platform.press(HP::character('w'));   // 1: its window
    platform.press(HP::ESC);              // 2: counted and marked
    platform.press(HP::character('v'));   // 3: a line a field
    EXPECT_EQ(run_on("repeat.mrc"), 0);
    ASSERT_GE(waits(), 4u);
    const TextScreen& lines = screen_at(3);
    EXPECT_EQ(row_text(lines, 4, 2, 25), "=245! 10$aOne$aTwo      ");
    EXPECT_EQ(cell_at(lines, 4, 6).attr, role_attribute(ColourRole::WarningMark));
    EXPECT_EQ(row_text(lines, 3, 2, 12), "=001  rep1 ");  // no warning, no mark
}

TEST_F(Warnings, WindowTitleCountMarksAndShiftF6) {
    platform.press(HP::PGDN);             // 1: record 2, with warnings, shown as before
    platform.press(HP::HOME);             // 2: record 1
    platform.press(HP::character('w'));   // 3: its window: no warnings
    platform.press(HP::ESC);              // 4: closed
    platform.press(SHIFT_F6);             // 5: record 2, counted and marked
    platform.press(HP::character('w'));   // 6: its window
    platform.press(HP::ESC);              // 7
    EXPECT_EQ(run_on("three.mrc"), 0);
    ASSERT_GE(waits(), 8u);

    // Before w: record 2's title row and lines are as they ever were.
    const TextScreen& before = screen_at(1);
    EXPECT_EQ(row_text(before, 1).find("warning"), std::string::npos) << row_text(before, 1);
    EXPECT_EQ(row_text(before, 4, 2, 20), "245 20 a One       ");

    EXPECT_NE(window_text(screen_at(3)).find("No rule warnings: the record keeps every rule of its schema."),
              std::string::npos) << window_text(screen_at(3));

    const TextScreen& marked = screen_at(5);
    const std::string title = row_text(marked, 1);
    const std::size_t count = title.find("2 rule warnings (w)");
    ASSERT_NE(count, std::string::npos) << title;
    EXPECT_TRUE(span_has_attr(marked, 1, static_cast<int>(count) + 1, static_cast<int>(count) + 19,
                              role_attribute(ColourRole::Warned)));
    // The field's first line for its indicator, the second $a's line for the repeat.
    EXPECT_EQ(row_text(marked, 4, 2, 12), "245!20 a On");
    EXPECT_EQ(row_text(marked, 5, 2, 12), "   !   a Tw");
    EXPECT_EQ(cell_at(marked, 4, 5).attr, role_attribute(ColourRole::WarningMark));
    EXPECT_EQ(row_text(marked, 3, 2, 12), "001      ba");  // no warning, no mark

    const std::string window = window_text(screen_at(6));
    EXPECT_NE(window.find("Rule warnings of record 2"), std::string::npos) << window;
    EXPECT_NE(window.find("245 ind1        indicator value \"2\" is not defined"), std::string::npos) << window;
    EXPECT_NE(window.find("245 $a          subfield $a is not repeatable"), std::string::npos) << window;
}

TEST_F(Warnings, MissingSchemaIsToldAndNothingIsMarked) {
    schema_paths = SchemaPaths{(dir() / "no-such-schema.json").string(), (dir() / "no-unimarc.json").string()};
    platform.press(HP::PGDN);            // 1: record 2
    platform.press(HP::character('w'));  // 2: the message box
    platform.press(HP::ENTER);           // 3: gone
    platform.press(SHIFT_F6);            // 4: the message box again
    platform.press(HP::ENTER);           // 5
    EXPECT_EQ(run_on("three.mrc"), 0);
    ASSERT_GE(waits(), 6u);
    for (std::size_t at : {2u, 4u}) {
        const std::string box = window_text(screen_at(at));
        EXPECT_NE(box.find("libmarc-schema-perl"), std::string::npos) << box;
    }
    EXPECT_EQ(row_text(screen_at(5), 1).find("warning"), std::string::npos);
    EXPECT_EQ(row_text(screen_at(5), 4, 2, 12), "245 20 a On");
}

}  // namespace
}  // namespace vellumin::test
