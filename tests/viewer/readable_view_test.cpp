// f over the whole program at 80 x 25: the readable fields of a damaged
// record in the text view's layout (Fields, or a line a field after v), under
// the line that tells what was left out, the record still marked damaged on
// the title row and the F4 label; f again or F4 back to the raw view; f on a
// sound record or on one that could not be read beeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;
using ReadableView = ViewerRun;

const std::string SOUND = marc_record({
    {"001", "ocm1"},
    {"245", "14\x1f" "aThe lighthouse /\x1f" "cMirelle Oakhurst."},
    {"500", "  \x1f" "aA note."},
    {"650", " 0\x1f" "aLighthouses\x1fzFrance."},
});

// The 500 field's terminator, the last byte before the 650 field.
std::string without_500_terminator() {
    const std::size_t at = SOUND.find("\x1e \x30\x1f" "aLighthouses");
    return with_byte(SOUND, at, 'X');
}

TEST_F(ReadableView, FShowsTheSoundFieldsUnderWhatWasLeftOutAndGoesBack) {
    const std::string cut = "01000" + std::string(30, 'x') + RT;  // runs past the end: it cannot be read
    write_file("f.mrc", without_500_terminator() + SOUND + cut);
    platform.press(HP::character('f'));  // 1: the readable fields, Fields layout
    platform.press(HP::character('v'));  // 2: a line a field
    platform.press(HP::character('f'));  // 3: the raw view again
    platform.press(HP::character('f'));  // 4: the readable fields, still a line a field
    platform.press(HP::F4);              // 5: the raw view again
    platform.press(HP::PGDN);            // 6: the sound record
    platform.press(HP::character('f'));  // 7: a beep
    platform.press(HP::PGDN);            // 8: the record that cannot be read
    platform.press(HP::character('f'));  // 9: a beep
    EXPECT_EQ(run_on("f.mrc"), 0);
    ASSERT_GE(waits(), 10u);
    const std::string head = "Readable fields: 3 of 4; left out: entry 3, 500: no field terminator";
    const std::vector<std::string> raw = view_rows(screen_at(0));
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw[0].substr(0, 24), "00156nam  2200073   4500");

    const TextScreen& fields = screen_at(1);
    EXPECT_EQ(view_rows(fields), (std::vector<std::string>{
                                     head,
                                     "ldr      00156nam  2200073   4500",
                                     "001      ocm1",
                                     "245 14 a The lighthouse /",
                                     "       c Mirelle Oakhurst.",
                                     "650  0 a Lighthouses",
                                     "       z France.",
                                 }));
    EXPECT_TRUE(span_has_attr(fields, 2, 2, 1 + static_cast<int>(head.size()), role_attribute(ColourRole::Damaged)));
    // Still damaged: the reason on the title row, Error! on F4.
    EXPECT_EQ(row_text(fields, 1, 43, 68), row_text(screen_at(0), 1, 43, 68));
    EXPECT_EQ(row_text(fields, 1, 43, 50), "Error 9:");
    EXPECT_EQ(row_text(fields, 25, 26, 31), "Error!");

    EXPECT_EQ(view_rows(screen_at(2)), (std::vector<std::string>{
                                           head,
                                           "=LDR  00156nam\\\\2200073\\\\\\4500",
                                           "=001  ocm1",
                                           "=245  14$aThe lighthouse /$cMirelle Oakhurst.",
                                           "=650  \\0$aLighthouses$zFrance.",
                                       }));
    EXPECT_EQ(view_rows(screen_at(3)), raw);
    EXPECT_EQ(view_rows(screen_at(4)), view_rows(screen_at(2)));
    EXPECT_EQ(row_text(screen_at(4), 1, 43, 50), "Error 9:");
    EXPECT_EQ(row_text(screen_at(4), 25, 26, 31), "Error!");
    EXPECT_EQ(view_rows(screen_at(5)), raw);
    EXPECT_EQ(view_rows(screen_at(6)).size(), 5u);  // the sound record, a line a field: its leader and four fields
    EXPECT_EQ(view_rows(screen_at(7)), view_rows(screen_at(6)));
    EXPECT_EQ(view_rows(screen_at(9)), view_rows(screen_at(8)));
    EXPECT_EQ(platform.tones().size(), 2u);
}

}  // namespace
}  // namespace vellumin::test
