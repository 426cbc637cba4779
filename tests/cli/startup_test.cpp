// Start-up: the texts on standard output before the screen exists, the message
// box for a file that is not MARC, the title row, and the screen put back on
// every way out.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

namespace fs = std::filesystem;

// True only when all rows are blank in the Plain colour over the full 80 columns and the cursor
// shows; the first row that differs ends the check.
bool restored(const TextScreen& screen) {
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        if (!span_has_attr(screen, r, 1, 80, role_attribute(ColourRole::Plain)) || row_text(screen, r) != std::string(80, ' ')) return false;
    }
    return screen.cursor_visible;
}

using Startup = ViewerRun;

TEST_F(Startup, NoArgumentPrintsUsageAndLeavesTheScreen) {
    EXPECT_EQ(run({"vellumin"}), 1);
    EXPECT_EQ(printed, "\nUsage: vellumin <filename>\n");
    EXPECT_EQ(waits(), 0u);
    EXPECT_EQ(platform.screen().generation, 0u);  // nothing was drawn
}

TEST_F(Startup, OpenFailuresArePlainLines) {
    // The folder makes the third row a name that exists but can't be read as a file, which gets
    // its own text, apart from the one for a missing name.
    fs::create_directory(dir() / "folder.mrc");
    struct Row {
        const char* name;
        const char* arg;
        const char* text;
    };
    const Row rows[] = {
        {"missing file", "nope.mrc", "\nCan't find the file nope.mrc\n"},
        {"missing directory on the path", "no/such.mrc", "\nCan't find the file no/such.mrc\n"},
        {"a directory of that name", "folder.mrc", "\nCan't open the file folder.mrc\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run({"vellumin", row.arg}), 1);
        EXPECT_EQ(printed, row.text);
        // The platform is shared by the rows here, so a draw in one of them would also show in the
        // checks after it.
        EXPECT_EQ(platform.screen().generation, 0u);
    }
}

TEST_F(Startup, NotMarcFilesGetAMessageBoxOverTheMainScreen) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"empty", ""},
        {"blanks only", std::string(100, ' ')},
        {"text", "Just some text, long enough to have a leader of twenty-four bytes\n"},
        {"digits but no leader", "12345 is a number in a line of text\x1d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts on a new platform, so no key, snapshot or screen of the row before
        // reaches the checks below.
        HeadlessPlatform fresh;
        platform = fresh;
        // Set after the assignment, which replaces the whole platform, this flag included.
        platform.keep_snapshots = true;
        write_file("bad.mrc", row.bytes);
        // Queued before the run, since run_on returns only when the program has ended; keys_left
        // at 0 below shows that the box took it.
        platform.press(HeadlessPlatform::ENTER);
        EXPECT_EQ(run_on("bad.mrc"), 1);
        ASSERT_EQ(waits(), 1u);
        const TextScreen& box = screen_at(0);
        // "bad.mrc doesn't appear to be a MARC file": 40 characters, L = 14.
        EXPECT_EQ(row_text(box, 12, 20, 59), "bad.mrc doesn't appear to be a MARC file");
        EXPECT_EQ(attr_at(box, 12, 20), role_attribute(ColourRole::Alert));
        EXPECT_EQ(row_text(box, 13, 38, 41), " Ok ");
        EXPECT_EQ(row_text(box, 1, 2, 12), "Vellumine: ");
        EXPECT_TRUE(restored(platform.screen()));
        EXPECT_EQ(platform.keys_left(), 0u);
    }
}

TEST_F(Startup, TitleShowsTheDirectoryTheFileLiesIn) {
    fs::create_directory(dir() / "sub");
    // The option names the same file by way of "sub/..", and the title must show the path without
    // that detour.
    write_file("sub/t.mrc", titled_record("Title"));
    run({"vellumin", "sub/../sub/t.mrc"});
    const TextScreen& first = screen_at(0);
    std::string expected = "Vellumine: " + dir().string() + "/sub/t.mrc";
    // The title has 40 cells, columns 2 to 41. "Vellumine: " takes 11 and "/sub/t.mrc" 10, so a
    // directory of up to 19 characters is shown whole. With a longer one, only the root, two dots
    // and the end of the path are checked, because the directory differs from machine to machine.
    if (expected.size() <= 40) {
        EXPECT_EQ(row_text(first, 1, 2, 1 + static_cast<int>(expected.size())), expected);
    } else {
        EXPECT_EQ(row_text(first, 1, 2, 15), "Vellumine: /..");
        EXPECT_EQ(row_text(first, 1, 32, 41), "/sub/t.mrc");
    }
    EXPECT_TRUE(restored(platform.screen()));
}

TEST_F(Startup, LongNameInTheMessageIsShortenedToFitTheBox) {
    std::string name(60, 'n');
    write_file(name, "not marc");
    EXPECT_EQ(run_on(name), 1);
    const TextScreen& box = screen_at(0);
    // 33 columns for the name, 66 in all: the window spans columns 1 to 80.
    std::string shown = std::string(15, 'n') + "..." + std::string(15, 'n') + " doesn't appear to be a MARC file";
    EXPECT_EQ(row_text(box, 12, 7, 72), shown);
    // Column 1 already has the box's colour, though the text starts at column 7.
    EXPECT_EQ(attr_at(box, 12, 1), role_attribute(ColourRole::Alert));
}

}  // namespace
}  // namespace vellumin::test
