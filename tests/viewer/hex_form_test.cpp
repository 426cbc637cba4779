// x over the whole program: the raw view of a damaged record in hex with the
// byte its reason is about marked, the form kept for the next record and for
// F4's raw view, x again for the glyphs, and a beep in the Fields view.
#include <gtest/gtest.h>

#include <string>

#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

constexpr std::uint8_t MARK_ATTRIBUTE = role_attribute(ColourRole::ByteMark);

using HexForm = ViewerRun;

TEST_F(HexForm, XSwitchesTheRawViewToHexAndBackAndBeepsInTheFieldsView) {
    const std::string sound = titled_record("Title");
    const std::string bad = with_byte(sound, 24, '#');  // Error 8 at byte 24
    write_file("x.mrc", bad + sound);
    platform.press(HP::character('x'));  // 1: the damaged record in hex
    platform.press(HP::PGDN);            // 2: the sound one in the Fields view
    platform.press(HP::character('x'));  // 3: a beep
    platform.press(HP::F4);              // 4: its raw view, still in hex
    platform.press(HP::character('x'));  // 5: the glyphs again
    EXPECT_EQ(run_on("x.mrc"), 0);
    ASSERT_GE(waits(), 6u);
    const TextScreen& hex = screen_at(1);
    EXPECT_EQ(row_text(hex, 2, 2, 79), "00000: 3030 3036 336e 616d 2020 3232 3030 3034  00063nam  220004   " + std::string(11, ' '));
    EXPECT_EQ(row_text(hex, 3, 2, 49), "00016: 3920 2020 3435 3030 2330 3130 3030 3330  ");
    // Byte 24, the '#' of the tag: its hex pair and its glyph.
    EXPECT_TRUE(span_has_attr(hex, 3, 29, 30, MARK_ATTRIBUTE));
    EXPECT_EQ(row_text(hex, 3, 58, 58), "#");
    EXPECT_TRUE(span_has_attr(hex, 3, 58, 58, MARK_ATTRIBUTE));
    EXPECT_EQ(row_text(hex, 25, 26, 31), "Error!");
    EXPECT_EQ(row_text(screen_at(3), 2, 2, 4), "ldr");
    EXPECT_EQ(platform.tones().size(), 1u);
    EXPECT_EQ(row_text(screen_at(4), 2, 2, 8), "00000: ");
    EXPECT_EQ(row_text(screen_at(4), 25, 26, 31), "Fields");
    EXPECT_EQ(row_text(screen_at(5), 2, 2, 11), "00063nam  ");
}

}  // namespace
}  // namespace vellumin::test
