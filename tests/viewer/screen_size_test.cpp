// The whole program on screens of other sizes than 80 x 25: the frame, both views
// and every dialog laid out for the size, resizes while a dialog is open or the
// view is scrolled to its end, the notice of a screen too small, and the mouse
// on the key bar.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "cli/startup.h"
#include "dialogs/dialogs.h"
#include "dialogs/progress.h"
#include "platform/colour_roles.h"
#include "records/record_finder.h"
#include "records/spool.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"
#include "viewer/scan_progress.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

struct Size {
    const char* name;
    int rows, columns;
    int row_offset, column_offset;  // where the dialogs of the 80 x 25 design stand
};
constexpr Size SIZES[] = {
    {"80 x 24", 24, 80, 0, 0},
    {"80 x 25", 25, 80, 0, 0},
    {"132 x 43", 43, 132, 9, 26},
    {"300 x 100", 100, 300, 37, 110},
};

constexpr std::uint8_t TITLE_ATTRIBUTE = role_attribute(ColourRole::Title);
constexpr std::uint8_t NUMBER_ATTRIBUTE = role_attribute(ColourRole::KeyBar);
constexpr std::uint8_t VIEW_ATTRIBUTE = role_attribute(ColourRole::WorkArea);
constexpr std::uint8_t FRAME_ATTRIBUTE = role_attribute(ColourRole::Backdrop);
constexpr std::uint8_t DOUBLE_DOWN_AND_RIGHT = 0xC9;  // ╔

std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// A record with one subfield text of `length` letters and 60 more subfields,
// long enough to scroll on every screen size of these tests.
std::string tall_record(int length = 10) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    std::string data = "10\x1f" "a" + text;
    for (int i = 0; i < 120; ++i) data += "\x1f" "b" + std::to_string(i);
    return marc_record({{"001", "tall"}, {"245", data}});
}

// Each test runs once a size, on a screen of that size from the start.
class ScreenSizes : public ViewerRun, public ::testing::WithParamInterface<Size> {
protected:
    void SetUp() override {
        ViewerRun::SetUp();
        resize_screen(platform.screen(), GetParam().rows, GetParam().columns);
    }
};

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenSizes, ::testing::ValuesIn(SIZES),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

TEST_P(ScreenSizes, FrameFillsTheScreen) {
    const Size& size = GetParam();
    {
        write_file("books.mrc", numbered_records(7));
        platform.press(HP::ESC);
        ASSERT_EQ(run_on("books.mrc"), 0);
        const TextScreen& shown = screen_at(0);
        ASSERT_EQ(shown.columns, size.columns);
        ASSERT_EQ(shown.rows, size.rows);
        // The title row across the full width, the counter ending in the last column but one.
        EXPECT_TRUE(span_has_attr(shown, 1, 1, size.columns, TITLE_ATTRIBUTE));
        EXPECT_EQ(row_text(shown, 1, size.columns - 6, size.columns), " 1 / 7 ");
        EXPECT_EQ(row_text(shown, 1, 1, 12), " Vellumine: ");
        // The bar on the last row: today's labels, the columns past 80 blank in the labels' colours.
        const int bar = size.rows;
        EXPECT_EQ(row_text(shown, bar, 1, 80),
                  "1Info   2Save   3Filter 4MARC   5Go to  6Damage 7Search 8Viewer 9Export 10Quit  ");
        EXPECT_EQ(attr_at(shown, bar, 1), NUMBER_ATTRIBUTE);
        EXPECT_EQ(attr_at(shown, bar, 26), TITLE_ATTRIBUTE);
        EXPECT_EQ(row_text(shown, bar, 80, size.columns), blanks(size.columns - 79));
        EXPECT_TRUE(span_has_attr(shown, bar, 80, size.columns, TITLE_ATTRIBUTE));
        // The work area: every row between, the frame's first and last columns untouched.
        EXPECT_EQ(row_text(shown, 2, 1, 13), " ldr      000");
        EXPECT_EQ(attr_at(shown, bar - 1, 1), FRAME_ATTRIBUTE);
        EXPECT_EQ(attr_at(shown, bar - 1, size.columns), FRAME_ATTRIBUTE);
        EXPECT_TRUE(span_has_attr(shown, bar - 1, 2, size.columns - 1, VIEW_ATTRIBUTE));
    }
}

TEST_P(ScreenSizes, ViewsUseTheWidthAndEveryRow) {
    const Size& size = GetParam();
    {
        const int text_width = size.columns - 11;
        // A text one longer than a line: its last letter starts the second line.
        write_file("tall.mrc", tall_record(text_width + 1));
        platform.press(HP::F4);
        ASSERT_EQ(run_on("tall.mrc"), 0);
        const TextScreen& fields = screen_at(0);
        std::string letters;
        for (int i = 0; i < text_width + 1; ++i) letters += static_cast<char>('a' + i % 26);
        EXPECT_EQ(row_text(fields, 4, 2, 10), "245 10 a ");
        EXPECT_EQ(row_text(fields, 4, 11, size.columns - 1), letters.substr(0, static_cast<std::size_t>(text_width)));
        EXPECT_EQ(row_text(fields, 5, 2, 12), "         " + letters.substr(static_cast<std::size_t>(text_width), 1) + " ");
        // The last row of the work area holds a line, the bar stays below it.
        EXPECT_NE(row_text(fields, size.rows - 1, 2, 12), blanks(11));
        EXPECT_EQ(row_text(fields, size.rows, 1, 5), "1Info");

        // The raw view: width - 2 bytes a line.
        const TextScreen& raw = screen_at(1);
        const std::string bytes = tall_record(text_width + 1);
        const auto line = static_cast<std::size_t>(size.columns - 2);
        EXPECT_EQ(row_text(raw, 2, 2, size.columns - 1), bytes.substr(0, line));
        EXPECT_EQ(row_text(raw, 3, 2, size.columns - 1), bytes.substr(line, line));
        EXPECT_EQ(row_text(raw, size.rows, 26, 31), "Fields");
    }
}

// Each dialog as it stands on each size: its frame corner, a text of it and its
// shadow, moved by the size's offsets; at 80 x 24 the viewer selection, which
// would reach the bar, moves up a row. Each closes leaving the screen as it was.
TEST_P(ScreenSizes, DialogsArePlacedForTheSize) {
    struct Dialog {
        const char* name;
        KeyValue key;
        int top, left, right;  // the window of the design
        int text_row, text_column;
        const char* text;
        int rows_up_at_24;
    };
    const Dialog dialogs[] = {
        {"file information", HP::F1, 6, 16, 63, 7, 34, " File Info ", 0},
        {"record number entry", HP::F5, 11, 18, 63, 13, 23, "Enter record number to go to:", 0},
        {"viewer selection", HP::F8, 10, 28, 52, 11, 33, " Select Viewer ", 1},
        {"overwrite prompt", HP::F2, 10, 19, 59, 12, 25, "File out.mrc already exists.", 0},
        {"search text", HP::F7, 11, 8, 72, 13, 13, "Search for:", 0},
    };
    const Size& size = GetParam();
    write_file("books.mrc", numbered_records(3));
    write_file("out.mrc", "");
    for (const Dialog& dialog : dialogs) {
        platform.press(dialog.key);
        platform.press(HP::ESC);
    }
    ASSERT_EQ(run_on("books.mrc"), 0);
    std::size_t wait = 0;
    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        const TextScreen& before = screen_at(wait);
        const TextScreen& shown = screen_at(wait + 1);
        const TextScreen& after = screen_at(wait + 2);
        wait += 2;
        const int up = size.rows == 24 ? dialog.rows_up_at_24 : 0;
        const int row = size.row_offset - up, column = size.column_offset;
        EXPECT_EQ(char_at(shown, dialog.top + 1 + row, dialog.left + 3 + column), DOUBLE_DOWN_AND_RIGHT);
        const std::string text = dialog.text;
        EXPECT_EQ(row_text(shown, dialog.text_row + row, dialog.text_column + column,
                           dialog.text_column + column + static_cast<int>(text.size()) - 1),
                  text);
        EXPECT_EQ(attr_at(shown, dialog.top + 1 + row, dialog.right + 1 + column), SHADOW_ATTRIBUTE);
        EXPECT_TRUE(before.cells == after.cells) << "the dialog put back what it covered";
    }
}

TEST_P(ScreenSizes, MessageBoxAndProgressWindowArePlacedForTheSize) {
    const Size& size = GetParam();
    write_file("bad.mrc", "not a record\n");
    platform.press(HP::ENTER);
    ASSERT_EQ(run_on("bad.mrc"), 1);
    // "bad.mrc doesn't appear to be a MARC file": 40 cells, the window's left column 14.
    const TextScreen& box = screen_at(0);
    EXPECT_EQ(row_text(box, 12 + size.row_offset, 20 + size.column_offset, 59 + size.column_offset),
              "bad.mrc doesn't appear to be a MARC file");
    EXPECT_EQ(char_at(box, 11 + size.row_offset, 17 + size.column_offset), DOUBLE_DOWN_AND_RIGHT);

    // The progress window shows only while the scan runs: drawn here on its own.
    TextScreen screen;
    resize_screen(screen, size.rows, size.columns);
    ProgressBar bar(screen);
    bar.draw();
    bar.fill_to(5);
    EXPECT_EQ(char_at(screen, 12 + size.row_offset, 27 + size.column_offset), DOUBLE_DOWN_AND_RIGHT);
    EXPECT_EQ(row_text(screen, 13 + size.row_offset, 30 + size.column_offset, 49 + size.column_offset),
              std::string(5, '\xDB') + std::string(15, '\xB0'));

    // The same window counts the bytes of input copied from a pipe.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string bytes(5000, 'x');
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    int copy = open_unlinked_temporary(dir().string());
    ASSERT_GE(copy, 0);
    EXPECT_EQ(spool_input(ends[0], copy, {}, copy_window_sink(platform)).outcome, SpoolOutcome::Copied);
    EXPECT_EQ(row_text(platform.screen(), 13 + size.row_offset, 30 + size.column_offset, 49 + size.column_offset),
              "     5000 bytes read");
    EXPECT_EQ(char_at(platform.screen(), 12 + size.row_offset, 27 + size.column_offset), DOUBLE_DOWN_AND_RIGHT);
    ::close(ends[0]);
    ::close(copy);
}

// A run on a platform of its own, for screens to compare with those of the fixture's run.
// The cells that differ between two screens of one size, as "row,column ...".
std::string changed_cells(const TextScreen& expected, const TextScreen& shown) {
    if (expected.rows != shown.rows || expected.columns != shown.columns) return "the size";
    std::string out;
    for (int row = 1; row <= shown.rows; ++row) {
        for (int column = 1; column <= shown.columns; ++column) {
            if (cell_at(expected, row, column) == cell_at(shown, row, column)) continue;
            out += (out.empty() ? "" : " ") + std::to_string(row) + "," + std::to_string(column);
        }
    }
    return out;
}

std::vector<TextScreen> screens_of_run(const std::string& file, int rows, int columns,
                                       const std::vector<KeyValue>& keys, const std::vector<std::string>& options = {}) {
    HeadlessPlatform other;
    other.keep_snapshots = true;
    resize_screen(other.screen(), rows, columns);
    for (KeyValue key : keys) other.press(key);
    std::FILE* out = std::tmpfile();
    std::vector<std::string> args = {"vellumin"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file);
    run_viewer(args, [&other]() -> Platform& { return other; }, out);
    std::fclose(out);
    return other.snapshots();
}

// A window's frame as it stands on a screen: the corners of its double border.
struct FoundFrame {
    int top, left, bottom, right;
};

// The first top-left corner of a border, read row by row, and the rest of that
// border: its top-right corner on the same row, the sides down to the bottom
// corners. Nothing when there is no corner or the border is not whole.
std::optional<FoundFrame> whole_frame(const TextScreen& screen) {
    constexpr std::uint8_t HORIZONTAL_DOWN_LEFT = 0xBB, VERTICAL = 0xBA, UP_RIGHT = 0xC8, UP_LEFT = 0xBC;
    for (int row = 1; row <= screen.rows; ++row) {
        for (int column = 1; column <= screen.columns; ++column) {
            if (char_at(screen, row, column) != DOUBLE_DOWN_AND_RIGHT) continue;
            FoundFrame frame{row, column, 0, 0};
            for (int c = column + 1; c <= screen.columns && frame.right == 0; ++c) {
                if (char_at(screen, row, c) == HORIZONTAL_DOWN_LEFT) frame.right = c;
            }
            for (int r = row + 1; r <= screen.rows && frame.bottom == 0; ++r) {
                if (char_at(screen, r, column) == UP_RIGHT) frame.bottom = r;
                else if (char_at(screen, r, column) != VERTICAL) return std::nullopt;
            }
            if (frame.right == 0 || frame.bottom == 0) return std::nullopt;
            for (int r = row + 1; r < frame.bottom; ++r) {
                if (char_at(screen, r, frame.right) != VERTICAL) return std::nullopt;
            }
            if (char_at(screen, frame.bottom, frame.right) != UP_LEFT) return std::nullopt;
            return frame;
        }
    }
    return std::nullopt;
}

using SmallestScreen = ViewerRun;

// At 80 x 20 every window stands whole between the title row and the key bar:
// its frame, the row and columns around it, and its shadow below and to the right.
TEST_F(SmallestScreen, EveryWindowStandsWholeAboveTheBar) {
    constexpr int ROWS = 20, COLUMNS = 80;
    write_file("books.mrc", numbered_records(3));
    write_file("out.mrc", "");
    write_file("bad.mrc", "not a record\n");
    write_file("tail.mrc", numbered_records(3) + titled_record(std::string(200, 'z')).substr(0, 150));
    // The screen a run at 80 x 20 shows once the keys have opened the window.
    const auto after = [&](const char* file, std::vector<KeyValue> keys) {
        return [file, keys]() -> TextScreen {
            const std::vector<TextScreen> screens = screens_of_run(file, ROWS, COLUMNS, keys);
            return screens.size() > keys.size() ? screens[keys.size()] : TextScreen{};
        };
    };
    const KeyValue nine = HP::character('9'), h = HP::character('h'), d = HP::character('d');
    struct Window {
        const char* name;
        std::function<TextScreen()> shown;
    };
    const Window windows[] = {
        {"message box", after("books.mrc", {HP::F6})},
        {"message box at the start", after("bad.mrc", {})},
        {"file information", after("books.mrc", {HP::F1})},
        {"file information of a file that ends inside a record", after("tail.mrc", {HP::F1})},
        {"help", after("books.mrc", {h})},
        {"help from the file information", after("books.mrc", {HP::F1, HP::F1})},
        {"record number entry", after("books.mrc", {HP::F5})},
        {"a number out of range, over the entry", after("books.mrc", {HP::F5, nine, nine, HP::ENTER})},
        {"search text", after("books.mrc", {HP::F7})},
        {"filter query", after("books.mrc", {HP::F3})},
        {"viewer selection", after("books.mrc", {HP::F8})},
        {"overwrite prompt", after("books.mrc", {HP::F2})},
        {"details", after("books.mrc", {d})},
        {"details scrolled to the end", after("books.mrc", {d, HP::END})},
        {"progress window",
         [] {
             TextScreen screen;
             resize_screen(screen, ROWS, COLUMNS);
             ProgressBar bar(screen);
             bar.draw();
             return screen;
         }},
        {"copy window",
         [] {
             TextScreen screen;
             resize_screen(screen, ROWS, COLUMNS);
             draw_copy_window(screen, 5000);
             return screen;
         }},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        const TextScreen shown = window.shown();
        ASSERT_EQ(shown.rows, ROWS);
        const std::optional<FoundFrame> frame = whole_frame(shown);
        ASSERT_TRUE(frame) << "no whole frame";
        // The frame stands a row and three columns inside its window; the shadow
        // falls a row below the window and two columns to the right of it.
        const int window_top = frame->top - 1, window_bottom = frame->bottom + 1;
        const int shadow_row = window_bottom + 1, shadow_right = frame->right + 3 + 2;
        EXPECT_GE(window_top, 2) << "below the title row";
        EXPECT_LE(shadow_row, ROWS - 1) << "the shadow above the bar";
        EXPECT_LE(shadow_right, COLUMNS);
        EXPECT_EQ(attr_at(shown, shadow_row, shadow_right), SHADOW_ATTRIBUTE);
        EXPECT_EQ(attr_at(shown, frame->top, shadow_right), SHADOW_ATTRIBUTE);
        // Window cells have the window's colours, not the shadow's.
        EXPECT_NE(attr_at(shown, window_bottom, frame->left), SHADOW_ATTRIBUTE);
        if (std::string(window.name).find("window") == std::string::npos) {
            EXPECT_EQ(row_text(shown, ROWS, 1, 5), "1Info") << "the key bar in sight";
        }
    }
}

// The Details window at 80 x 20: the same lines as at 80 x 25, five fewer a
// page, its bottom border raised with them; given back the rows by a resize at
// its last page, it is the window a run at 80 x 25 shows there.
TEST_F(SmallestScreen, DetailsShowFewerLinesAPage) {
    std::vector<FieldParts> fields;
    for (int i = 0; i < 20; ++i) fields.push_back({"5" + std::to_string(10 + i), "  \x1f" "anote"});
    write_file("long.mrc", marc_record(fields));
    const KeyValue d = HP::character('d');
    const std::vector<TextScreen> small = screens_of_run("long.mrc", 20, 80, {d, HP::PGDN, HP::END});
    const std::vector<TextScreen> full = screens_of_run("long.mrc", 25, 80, {d, HP::END});
    ASSERT_GE(small.size(), 4u);
    ASSERT_GE(full.size(), 3u);
    // 43 lines: the summary and its verdict, the leader's heading and 16
    // positions, the directory's heading, its columns and 20 entries, two blanks.
    constexpr int LINES = 43, SMALL_PAGE = 13, FULL_PAGE = 18, TOP = 4;
    EXPECT_EQ(row_text(full[1], 3, 55, 72), " lines 1-18 of 43 ");
    EXPECT_EQ(row_text(small[1], 3, 55, 72), " lines 1-13 of 43 ");
    EXPECT_EQ(row_text(small[2], 3, 54, 72), " lines 14-26 of 43 ");
    EXPECT_EQ(row_text(small[3], 3, 54, 72), " lines 31-43 of 43 ");
    EXPECT_EQ(row_text(small[1], TOP + SMALL_PAGE, 16, 23), " Up Down") << "the keys on the raised border";
    for (int i = 0; i < SMALL_PAGE; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row_text(small[1], TOP + i, 6, 73), row_text(full[1], TOP + i, 6, 73)) << "the first page";
        EXPECT_EQ(row_text(small[3], TOP + i, 6, 73), row_text(full[2], TOP + FULL_PAGE - SMALL_PAGE + i, 6, 73))
            << "the last page";
    }
    static_assert(LINES > SMALL_PAGE * 3);

    // At its last page, the screen grows to 80 x 25.
    platform.keep_snapshots = true;
    resize_screen(platform.screen(), 20, 80);
    for (KeyValue key : {d, HP::END}) platform.press(key);
    platform.press_resize(25, 80);
    ASSERT_EQ(run_on("long.mrc"), 0);
    ASSERT_GT(waits(), 3u);
    EXPECT_EQ(changed_cells(full[2], screen_at(3)), "");
    EXPECT_TRUE(platform.tones().empty());
}

using Resizing = ViewerRun;

TEST_F(Resizing, GoToDialogMovesWithItsDigitsAndStillGoes) {
    write_file("many.mrc", numbered_records(20));
    platform.press(HP::F5);
    platform.press_text("1");
    platform.press_resize(43, 132);
    platform.press_text("2");
    platform.press(HP::ENTER);
    ASSERT_EQ(run_on("many.mrc"), 0);
    // A resize is handed over at the wait of the key before it, so the dialog's
    // new place is the next wait's screen.
    const TextScreen& moved = screen_at(3);
    ASSERT_EQ(moved.columns, 132);
    // The design's rows and columns, 9 rows down and 26 columns right.
    EXPECT_EQ(char_at(moved, 12 + 9, 21 + 26), DOUBLE_DOWN_AND_RIGHT);
    EXPECT_EQ(row_text(moved, 13 + 9, 23 + 26, 51 + 26), "Enter record number to go to:");
    EXPECT_EQ(row_text(moved, 13 + 9, 53 + 26, 58 + 26), "1     ");
    EXPECT_TRUE(moved.cursor_visible);
    EXPECT_EQ(moved.row, 13 + 9);
    EXPECT_EQ(moved.column, 54 + 26) << "the cursor where the next digit goes";
    // Below the dialog: the new layout, the title row across all 132 columns.
    EXPECT_TRUE(span_has_attr(moved, 1, 1, 132, role_attribute(ColourRole::Title)));
    EXPECT_EQ(row_text(moved, 43, 1, 5), "1Info");
    const TextScreen& gone_to = screen_at(5);
    EXPECT_EQ(row_text(gone_to, 1, 121, 131), "    12 / 20");
    EXPECT_EQ(row_text(gone_to, 3, 2, 12), "001      12");
}

TEST_F(Resizing, ClosedDialogLeavesTheNewLayoutBehind) {
    write_file("tall.mrc", tall_record());
    platform.press(HP::F8);
    platform.press(HP::DOWN);
    platform.press_resize(43, 132);
    platform.press(HP::ESC);
    ASSERT_EQ(run_dos_sorted("tall.mrc"), 0);
    const TextScreen& moved = screen_at(3);
    // The highlight stayed on the second choice.
    EXPECT_EQ(attr_at(moved, 13 + 9, 33 + 26), role_attribute(ColourRole::DialogHighlight));
    EXPECT_EQ(attr_at(moved, 12 + 9, 33 + 26), role_attribute(ColourRole::Dialog));
    // Closed: every cell as a run that started at 132 x 43 shows it.
    const std::vector<TextScreen> fresh = screens_of_run("tall.mrc", 43, 132, {HP::ESC}, DOS_SORTED);
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(screen_at(4).cells == fresh[0].cells);
}

// Every dialog, its state changed by keys and then given a new size, stands in
// its new place as the same dialog opened at that size with the same keys: the
// same cells, the same cursor. Closed, it leaves what that run leaves.
TEST_F(Resizing, EveryDialogMovesWithItsState) {
    struct Dialog {
        const char* name;
        std::vector<KeyValue> keys;  // the opening key, then keys that change the state
    };
    const KeyValue one = HP::character('1'), two = HP::character('2'), a = HP::character('a'), b = HP::character('b');
    const Dialog dialogs[] = {
        {"message box", {HP::F6}},  // "No damaged record"
        {"file information", {HP::F1}},
        {"record number entry: digits, cursor and insert mode", {HP::F5, one, two, HP::LEFT, HP::INS}},
        {"search text: text, cursor and insert mode", {HP::F7, a, b, HP::HOME, HP::INS}},
        {"viewer selection: the highlight", {HP::F8, HP::DOWN, HP::DOWN}},
        {"overwrite prompt: the button selected", {HP::F2, HP::RIGHT}},
    };
    write_file("books.mrc", numbered_records(20));
    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        write_file("out.mrc", "");
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        for (KeyValue key : dialog.keys) platform.press(key);
        platform.press_resize(43, 132);
        platform.press(HP::ESC);
        ASSERT_EQ(run_on("books.mrc"), 0);
        std::vector<KeyValue> fresh_keys = dialog.keys;
        fresh_keys.push_back(HP::ESC);
        const std::vector<TextScreen> fresh = screens_of_run("books.mrc", 43, 132, fresh_keys);
        // The state shows at the wait after the last key; a resize is handed over
        // at that wait, so the moved dialog is the next wait's screen.
        const std::size_t state = dialog.keys.size();
        ASSERT_GT(waits(), state + 2);
        ASSERT_GT(fresh.size(), state + 1);
        const TextScreen& moved = screen_at(state + 1);
        const TextScreen& opened_there = fresh[state];
        ASSERT_EQ(moved.columns, 132);
        EXPECT_EQ(changed_cells(opened_there, moved), "");
        EXPECT_EQ(moved.cursor_visible, opened_there.cursor_visible);
        if (opened_there.cursor_visible) {
            EXPECT_EQ(moved.row, opened_there.row);
            EXPECT_EQ(moved.column, opened_there.column);
        }
        EXPECT_EQ(changed_cells(fresh[state + 1], screen_at(state + 2)), "") << "closed";
        EXPECT_TRUE(platform.tones().empty());
    }
}

// A session on its own platform, its file indexed or not, the screen drawn.
struct QuietSession {
    explicit QuietSession(const std::string& path, bool indexed) : session(platform) {
        EXPECT_TRUE(session.file.stream.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE));
        session.file.size = posix_file_length(session.file.stream.fd());
        session.file.record = record_new(MarcFormat::Usmarc);
        session.file.scan_settings = {100, 2};
        if (indexed) {
            EXPECT_EQ(build_index(session), WorkEnd::Done);
        }
        redraw_screen(session);
    }
    HeadlessPlatform platform;
    Session session;
    ScreenBackdrop backdrop{session};
};

// The index scan's window given a new size before the scan took anything: the
// screen below drawn for the size, the window in its new place with its bar.
TEST_F(Resizing, IndexProgressWindowMovesToTheNewSize) {
    std::string bytes;
    for (int i = 0; i < 30; ++i) bytes += titled_record("Record " + std::to_string(i));
    QuietSession quiet(write_file("long.mrc", bytes).string(), false);
    quiet.platform.press_resize(43, 132);
    std::string bar_before;
    bool moved_seen = false;
    TextScreen moved;
    quiet.platform.on_poll = [&] {
        const TextScreen& screen = quiet.platform.screen();
        if (bar_before.empty()) {
            bar_before = row_text(screen, 13, 30, 49);
            quiet.platform.wait_for_key();  // hands the new size over
        } else if (!moved_seen && quiet.platform.keys_left() == 0) {
            // The first look after the new size was read and acted on.
            moved = screen;
            moved_seen = true;
        }
    };
    ASSERT_EQ(build_index(quiet.session), WorkEnd::Done);
    ASSERT_TRUE(moved_seen);
    EXPECT_EQ(bar_before, std::string(20, '\xB0'));
    ASSERT_EQ(moved.columns, 132);
    EXPECT_EQ(char_at(moved, 12 + 9, 27 + 26), DOUBLE_DOWN_AND_RIGHT);
    EXPECT_EQ(row_text(moved, 13 + 9, 30 + 26, 49 + 26), bar_before);
    EXPECT_TRUE(span_has_attr(moved, 1, 1, 132, TITLE_ATTRIBUTE)) << "the screen below, for the new size";
    EXPECT_EQ(quiet.session.file.record_count, 30);
}

// A search's window, some cells of its bar full, given a new size: the screen
// below drawn for the size, the window in its new place with the same cells,
// and once the search ends, what the window covered there back.
TEST_F(Resizing, SearchProgressWindowMovesWithItsBar) {
    std::string bytes;
    for (int i = 0; i < 15; ++i) bytes += titled_record("free " + std::to_string(i));
    for (int i = 0; i < 15; ++i) bytes += titled_record("held " + std::to_string(i));
    QuietSession quiet(write_file("long.mrc", bytes).string(), true);
    HeadlessPlatform& platform = quiet.platform;
    platform.press_resize(43, 132);
    // The records after the first 15 are tested only once the window has moved,
    // so the bar stops with some cells full until then.
    std::atomic<bool> release{false};
    constexpr int MOST_LOOKS = 1000;  // a window that never shows ends the test
    int looks = 0;
    std::string bar_before;
    TextScreen moved;
    platform.clock_step_ms = 100;
    platform.on_poll = [&] {
        const TextScreen& screen = platform.screen();
        if (++looks == MOST_LOOKS) release = true;
        if (release) return;
        if (!bar_before.empty()) {
            // The first look after the new size was read and acted on.
            if (platform.keys_left() == 0) {
                moved = screen;
                release = true;
            }
            return;
        }
        const std::string bar = row_text(screen, 13, 30, 49);
        if (char_at(screen, 12, 27) == DOUBLE_DOWN_AND_RIGHT && bar.find('\xDB') != std::string::npos) {
            bar_before = bar;
            platform.wait_for_key();  // hands the new size over
        }
    };
    const RecordTestMaker held = [&]() -> RecordTest {
        return [&](const std::uint8_t* record, std::int64_t available) {
            const std::string_view image(reinterpret_cast<const char*>(record),
                                         static_cast<std::size_t>(image_length(record, available)));
            if (image.find("held") != std::string_view::npos) {
                while (!release) std::this_thread::yield();
            }
            return 0;
        };
    };
    EXPECT_EQ(find_record(quiet.session, held).kind, FindResult::Kind::NotFound);
    ASSERT_LT(looks, MOST_LOOKS) << "the bar never had a full cell";
    ASSERT_EQ(moved.columns, 132);
    EXPECT_EQ(char_at(moved, 12 + 9, 27 + 26), DOUBLE_DOWN_AND_RIGHT);
    EXPECT_EQ(row_text(moved, 13 + 9, 30 + 26, 49 + 26), bar_before);
    EXPECT_TRUE(span_has_attr(moved, 1, 1, 132, TITLE_ATTRIBUTE)) << "the screen below, for the new size";
    const TextScreen after = platform.screen();
    redraw_screen(quiet.session);
    EXPECT_EQ(changed_cells(platform.screen(), after), "") << "what the window covered is back";
}

TEST_F(Resizing, ViewScrolledToItsEndKeepsItsLastLineInReach) {
    write_file("tall.mrc", tall_record());
    for (int i = 0; i < 110; ++i) platform.press(HP::DOWN);  // more than the lines below
    platform.press_resize(43, 132);
    platform.press(HP::DOWN);
    platform.press_resize(24, 80);
    platform.press_resize(100, 300);
    platform.press(HP::UP);
    ASSERT_EQ(run_on("tall.mrc"), 0);
    struct Step {
        const char* name;
        std::size_t wait;
        int last_row;
    };
    // 123 lines: the leader, 001, 245 $a and the 120 $b. A resize is handed over
    // at the wait before it, so each size shows at the next wait.
    const Step steps[] = {
        {"80 x 25, at the end", 110, 24},
        {"132 x 43: clamped, the last line on the last row", 111, 42},
        {"132 x 43, Down at the end", 112, 42},
        {"300 x 100: clamped again", 114, 99},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const TextScreen& shown = screen_at(step.wait);
        EXPECT_EQ(row_text(shown, step.last_row, 2, 13), "       b 119") << "the record's last line";
        EXPECT_EQ(row_text(shown, step.last_row + 1, 1, 5), "1Info");
    }
    // At 80 x 24 the scroll of 123 - 41 = 82 lines is in reach already and stays:
    // lines 83 to 104 show.
    EXPECT_EQ(row_text(screen_at(113), 2, 2, 13), "       b 79 ");
    EXPECT_EQ(row_text(screen_at(113), 23, 2, 13), "       b 100");
    // Up at 300 x 100: the last line goes below the work area again.
    EXPECT_EQ(row_text(screen_at(115), 99, 2, 13), "       b 118");
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(Resizing, MessageBoxStaysOpenAndKeysUnderTheNoticeAreDropped) {
    write_file("bad.mrc", "not a record\n");
    platform.press_resize(20, 60);  // the notice
    platform.press(HP::ENTER);
    platform.press(HP::character('x'));
    platform.press_resize(43, 132);
    platform.press(HP::ENTER);
    ASSERT_EQ(run_on("bad.mrc"), 1);
    EXPECT_EQ(platform.dropped_keys(), 2);
    const TextScreen& moved = screen_at(1);
    ASSERT_EQ(moved.columns, 132);
    EXPECT_EQ(row_text(moved, 12 + 9, 20 + 26, 59 + 26), "bad.mrc doesn't appear to be a MARC file");
    EXPECT_EQ(waits(), 2u) << "the box closed on the first key after the notice";
}

// F10, Esc, q and Ctrl-C under the notice end the program from wherever it
// is, each window giving up on its way out: nothing is saved, and no key of
// the script after it is read.
TEST_F(Resizing, KeysThatQuitEndTheProgramUnderTheNotice) {
    constexpr KeyValue CTRL_C = 0x2E03;
    const KeyValue q = HP::character('q'), one = HP::character('1'), a = HP::character('a');
    struct Row {
        const char* name;
        const char* file;
        std::vector<KeyValue> keys;  // before the notice
        KeyValue quit;
        int code;
    };
    const Row rows[] = {
        {"F10 on the main screen", "books.mrc", {HP::PGDN}, HP::F10, 0},
        {"Esc in the record number entry", "books.mrc", {HP::F5, one}, HP::ESC, 0},
        {"q in the search field", "books.mrc", {HP::F7, a}, q, 0},
        {"Ctrl-C over the overwrite prompt", "books.mrc", {HP::F2}, CTRL_C, 0},
        {"q in the Details window", "books.mrc", {HP::character('d')}, q, 0},
        {"Esc in the export form", "books.mrc", {HP::F9}, HP::ESC, 0},
        {"F10 in the help over the file information", "books.mrc", {HP::F1, HP::F1}, HP::F10, 0},
        {"Esc over the start's message box", "bad.mrc", {}, HP::ESC, 1},
    };
    write_file("books.mrc", numbered_records(3));
    write_file("bad.mrc", "not a record\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("out.mrc", "kept");
        platform = HeadlessPlatform{};
        for (KeyValue key : row.keys) platform.press(key);
        platform.press_resize(19, 80);  // the notice
        platform.press(HP::ENTER);      // dropped
        platform.press(row.quit);
        platform.press_resize(25, 80);
        platform.press(HP::F2);
        EXPECT_EQ(run_on(row.file), row.code);
        EXPECT_TRUE(platform.quit_asked());
        EXPECT_EQ(platform.dropped_keys(), 1);
        EXPECT_EQ(platform.keys_left(), 2u) << "nothing read after the key that quits";
        EXPECT_EQ(read_file("out.mrc"), "kept");
        EXPECT_TRUE(platform.tones().empty());
    }
}

TEST_F(Resizing, TheKeyBarAnswersTheMouseAtEverySize) {
    write_file("books.mrc", numbered_records(3));
    platform.press_mouse(25, 35);  // "Go to" at 80 x 25
    platform.press(HP::ESC);
    platform.press_resize(43, 132);
    platform.press_mouse(43, 100);  // past the labels: nothing
    platform.press_mouse(1, 35);    // the title row: nothing
    platform.press_mouse(43, 58);   // "Viewer"
    platform.press(HP::ESC);
    platform.press_mouse(43, 76);   // "Quit"
    ASSERT_EQ(run_on("books.mrc"), 0);
    EXPECT_EQ(row_text(screen_at(1), 13, 23, 51), "Enter record number to go to:");
    EXPECT_EQ(row_text(screen_at(4), 11 + 9, 33 + 26, 47 + 26), " Select Viewer ");
    EXPECT_EQ(platform.dropped_keys(), 2);
    EXPECT_EQ(platform.keys_left(), 0u);
}

// Wide characters in the Fields view: lines of width - 11 cells, a character
// that would need one cell more starting the next line, never split.
TEST_F(Resizing, WideCharactersWrapByCellsAtEveryWidth) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "\xE4\xB8\xAD";  // 中, two cells each
    write_file("wide.mrc", marc_record({{"001", "wide"}, {"245", "10\x1f" "a" + text}}));
    const std::vector<KeyValue> to_unicode = {HP::F8, HP::DOWN, HP::DOWN, HP::DOWN, HP::DOWN, HP::ENTER};
    struct Width {
        int rows, columns;
        int per_line;  // characters on a full line: (columns - 11) / 2
    };
    for (const Width& width : {Width{25, 80, 34}, Width{60, 200, 94}}) {
        SCOPED_TRACE(width.columns);
        const std::vector<TextScreen> screens =
            screens_of_run("wide.mrc", width.rows, width.columns, to_unicode, DOS_SORTED);
        ASSERT_GE(screens.size(), 7u);
        const TextScreen& shown = screens[6];
        const int first = 11, last_cell = width.columns - 1;  // the text's cells on a line
        for (int line = 0; line < 100 / width.per_line; ++line) {
            SCOPED_TRACE(line);
            const int row = 4 + line;
            for (int i = 0; i < width.per_line; ++i) {
                ASSERT_EQ(glyph_at(shown, row, first + 2 * i), U'中');
                ASSERT_EQ(glyph_at(shown, row, first + 2 * i + 1), CONTINUATION);
            }
            // The line's odd last cell stays blank: the next character did not fit.
            EXPECT_EQ(glyph_at(shown, row, last_cell), U' ');
        }
        const int rest = 100 % width.per_line;
        const int row = 4 + 100 / width.per_line;
        EXPECT_EQ(glyph_at(shown, row, first + 2 * rest - 2), U'中');
        EXPECT_EQ(glyph_at(shown, row, first + 2 * rest), U' ');
        EXPECT_EQ(row_text(shown, row + 1, 2, 4), "   ");
    }
}

}  // namespace
}  // namespace vellumin::test
