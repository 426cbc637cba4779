// The search field as it opens on the last text: Enter at once takes it again,
// a character typed first replaces it whole, and after an editing key it is
// edited in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/headless/headless_platform.h"
#include "platform/text_screen.h"
#include "platform/unicode_text.h"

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

namespace vellumin {
namespace {

constexpr int FIELD_ROW = 13;
constexpr int FIELD_FIRST = 26;  // the field's first cell at 80 x 25
constexpr int BORDER_RIGHT = 69;
constexpr char32_t ACUTE = 0x0301;
constexpr char32_t CEDILLA = 0x0327;

// A combining mark with no character before it in the field sits on a dotted
// circle in the field's first cell: never on the blank before the field, gone
// with Backspace, and the field keeps its cells however many marks it holds.
TEST(SearchText, AMarkTypedFirstStaysInsideTheField) {
    struct Case {
        const char* name;
        std::vector<char32_t> typed;  // 0 stands for Backspace
        char32_t first_cell;
        std::vector<char32_t> marks;  // those the first cell shows
        int cursor_column;
        std::u32string accepted;
    };
    const Case cases[] = {
        {"one mark", {ACUTE}, DOTTED_CIRCLE, {ACUTE}, FIELD_FIRST + 1, U"\u0301"},
        {"one mark, then Backspace", {ACUTE, 0}, U' ', {}, FIELD_FIRST, U""},
        {"five marks, in NFC order: the cell shows four", {ACUTE, CEDILLA, ACUTE, CEDILLA, ACUTE}, DOTTED_CIRCLE,
         {CEDILLA, CEDILLA, ACUTE, ACUTE}, FIELD_FIRST + 1, U"\u0301\u0327\u0301\u0327\u0301"},
        {"a letter after the mark", {ACUTE, U'e'}, DOTTED_CIRCLE, {ACUTE}, FIELD_FIRST + 2, U"\u0301e"},
        {"a mark after a letter joins it", {U'e', ACUTE}, U'é', {}, FIELD_FIRST + 1, U"e\u0301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        for (char32_t typed : c.typed) {
            if (typed == 0) {
                platform.press(HeadlessPlatform::BACKSPACE);
            } else if (typed < 0x80) {
                platform.press(HeadlessPlatform::character(static_cast<char>(typed)));
            } else {
                platform.press_unicode(typed);
            }
        }
        platform.press(HeadlessPlatform::ENTER);
        std::u32string text;
        EXPECT_EQ(ask_search_text(platform, text), !c.accepted.empty());
        if (!c.accepted.empty()) {
            EXPECT_TRUE(text == c.accepted);
        }
        ASSERT_GE(platform.snapshots().size(), c.typed.size() + 1);
        const TextScreen& shown = platform.snapshots().at(c.typed.size());
        const Cell& before = cell_at(shown, FIELD_ROW, FIELD_FIRST - 1);
        EXPECT_EQ(before.ch, U' ');
        EXPECT_EQ(before.marks[0], 0u);
        const Cell& first = cell_at(shown, FIELD_ROW, FIELD_FIRST);
        EXPECT_EQ(first.ch, c.first_cell);
        std::vector<char32_t> marks;
        for (char32_t m : first.marks) {
            if (m != 0) marks.push_back(m);
        }
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(shown.column, c.cursor_column);
        EXPECT_EQ(glyph_at(shown, FIELD_ROW, BORDER_RIGHT), U'║');
        for (int column = FIELD_FIRST + 2; column < BORDER_RIGHT - 3; ++column) {
            EXPECT_EQ(cell_at(shown, FIELD_ROW, column).marks[0], 0u) << column;
        }
    }
}

}  // namespace
}  // namespace vellumin
