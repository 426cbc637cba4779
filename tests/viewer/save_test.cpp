// Saving into out.mrc in the current directory: creating, appending, the
// overwrite question once per run, the input file protected under any name,
// and failures that leave last_saved alone and are told to the user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

namespace fs = std::filesystem;
using HP = HeadlessPlatform;

// The number is the text of the 001 field, so comparing out.mrc with a chain of these records
// shows which ones were saved and in what order.
std::string record_n(int n) { return marc_record({{"001", "rec" + std::to_string(n)}}); }

// Both ends count: records(1, 3) is three records back to back, and a from above to gives an empty
// string.
std::string records(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += record_n(i);
    return s;
}

// This only queues keys. Nothing moves until run_on plays them, and each digit of the number is a
// key of its own.
void go_to(HeadlessPlatform& p, int n) {
    p.press(HP::F5);
    p.press_text(std::to_string(n));
    p.press(HP::ENTER);
}

// Row 12 of a message box of n characters starts at column (68 - n) / 2 + 6.
std::string message_on(const TextScreen& screen, const std::string& text) {
    int n = static_cast<int>(text.size());
    // The 24 characters of "Error writing to out.mrc" start at (68 - 24) / 2 + 6 = 28 and end at
    // 51. An odd length rounds down: 41 characters start at 13 + 6 = 19.
    int first = (68 - n) / 2 + 6;
    return row_text(screen, 12, first, first + n - 1);
}

class Saving : public ViewerRun {
protected:
    void SetUp() override {
        ViewerRun::SetUp();
        // Nine records are the usual input. A test that needs another one writes in.mrc again
        // before its run.
        write_file("in.mrc", records(1, 9));
    }
};

TEST_F(Saving, FirstSaveCreatesTheFileAndLaterOnesAppend) {
    platform.press(HP::F2);
    platform.press(HP::F2);  // the same record again: nothing
    platform.press(HP::PGDN);
    platform.press(HP::F2);
    EXPECT_EQ(run_on("in.mrc"), 0);
    EXPECT_EQ(read_file("out.mrc"), record_n(1) + record_n(2));
    // Refusing to save the same record twice running is told on the title row, not by a beep.
    EXPECT_TRUE(platform.tones().empty());
}

// The title row from column 2 to the counter, without the blanks at its end.
std::string title_text(const TextScreen& screen) {
    std::string text = row_text(screen, 1, 2, 68);
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Each save is told on the title row over the title, with the number of records
// the file then holds; the next key brings the title back.
TEST_F(Saving, EverySaveIsToldOnTheTitleRow) {
    struct Row {
        const char* name;
        // Only null or not null is looked at: any text here gets the same out.mrc of records 1 to
        // 3, hence the counts 4 and 5 after two appends.
        const char* out_mrc;  // nullptr: no out.mrc at the start
        std::vector<KeyValue> keys;
        // Entry i belongs to screen i + 1, as screen 0 is drawn before the first key. An empty
        // entry means that no notice is expected: the question is up, or the title is back.
        std::vector<std::string> notices;  // the title row at each wait after the first
    };
    const std::string saved_1 = "Record 1 saved in the new file out.mrc (1 record)";
    const std::string again_1 = "Record 1 was just saved to out.mrc: not saved again";
    const Row rows[] = {
        {"new file, the same record again, the next record",
         nullptr,
         {HP::F2, HP::F2, HP::PGDN, HP::F2, HP::HOME},
         {saved_1, again_1, "", "Record 2 appended to out.mrc (2 records)", ""}},
        {"Enter appends to the three records there",
         "3",
         {HP::F2, HP::ENTER, HP::PGDN, HP::F2},
         {"", "Record 1 appended to out.mrc (4 records)", "", "Record 2 appended to out.mrc (5 records)"}},
        {"Overwrite leaves one record",
         "3",
         {HP::F2, HP::LEFT, HP::ENTER, HP::F2},
         {"", "", "Record 1 written over out.mrc (1 record)", "Record 1 was just saved to out.mrc: not saved again"}},
        {"Cancel says nothing", "3", {HP::F2, HP::ESC}, {"", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An out.mrc left by the row before would bring up the question in the row that expects a
        // new file. Removing a missing file is no error.
        fs::remove(dir() / "out.mrc");
        if (row.out_mrc != nullptr) write_file("out.mrc", records(1, 3));
        // A new platform drops the keys and screens of the row before, so the screen numbers start
        // from 0 again. The snapshots that screen_at reads are then asked for anew.
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        for (KeyValue key : row.keys) platform.press(key);
        EXPECT_EQ(run_on("in.mrc"), 0);
        const std::string shown = title_text(screen_at(0));
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(shown.rfind("Vellumine: ", 0), 0u) << shown;
        for (std::size_t i = 0; i < row.notices.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const std::string& notice = row.notices[i];
            if (!notice.empty()) {
                EXPECT_EQ(title_text(screen_at(i + 1)), notice);
            } else if (row_text(screen_at(i + 1), 12, 25, 52) != "File out.mrc already exists.") {
                // Only as much as the first title held is compared, so what follows it on the row
                // may differ. A shorter title fails the comparison, as substr stops at its end.
                EXPECT_EQ(title_text(screen_at(i + 1)).substr(0, shown.size()), shown);
            }
        }
    }
}

TEST_F(Saving, SevenEightSevenWritesThreeAndSevenSevenOne) {
    go_to(platform, 7);
    platform.press(HP::F2);
    platform.press(HP::PGDN);
    platform.press(HP::F2);
    platform.press(HP::PGUP);
    // Record 8 was saved last, so record 7 is written a second time. Only the F2 after this one
    // repeats the last save and adds nothing.
    platform.press(HP::F2);
    platform.press(HP::F2);
    run_on("in.mrc");
    EXPECT_EQ(read_file("out.mrc"), record_n(7) + record_n(8) + record_n(7));
}

TEST_F(Saving, ExistingFileIsAskedAboutOnce) {
    struct Row {
        const char* name;
        std::vector<KeyValue> answer;
        std::string expected;
    };
    const std::string old = records(1, 3);
    // The answers stand in the order Overwrite, Append, Cancel, and the question starts on Append.
    // RIGHT three times goes to Cancel, wraps to Overwrite and ends on Append again.
    const Row rows[] = {
        {"overwrite", {HP::LEFT, HP::ENTER}, record_n(1) + record_n(2)},
        {"append, the answer Enter starts on", {HP::ENTER}, old + record_n(1) + record_n(2)},
        {"append chosen with wrap-around", {HP::RIGHT, HP::RIGHT, HP::RIGHT, HP::ENTER}, old + record_n(1) + record_n(2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("out.mrc", old);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        platform.press(HP::F2);
        for (KeyValue k : row.answer) platform.press(k);
        platform.press(HP::PGDN);
        platform.press(HP::F2);  // no question the second time
        EXPECT_EQ(run_on("in.mrc"), 0);
        EXPECT_EQ(read_file("out.mrc"), row.expected);
        const TextScreen& asked = screen_at(1);
        EXPECT_EQ(row_text(asked, 12, 25, 52), "File out.mrc already exists.");
        EXPECT_EQ(platform.exhausted_waits(), 1);
    }
}

TEST_F(Saving, CancelWritesNothingAndTheNextSaveAsksAgain) {
    const std::string old = records(1, 3);
    write_file("out.mrc", old);
    platform.press(HP::F2);
    platform.press(HP::ESC);
    platform.press(HP::F2);
    platform.press(HP::RIGHT);
    platform.press(HP::ENTER);  // Cancel
    platform.press(HP::F2);
    platform.press(HP::ENTER);  // Append
    run_on("in.mrc");
    // Screen n is the one after n keys: the second F2 is key 3 and the third is key 6. Neither Esc
    // nor the Cancel button settles the answer for the rest of the run.
    EXPECT_EQ(row_text(screen_at(3), 12, 25, 52), "File out.mrc already exists.");
    EXPECT_EQ(row_text(screen_at(6), 12, 25, 52), "File out.mrc already exists.");
    EXPECT_EQ(read_file("out.mrc"), old + record_n(1));
}

TEST_F(Saving, TheInputFileIsNeverTheOutput) {
    fs::create_directory(dir() / "sub");
    write_file("sub/other.mrc", records(1, 2));
    // The program saves to out.mrc in its current directory, so a run started in sub meets this
    // link, which leads back to its own input.
    fs::create_symlink(dir() / "in.mrc", dir() / "sub" / "out.mrc");
    struct Row {
        const char* name;
        const char* cwd;
        const char* arg;
        const char* shown;
        std::string file;
    };
    const Row rows[] = {
        {"viewing out.mrc", ".", "out.mrc", "out.mrc", ""},
        {"another spelling", ".", "./out.mrc", "./out.mrc", ""},
        {"out.mrc is a link to the input", "sub", "../in.mrc", "../in.mrc", "sub/out.mrc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // In these rows out.mrc is itself the input. It is written afresh because the end of each
        // pass removes it.
        if (std::string(row.cwd) == ".") write_file("out.mrc", records(1, 2));
        fs::current_path(dir() / row.cwd);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        platform.press(HP::F2);
        platform.press(HP::ENTER);
        // A refusal must hold for the next record too, so the second F2, key 4, has to show the
        // same message again.
        platform.press(HP::PGDN);
        platform.press(HP::F2);
        platform.press(HP::ENTER);
        EXPECT_EQ(run_on(row.arg), 0);
        // The message names the input as it was given on the command line, "./out.mrc" for
        // instance, not as a resolved path.
        std::string text = std::string("Can't write to ") + row.shown;
        EXPECT_EQ(message_on(screen_at(1), text), text);
        EXPECT_EQ(message_on(screen_at(4), text), text);
        fs::current_path(dir());
        // In the link row a wrong save would go through sub/out.mrc into in.mrc, so that is the
        // file to compare.
        EXPECT_EQ(read_file(std::string(row.cwd) == "." ? "out.mrc" : "in.mrc"),
                  std::string(row.cwd) == "." ? records(1, 2) : records(1, 9));
        fs::remove(dir() / "out.mrc");
    }
}

TEST_F(Saving, OutputThatCannotBeOpenedIsReported) {
    // A directory counts as an existing entry, so the question comes first and the save fails only
    // after Append. It gets the general write error.
    fs::create_directory(dir() / "out.mrc");
    platform.press(HP::F2);
    platform.press(HP::ENTER);  // append to the "existing" entry
    platform.press(HP::ENTER);  // the message
    platform.press(HP::F2);     // asked again: nothing was saved
    run_on("in.mrc");
    EXPECT_EQ(message_on(screen_at(2), "Error writing to out.mrc"), "Error writing to out.mrc");
    EXPECT_EQ(row_text(screen_at(4), 12, 25, 52), "File out.mrc already exists.");
}

TEST_F(Saving, ReadOnlyOutputIsReported) {
    // Permission bits don't stop root, so the save would succeed and there would be no failure to
    // see.
    if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files anyway";
    write_file("out.mrc", "");
    // This replaces all the permission bits, leaving the file readable by its owner and writable
    // by nobody. Though empty, it still counts as existing, so Enter answers the question.
    fs::permissions(dir() / "out.mrc", fs::perms::owner_read);
    platform.press(HP::F2);
    platform.press(HP::ENTER);  // Append
    run_on("in.mrc");
    EXPECT_EQ(message_on(screen_at(2), "Error writing to out.mrc"), "Error writing to out.mrc");
}

TEST_F(Saving, FullDiskIsAFailedSave) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // On Linux /dev/full can be opened for writing, but each write fails with ENOSPC. Here the
    // failure comes from the write, where a directory or a read-only file already fails at the
    // open.
    fs::create_symlink("/dev/full", dir() / "out.mrc");
    platform.press(HP::F2);
    platform.press(HP::ENTER);  // append to it
    platform.press(HP::ENTER);  // the message
    platform.press(HP::F2);     // last_saved unchanged: the question comes again
    run_on("in.mrc");
    EXPECT_EQ(message_on(screen_at(2), "Error writing to out.mrc"), "Error writing to out.mrc");
    EXPECT_EQ(row_text(screen_at(4), 12, 25, 52), "File out.mrc already exists.");
}

TEST_F(Saving, DamagedRecordIsCopiedAsItIs) {
    std::string broken = record_n(2);
    // The directory follows the 24-byte leader, and an entry is a 3-digit tag, a 4-digit length
    // and a 5-digit start. Offset 6 is thus the last digit of the length: "rec2" and its
    // terminator make 0005, which now reads 0009. The record keeps its size, so its end is still
    // found.
    broken[24 + 6] = '9';  // a wrong field length
    write_file("in.mrc", record_n(1) + broken);
    platform.press(HP::PGDN);
    platform.press(HP::F2);
    run_on("in.mrc");
    EXPECT_EQ(row_text(screen_at(1), 25, 26, 31), "Error!");
    EXPECT_EQ(read_file("out.mrc"), broken);
}

TEST_F(Saving, RecordWithoutReadableBytesIsRefused) {
    // The newline stands where the leader of the second record should begin, which makes record 2
    // unreadable.
    write_file("in.mrc", record_n(1) + "\n" + record_n(2));
    platform.press(HP::PGDN);
    platform.press(HP::F2);
    run_on("in.mrc");
    std::string text = "Can't save record 2: it could not be read";
    EXPECT_EQ(message_on(screen_at(2), text), text);
    // The refusal has to come before out.mrc is created, or an empty file would stay behind.
    EXPECT_FALSE(fs::exists(dir() / "out.mrc"));
}

TEST_F(Saving, ParsedRecordIsWrittenAsReadEvenWhenItsRebuiltLengthDiffers) {
    // A data field that starts with a delimiter: parsing gives it two blank
    // indicators, two bytes the raw image doesn't have.
    std::string odd = marc_record({{"001", "odd"}, {"245", "\x1f" "aNo indicators"}});
    write_file("in.mrc", odd);
    platform.press(HP::F2);
    run_on("in.mrc");
    // The record counts as sound, so this is not the copying of a damaged record tested above.
    EXPECT_EQ(row_text(screen_at(0), 25, 26, 31), "MARC  ");
    // A save rebuilt from the parsed fields would be two bytes longer than the input and fail
    // here.
    EXPECT_EQ(read_file("out.mrc"), odd);
}

}  // namespace
}  // namespace vellumin::test
