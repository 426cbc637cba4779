// Input that is not a regular file, and gzip input: copied once into an unlinked
// temporary file, counted while it comes, then viewed like any file. Also the
// options, and the run that has no terminal to show on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "cli/startup.h"
#include "platform/colour_roles.h"
#include "platform/file_facts.h"
#include "records/spool.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"
#include "viewer/scan_progress.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

namespace fs = std::filesystem;
using HP = HeadlessPlatform;

// $TMPDIR pointed at a directory of the test's own for the test's length.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const fs::path& dir) : dir_(dir) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        fs::create_directories(dir);
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TemporaryDirectory() {
        if (had_) {
            setenv("TMPDIR", old_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    bool empty() const { return fs::is_empty(dir_); }

private:
    fs::path dir_;
    std::string old_;
    bool had_ = false;
};

// A pipe whose writing end a thread feeds and then closes; the reading end is
// named by its /dev/fd path.
class FedPipe {
public:
    explicit FedPipe(std::string bytes) {
        EXPECT_EQ(pipe(fds_), 0);
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::write(fds_[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fds_[1]);
        });
    }
    ~FedPipe() {
        writer_.join();
        ::close(fds_[0]);
    }
    std::string path() const { return "/dev/fd/" + std::to_string(fds_[0]); }
    int read_end() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
    std::thread writer_;
};

using Spooling = ViewerRun;

// count .mrk records of twenty short fields each: their ISO 2709 takes half as
// much again as their text.
std::string mnemonic_records(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "=LDR  00000nam\\\\2200000\\\\\\4500\n";
        for (int k = 0; k < 20; ++k) text += "=500  \\\\$a\n";
        text += "\n";
    }
    return text;
}

TEST_F(Spooling, PipesAndGzipAreViewedFromACopyThatLeavesNothingBehind) {
    const std::string records = numbered_records(30);
    const std::size_t first_twelve = numbered_records(12).size();
    std::string two_members = gzip(records.substr(0, first_twelve)) + gzip(records.substr(first_twelve));
    write_file("books.mrc.gz", gzip(records));
    write_file("joined.mrc.gz", two_members);
    struct Row {
        const char* name;
        bool piped;
        std::string bytes;  // what the pipe carries, or the file to open
    };
    const Row rows[] = {
        {"plain records through a pipe", true, records},
        {"gzip through a pipe", true, gzip(records)},
        {"a gzip file", false, "books.mrc.gz"},
        {"two gzip members joined", false, "joined.mrc.gz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory tmp(dir() / "tmp");
        platform = HeadlessPlatform();
        platform.keep_snapshots = true;
        platform.press(HP::F1);
        platform.press(HP::ESC);
        platform.press(HP::END);
        platform.press(HP::F10);
        int code = 0;
        if (row.piped) {
            FedPipe pipe(row.bytes);
            code = run_on(pipe.path());
        } else {
            code = run_on(row.bytes);
        }
        EXPECT_EQ(code, 0);
        ASSERT_EQ(waits(), 4u);
        EXPECT_EQ(row_text(screen_at(0), 1, 74, 79), "1 / 30");
        EXPECT_EQ(row_text(screen_at(0), 3, 11, 12), "1 ");
        // F1 gives the size of what was read, uncompressed.
        const std::string size = std::to_string(records.size());
        EXPECT_EQ(row_text(screen_at(1), 13, 24, 42 + static_cast<int>(size.size())),
                  "     Size of file: " + size);
        EXPECT_EQ(row_text(screen_at(3), 1, 73, 79), "30 / 30");
        EXPECT_EQ(row_text(screen_at(3), 3, 11, 13), "30 ");
        EXPECT_TRUE(tmp.empty());
    }
}

TEST_F(Spooling, StandardInputIsTheDash) {
    FedPipe pipe(numbered_records(3));
    int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(pipe.read_end(), STDIN_FILENO), STDIN_FILENO);
    platform.press(HP::F1);
    platform.press(HP::ESC);
    platform.press(HP::F10);
    int code = run({"vellumin", "-"});
    dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(waits(), 3u);
    EXPECT_EQ(row_text(screen_at(0), 1, 1, 27), " Vellumine: standard input ");
    EXPECT_EQ(row_text(screen_at(0), 1, 75, 79), "1 / 3");
    EXPECT_EQ(row_text(screen_at(1), 9, 24, 52), "     Name of file: standard i");
}

TEST_F(Spooling, DamagedOrCutGzipIsToldAndWhatCameBeforeIsShown) {
    std::string packed = gzip(numbered_records(200));
    write_file("cut.mrc.gz", packed.substr(0, packed.size() / 2));
    std::string spoiled = packed;
    for (std::size_t i = spoiled.size() / 2; i < spoiled.size() - 8; ++i) spoiled[i] = '\x55';
    write_file("spoiled.mrc.gz", spoiled);
    for (const char* name : {"cut.mrc.gz", "spoiled.mrc.gz"}) {
        SCOPED_TRACE(name);
        platform = HeadlessPlatform();
        platform.keep_snapshots = true;
        platform.press(HP::ENTER);
        platform.press(HP::F10);
        EXPECT_EQ(run_on(name), 0);
        ASSERT_EQ(waits(), 2u);
        const std::string message = std::string("The compressed data of ") + name + " is damaged or cut short";
        EXPECT_NE(row_text(screen_at(0), 12).find(message), std::string::npos) << row_text(screen_at(0), 12);
        // Some records, not all 200, came before the damage.
        std::string counter = row_text(screen_at(1), 1, 60, 80);
        EXPECT_NE(counter.find("1 / "), std::string::npos) << counter;
        EXPECT_EQ(counter.find("/ 200"), std::string::npos) << counter;
    }
}

// The end of every gzip member is checked: its trailer's CRC-32 and size, and
// that what follows it is another whole member. Whatever the inflater gave
// before the fault is in the copy.
TEST_F(Spooling, EachGzipMemberIsCheckedToItsEnd) {
    const std::string records = numbered_records(20);
    const std::string packed = gzip(records);
    const auto spoiled_at = [&](std::size_t from_end) {
        std::string bytes = packed;
        bytes[bytes.size() - from_end] = static_cast<char>(bytes[bytes.size() - from_end] ^ 0x01);
        return bytes;
    };
    const auto whole = static_cast<std::int64_t>(records.size());
    struct Case {
        const char* name;
        std::string data;
        SpoolOutcome outcome;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {"two whole members", packed + packed, SpoolOutcome::Copied, 2 * whole},
        {"a wrong CRC-32", spoiled_at(8), SpoolOutcome::Damaged, whole},
        {"a wrong size", spoiled_at(1), SpoolOutcome::Damaged, whole},
        {"the trailer cut short", packed.substr(0, packed.size() - 3), SpoolOutcome::Damaged, whole},
        {"bytes after the member that are no member", packed + "MARC", SpoolOutcome::Damaged, whole},
        {"a second member cut short in its header", packed + "\x1f\x8b\x08", SpoolOutcome::Damaged, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("member.gz", c.data);
        int source = ::open((dir() / "member.gz").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(source, 0);
        int copy = open_unlinked_temporary(dir().string());
        ASSERT_GE(copy, 0);
        SpoolResult result = spool_input(source, copy);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.bytes, c.bytes);
        std::string copied(static_cast<std::size_t>(std::max<std::int64_t>(result.bytes, 0)), '\0');
        EXPECT_EQ(::pread(copy, copied.data(), copied.size(), 0), static_cast<ssize_t>(copied.size()));
        EXPECT_EQ(copied.substr(0, records.size()), records);
        ::close(copy);
        ::close(source);
    }
}

TEST_F(Spooling, ARegularFileIsNeverCopied) {
    // With nowhere to put a copy, a plain file still opens.
    TemporaryDirectory tmp(dir() / "tmp");
    fs::remove(dir() / "tmp");
    write_file("plain.mrc", numbered_records(2));
    platform.press(HP::F10);
    EXPECT_EQ(run_on("plain.mrc"), 0);
    EXPECT_EQ(printed, "");

    FedPipe pipe(numbered_records(2));
    EXPECT_EQ(run_on(pipe.path()), 1);
    EXPECT_EQ(printed, "\nCan't make a temporary file in " + (dir() / "tmp").string() + "\n");
}

// Asks for a key often and finds Esc only on a later look, the fifth unless told.
class LateEsc : public HeadlessPlatform {
public:
    explicit LateEsc(int look = 5) : esc_look(look) {}
    bool key_waiting() override {
        if (++looks == esc_look) type_ahead(ESC);
        return HeadlessPlatform::key_waiting();
    }
    int esc_look;
    int looks = 0;
};

TEST_F(Spooling, EscIsSeenWhileTheSourceDeliversNothingOrEndlessBlanks) {
    for (bool flood : {false, true}) {
        SCOPED_TRACE(flood ? "endless blanks" : "nothing");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer;
        if (flood) {
            writer = std::thread([fd = fds[1]] {
                // The reader goes away at the end: the write then fails instead of
                // raising SIGPIPE, which this thread holds.
                sigset_t pipe_signal;
                sigemptyset(&pipe_signal);
                sigaddset(&pipe_signal, SIGPIPE);
                pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
                const std::string blanks(64 * 1024, ' ');
                while (::write(fd, blanks.data(), blanks.size()) > 0) {
                }
            });
        }
        int copy = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(copy, 0);
        LateEsc late;
        SpoolResult result = spool_input(fds[0], copy, {}, copy_window_sink(late));
        EXPECT_EQ(result.outcome, SpoolOutcome::Escaped);
        EXPECT_GE(late.looks, 5);
        if (!flood) {
            EXPECT_EQ(result.bytes, 0);
        }
        ::close(fds[0]);
        if (writer.joinable()) writer.join();
        ::close(fds[1]);
        ::close(copy);
    }
}

TEST_F(Spooling, AFifoIsReadOnceItsWriterComes) {
    ASSERT_EQ(mkfifo((dir() / "in.fifo").c_str(), 0600), 0);
    const std::string records = numbered_records(7);
    std::thread writer([&] {
        int fd = ::open((dir() / "in.fifo").c_str(), O_WRONLY | O_CLOEXEC);  // waits for the viewer
        if (fd < 0) return;
        EXPECT_EQ(::write(fd, records.data(), records.size()), static_cast<ssize_t>(records.size()));
        ::close(fd);
    });
    platform.press(HP::END);
    platform.press(HP::F10);
    int code = run_on("in.fifo");
    writer.join();
    EXPECT_EQ(code, 0);
    ASSERT_EQ(waits(), 2u);
    EXPECT_EQ(row_text(screen_at(1), 1, 74, 79), " 7 / 7");
}

TEST_F(Spooling, ASmallTemporaryDirectoryIsToldAndLeavesNothingBehind) {
    fs::path small = dir() / "small";
    fs::create_directory(small);
    if (::mount("vellumin-test", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    }
    {
        TemporaryDirectory tmp(small);
        FedPipe pipe(numbered_records(8000));  // some 300 KiB
        platform.press(HP::ENTER);
        EXPECT_EQ(run_on(pipe.path()), 1);
        char drain[4096];
        while (::read(pipe.read_end(), drain, sizeof drain) > 0) {
        }
        ASSERT_EQ(waits(), 1u);
        // The copy stops while 5 % of the file system is still free.
        EXPECT_NE(row_text(screen_at(0), 12).find("stopped: the temporary directory is nearly full"),
                  std::string::npos)
            << row_text(screen_at(0), 12);
        EXPECT_TRUE(tmp.empty());
    }
    ::umount2(small.c_str(), MNT_DETACH);
}

TEST_F(Spooling, AFullTemporaryFileSystemIsNoRoom) {
    FedPipe pipe(numbered_records(50));
    int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full on this machine";
    SpoolResult result = spool_input(pipe.read_end(), full, {}, copy_window_sink(platform));
    EXPECT_EQ(result.outcome, SpoolOutcome::NoRoom);
    ::close(full);
    char drain[4096];
    while (::read(pipe.read_end(), drain, sizeof drain) > 0) {
    }
}

TEST_F(Spooling, TheCopyWindowCountsTheBytesWritten) {
    const std::string text(5000, 'x');
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "gzip: the bytes inflated" : "plain");
        FedPipe pipe(packed ? gzip(text) : text);
        int copy = open_unlinked_temporary(dir().string());
        ASSERT_GE(copy, 0);
        SpoolResult result = spool_input(pipe.read_end(), copy, {}, copy_window_sink(platform));
        EXPECT_EQ(result.outcome, SpoolOutcome::Copied);
        EXPECT_EQ(result.bytes, 5000);
        EXPECT_EQ(row_text(platform.screen(), 13, 30, 49), "     5000 bytes read");
        EXPECT_EQ(attr_at(platform.screen(), 13, 30), role_attribute(ColourRole::Dialog));
        EXPECT_EQ(lseek(copy, 0, SEEK_CUR), 0);  // ready to be read from its start
        ::close(copy);
    }
}

// A few kilobytes of gzip data that inflate to many megabytes are inflated in
// slices timed by the platform's clock, the keys looked at between them: Esc
// pressed on the third look stops the copy after two slices, long before the
// whole is written. Each reading of the clock moves it on by 5 ms here.
TEST_F(Spooling, EscIsAnsweredWhileALittleGzipInflatesToALot) {
    constexpr std::size_t INFLATED = 64 << 20;
    write_file("zeros.gz", gzip_zeros(INFLATED));
    int source = ::open((dir() / "zeros.gz").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    int copy = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(copy, 0);
    LateEsc late(3);
    late.clock_step_ms = 5;
    SpoolResult result = spool_input(source, copy, {}, copy_window_sink(late));
    EXPECT_EQ(result.outcome, SpoolOutcome::Escaped);
    EXPECT_GE(late.looks, 3);
    EXPECT_GT(result.bytes, 0);
    EXPECT_LE(result.bytes, 1 << 20) << result.bytes;
    // The window counts what was written, not the compressed bytes read.
    const std::string count = row_text(late.screen(), 13, 30, 49);
    EXPECT_EQ(count.substr(count.find_first_not_of(' ')), std::to_string(result.bytes) + " bytes read");
    ::close(copy);
    ::close(source);
}

// The copy stops short of --copy-limit, whether the input is a gzip bomb or
// records through a pipe, and a copy of exactly the limit is viewed.
TEST_F(Spooling, ACopyPastTheLimitIsStoppedAndLeavesNothingBehind) {
    const std::string records = numbered_records(30);
    const std::string size = std::to_string(records.size());
    const std::string below = std::to_string(records.size() - 1);
    write_file("zeros.gz", gzip_zeros(8 << 20));
    write_file("books.mrc.gz", gzip(records));
    // Converted input is a copy too: 30 .mrk records of 7.6 KB that become
    // 11 KB of ISO 2709, read in place and inflated first.
    const std::string mrk = mnemonic_records(30);
    write_file("books.mrk", mrk);
    write_file("books.mrk.gz", gzip(mrk));
    struct Row {
        const char* name;
        std::string file;  // empty: the records through a pipe
        std::string limit;
        std::string message;  // empty: viewed
    };
    const Row rows[] = {
        {"a gzip bomb", "zeros.gz", "1M", "Copy of zeros.gz stopped at 1 MiB: see --copy-limit"},
        {"a gzip bomb under a limit in K", "zeros.gz", "100k", "Copy of zeros.gz stopped at 100 KiB: see --copy-limit"},
        {"records one byte past the limit", "books.mrc.gz", below,
         "Copy of books.mrc.gz stopped at " + below + " bytes: see --copy-limit"},
        {"records through a pipe past the limit", "", below, "stopped at " + below + " bytes: see --copy-limit"},
        {"records of exactly the limit", "books.mrc.gz", size, ""},
        {"records through a pipe of exactly the limit", "", size, ""},
        {"a .mrk file that converts past the limit", "books.mrk", "9k",
         "Copy of books.mrk stopped at 9 KiB: see --copy-limit"},
        {"gzipped .mrk whose text is within the limit and its records past it", "books.mrk.gz", "9k",
         "Copy of books.mrk.gz stopped at 9 KiB: see --copy-limit"},
        {"a .mrk file within the limit", "books.mrk.gz", "12k", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory tmp(dir() / "tmp");
        platform = HeadlessPlatform();
        platform.keep_snapshots = true;
        platform.press(HP::ENTER);
        platform.press(HP::F10);
        int code = 0;
        if (row.file.empty()) {
            FedPipe pipe(records);
            code = run({"vellumin", "--copy-limit", row.limit, pipe.path()});
            char drain[4096];
            while (::read(pipe.read_end(), drain, sizeof drain) > 0) {
            }
        } else {
            code = run({"vellumin", "--copy-limit=" + row.limit, row.file});
        }
        ASSERT_GE(waits(), 1u);
        if (row.message.empty()) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(row_text(screen_at(0), 1, 74, 79), "1 / 30");
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(waits(), 1u);
            EXPECT_NE(row_text(screen_at(0), 12).find(row.message), std::string::npos) << row_text(screen_at(0), 12);
        }
        EXPECT_TRUE(tmp.empty());
    }
}

// The copy stops before it would leave its file system with less than 5 %
// free, as far as the file system can tell; one that cannot, or that tells
// of no size at all, lets the copy go on.
TEST_F(Spooling, ACopyStopsBeforeTheTemporaryFileSystemIsNearlyFull) {
    constexpr std::int64_t MIB = 1 << 20;
    constexpr std::int64_t INFLATED = 32 * MIB;
    write_file("zeros.gz", gzip_zeros(INFLATED));
    struct Row {
        const char* name;
        std::optional<DiskSpace> before;  // the room before the copy, which then takes its bytes from it
        SpoolOutcome outcome;
        std::int64_t least, most;  // the bytes copied
    };
    const Row rows[] = {
        // 5 % of 100 MiB must stay free: 5 MiB of the 10 free may be taken.
        {"10 MiB free of 100", DiskSpace{100 * MIB, 10 * MIB}, SpoolOutcome::LowSpace, 5 * MIB - 128 * 1024, 5 * MIB},
        {"already under 5 % free", DiskSpace{100 * MIB, 4 * MIB}, SpoolOutcome::LowSpace, 0, 0},
        {"room enough", DiskSpace{1000 * MIB, 900 * MIB}, SpoolOutcome::Copied, INFLATED, INFLATED},
        {"a file system that cannot tell", std::nullopt, SpoolOutcome::Copied, INFLATED, INFLATED},
        {"a file system of no size", DiskSpace{0, 0}, SpoolOutcome::Copied, INFLATED, INFLATED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int source = ::open((dir() / "zeros.gz").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(source, 0);
        int copy = open_unlinked_temporary(dir().string());
        ASSERT_GE(copy, 0);
        CopyBounds bounds;
        bounds.most_bytes = INT64_MAX;
        bounds.disk_space = [&](int fd) -> std::optional<DiskSpace> {
            if (!row.before) return std::nullopt;
            struct stat st {};
            EXPECT_EQ(::fstat(fd, &st), 0);
            return DiskSpace{row.before->total, row.before->available - st.st_size};
        };
        SpoolResult result = spool_input(source, copy, bounds, copy_window_sink(platform));
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_GE(result.bytes, row.least);
        EXPECT_LE(result.bytes, row.most);
        ::close(copy);
        ::close(source);
    }
}

// The conversion of records in another form keeps the same reserve of free
// room as a copy.
TEST_F(Spooling, AConversionStopsBeforeTheTemporaryFileSystemIsNearlyFull) {
    constexpr std::int64_t MIB = 1 << 20;
    write_file("books.mrk", mnemonic_records(300));
    struct Row {
        const char* name;
        DiskSpace before;
        ConvertOutcome outcome;
    };
    const Row rows[] = {
        {"room enough", DiskSpace{1000 * MIB, 900 * MIB}, ConvertOutcome::Converted},
        {"under 5 % free", DiskSpace{100 * MIB, 4 * MIB}, ConvertOutcome::LowSpace},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int source = ::open((dir() / "books.mrk").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(source, 0);
        int copy = open_unlinked_temporary(dir().string());
        ASSERT_GE(copy, 0);
        CopyBounds bounds;
        bounds.disk_space = [&](int) -> std::optional<DiskSpace> { return row.before; };
        const ConvertResult result = convert_input(InputFormat::Mnemonic, source, copy, bounds);
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_EQ(result.bytes, row.outcome == ConvertOutcome::Converted ? posix_file_length(copy) : 0);
        ::close(copy);
        ::close(source);
    }
}

// A source that fails to read is not taken for one that ended: the copy keeps
// what came before and the outcome tells of the failure.
TEST_F(Spooling, AReadErrorIsToldAndWhatCameBeforeIsKept) {
    struct Case {
        const char* name;
        std::string before;  // what the source delivers before it fails
        bool terminal;       // a terminal that hangs up, else a directory
    };
    const Case cases[] = {
        {"a directory", "", false},
        {"a terminal that hangs up", numbered_records(3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int source = -1;
        if (c.terminal) {
            // The far side of a pseudo-terminal writes the bytes and closes; the
            // near side then reads them, then gets EIO.
            source = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(source, 0);
            ASSERT_EQ(::grantpt(source), 0);
            ASSERT_EQ(::unlockpt(source), 0);
            int far = ::open(::ptsname(source), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(far, 0);
            termios modes {};
            ASSERT_EQ(::tcgetattr(far, &modes), 0);
            ::cfmakeraw(&modes);
            ASSERT_EQ(::tcsetattr(far, TCSANOW, &modes), 0);
            ASSERT_EQ(::write(far, c.before.data(), c.before.size()), static_cast<ssize_t>(c.before.size()));
            ::close(far);
        } else {
            source = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(source, 0);
        }
        int copy = open_unlinked_temporary(dir().string());
        ASSERT_GE(copy, 0);
        SpoolResult result = spool_input(source, copy, {}, copy_window_sink(platform));
        EXPECT_EQ(result.outcome, SpoolOutcome::ReadFailed);
        EXPECT_EQ(result.bytes, static_cast<std::int64_t>(c.before.size()));
        std::string kept(c.before.size() + 1, '\0');
        EXPECT_EQ(::read(copy, kept.data(), kept.size()), static_cast<ssize_t>(c.before.size()));
        kept.resize(c.before.size());
        EXPECT_EQ(kept, c.before);
        ::close(copy);
        ::close(source);
    }
}

TEST(Options, HelpVersionAndFilesNamedLikeThem) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string starts;
    };
    const Row rows[] = {
        {"--version", {"vellumin", "--version"}, 0, "vellumin " VELLUMIN_VERSION "\n"},
        {"--help", {"vellumin", "--help"}, 0, "Usage: vellumin [OPTIONS] FILE\n"},
        {"--help beside a file", {"vellumin", "x", "--help"}, 0, "Usage: vellumin [OPTIONS] FILE\n"},
        {"an unknown option", {"vellumin", "-v"}, 2, "vellumin: unknown option -v\n"},
        {"a file named like an option, with a path", {"vellumin", "./--help"}, 1, "\nCan't find the file ./--help\n"},
        {"a file named like an option, after --", {"vellumin", "--", "-v"}, 1, "\nCan't find the file -v\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeadlessPlatform platform;
        bool opened = false;
        std::FILE* out = std::tmpfile();
        int code = run_viewer(row.args, [&]() -> Platform& { opened = true; return platform; }, out);
        std::rewind(out);
        std::string printed(4096, '\0');
        printed.resize(std::fread(printed.data(), 1, printed.size(), out));
        std::fclose(out);
        EXPECT_EQ(code, row.code);
        EXPECT_FALSE(opened);
        EXPECT_EQ(printed.substr(0, row.starts.size()), row.starts);
    }
}

// A terminal named as the file, as /dev/stdin typed at one is, would have its
// keys read as records: it is refused before the screen is set up.
TEST_F(Spooling, ATerminalNamedAsTheFileIsRefused) {
    int near = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(near, 0);
    ASSERT_EQ(::grantpt(near), 0);
    ASSERT_EQ(::unlockpt(near), 0);
    const std::string name = ::ptsname(near);
    bool opened = false;
    std::FILE* out = std::tmpfile();
    int code = run_viewer({"vellumin", name}, [&]() -> Platform& { opened = true; return platform; }, out);
    std::rewind(out);
    std::string printed(4096, '\0');
    printed.resize(std::fread(printed.data(), 1, printed.size(), out));
    std::fclose(out);
    ::close(near);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(opened);
    EXPECT_EQ(printed, "\n" + name + " is a terminal: send the records through a pipe or give a file name\n");
}

TEST_F(Spooling, NoTerminalEndsTheRunBeforeTheInputIsOpened) {
    write_file("books.mrc", numbered_records(2));
    bool asked = false;
    bool opened = false;
    std::FILE* out = std::tmpfile();
    int code = run_viewer({"vellumin", "no-such-file.mrc"}, [&]() -> Platform& { opened = true; return platform; }, out,
                          [&] { asked = true; return false; });
    EXPECT_EQ(std::ftell(out), 0);  // not even "Can't find the file"
    std::fclose(out);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace vellumin::test
