// The record number entry: editing the number field (six cells, more for longer
// counts), the cursor, confirming a number against the record count, and the
// beeps of refused keys.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "dialogs/dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/colour_roles.h"
#include "platform/headless/headless_platform.h"
#include "support/screen_helpers.h"

namespace vellumin {
namespace {

using test::attribute_of;
using test::changed_cells;
using test::row_text;
using test::span_has_attr;

// Row and column of the field's first cell. The prompt ends at column 51 and a blank follows it.
// The window grows only to the right, so both values hold for longer fields too.
constexpr int FIELD_ROW = 13;
constexpr int FIELD_COLUMN = 53;

// A number out of range beeps and opens a message box that names the range; the
// key after <Enter> in those scripts (<Esc>) closes the box, and the field is
// as it was.
TEST(RecordNumber, KeyScripts) {
    // One scripted run of the dialog. The length of field also states how many cells the field
    // must have, so a seven-cell case is written with seven characters, blanks included.
    struct Case {
        const char* name;
        std::int64_t record_count;
        const char* script;
        // At the last wait for a key: the field cells and the edit position.
        const char* field;
        // Counted in cells from the field's first one. It stops at the last cell instead of moving
        // past it, so a full six-cell field has position 5 and a full seven-cell field has
        // position 6.
        int position;
        // The confirmed number, or 0 when the dialog was given up. 0 can stand for that because a
        // typed 0 is refused.
        std::int64_t result;
        int beeps;
        bool closed_by_script;  // false: still open when the script ran out (then Esc)
    };
    // Some traces. "1234567" in six cells: the 6 lands in cell 5, the position stays there, and
    // the 7 overwrites it, leaving 123457. "12345<Ins>67": the 6 goes into cell 5, then the 7 is
    // inserted there and pushes the 6 out, again 123457. "123456<BS>": the position is 5, so cell
    // 4 goes, the 6 moves into its place, and "12346 " remains with the position at 4.
    const Case cases[] = {
        {"Enter on the untouched field gives up", 120, "<Enter>", "      ", 0, 0, 0, true},
        {"Esc gives up whatever the field holds", 120, "12<Esc>", "12    ", 2, 0, 0, true},
        {"zero alone beeps and stays", 120, "0<Enter><Esc>", "0     ", 1, 0, 1, false},
        {"the last record is accepted", 120, "120<Enter>", "120   ", 3, 120, 0, true},
        {"one past the last record beeps", 120, "121<Enter><Esc>", "121   ", 3, 0, 1, false},
        {"corrected after the beep", 120, "121<Enter><Esc><BS>0<Enter>", "120   ", 3, 120, 1, true},
        {"no records: every number beeps", 0, "1<Enter><Esc>", "1     ", 1, 0, 1, false},
        {"leading zeros read as decimal", 120, "010<Enter>", "010   ", 3, 10, 0, true},
        {"leading blanks are skipped", 120, "  5<Enter>", "  5   ", 3, 5, 0, true},
        {"a blank ends the number", 120, "12 34<Enter>", "12 34 ", 5, 12, 0, true},
        {"typed blanks only give up", 120, "   <Enter>", "      ", 3, 0, 0, true},
        {"a digit rubbed out gives up", 120, "1<BS><Enter>", "      ", 0, 0, 0, true},
        {"64-bit record count: ten cells", 5000000000, "999999<Enter>", "999999    ", 6, 999999, 0, true},
        {"a million records: seven cells", 1000000, "1000000<Enter>", "1000000", 6, 1000000, 0, true},
        {"past the last of 1234567 beeps", 1234567, "1234568<Enter><Esc>", "1234568", 6, 0, 1, false},
        {"eight digits in seven cells replace the last", 9999999, "12345678<Enter>", "1234568", 6, 1234568, 0,
         true},
        {"insert pushes out the last of seven cells", 1000000, "1234567<Home>", "1234567", 6, 0, 1, false},
        {"Del at the last of seven cells", 9999999, "1234567<Del><Enter>", "123456 ", 6, 123456, 0, true},

        {"seven digits in overwrite mode replace cell 5", 999999, "1234567<Enter>", "123457", 5, 123457, 0, true},
        {"position stays at 5 after the sixth digit", 120, "123456", "123456", 5, 0, 0, false},
        {"Right over blanks, digit at cell 5", 120, "<Right><Right><Right><Right><Right>7<Enter>", "     7", 5, 7, 0,
         true},
        {"Right at 5 beeps", 120, "<Right><Right><Right><Right><Right><Right>", "      ", 5, 0, 1, false},
        {"Left at 0 beeps", 120, "<Left>", "      ", 0, 0, 1, false},
        {"Left moves back over digits", 120, "12<Left><Left><Left>", "12    ", 0, 0, 1, false},
        {"overwrite in the middle", 120, "123<Left><Left>9", "193   ", 2, 0, 0, false},

        {"insert at 0 shifts the cells right", 120, "12345<Left><Left><Left><Left><Left><Ins>9", "912345", 1, 0, 0,
         false},
        {"insert pushes out cell 5", 120, "123456<Left><Left><Left><Left><Left><Ins>9", "912345", 1, 0, 0, false},
        {"insert in the middle", 120, "1234<Left><Left><Ins>9", "12934 ", 3, 0, 0, false},
        {"insert at 5 replaces cell 5", 120, "12345<Ins>67", "123457", 5, 0, 0, false},
        {"Ins twice is overwrite again", 120, "12<Left><Left><Ins><Ins>9", "92    ", 1, 0, 0, false},

        {"Del at 0 closes the gap", 120, "123<Left><Left><Left><Del>", "23    ", 0, 0, 0, false},
        {"Del in the middle", 120, "123<Left><Left><Del>", "13    ", 1, 0, 0, false},
        {"Del at 5 blanks cell 5 without a beep", 120, "123456<Del>", "12345 ", 5, 0, 0, false},
        {"Del on blanks does not beep", 120, "<Del><Del>", "      ", 0, 0, 0, false},
        {"Backspace at 3", 120, "123<BS>", "12    ", 2, 0, 0, false},
        {"Backspace in the middle", 120, "123<Left><BS>", "13    ", 1, 0, 0, false},
        {"Backspace at 5 takes cell 4 and moves cell 5", 120, "123456<BS>", "12346 ", 4, 0, 0, false},
        {"Backspace at 0 beeps", 120, "<BS>", "      ", 0, 0, 1, false},

        {"keys without meaning beep", 120, "<Up><Down>a<Tab><F1><F5><Home><End><PgUp>-", "      ", 0, 0, 10, false},
        {"a beep changes nothing", 120, "12<Up>3", "123   ", 3, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform for each case, so beeps, snapshots and unread keys of one script cannot
        // count towards the next.
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        // Copied before the dialog opens, to be compared with the screen after it has closed.
        const TextScreen before = platform.screen();
        // The keys are queued before the call because ask_record_number returns only once the
        // dialog is closed.
        test::press_script(platform, c.script);
        std::int64_t result = ask_record_number(platform, c.record_count);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(test::beep_count(platform), c.beeps);
        // A wait that finds no key left means the script ended with the dialog still open. In
        // "121<Enter><Esc>" the <Esc> closes only the message box, so the field waits once more
        // and the case is not closed by its script.
        EXPECT_EQ(platform.exhausted_waits() == 0, c.closed_by_script);
        // Catches a dialog that closes too early and leaves keys of the script unread.
        EXPECT_EQ(platform.keys_left(), 0u);
        // Must stop the test here, since back() on an empty list of snapshots is undefined.
        ASSERT_FALSE(platform.snapshots().empty());
        // Taken while waiting for the closing key, so it still shows the field as that key found
        // it. For "12<Esc>" that is "12    ", though the platform's own screen has been restored
        // by now.
        const TextScreen& last = platform.snapshots().back();
        const int cells = static_cast<int>(std::string(c.field).size());
        EXPECT_EQ(row_text(last, FIELD_ROW, FIELD_COLUMN, FIELD_COLUMN + cells - 1), c.field);
        // The cell just after the field must not have the field's colours. The text comparison
        // covers only the expected cells and would not notice a field that is too wide.
        EXPECT_NE(attr_at(last, FIELD_ROW, FIELD_COLUMN + cells), attribute_of(BLACK, CYAN));
        EXPECT_TRUE(last.cursor_visible);
        EXPECT_EQ(last.row, FIELD_ROW);
        EXPECT_EQ(last.column, FIELD_COLUMN + c.position);
        // Closing puts back what the window and its shadow covered; an empty string means that no
        // cell differs.
        EXPECT_EQ(changed_cells(before, platform.screen()), "");
        EXPECT_FALSE(platform.screen().cursor_visible);
    }
}

TEST(RecordNumber, ANumberOutOfRangeIsToldWithTheRange) {
    struct Case {
        const char* name;
        std::int64_t record_count;
        const char* script;
        // Looked for as a part of the message row, so the frame and blanks around it do not
        // matter.
        const char* told;
    };
    // The number is told as typed, not as read: "0999" keeps its zero. It ends where reading ends,
    // so " 200 5" is told as 200.
    const Case cases[] = {
        {"past the last", 120, "121<Enter>", "No record 121: the file has 120 records"},
        {"zero", 120, "0<Enter>", "No record 0: the file has 120 records"},
        {"leading zeros as typed", 120, "0999<Enter>", "No record 0999: the file has 120 records"},
        {"after blanks, to the blank after it", 120, " 200 5<Enter>", "No record 200: the file has 120 records"},
        {"one record", 1, "2<Enter>", "No record 2: the file has 1 record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        const TextScreen before = platform.screen();
        // The first <Esc> closes the message box and the second gives up the field, hence the
        // result 0 and just the one beep.
        test::press_script(platform, std::string(c.script) + "<Esc><Esc>");
        EXPECT_EQ(ask_record_number(platform, c.record_count), 0);
        EXPECT_EQ(test::beep_count(platform), 1);
        // For "2<Enter>" the waits are the empty field, the field with the 2, the box, and the
        // field again. That makes four snapshots, so typed is 1, the box is at 2 and the field
        // again at 3.
        const std::size_t typed = platform.snapshots().size() - 3;  // the box, the field again, then Esc
        const TextScreen& box = platform.snapshots().at(typed + 1);
        EXPECT_NE(row_text(box, 12).find(c.told), std::string::npos) << row_text(box, 12);
        const TextScreen& again = platform.snapshots().at(typed + 2);
        // The refused number stays in the field, ready to be corrected.
        EXPECT_EQ(changed_cells(platform.snapshots().at(typed), again), "");
        EXPECT_EQ(changed_cells(before, platform.screen()), "");
    }
}

TEST(RecordNumber, WindowPromptAndFieldLayout) {
    HeadlessPlatform platform;
    test::prepare_screen(platform);
    const TextScreen before = platform.screen();
    test::press_script(platform, "42<Enter>");
    EXPECT_EQ(ask_record_number(platform, 100), 42);
    // The first wait, before a key is read: the field is still empty.
    const TextScreen& first = platform.snapshots().at(0);
    // The window spans columns 18 to 63 and rows 11 to 15. A blank margin, one row high and three
    // columns wide, surrounds the double-line frame, whose sides stand in columns 21 and 60.
    EXPECT_EQ(row_text(first, 11, 18, 63), std::string(46, ' '));
    EXPECT_EQ(row_text(first, 12, 18, 63), "   \xC9" + std::string(38, '\xCD') + "\xBB   ");
    // The eight blanks after the prompt are column 52, the six field cells 53 to 58, and column
    // 59.
    EXPECT_EQ(row_text(first, 13, 18, 63),
              "   \xBA Enter record number to go to:" + std::string(8, ' ') + "\xBA   ");
    EXPECT_EQ(row_text(first, 13, 23, 51), "Enter record number to go to:");
    EXPECT_EQ(row_text(first, 14, 18, 63), "   \xC8" + std::string(38, '\xCD') + "\xBC   ");
    EXPECT_EQ(row_text(first, 15, 18, 63), std::string(46, ' '));
    for (int row = 11; row <= 15; ++row) {
        SCOPED_TRACE(row);
        // Only this row changes colour on its way across: dialog, field, dialog.
        if (row == FIELD_ROW) {
            EXPECT_TRUE(span_has_attr(first, row, 18, 52, role_attribute(ColourRole::Dialog)));
            EXPECT_TRUE(span_has_attr(first, row, 53, 58, attribute_of(BLACK, CYAN)));
            EXPECT_TRUE(span_has_attr(first, row, 59, 63, role_attribute(ColourRole::Dialog)));
        } else {
            EXPECT_TRUE(span_has_attr(first, row, 18, 63, role_attribute(ColourRole::Dialog)));
        }
    }
    // The shadow is two columns wide on the right and one row high below. It starts one row down
    // and two columns in, so the cells at row 11, column 64 and at row 16, column 19 must keep
    // their former attributes.
    EXPECT_TRUE(span_has_attr(first, 12, 64, 65, SHADOW_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(first, 15, 64, 65, SHADOW_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(first, 16, 20, 65, SHADOW_ATTRIBUTE));
    EXPECT_EQ(attr_at(first, 11, 64), attr_at(before, 11, 64));
    EXPECT_EQ(attr_at(first, 16, 19), attr_at(before, 16, 19));
    // The field after the digits, cursor following the edit position.
    const TextScreen& last = platform.snapshots().back();
    EXPECT_EQ(row_text(last, FIELD_ROW, 53, 58), "42    ");
    EXPECT_TRUE(span_has_attr(last, FIELD_ROW, 53, 58, attribute_of(BLACK, CYAN)));
    // Two digits typed from column 53 put the cursor at 55.
    EXPECT_EQ(last.column, 55);
    EXPECT_EQ(changed_cells(before, platform.screen()), "");
}

// A count of more than six digits gets a field of as many cells, and the window
// widens to the right by the cells added; up to 999,999 records it is as above.
TEST(RecordNumber, FieldAndWindowWidenForLongCounts) {
    // The cells are the digits of the record count, but at least six: 1,000,000 has seven digits,
    // and a trillion has thirteen.
    struct Case {
        const char* name;
        std::int64_t record_count;
        int cells;
    };
    const Case cases[] = {
        {"999,999 records", 999999, 6},
        {"1,000,000 records", 1000000, 7},
        {"a trillion records", 1000000000000, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        const TextScreen before = platform.screen();
        test::press_script(platform, "<Esc>");
        EXPECT_EQ(ask_record_number(platform, c.record_count), 0);
        const TextScreen& shown = platform.snapshots().at(0);
        // The window's last column. Thirteen cells give 63 + 13 - 6 = 70.
        const int right = 63 + c.cells - 6;
        // The 8 taken off are the two margins of three columns and the two sides of the frame.
        // With right at 70 this is 45; with six cells it is 38, as in the layout test.
        const int inner = right - 18 + 1 - 8;  // between the double lines
        EXPECT_EQ(row_text(shown, 12, 18, right), "   \xC9" + std::string(inner, '\xCD') + "\xBB   ");
        EXPECT_EQ(row_text(shown, 14, 18, right), "   \xC8" + std::string(inner, '\xCD') + "\xBC   ");
        EXPECT_EQ(row_text(shown, 13, 23, 51), "Enter record number to go to:");
        EXPECT_TRUE(span_has_attr(shown, FIELD_ROW, 53, 53 + c.cells - 1, attribute_of(BLACK, CYAN)));
        EXPECT_TRUE(span_has_attr(shown, FIELD_ROW, 53 + c.cells, right, role_attribute(ColourRole::Dialog)));
        EXPECT_TRUE(span_has_attr(shown, 12, right + 1, right + 2, SHADOW_ATTRIBUTE));
        EXPECT_TRUE(span_has_attr(shown, 16, 20, right + 2, SHADOW_ATTRIBUTE));
        // The first column beyond the shadow is untouched, so the window is no wider than the
        // count calls for.
        EXPECT_EQ(attr_at(shown, 12, right + 3), attr_at(before, 12, right + 3));
        EXPECT_EQ(changed_cells(before, platform.screen()), "");
    }
}

// Keys typed during long work, before the dialog and after a key in it.
TEST(RecordNumber, KeysTypedAheadOrWhileBusyAreDropped) {
    // The 7 is waiting before the dialog opens, and the 2 arrives while the 1 is still being
    // worked on. Neither may reach the field.
    HeadlessPlatform platform;
    test::prepare_screen(platform);
    platform.type_ahead(HeadlessPlatform::character('7'));
    platform.now_ms = LONG_WORK_MS;
    platform.press_busy(HeadlessPlatform::character('1'), LONG_WORK_MS, {HeadlessPlatform::character('2')});
    platform.press(HeadlessPlatform::ENTER);
    // The count of 120 lets a kept key show in the result: with the 2 kept it would be 12, with
    // the 7 kept 71, both within range.
    EXPECT_EQ(ask_record_number(platform, 120), 1);
    // One wait for the 1 and one for <Enter>; the dropped keys are not answered with a wait of
    // their own.
    EXPECT_EQ(platform.snapshots().size(), 2u);
    EXPECT_EQ(platform.exhausted_waits(), 0);
    EXPECT_EQ(test::beep_count(platform), 0);
}

// Both openings use the same platform, so text or insert mode left over from the first would show
// in the second. There the 4 must overwrite the 3; in insert mode the field would read 43, which
// is also in range.
TEST(RecordNumber, EveryOpeningStartsEmptyInOverwriteMode) {
    HeadlessPlatform platform;
    test::prepare_screen(platform);
    test::press_script(platform, "12<Ins><Esc>");
    EXPECT_EQ(ask_record_number(platform, 120), 0);
    test::press_script(platform, "3<Left>4<Enter>");
    EXPECT_EQ(ask_record_number(platform, 120), 4);
    EXPECT_EQ(row_text(platform.snapshots().back(), FIELD_ROW, 53, 58), "4     ");
}

}  // namespace
}  // namespace vellumin
