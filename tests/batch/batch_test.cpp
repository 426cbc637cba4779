// The batch runner that --find and the other batch runs share: which records
// a work is given and as what (whole, damaged, the last one cut short, the
// padding after the last one left out), the numbers the numbering hook gets
// in file order however the file is cut, and an output that refuses bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "support/program/app_fixture.h"

namespace vellumin::test {
namespace {

// The status one file's totals give a run.
int status_of(const BatchTotals& totals) {
    BatchOutcome outcome;
    outcome.add(totals);
    return outcome.status();
}

const PieceScanSettings CUTS[] = {{DEFAULT_PIECE_SIZE, 0}, {64, 3}, {5, 4}};

std::string read_fd(int fd) {
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

using BatchRunner = ViewerRun;

TEST_F(BatchRunner, EachRecordIsGivenOnceAsTheViewerCountsIt) {
    // Two sound records, one whose directory is broken, one more sound one,
    // and a last one cut short; then padding, which is no record.
    std::string broken = titled_record("broken");
    broken[28] = 'X';
    const std::string cut = titled_record("cut short").substr(0, 30);
    const std::string file = titled_record("one") + titled_record("two") + broken + titled_record("four") + cut;
    const std::string path = write_file("mixed.mrc", file + "\n\n").string();
    for (const PieceScanSettings& cut_into : CUTS) {
        SCOPED_TRACE(cut_into.piece_size);
        BatchInput input;
        std::string problem;
        ASSERT_TRUE(open_batch_input(path, input, problem)) << problem;
        // A sound record as its bytes, a damaged one as the length it has.
        const BatchWorkMaker make_work = []() -> BatchWork {
            return [](const BatchRecord& record, std::string& out) {
                out += record.damaged ? "damaged " + std::to_string(record.length)
                                      : std::string(reinterpret_cast<const char*>(record.bytes),
                                                    static_cast<std::size_t>(record.length));
                out += "\n";
                return !record.damaged;
            };
        };
        std::FILE* out = std::tmpfile();
        const BatchTotals totals = run_batch(input, make_work, fileno(out), {}, cut_into);
        EXPECT_EQ(read_fd(fileno(out)), titled_record("one") + "\n" + titled_record("two") + "\ndamaged " +
                                            std::to_string(broken.size()) + "\n" + titled_record("four") +
                                            "\ndamaged 0\n");
        std::fclose(out);
        EXPECT_EQ(totals.records, 5);
        EXPECT_EQ(totals.counted, 3);
        EXPECT_EQ(totals.damaged, 2);
        EXPECT_EQ(totals.problem, "");
        EXPECT_EQ(status_of(totals), BATCH_COUNTED);
    }
}

TEST_F(BatchRunner, TheNumberingGetsEveryRecordsNumberInFileOrder) {
    const std::string path = write_file("numbered.mrc", numbered_records(500)).string();
    std::string expected;
    for (int n = 7; n <= 500; n += 7) expected += std::to_string(n) + ": record " + std::to_string(n) + "\n";
    for (const PieceScanSettings& cut_into : CUTS) {
        SCOPED_TRACE(cut_into.piece_size);
        BatchInput input;
        std::string problem;
        ASSERT_TRUE(open_batch_input(path, input, problem)) << problem;
        // The work knows a record by its 001 alone; the numbering adds the number.
        const BatchWorkMaker make_work = []() -> BatchWork {
            return [](const BatchRecord& record, std::string& out) {
                const std::string image(reinterpret_cast<const char*>(record.bytes), static_cast<std::size_t>(record.length));
                const std::string number = image.substr(37, image.size() - 39);
                if (std::stoi(number) % 7 != 0) return false;
                out += "record " + number;
                return true;
            };
        };
        const BatchNumbering numbering = [](std::int64_t number, std::string_view made, std::string& out) {
            out += std::to_string(number) + ": " + std::string(made) + "\n";
        };
        std::FILE* out = std::tmpfile();
        const BatchTotals totals = run_batch(input, make_work, fileno(out), numbering, cut_into);
        EXPECT_EQ(read_fd(fileno(out)), expected);
        std::fclose(out);
        EXPECT_EQ(totals.records, 500);
        EXPECT_EQ(totals.counted, 71);
    }
}

TEST_F(BatchRunner, AnOutputThatRefusesBytesEndsTheRunAsAFailure) {
    const std::string path = write_file("numbered.mrc", numbered_records(50)).string();
    BatchInput input;
    std::string problem;
    ASSERT_TRUE(open_batch_input(path, input, problem)) << problem;
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    const BatchWorkMaker make_work = []() -> BatchWork {
        return [](const BatchRecord& record, std::string& out) {
            out.append(reinterpret_cast<const char*>(record.bytes), static_cast<std::size_t>(record.length));
            return true;
        };
    };
    const BatchTotals totals = run_batch(input, make_work, full, {}, {64, 2});
    ::close(full);
    EXPECT_EQ(totals.problem, "can't write to standard output: No space left on device");
    EXPECT_EQ(status_of(totals), BATCH_FAILED);
}

TEST_F(BatchRunner, InputThatIsNoneOrNotMarcIsToldBeforeAnyRecord) {
    write_file("text.txt", "Just some text, long enough to have a leader of twenty-four bytes\n");
    write_file("padding.mrc", "\n \n");
    BatchInput input;
    std::string problem;
    EXPECT_FALSE(open_batch_input("text.txt", input, problem));
    EXPECT_EQ(problem, "text.txt doesn't appear to be a MARC file");
    BatchInput padding;
    ASSERT_TRUE(open_batch_input("padding.mrc", padding, problem));
    EXPECT_EQ(padding.file.record, nullptr);
    const BatchTotals totals = run_batch(padding, [] { return BatchWork{}; }, STDOUT_FILENO);
    EXPECT_EQ(totals.records, 0);
    EXPECT_EQ(status_of(totals), BATCH_NONE_COUNTED);
}

}  // namespace
}  // namespace vellumin::test
