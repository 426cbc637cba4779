// Notices on the title row: the band after the title grows with the width; a
// notice longer than it stands whole on the row below the title until the
// next key, never cut, and the view comes back under it.
#include <gtest/gtest.h>

#include <string>

#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;
using Notices = ViewerRun;

TEST_F(Notices, ALongNoticeStandsWholeBelowTheTitleWhereTheBandIsTooNarrow) {
    const std::string notice = "Search went on from the first record";
    struct Row {
        const char* name;
        int columns;
        int band_text;  // where the band's text starts
        bool below;     // the notice on row 2 rather than in the band
    };
    for (const Row& row : {Row{"80 columns", 80, 43, true}, Row{"132 columns", 132, 69, false}}) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        resize_screen(platform.screen(), 25, row.columns);
        write_file("s.mrc", titled_record("First") + titled_record("Second") + titled_record("Third"));
        platform.press(HP::END);
        platform.press(HP::F7);
        for (char c : std::string("first")) platform.press(HP::character(c));
        platform.press(HP::ENTER);
        platform.press(HP::DOWN);
        EXPECT_EQ(run_on("s.mrc"), 0);
        const TextScreen& told = screen_at(8);
        const TextScreen& next = screen_at(9);
        const int end = row.band_text + static_cast<int>(notice.size()) - 1;
        if (row.below) {
            EXPECT_EQ(row_text(told, 1, row.band_text, row.band_text + 25), std::string(26, ' '));
            EXPECT_EQ(row_text(told, 2, 2, 1 + static_cast<int>(notice.size())), notice);
            EXPECT_TRUE(span_has_attr(told, 2, 2, 1 + static_cast<int>(notice.size()), role_attribute(ColourRole::Notice)));
        } else {
            EXPECT_EQ(row_text(told, 1, row.band_text, end), notice);
            EXPECT_TRUE(span_has_attr(told, 1, row.band_text, end, role_attribute(ColourRole::Notice)));
            EXPECT_EQ(row_text(told, 2, 2, 4), "ldr");
        }
        // The next key: the notice is gone, the view stands whole again.
        EXPECT_EQ(row_text(next, 2, 2, 4), "ldr");
        EXPECT_EQ(row_text(next, 1, row.band_text, row.band_text + 4), "Auto:");
    }
}

// A new size of the screen ends a notice as a key does: the screen drawn for
// the size shows the band's own text, not the notice.
TEST_F(Notices, ANewSizeOfTheScreenEndsTheNotice) {
    write_file("s.mrc", titled_record("First") + titled_record("Second") + titled_record("Third"));
    platform.press(HP::END);
    platform.press(HP::F7);
    for (char c : std::string("first")) platform.press(HP::character(c));
    platform.press(HP::ENTER);
    platform.press_resize(25, 132);
    EXPECT_EQ(run_on("s.mrc"), 0);
    EXPECT_EQ(row_text(screen_at(8), 2, 2, 37), "Search went on from the first record");
    const TextScreen& resized = screen_at(9);
    ASSERT_EQ(resized.columns, 132);
    EXPECT_EQ(row_text(resized, 1, 69, 73), "Auto:");
    EXPECT_EQ(row_text(resized, 2, 2, 4), "ldr");
}

}  // namespace
}  // namespace vellumin::test
