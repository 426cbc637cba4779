// The record index: counting by terminators, the tenfold compaction, reaching
// any record by one seek and a few skips, Esc during the scan, and offsets past
// 4 GiB.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/startup.h"
#include "console/console.h"
#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

// The Fields view line of the 001 field names the record shown.
std::string shown_number(const TextScreen& screen) {
    // The ten columns hold the number and the blanks after it. Without a blank, find gives npos
    // and substr returns all ten characters.
    std::string line = row_text(screen, 3, 11, 20);
    return line.substr(0, line.find(' '));
}

// The platform must be declared before the session: members are built in this order and the
// session is built from the platform.
struct Scanned {
    HeadlessPlatform platform;
    Session session{platform};
};

// Sets up the session by hand, without running the program, so that a test can change the reader
// or the scan settings between opening and scanning. A failed ASSERT leaves only this helper; the
// calling test goes on.
void open_input(Scanned& s, const std::string& path) {
    ASSERT_TRUE(s.session.file.stream.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE));
    s.session.file.size = posix_file_length(s.session.file.stream.fd());
    s.session.file.record = record_new(detect_format(s.session.file.stream));
    ASSERT_TRUE(s.session.file.record);
}

void scan(Scanned& s, const std::string& path) {
    open_input(s, path);
    ASSERT_EQ(build_index(s.session), WorkEnd::Done);
}

// A device whose reads fail with EIO from a given offset on: any read that
// reaches fail_at fails, and so does every read after the first reads_before
// ones. Safe to call from the scan's workers at once.
ByteStream::Reader failing_reader(std::int64_t fail_at, int reads_before = INT_MAX) {
    // The count lives behind a shared_ptr because a std::function may be copied, and all copies
    // must count together; it is atomic because the workers read at once.
    auto reads = std::make_shared<std::atomic<int>>(0);
    return [fail_at, reads_before, reads](int fd, std::uint8_t* dest, std::size_t count, std::int64_t offset) {
        // fetch_add gives the count before this read: with reads_before 1 the first read sees 0
        // and passes, the second sees 1 and fails. A read stopped by the offset test is not
        // counted.
        if (offset + static_cast<std::int64_t>(count) > fail_at || reads->fetch_add(1) >= reads_before) {
            errno = EIO;
            return std::ptrdiff_t{-1};
        }
        // pread takes its own offset and leaves the descriptor's position alone, so workers can
        // share one descriptor.
        return static_cast<std::ptrdiff_t>(::pread(fd, dest, count, offset));
    };
}

// The terminators among the first `before` bytes.
std::int64_t terminators_before(const std::string& bytes, std::int64_t before) {
    // The clamp to the size keeps the end iterator inside the string when before lies past the
    // end.
    return std::count(bytes.begin(), bytes.begin() + std::min<std::int64_t>(before, bytes.size()), '\x1d');
}

using RecordIndexTest = ViewerRun;

// Up to 9999 records each has a slot of its own. The 10000th brings the compaction, which keeps
// one slot in ten.
TEST_F(RecordIndexTest, StepAndSlotsAtTheCompactionBoundaries) {
    struct Row {
        int records;
        std::int64_t step;
        std::int32_t used;
    };
    // In each row step times used gives the records: 10 * 1000 = 10000, and after a second
    // compaction 100 * 1000 = 100000.
    const Row rows[] = {{9999, 1, 9999}, {10000, 10, 1000}, {100000, 100, 1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.records);
        write_file("n.mrc", numbered_records(row.records));
        Scanned s;
        scan(s, (dir() / "n.mrc").string());
        EXPECT_EQ(s.session.file.record_count, row.records);
        EXPECT_EQ(s.session.file.index.index_step, row.step);
        EXPECT_EQ(s.session.file.index.index_used, row.used);
        // With a step of 10, record 9991 begins the last group of ten and 10000 ends it, so they
        // need the fewest and the most skips from a slot.
        for (std::int64_t n : {std::int64_t{1}, std::int64_t{9991}, std::int64_t{10000}, std::int64_t{row.records}}) {
            if (n > row.records) continue;
            s.session.record_no = n;
            load_record(s.session);
            EXPECT_EQ(shown_number(s.platform.screen()), std::to_string(n));
        }
    }
}

// There is a screen for every wait: 0 is the first, END gives 1, F5 gives 2, the four digits 3 to
// 6, ENTER 7 and PGUP 8. Another key in the sequence shifts the indexes checked below.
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
    EXPECT_EQ(shown_number(screen_at(8)), "9990");
}

// Esc is queued before the run, so the scan finds it. No wait for a key follows, and the screen
// must be left with a visible cursor and plain colours.
TEST_F(RecordIndexTest, EscDuringTheScanEndsWithCodeZero) {
    write_file("n.mrc", numbered_records(50));
    platform.type_ahead(HP::ESC);
    EXPECT_EQ(run_on("n.mrc"), 0);
    EXPECT_EQ(waits(), 0u);
    EXPECT_TRUE(platform.screen().cursor_visible);
    EXPECT_EQ(attr_at(platform.screen(), 1, 1), role_attribute(ColourRole::Plain));
}

// Had PGDN been kept for the viewer, the first screen would not stand on record 1; a refused key
// would have sounded a tone.
TEST_F(RecordIndexTest, OtherKeysDuringTheScanAreDroppedSilently) {
    write_file("n.mrc", numbered_records(5));
    platform.type_ahead(HP::character('x'));
    platform.type_ahead(HP::PGDN);
    platform.clock_step_ms = LONG_WORK_MS;  // the scan takes long
    EXPECT_EQ(run_on("n.mrc"), 0);
    EXPECT_EQ(shown_number(screen_at(0)), "1");
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(RecordIndexTest, BlanksBeforeTheFirstRecordAndBytesAfterTheLast) {
    // The bytes after the last terminator are more than padding: the file ends
    // inside a third record.
    const std::string two = numbered_records(2);
    // The three blanks move the first record to offset 3, and the 23 bytes of the tail count as
    // record 3, which starts at 3 + two.size().
    write_file("n.mrc", "   " + two + "tail without terminator");
    Scanned s;
    scan(s, (dir() / "n.mrc").string());
    EXPECT_EQ(s.session.file.record_count, 3);
    EXPECT_EQ(s.session.file.index.index_slots[0], 3);
    EXPECT_EQ(s.session.file.index.index_slots[2], static_cast<std::int64_t>(3 + two.size()));
    EXPECT_EQ(s.session.file.unterminated_bytes, 23);
}

// No record is loaded after the scan, so the progress window is still on the screen to be checked.
TEST_F(RecordIndexTest, ProgressBarFillsAllTwentyCells) {
    write_file("n.mrc", numbered_records(40));
    Scanned s;
    scan(s, (dir() / "n.mrc").string());
    EXPECT_EQ(row_text(s.platform.screen(), 13, 30, 49), std::string(20, '\xDB'));
    EXPECT_TRUE(span_has_attr(s.platform.screen(), 13, 30, 49, role_attribute(ColourRole::Dialog)));
}

// The file holds a sound record, a long hole closed by a single terminator, and two more sound
// records. The hole counts as record 2, which makes four in all.
TEST_F(RecordIndexTest, RecordsPastFourGibibytesAreReached) {
    // 4096 bytes past 4 GiB: an offset cut to 32 bits would come out as 4096, inside the hole, and
    // not reach the third record.
    const std::int64_t hole_end = (std::int64_t{1} << 32) + 4096;
    std::string first = titled_record("Before the hole");
    std::string after = titled_record("Beyond four GiB") + titled_record("Last one");
    std::string path = (dir() / "huge.mrc").string();
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Writing at far offsets leaves a gap that reads as zeros and takes little or no disk space
    // where sparse files are supported. The chain stops at the first write that fails, and the
    // test is then skipped, not failed.
    bool made = ::pwrite(fd, first.data(), first.size(), 0) == static_cast<ssize_t>(first.size()) &&
                ::pwrite(fd, "\x1d", 1, hole_end - 1) == 1 &&
                ::pwrite(fd, after.data(), after.size(), hole_end) == static_cast<ssize_t>(after.size());
    ::close(fd);
    if (!made) GTEST_SKIP() << "this filesystem cannot hold a sparse file past 4 GiB";

    // END shows record 4 on screen 1, and the two PGUPs show record 3 and then the hole, record 2,
    // on screens 2 and 3.
    platform.press(HP::END);
    platform.press(HP::PGUP);
    platform.press(HP::PGUP);
    EXPECT_EQ(run_on("huge.mrc"), 0);
    EXPECT_EQ(row_text(screen_at(1), 1, 67, 79), "        4 / 4");
    EXPECT_EQ(row_text(screen_at(1), 4, 11, 18), "Last one");
    EXPECT_EQ(row_text(screen_at(2), 4, 11, 25), "Beyond four GiB");
    EXPECT_EQ(row_text(screen_at(3), 25, 26, 31), "Error!");  // the hole
}

// A read error during the scan ends the index at the last piece read whole:
// the records before it are kept and reachable, and the outcome says so.
TEST_F(RecordIndexTest, AReadErrorEndsTheIndexAndKeepsTheRecordsReadBefore) {
    const std::string records = numbered_records(300);
    // Each lone terminator ends a record of its own, so the middle adds 100000 to the count, with
    // two real records on either side.
    const std::string dense = numbered_records(2) + std::string(100000, '\x1d') + numbered_records(2);
    struct Row {
        const char* name;
        // A reference, not a copy: the loop compares addresses to tell which of the two inputs a
        // row uses.
        const std::string& bytes;
        PieceScanSettings settings;
        ByteStream::Reader reader;
        std::int64_t kept;  // -1: some, but fewer than all
    };
    const Row rows[] = {
        // Piece 7 of 1000 bytes is the first that reaches the bad offset.
        {"in a piece in the middle", records, {1000, 3}, failing_reader(7500), terminators_before(records, 7000)},
        {"in the first piece", records, {1000, 3}, failing_reader(10), 0},
        {"in the last piece", records, {1000, 2}, failing_reader(static_cast<std::int64_t>(records.size()) - 1),
         terminators_before(records, static_cast<std::int64_t>(records.size()) / 1000 * 1000)},
        // One piece of more terminators than it lists, whose re-read fails.
        {"in the re-read of a piece", dense, {DEFAULT_PIECE_SIZE, 2}, failing_reader(INT64_MAX, 1), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("n.mrc", row.bytes);
        Scanned s;
        // Opening comes before the failing reader is set, so detecting the format can neither hit
        // the bad offset nor use up the one read allowed in the last row.
        open_input(s, (dir() / "n.mrc").string());
        s.session.file.stream.set_reader(row.reader);
        s.session.file.scan_settings = row.settings;
        ASSERT_EQ(build_index(s.session), WorkEnd::ReadFailed);
        const std::int64_t all = terminators_before(row.bytes, static_cast<std::int64_t>(row.bytes.size()));
        if (row.kept >= 0) {
            EXPECT_EQ(s.session.file.record_count, row.kept);
        } else {
            // The exact number depends on how many terminators a piece lists, so only the bounds
            // are held: more than the two leading records, fewer than all.
            EXPECT_GT(s.session.file.record_count, 2);
            EXPECT_LT(s.session.file.record_count, all);
        }
        // The dense input is left out because its lone terminators have no 001 to show, and a
        // count of 0 because there is no record 1 to load.
        if (s.session.file.record_count > 0 && &row.bytes == &records) {
            // The sequential reads are sound: every record kept is shown.
            for (std::int64_t n : {std::int64_t{1}, s.session.file.record_count}) {
                s.session.record_no = n;
                load_record(s.session);
                EXPECT_EQ(shown_number(s.platform.screen()), std::to_string(n));
            }
        }
    }
}

// The same failure through index_input, which tells the user. It returns an exit code only when no
// record was kept; otherwise it returns nothing and the viewer can go on.
TEST_F(RecordIndexTest, AReadErrorAtStartUpIsToldAndTheRecordsBeforeItAreShown) {
    const std::string records = numbered_records(300);
    struct Row {
        const char* name;
        std::int64_t fail_at;
        std::optional<int> code;  // nothing: the viewer goes on to show the records
    };
    const Row rows[] = {
        {"records before the error", 7500, std::nullopt},
        {"none before it", 10, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("n.mrc", records);
        Scanned s;
        s.platform.keep_snapshots = true;
        // Answers the message box. The checks below want one snapshot and no key left over, so the
        // message waits exactly once.
        s.platform.press(HP::ENTER);
        s.session.in_name = "n.mrc";
        open_input(s, (dir() / "n.mrc").string());
        s.session.file.stream.set_reader(failing_reader(row.fail_at));
        s.session.file.scan_settings = {1000, 4};
        EXPECT_EQ(index_input(s.session), row.code);
        ASSERT_EQ(s.platform.snapshots().size(), 1u);
        const std::string message = "Reading n.mrc failed before its end";
        EXPECT_NE(row_text(s.platform.snapshots()[0], 12, 1, 80).find(message), std::string::npos);
        EXPECT_EQ(s.platform.keys_left(), 0u);
        // Integer division rounds down to the start of the failing piece: 7500 gives 7000, and 10
        // gives 0, so no record is kept.
        EXPECT_EQ(s.session.file.record_count, terminators_before(records, row.fail_at / 1000 * 1000));
    }
}

}  // namespace
}  // namespace vellumin::test
