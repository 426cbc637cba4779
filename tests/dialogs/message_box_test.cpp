// The message box: its layout for texts of several lengths, the key that closes
// it, and the screen it leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "dialogs/dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/colour_roles.h"
#include "platform/headless/headless_platform.h"
#include "screen/text_fit.h"
#include "support/screen_helpers.h"

namespace vellumin {
namespace {

using test::attribute_of;
using test::changed_cells;
using test::row_text;
using test::span_has_attr;

constexpr std::uint8_t BOX = role_attribute(ColourRole::Alert);
constexpr std::uint8_t BUTTON = role_attribute(ColourRole::Button);

std::string text_of_length(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST(MessageBox, LayoutFollowsTheTextLength) {
    struct Case {
        std::size_t n;
        int left, right;      // window columns
        int text_first;       // text columns text_first .. text_first + n - 1
        int ok_first;         // " Ok " columns ok_first .. ok_first + 3
    };
    const Case cases[] = {
        {0, 34, 45, 40, 38},
        {28, 20, 59, 26, 38},
        {45, 11, 67, 17, 37},
        {66, 1, 78, 7, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n = " << c.n);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        const TextScreen before = platform.screen();
        const std::string text = text_of_length(c.n);
        platform.press(HeadlessPlatform::character('x'));
        message_box(platform, text.c_str());
        ASSERT_EQ(platform.snapshots().size(), 1u);
        const TextScreen& shown = platform.snapshots()[0];
        const int n = static_cast<int>(c.n);

        EXPECT_EQ(c.right - c.left + 1, n + 12);
        for (int row = 10; row <= 15; ++row) {
            SCOPED_TRACE(row);
            if (row == 13) {
                EXPECT_TRUE(span_has_attr(shown, row, c.left, c.ok_first - 1, BOX));
                EXPECT_TRUE(span_has_attr(shown, row, c.ok_first, c.ok_first + 3, BUTTON));
                EXPECT_TRUE(span_has_attr(shown, row, c.ok_first + 4, c.right, BOX));
            } else {
                EXPECT_TRUE(span_has_attr(shown, row, c.left, c.right, BOX));
            }
        }
        EXPECT_EQ(char_at(shown, 11, c.left + 3), 0xC9);
        EXPECT_EQ(char_at(shown, 11, c.right - 3), 0xBB);
        // Row 12: the side borders, two blanks, the text, two blanks.
        EXPECT_EQ(row_text(shown, 12, c.left + 3, c.right - 3), "\xBA  " + text + "  \xBA");
        EXPECT_EQ(row_text(shown, 12, c.text_first, c.text_first + n - 1), text);
        EXPECT_EQ(row_text(shown, 13, c.ok_first, c.ok_first + 3), " Ok ");
        EXPECT_EQ(char_at(shown, 14, c.left + 3), 0xC8);

        // Shadow, and window plus shadow centred: columns left .. right + 2.
        EXPECT_TRUE(span_has_attr(shown, 11, c.right + 1, c.right + 2, SHADOW_ATTRIBUTE));
        EXPECT_TRUE(span_has_attr(shown, 15, c.right + 1, c.right + 2, SHADOW_ATTRIBUTE));
        EXPECT_TRUE(span_has_attr(shown, 16, c.left + 2, c.right + 2, SHADOW_ATTRIBUTE));
        EXPECT_EQ(attr_at(shown, 16, c.left + 1), attr_at(before, 16, c.left + 1));
        EXPECT_EQ(attr_at(shown, 10, c.right + 1), attr_at(before, 10, c.right + 1));
        EXPECT_EQ((c.left - 1) - (SCREEN_COLUMNS - (c.right + 2)), c.n % 2 == 0 ? 0 : -1);

        EXPECT_EQ(changed_cells(before, platform.screen()), "");
        EXPECT_EQ(platform.screen().text_colour, BLACK);
        EXPECT_EQ(platform.screen().background, LIGHT_GREY);
    }
}

TEST(MessageBox, TextOver66CharactersLosesItsMiddle) {
    HeadlessPlatform platform;
    test::prepare_screen(platform);
    const TextScreen before = platform.screen();
    const std::string text = "/a/rather/deep/directory/of/catalogues/with/many/levels/2024/books.mrc doesn't appear "
                             "to be a MARC file";
    ASSERT_GT(text.size(), 66u);
    message_box(platform, text.c_str());
    const TextScreen& shown = platform.snapshots().at(0);
    const std::string fitted = shorten_middle(text, 66);
    EXPECT_EQ(fitted.size(), 66u);
    EXPECT_EQ(row_text(shown, 12, 7, 72), fitted);
    EXPECT_EQ(char_at(shown, 12, 4), 0xBA);
    EXPECT_EQ(char_at(shown, 12, 75), 0xBA);
    EXPECT_TRUE(span_has_attr(shown, 16, 3, 80, SHADOW_ATTRIBUTE));
    EXPECT_EQ(changed_cells(before, platform.screen()), "");
}

TEST(MessageBox, TypedAheadKeyDoesNotCloseItAnyNextKeyDoes) {
    struct Case {
        const char* name;
        KeyValue key;
    };
    const Case cases[] = {
        {"Esc", HeadlessPlatform::ESC},   {"Enter", HeadlessPlatform::ENTER}, {"F1", HeadlessPlatform::F1},
        {"F10", HeadlessPlatform::F10},   {"Up", HeadlessPlatform::UP},       {"letter", HeadlessPlatform::character('q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        platform.type_ahead(HeadlessPlatform::ENTER);
        platform.type_ahead(HeadlessPlatform::character('y'));
        platform.now_ms = LONG_WORK_MS;  // typed while the work before the box took long
        platform.press(c.key);
        message_box(platform, "Saved.");
        // The box waited once, with the typed-ahead keys gone, and the pressed
        // key closed it: nothing is left and the script did not run dry.
        EXPECT_EQ(platform.snapshots().size(), 1u);
        EXPECT_EQ(platform.keys_left(), 0u);
        EXPECT_EQ(platform.exhausted_waits(), 0);
        EXPECT_EQ(test::beep_count(platform), 0);
    }
}

// A text is as wide as the cells it takes, not its bytes: 40 Cyrillic letters
// (80 bytes of UTF-8) get the window of 40 characters.
TEST(MessageBox, UnicodeTextIsMeasuredInCells) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "ж";
    HeadlessPlatform platform;
    test::prepare_screen(platform);
    platform.press(HeadlessPlatform::ENTER);
    message_box(platform, text.c_str());
    const TextScreen& shown = platform.snapshots().at(0);
    // n = 40: the window from column 14 to 65, the text from column 20.
    EXPECT_EQ(test::row_utf8(shown, 12, 20, 59), text);
    EXPECT_EQ(char_at(shown, 11, 62), 0xBB) << "the top right corner";
    EXPECT_EQ(attr_at(shown, 11, 66), SHADOW_ATTRIBUTE);
}

}  // namespace
}  // namespace vellumin
