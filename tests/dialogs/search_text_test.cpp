// The search field as it opens on the last text: Enter at once takes it again,
// a character typed first replaces it whole, and after an editing key it is
// edited in place.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/headless/headless_platform.h"

namespace vellumin {
namespace {

TEST(SearchText, TheHeldTextIsReplacedByATypedCharacterAndEditedAfterAnEditingKey) {
    struct Case {
        const char* name;
        const char32_t* held;  // the text the field opens with
        const char* script;
        bool accepted;
        const char32_t* result;  // the text accepted (or left as it was)
        int beeps;
    };
    const Case cases[] = {
        {"Enter at once takes the held text again", U"needle", "<Enter>", true, U"needle", 0},
        {"a typed character replaces the whole text", U"needle", "hay<Enter>", true, U"hay", 0},
        {"a key that types nothing keeps it held", U"needle", "<F1>hay<Enter>", true, U"hay", 1},
        {"Backspace first edits the text", U"needle", "<BS>s<Enter>", true, U"needls", 0},
        {"Del first edits the text", U"needle", "<Home><Del>k<Enter>", true, U"kedle", 0},
        {"Left first: typing overwrites in place", U"needle", "<Left>a<Enter>", true, U"needla", 0},
        {"Right first, though it beeps, ends the hold", U"needle", "<Right>s<Enter>", true, U"needles", 1},
        {"End first: typing appends", U"needle", "<End>s<Enter>", true, U"needles", 0},
        {"Home first: typing overwrites from the start", U"needle", "<Home>fe<Enter>", true, U"feedle", 0},
        {"Ins first: typing inserts at the cursor", U"needle", "<Ins>s<Enter>", true, U"needles", 0},
        {"after the replacing character the rest is typed on", U"needle", "h<Left>t<Enter>", true, U"t", 0},
        {"Esc keeps the held text as it was", U"needle", "hay<Esc>", false, U"needle", 0},
        {"an empty field holds nothing to replace", U"", "hay<Enter>", true, U"hay", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        test::press_script(platform, c.script);
        std::u32string text = c.held;
        EXPECT_EQ(ask_search_text(platform, text), c.accepted);
        EXPECT_TRUE(text == std::u32string(c.result));
        EXPECT_EQ(test::beep_count(platform), c.beeps);
        EXPECT_EQ(platform.keys_left(), 0u);
    }
}

}  // namespace
}  // namespace vellumin
