// The choice dialogs: the viewer selection and the overwrite prompt, their keys,
// the colours of the current choice, their geometry and the screen they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The expected colours come from the role table, so a change of palette there needs no change in
// these tests.
constexpr std::uint8_t GREY_WINDOW = role_attribute(ColourRole::Dialog);
constexpr std::uint8_t VIEWER_BAR = role_attribute(ColourRole::DialogHighlight);
constexpr std::uint8_t RED_WINDOW = role_attribute(ColourRole::Alert);
constexpr std::uint8_t SELECTED_BUTTON = attribute_of(BLACK, LIGHT_GREY);

// The label highlighted on a screen, -1 when none or more than one is.
int highlighted_label(const TextScreen& screen) {
    int found = -1;
    for (int i = 0; i < VIEWER_CHOICES; ++i) {
        // A label counts only when all its 15 cells have one colour. One that is partly painted
        // matches neither test and gives -1, so a bar of the wrong width fails too.
        if (span_has_attr(screen, 12 + i, 33, 47, VIEWER_BAR)) {
            if (found != -1) return -1;
            found = i;
        } else if (!span_has_attr(screen, 12 + i, 33, 47, GREY_WINDOW)) {
            return -1;
        }
    }
    return found;
}

TEST(SelectViewer, KeysMoveTheHighlightAndEnterStoresIt) {
    struct Case {
        const char* name;
        ViewerCharset start;
        const char* script;
        ViewerCharset end;
        // One entry for each key of the script, the closing Enter or Esc included, as the screen
        // is recorded before the key is read.
        std::vector<int> highlights;  // at each wait for a key
        int beeps;
    };
    // The numbers are label positions: DOS 0, Win 1, UTF-8 2, Auto 3, MARC-8 5, KOI8-R 9. In "Up
    // steps back" the bar goes 2, 1, 0 and then round to 9, where Enter stores KOI8-R. In "other
    // keys beep" five keys leave the bar on 1, so there are five beeps and six waits. The value 12
    // has no label, so the bar opens on 0 and Down takes it to Win.
    const Case cases[] = {
        {"opens on the current value", ViewerCharset::Utf8, "<Esc>", ViewerCharset::Utf8, {2}, 0},
        {"Enter at once keeps it", ViewerCharset::Win, "<Enter>", ViewerCharset::Win, {1}, 0},
        {"Down on UTF-8 goes on to Auto", ViewerCharset::Utf8, "<Down><Enter>", ViewerCharset::Auto, {2, 3}, 0},
        {"Down on KOI8-R wraps to DOS", ViewerCharset::Koi8r, "<Down><Enter>", ViewerCharset::Dos, {9, 0}, 0},
        {"Up on DOS wraps to KOI8-R", ViewerCharset::Dos, "<Up><Enter>", ViewerCharset::Koi8r, {0, 9}, 0},
        {"Down steps through", ViewerCharset::Dos, "<Down><Down><Enter>", ViewerCharset::Utf8, {0, 1, 2}, 0},
        {"Up steps back", ViewerCharset::Utf8, "<Up><Up><Up><Enter>", ViewerCharset::Koi8r, {2, 1, 0, 9}, 0},
        {"End goes to the last", ViewerCharset::Win, "<End><Enter>", ViewerCharset::Koi8r, {1, 9}, 0},
        {"Home goes to the first", ViewerCharset::Marc8, "<Home><Enter>", ViewerCharset::Dos, {5, 0}, 0},
        {"Esc after moving keeps the old value", ViewerCharset::Dos, "<Down><Esc>", ViewerCharset::Dos, {0, 1}, 0},
        {"other keys beep", ViewerCharset::Win, "<Left><Right>7a<F8><Enter>", ViewerCharset::Win, {1, 1, 1, 1, 1, 1}, 5},
        {"a value out of range starts on DOS", ViewerCharset{12}, "<Down><Enter>", ViewerCharset::Win, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        // Taken after the screen is prepared and before the dialog opens, so the comparison at the
        // end shows whether the dialog put back every cell it covered.
        const TextScreen before = platform.screen();
        test::press_script(platform, c.script);
        // select_viewer changes this variable in place on Enter and leaves it alone on Esc.
        ViewerCharset charset = c.start;
        select_viewer(platform, charset);
        EXPECT_EQ(charset, c.end);
        EXPECT_EQ(test::beep_count(platform), c.beeps);
        // The dialog was closed by the script's own last key, not because the keys ran out.
        EXPECT_EQ(platform.exhausted_waits(), 0);
        std::vector<int> highlights;
        for (const TextScreen& s : platform.snapshots()) highlights.push_back(highlighted_label(s));
        EXPECT_EQ(highlights, c.highlights);
        EXPECT_EQ(changed_cells(before, platform.screen()), "");
    }
}

TEST(SelectViewer, WindowTitleAndLabels) {
    HeadlessPlatform platform;
    test::prepare_screen(platform);
    const TextScreen before = platform.screen();
    ViewerCharset charset = ViewerCharset::Dos;
    // No key is scripted: the screen recorded at the first wait is all this test needs, and the
    // dialog still has to return and restore what it covered.
    select_viewer(platform, charset);
    const TextScreen& s = platform.snapshots().at(0);
    // The window is 25 columns wide, 28 to 52: three grey columns, the border and a blank on each
    // side of a 15-cell label. Row 10 is the grey margin above the border.
    EXPECT_EQ(row_text(s, 10, 28, 52), std::string(25, ' '));
    EXPECT_EQ(row_text(s, 11, 28, 52), "   \xC9\xCD Select Viewer \xCD\xBB   ");
    EXPECT_EQ(row_text(s, 12, 28, 52), "   \xBA\x20  DOS          \x20\xBA   ");
    // Needs one entry for each of the VIEWER_CHOICES labels, as the loop below indexes it by that
    // count.
    const char* const labels[] = {"  DOS          ", "  Win          ", "  UTF-8        ", "  Auto         ",
                                  "  Unicode      ", "  MARC-8       ", "  ISO 5426     ", "  Win-1251 full",
                                  "  Latin-1      ", "  KOI8-R       "};
    for (int i = 0; i < VIEWER_CHOICES; ++i) {
        EXPECT_EQ(row_text(s, 12 + i, 28, 52), std::string("   \xBA\x20") + labels[i] + "\x20\xBA   ");
        // Compares with the dialog's own table as well, so the table and the texts spelled out
        // above can't drift apart unnoticed.
        EXPECT_EQ(row_text(s, 12 + i, 33, 47), VIEWER_LABELS[i]);
    }
    // The window grew downward from its three-label shape: the bottom border
    // under the last label, one grey row, then the shadow.
    EXPECT_EQ(row_text(s, 22, 28, 52), "   \xC8" + std::string(17, '\xCD') + "\xBC   ");
    EXPECT_EQ(row_text(s, 23, 28, 52), std::string(25, ' '));
    // DOS is the current value, so only row 12 has the bar; the next label and the last one, in
    // row 21, stand for the others.
    EXPECT_TRUE(span_has_attr(s, 12, 33, 47, VIEWER_BAR));
    EXPECT_TRUE(span_has_attr(s, 13, 33, 47, GREY_WINDOW));
    EXPECT_TRUE(span_has_attr(s, 21, 33, 47, GREY_WINDOW));
    // The bar covers the label alone: the blank and the border on either side keep the window's
    // colour.
    EXPECT_TRUE(span_has_attr(s, 12, 28, 32, GREY_WINDOW));
    EXPECT_TRUE(span_has_attr(s, 12, 48, 52, GREY_WINDOW));
    EXPECT_TRUE(span_has_attr(s, 11, 28, 52, GREY_WINDOW));
    EXPECT_TRUE(span_has_attr(s, 23, 28, 52, GREY_WINDOW));
    // The shadow lies two columns to the right and one row down, so it starts in row 11, not 10,
    // and its bottom row 24 runs from column 30 to 54.
    EXPECT_TRUE(span_has_attr(s, 11, 53, 54, SHADOW_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(s, 23, 53, 54, SHADOW_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(s, 24, 30, 54, SHADOW_ATTRIBUTE));
    EXPECT_EQ(changed_cells(before, platform.screen()), "");
}

// The selected button on a screen at row 13 with the buttons from column 25,
// -1 when none or more than one is drawn selected.
int selected_button(const TextScreen& screen) {
    // The buttons are 11, 8 and 8 cells wide, blanks included, with one unpainted column between
    // them, 36 and 45.
    const int first[3] = {25, 37, 46};
    const int last[3] = {35, 44, 53};
    int found = -1;
    for (int i = 0; i < 3; ++i) {
        // As with the labels, a button must be painted over its full width; a partly painted one
        // gives -1.
        if (span_has_attr(screen, 13, first[i], last[i], SELECTED_BUTTON)) {
            if (found != -1) return -1;
            found = i;
        } else if (!span_has_attr(screen, 13, first[i], last[i], RED_WINDOW)) {
            return -1;
        }
    }
    return found;
}

TEST(AskOverwrite, KeysMoveTheSelectionAndEnterAnswers) {
    struct Case {
        const char* name;
        const char* script;
        OverwriteAnswer answer;
        std::vector<int> selections;  // at each wait for a key
        int beeps;
    };
    // Buttons are numbered 0 Overwrite, 1 Append, 2 Cancel, and the prompt opens on 1. Left twice
    // goes 1, 0 and round to 2; Right twice goes 1, 2 and round to 0. Esc answers Cancel whichever
    // button is selected, as the row that first moves to Overwrite shows. The four keys that do
    // nothing leave the selection on 1 through five waits.
    const Case cases[] = {
        {"Enter at once appends", "<Enter>", OverwriteAnswer::Append, {1}, 0},
        {"Left then Enter overwrites", "<Left><Enter>", OverwriteAnswer::Overwrite, {1, 0}, 0},
        {"Left on Overwrite wraps to Cancel", "<Left><Left><Enter>", OverwriteAnswer::Cancel, {1, 0, 2}, 0},
        {"Right on Cancel wraps to Overwrite", "<Right><Right><Enter>", OverwriteAnswer::Overwrite, {1, 2, 0}, 0},
        {"Right once is Cancel", "<Right><Enter>", OverwriteAnswer::Cancel, {1, 2}, 0},
        {"Esc on Overwrite cancels", "<Left><Esc>", OverwriteAnswer::Cancel, {1, 0}, 0},
        {"Esc at once cancels", "<Esc>", OverwriteAnswer::Cancel, {1}, 0},
        {"Up, Down and letters beep", "<Up><Down>y<Tab><Enter>", OverwriteAnswer::Append, {1, 1, 1, 1, 1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        const TextScreen before = platform.screen();
        test::press_script(platform, c.script);
        EXPECT_EQ(ask_overwrite(platform, "out.mrc"), c.answer);
        EXPECT_EQ(test::beep_count(platform), c.beeps);
        EXPECT_EQ(platform.exhausted_waits(), 0);
        std::vector<int> selections;
        for (const TextScreen& s : platform.snapshots()) selections.push_back(selected_button(s));
        EXPECT_EQ(selections, c.selections);
        // The saved part of the screen is put back for every answer, not only for Cancel.
        EXPECT_EQ(changed_cells(before, platform.screen()), "");
    }
}

TEST(AskOverwrite, WindowForOutMrc) {
    HeadlessPlatform platform;
    test::prepare_screen(platform);
    const TextScreen before = platform.screen();
    // The Esc only closes the prompt; the checks below use the screen recorded before it was read.
    platform.press(HeadlessPlatform::ESC);
    ask_overwrite(platform, "out.mrc");
    const TextScreen& s = platform.snapshots().at(0);
    // The message has 28 characters: 21 fixed ones and the 7 of the name.
    EXPECT_EQ(row_text(s, 12, 25, 52), "File out.mrc already exists.");
    EXPECT_EQ(row_text(s, 12, 19, 59), "   \xBA  File out.mrc already exists.   \xBA   ");
    EXPECT_EQ(row_text(s, 13, 19, 59), "   \xBA   Overwrite   Append   Cancel   \xBA   ");
    EXPECT_EQ(row_text(s, 13, 25, 35), " Overwrite ");
    EXPECT_EQ(row_text(s, 13, 37, 44), " Append ");
    EXPECT_EQ(row_text(s, 13, 46, 53), " Cancel ");
    EXPECT_EQ(row_text(s, 11, 19, 59), "   \xC9" + std::string(33, '\xCD') + "\xBB   ");
    for (int row = 10; row <= 15; ++row) {
        // Row 13 holds the selected button and so isn't red throughout; it is checked in three
        // pieces below.
        if (row == 13) continue;
        EXPECT_TRUE(span_has_attr(s, row, 19, 59, RED_WINDOW)) << row;
    }
    // Append is selected at the start.
    EXPECT_TRUE(span_has_attr(s, 13, 19, 36, RED_WINDOW));
    EXPECT_TRUE(span_has_attr(s, 13, 37, 44, SELECTED_BUTTON));
    EXPECT_TRUE(span_has_attr(s, 13, 45, 59, RED_WINDOW));
    // The saved rectangle is rows 10-16, columns 19-61.
    EXPECT_TRUE(span_has_attr(s, 11, 60, 61, SHADOW_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(s, 15, 60, 61, SHADOW_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(s, 16, 21, 61, SHADOW_ATTRIBUTE));
    // These three cells lie just outside the window and its shadow: right of the top row, where
    // the shadow hasn't begun, past the shadow's last column, and left of the window. They must
    // keep what was there before.
    EXPECT_EQ(attr_at(s, 10, 60), attr_at(before, 10, 60));
    EXPECT_EQ(attr_at(s, 16, 62), attr_at(before, 16, 62));
    EXPECT_EQ(attr_at(s, 12, 18), attr_at(before, 12, 18));
    EXPECT_EQ(changed_cells(before, platform.screen()), "");
}

TEST(AskOverwrite, GeometryFollowsTheMessageLength) {
    struct Case {
        const char* name;
        std::string out_name;
        int left, right;    // window columns
        int message_first;  // the message's first column
    };
    // The message is the name plus 21 characters, n in all. Up to 29 the window stays 41 columns
    // wide and the message is centred in it, with the odd column left on the right: 22 characters
    // start at 28. Above that the width is n + 12 and the message starts six columns in. For 41
    // characters that is 53 columns, (80 - 53) / 2 = 13 for the left edge, 65 for the right one
    // and 19 for the text.
    const Case cases[] = {
        {"empty name, 21 characters", "", 19, 59, 29},
        {"22 characters", "a", 19, 59, 28},
        {"29 characters: still the fixed window", "data.mrc", 19, 59, 25},
        {"30 characters: a window of n + 12", "data1.mrc", 19, 60, 25},
        {"41 characters", "catalogue-output.mrc", 13, 65, 19},
        {"66 characters: the widest window", std::string(41, 'n') + ".mrc", 1, 78, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        const TextScreen before = platform.screen();
        ask_overwrite(platform, c.out_name);
        const TextScreen& s = platform.snapshots().at(0);
        const std::string message = "File " + c.out_name + " already exists.";
        EXPECT_EQ(row_text(s, 12, c.message_first, c.message_first + static_cast<int>(message.size()) - 1), message);
        // The buttons keep their columns whatever the window's width.
        EXPECT_EQ(row_text(s, 13, 25, 53), " Overwrite   Append   Cancel ");
        EXPECT_TRUE(span_has_attr(s, 10, c.left, c.right, RED_WINDOW));
        // The border's corners are three columns inside the window's edges, at every width.
        EXPECT_EQ(char_at(s, 11, c.left + 3), 0xC9);
        EXPECT_EQ(char_at(s, 11, c.right - 3), 0xBB);
        EXPECT_TRUE(span_has_attr(s, 16, c.left + 2, c.right + 2, SHADOW_ATTRIBUTE));
        // The widest window starts in column 1, so it has no cell to its left to compare.
        if (c.left > 1) {
            EXPECT_EQ(attr_at(s, 10, c.left - 1), attr_at(before, 10, c.left - 1));
        }
        // The first column past the shadow exists only when the window leaves room for it: a right
        // edge of 78 puts the shadow's end in column 80.
        if (c.right + 3 <= SCREEN_COLUMNS) {
            EXPECT_EQ(attr_at(s, 16, c.right + 3), attr_at(before, 16, c.right + 3));
        }
        EXPECT_EQ(changed_cells(before, platform.screen()), "");
    }
}

TEST(AskOverwrite, NameTooLongForTheWindowLosesItsMiddle) {
    HeadlessPlatform platform;
    test::prepare_screen(platform);
    const TextScreen before = platform.screen();
    const std::string out_name = "/home/reader/exports/catalogue/records-copied-today.mrc";  // 55 characters
    ask_overwrite(platform, out_name);
    const TextScreen& s = platform.snapshots().at(0);
    // The widest message is 66 characters, which leaves 66 - 21 = 45 for the name: 21 from its
    // start, three dots and 21 from its end.
    const std::string message = "File " + shorten_middle(out_name, 45) + " already exists.";
    // The column numbers below hold only for this length, so a different one stops the test here.
    ASSERT_EQ(message.size(), 66u);
    EXPECT_EQ(row_text(s, 12, 7, 72), message);
    // Spelled out because the expected message above is built with shorten_middle itself; these
    // two pieces also fix where the cut falls.
    EXPECT_EQ(row_text(s, 12, 7, 35), "File /home/reader/exports/...");
    EXPECT_EQ(row_text(s, 12, 36, 72), "ords-copied-today.mrc already exists.");
    EXPECT_EQ(row_text(s, 13, 25, 53), " Overwrite   Append   Cancel ");
    EXPECT_TRUE(span_has_attr(s, 16, 3, 80, SHADOW_ATTRIBUTE));
    EXPECT_EQ(changed_cells(before, platform.screen()), "");
}

}  // namespace
}  // namespace vellumin
