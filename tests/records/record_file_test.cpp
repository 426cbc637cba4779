// The record services on a RecordFile and a progress sink alone, with no
// platform and no screen: the index scan, the finders and the copy, each run
// to its end by the empty sink (as a batch run runs them), given up by a sink
// that stops, and reporting how far they came.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "records/record_file.h"
#include "records/record_finder.h"
#include "records/record_index.h"
#include "records/spool.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using test::data_field;
using test::iso2709;
using test::TempFile;
using test::test_leader;

std::string titled(const std::string& title) {
    return iso2709(test_leader(), {data_field("245", "10", {{'a', title}})});
}

// count sound records, the damaged one (a length that is no number) at each
// position of damaged_at (1-based).
struct Records {
    std::string bytes;
    std::vector<std::int64_t> starts;  // starts[n - 1]: where record n begins
};
Records records(int count, const std::vector<int>& damaged_at = {}) {
    Records made;
    for (int n = 1; n <= count; ++n) {
        std::string record = titled("Record " + std::to_string(n));
        for (int d : damaged_at) {
            if (d == n) record = test::with_byte(record, 0, 'x');
        }
        made.starts.push_back(static_cast<std::int64_t>(made.bytes.size()));
        made.bytes += record;
    }
    return made;
}

// A RecordFile over path, cut into pieces of piece_size bytes for 3 workers.
void open_file(RecordFile& file, const std::string& path, std::size_t piece_size) {
    ASSERT_TRUE(file.stream.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE));
    file.size = static_cast<std::int64_t>(::lseek(file.stream.fd(), 0, SEEK_END));
    file.record = record_new(MarcFormat::Usmarc);
    file.scan_settings = {piece_size, 3};
}

// A sink that runs at most steps steps, then gives up, and keeps what it heard.
struct CountingSink {
    int steps = 1000000;
    int run = 0;
    std::vector<std::int64_t> done;
    std::vector<std::int64_t> totals;

    ProgressSink sink() {
        ProgressSink made;
        made.run = [this](const WorkStep& step) {
            while (run < steps) {
                ++run;
                if (!step(5)) return true;
            }
            return false;
        };
        made.moved = [this](std::int64_t d, std::int64_t total) {
            done.push_back(d);
            totals.push_back(total);
        };
        made.clock_ms = [] { return 0; };
        return made;
    }
};

TEST(RecordFile, TheIndexCountsAndPlacesEveryRecordWithoutAScreen) {
    const Records made = records(40);
    TempFile temp(made.bytes);
    for (std::size_t piece_size : {std::size_t{7}, std::size_t{100}, std::size_t{1} << 20}) {
        SCOPED_TRACE("piece " + std::to_string(piece_size));
        RecordFile file;
        open_file(file, temp.path(), piece_size);
        ASSERT_EQ(build_index(file), WorkEnd::Done);
        EXPECT_EQ(file.record_count, 40);
        EXPECT_EQ(file.scan_offset, file.size);
        EXPECT_EQ(file.unterminated_bytes, 0);
        for (int n = 1; n <= 40; ++n) EXPECT_EQ(record_offset(file, n), made.starts[n - 1]) << "record " << n;
        EXPECT_EQ(record_offset(file, 41), file.size);
    }
}

TEST(RecordFile, TheIndexReportsItsOffsetFromTheFirstRecordOnUpToTheEnd) {
    const Records made = records(30);
    TempFile temp(made.bytes);
    RecordFile file;
    open_file(file, temp.path(), 50);
    CountingSink counting;
    ASSERT_EQ(build_index(file, counting.sink()), WorkEnd::Done);
    ASSERT_FALSE(counting.done.empty());
    for (std::size_t i = 0; i < counting.done.size(); ++i) {
        EXPECT_GT(counting.done[i], 0);  // a record was counted before the first report
        if (i > 0) {
            EXPECT_GE(counting.done[i], counting.done[i - 1]);
        }
        EXPECT_EQ(counting.totals[i], file.size);
    }
    EXPECT_EQ(counting.done.back(), file.size);
}

// A sink that gives the work up before its first step: however quick the
// workers, nothing of the file is taken.
TEST(RecordFile, ASinkThatGivesUpEndsTheIndexEscapedAndEmpty) {
    TempFile temp(records(200).bytes);
    RecordFile file;
    open_file(file, temp.path(), 7);
    CountingSink counting;
    counting.steps = 0;
    EXPECT_EQ(build_index(file, counting.sink()), WorkEnd::Escaped);
    EXPECT_EQ(file.record_count, 0);
    EXPECT_TRUE(file.index.index_slots.empty());
    EXPECT_FALSE(file.stream.is_open());
}

TEST(RecordFile, TheFindersFindAndListTheDamagedRecordsWithoutAScreen) {
    const Records made = records(25, {4, 17});
    TempFile temp(made.bytes);
    RecordFile file;
    open_file(file, temp.path(), 64);
    ASSERT_EQ(build_index(file), WorkEnd::Done);
    ASSERT_EQ(file.record_count, 25);
    const RecordTestMaker damaged = damaged_test(*file.record);

    struct Row {
        const char* name;
        std::int64_t shown;
        SearchDirection direction;
        std::int64_t found;
        bool wrapped;
    };
    const Row rows[] = {
        {"forward from the first", 1, SearchDirection::Forward, 4, false},
        {"forward past the first match", 4, SearchDirection::Forward, 17, false},
        {"forward, wrapping to the first", 20, SearchDirection::Forward, 4, true},
        {"backward from the last", 25, SearchDirection::Backward, 17, false},
        {"backward, wrapping to the last", 3, SearchDirection::Backward, 17, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FindResult found = find_record(file, row.shown, damaged, row.direction, nullptr);
        EXPECT_EQ(found.kind, FindResult::Kind::Found);
        EXPECT_EQ(found.record_no, row.found);
        EXPECT_EQ(found.wrapped, row.wrapped);
    }

    RecordSet matches;
    const FilterScan scan = filter_records(file, damaged, matches);
    EXPECT_EQ(scan.kind, FilterScan::Kind::Done);
    EXPECT_EQ(scan.damaged, 2);
    EXPECT_EQ(matches.count, 2);
    EXPECT_TRUE(holds_record(matches, 4));
    EXPECT_TRUE(holds_record(matches, 17));
}

TEST(RecordFile, AFinderGivenUpIsEscaped) {
    TempFile temp(records(30, {29}).bytes);
    RecordFile file;
    open_file(file, temp.path(), 7);
    ASSERT_EQ(build_index(file), WorkEnd::Done);
    CountingSink counting;
    counting.steps = 0;
    const FindResult found =
        find_record(file, 1, damaged_test(*file.record), SearchDirection::Forward, nullptr, counting.sink());
    EXPECT_EQ(found.kind, FindResult::Kind::Escaped);
    RecordSet matches;
    CountingSink again;
    again.steps = 0;
    EXPECT_EQ(filter_records(file, damaged_test(*file.record), matches, again.sink()).kind,
              FilterScan::Kind::Escaped);
}

// The copy of a pipe, as a batch run makes it (the empty sink: blocking reads,
// never given up) and under a sink that hears the bytes copied.
TEST(RecordFile, APipeIsCopiedWholeUnderEitherSink) {
    const std::string bytes = records(500).bytes;
    for (const bool counted : {false, true}) {
        SCOPED_TRACE(counted ? "counting sink" : "empty sink");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        TempFile copy_file;
        const int copy = ::open(copy_file.path().c_str(), O_RDWR | O_TRUNC);
        ASSERT_GE(copy, 0);
        // The writer's end is filled and closed first when the bytes fit the pipe.
        ASSERT_LT(bytes.size(), std::size_t{65536});
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(ends[1]);
        CountingSink counting;
        const SpoolResult result = counted ? spool_input(ends[0], copy, {}, counting.sink()) : spool_input(ends[0], copy);
        ::close(ends[0]);
        ::close(copy);
        EXPECT_EQ(result.outcome, SpoolOutcome::Copied);
        EXPECT_EQ(result.bytes, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(copy_file.contents(), bytes);
        if (counted) {
            ASSERT_FALSE(counting.done.empty());
            EXPECT_EQ(counting.done.front(), 0);
            EXPECT_EQ(counting.done.back(), static_cast<std::int64_t>(bytes.size()));
        }
    }
}

TEST(RecordFile, ACopyGivenUpIsEscaped) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // a writer that never writes: only the sink can end the copy
    TempFile copy_file;
    const int copy = ::open(copy_file.path().c_str(), O_RDWR | O_TRUNC);
    ASSERT_GE(copy, 0);
    CountingSink counting;
    counting.steps = 3;
    EXPECT_EQ(spool_input(ends[0], copy, {}, counting.sink()).outcome, SpoolOutcome::Escaped);
    EXPECT_EQ(counting.run, 3);
    ::close(ends[0]);
    ::close(ends[1]);
    ::close(copy);
}

}  // namespace
}  // namespace vellumin
