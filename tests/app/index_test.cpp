// The record index: counting by terminators, the tenfold compaction, reaching
// any record by one seek and a few skips, Esc during the scan, and offsets past
// 4 GiB.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/colour_roles.h"
#include "app/session.h"
#include "app_fixture.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

// The Fields view line of the 001 field names the record shown.
std::string shown_number(const TextScreen& screen) {
    // Ten columns are read and cut at the first blank. With no blank, find gives npos and all ten
    // characters are returned.
    std::string line = row_text(screen, 3, 11, 20);
    return line.substr(0, line.find(' '));
}

// The session keeps a reference to the platform, so the platform is declared first: it is built
// before the session and destroyed after it.
struct Scanned {
    HeadlessPlatform platform;
    Session session{platform};
};

// build_index gets nothing but the session, so the open file, its length and the record must be in
// place first. The ASSERT macros need a void function, and a failure returns from this helper
// only, not from the test that called it.
void scan(Scanned& s, const std::string& path) {
    ASSERT_TRUE(s.session.input_file.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE));
    s.session.file_size = posix_file_length(s.session.input_file.fd());
    s.session.record = record_new(detect_format(s.session.input_file));
    ASSERT_TRUE(s.session.record);
    ASSERT_EQ(build_index(s.session), ScanOutcome::Indexed);
}

using RecordIndexTest = ViewerRun;

TEST_F(RecordIndexTest, StepAndSlotsAtTheCompactionBoundaries) {
    struct Row {
        int records;
        std::int64_t step;
        std::int32_t used;
    };
    // At 10000 records the slots are thinned tenfold: step 10, 1000 slots. At 100000 records step
    // 10 would again need 10000 slots, so a second thinning gives step 100 and 1000 slots.
    const Row rows[] = {{9999, 1, 9999}, {10000, 10, 1000}, {100000, 100, 1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.records);
        write_file("n.mrc", numbered_records(row.records));
        Scanned s;
        scan(s, (dir() / "n.mrc").string());
        EXPECT_EQ(s.session.record_count, row.records);
        EXPECT_EQ(s.session.index.index_step, row.step);
        EXPECT_EQ(s.session.index.index_used, row.used);
        // With step 10 the slots stand for records 1, 11, 21 and so on, the last for 1 + 999 * 10
        // = 9991. Record 10000 is thus nine skips past the last slot.
        for (std::int64_t n : {std::int64_t{1}, std::int64_t{9991}, std::int64_t{10000}, std::int64_t{row.records}}) {
            if (n > row.records) continue;
            s.session.record_no = n;
            load_record(s.session);
            EXPECT_EQ(shown_number(s.platform.screen()), std::to_string(n));
        }
    }
}

// Screens are numbered by the keys taken before them: 1 follows End, 2 follows F5, 3 to 6 the four
// digits, 7 Enter and 8 PgUp.
TEST_F(RecordIndexTest, EndAndGoToReachTheirRecordsInTheViewer) {
    write_file("n.mrc", numbered_records(10000));
    platform.press(HP::END);
    platform.press(HP::F5);
    platform.press_text("9991");
    platform.press(HP::ENTER);
    platform.press(HP::PGUP);
    EXPECT_EQ(run_on("n.mrc"), 0);
    EXPECT_EQ(shown_number(screen_at(1)), "10000");
    EXPECT_EQ(row_text(screen_at(1), 1, 66, 79), " 10000 / 10000");
    EXPECT_EQ(shown_number(screen_at(7)), "9991");
    // One step back from 9991 leaves the last slot's records, so 9990 has to be reached from the
    // slot before, that of 9981.
    EXPECT_EQ(shown_number(screen_at(8)), "9990");
}

TEST_F(RecordIndexTest, EscDuringTheScanEndsWithCodeZero) {
    write_file("n.mrc", numbered_records(50));
    platform.type_ahead(HP::ESC);
    EXPECT_EQ(run_on("n.mrc"), 0);
    // No wait for a key means the run ended in the scan, before the command loop asked for one.
    EXPECT_EQ(waits(), 0u);
    EXPECT_TRUE(platform.screen().cursor_visible);
    EXPECT_EQ(attr_at(platform.screen(), 1, 1), role_attribute(ColourRole::Plain));
}

TEST_F(RecordIndexTest, OtherKeysDuringTheScanAreDroppedSilently) {
    write_file("n.mrc", numbered_records(5));
    platform.type_ahead(HP::character('x'));
    platform.type_ahead(HP::PGDN);
    EXPECT_EQ(run_on("n.mrc"), 0);
    // Had the PgDn been kept for the command loop, it would have moved on from record 1.
    EXPECT_EQ(shown_number(screen_at(0)), "1");
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(RecordIndexTest, BlanksBeforeTheFirstRecordAndBytesAfterTheLast) {
    // The bytes after the last terminator are more than padding: the file ends
    // inside a third record.
    const std::string two = numbered_records(2);
    // Three blanks put the first record at offset 3, and the 23 bytes of the tail count as a third
    // record though no terminator ends them.
    write_file("n.mrc", "   " + two + "tail without terminator");
    Scanned s;
    scan(s, (dir() / "n.mrc").string());
    EXPECT_EQ(s.session.record_count, 3);
    // So few records keep the step at 1, so slot 2 is the start of record 3.
    EXPECT_EQ(s.session.index.index_slots[0], 3);
    EXPECT_EQ(s.session.index.index_slots[2], static_cast<std::int64_t>(3 + two.size()));
    EXPECT_EQ(s.session.unterminated_bytes, 23);
}

TEST_F(RecordIndexTest, ProgressBarFillsAllTwentyCells) {
    write_file("n.mrc", numbered_records(40));
    Scanned s;
    scan(s, (dir() / "n.mrc").string());
    // The bar stays on the screen after the scan, so its final state can be read here: columns 30
    // to 49 are its twenty cells, and 0xDB is the full block of code page 437.
    EXPECT_EQ(row_text(s.platform.screen(), 13, 30, 49), std::string(20, '\xDB'));
    EXPECT_TRUE(span_has_attr(s.platform.screen(), 13, 30, 49, role_attribute(ColourRole::Dialog)));
}

TEST_F(RecordIndexTest, RecordsPastFourGibibytesAreReached) {
    // The hole ends at byte 4294971296, an offset that does not fit in 32 bits. The terminator
    // written just before it makes the hole record 2, so the two titled records after it are 3 and
    // 4.
    const std::int64_t hole_end = (std::int64_t{1} << 32) + 4096;
    std::string first = titled_record("Before the hole");
    std::string after = titled_record("Beyond four GiB") + titled_record("Last one");
    std::string path = (dir() / "huge.mrc").string();
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // A short or failed write stops the chain. The descriptor is closed before the skip, which
    // returns from the test.
    bool made = ::pwrite(fd, first.data(), first.size(), 0) == static_cast<ssize_t>(first.size()) &&
                ::pwrite(fd, "\x1d", 1, hole_end - 1) == 1 &&
                ::pwrite(fd, after.data(), after.size(), hole_end) == static_cast<ssize_t>(after.size());
    ::close(fd);
    if (!made) GTEST_SKIP() << "this filesystem cannot hold a sparse file past 4 GiB";

    platform.press(HP::END);
    platform.press(HP::PGUP);
    platform.press(HP::PGUP);
    EXPECT_EQ(run_on("huge.mrc"), 0);
    EXPECT_EQ(row_text(screen_at(1), 1, 67, 79), "        4 / 4");
    EXPECT_EQ(row_text(screen_at(1), 4, 11, 18), "Last one");
    EXPECT_EQ(row_text(screen_at(2), 4, 11, 25), "Beyond four GiB");
    EXPECT_EQ(row_text(screen_at(3), 25, 26, 31), "Error!");  // the hole
}

}  // namespace
}  // namespace vellumin::test
