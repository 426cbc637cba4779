// Saves that must lose nothing and never hang: a disk that fills part-way
// through a save (played by a limit on the size of files, and for real on a
// small tmpfs where mounting is allowed), an out.mrc that is a FIFO or a link to one, an input
// that is a FIFO, out.mrc turned into the input by a link made after the
// start, and records longer than 64000 bytes, which are saved whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/program/app_fixture.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

namespace fs = std::filesystem;
using HP = HeadlessPlatform;

const std::string WRITE_FAILED = "Error writing to out.mrc";
const std::string NOT_A_FILE = "Can't save to out.mrc: it is not a plain file";

std::string record_n(int n) { return marc_record({{"001", "rec" + std::to_string(n)}}); }

std::string records(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += record_n(i);
    return s;
}

// Row 12 of a message box of n characters starts at column (68 - n) / 2 + 6.
std::string message_on(const TextScreen& screen, const std::string& text) {
    int n = static_cast<int>(text.size());
    int first = (68 - n) / 2 + 6;
    return row_text(screen, 12, first, first + n - 1);
}

bool shows_question(const TextScreen& screen) {
    return row_text(screen, 12, 25, 52) == "File out.mrc already exists.";
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The record starts that yaz-marcdump finds in a file, and whatever else it
// said about it; available is false when the tool is not installed.
struct PeerReading {
    bool available = false;
    std::vector<long> offsets;
    std::vector<std::string> complaints;
};

PeerReading read_with_peer(const fs::path& file) {
    PeerReading reading;
    if (std::system("command -v yaz-marcdump >/dev/null 2>&1") != 0) return reading;
    reading.available = true;
    std::string command = "yaz-marcdump -np '" + file.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return reading;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        long number = 0, offset = 0;
        if (std::sscanf(line, "<!-- Record %ld offset %ld", &number, &offset) == 2) {
            reading.offsets.push_back(offset);
        } else {
            reading.complaints.push_back(line);
        }
    }
    pclose(pipe);
    return reading;
}

std::vector<long> starts_of(const std::vector<std::string>& parts) {
    std::vector<long> starts;
    long at = 0;
    for (const std::string& part : parts) {
        starts.push_back(at);
        at += static_cast<long>(part.size());
    }
    return starts;
}

// A disk with room for only so much more in a file, played by the file size
// limit of the process: a write that would take a file past it takes what fits
// and the next one fails, as on a disk that fills (with EFBIG for ENOSPC). Ends
// with the guard, or earlier by lift().
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::int64_t largest_file) {
        active_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        if (!active_) return;
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the tests
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(largest_file);
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (!active_) std::signal(SIGXFSZ, previous_handler_);
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }
    void lift() {
        if (!active_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
        active_ = false;
    }

private:
    rlimit saved_ {};
    void (*previous_handler_)(int) = SIG_DFL;
    bool active_ = false;
};

// The answer keys for the question about an existing out.mrc.
std::vector<KeyValue> answer_keys(bool overwrite) {
    return overwrite ? std::vector<KeyValue>{HP::LEFT, HP::ENTER} : std::vector<KeyValue>{HP::ENTER};
}

class SafeSaving : public ViewerRun {};

// A disk that fills part-way: the first save fails, out.mrc is byte for byte
// what it was and no other file is left behind; with room again the next save
// works and a peer reads every record of the file.
TEST_F(SafeSaving, FailedSaveLeavesOutMrcAsItWas) {
    const std::string old = records(1, 3);
    const std::string wanted = record_n(7);
    struct Row {
        const char* name;
        bool overwrite;
        std::int64_t room;  // bytes the disk takes of the save
    };
    const Row rows[] = {
        {"append to a full disk", false, 0},
        {"append, room for a few bytes", false, 5},
        {"append, room for all but the terminator", false, static_cast<std::int64_t>(wanted.size()) - 1},
        {"overwrite on a full disk", true, 0},
        {"overwrite, room for all but the terminator", true, static_cast<std::int64_t>(wanted.size()) - 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("in.mrc", records(1, 9));
        write_file("out.mrc", old);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        // An append grows out.mrc; an overwrite writes a new file beside it.
        FileSizeLimit disk(row.overwrite ? row.room : static_cast<std::int64_t>(old.size()) + row.room);
        ASSERT_TRUE(disk.active());
        std::string after_failure;
        std::set<std::string> names_after_failure;
        platform.press(HP::F5);
        platform.press_text("7");
        platform.press(HP::ENTER);
        platform.press(HP::F2);
        for (KeyValue key : answer_keys(row.overwrite)) platform.press(key);
        platform.press(HP::ENTER);  // the message
        platform.press_after(
            [&] {
                after_failure = read_file("out.mrc");
                names_after_failure = entries(dir());
                disk.lift();
            },
            HP::F2);
        for (KeyValue key : answer_keys(row.overwrite)) platform.press(key);
        EXPECT_EQ(run_on("in.mrc"), 0);

        bool told = false;
        for (std::size_t i = 0; i < waits(); ++i) told = told || message_on(screen_at(i), WRITE_FAILED) == WRITE_FAILED;
        EXPECT_TRUE(told);
        EXPECT_EQ(after_failure, old);
        EXPECT_EQ(names_after_failure, (std::set<std::string>{"in.mrc", "out.mrc"}));
        const std::vector<std::string> parts =
            row.overwrite ? std::vector<std::string>{wanted}
                          : std::vector<std::string>{record_n(1), record_n(2), record_n(3), wanted};
        std::string whole;
        for (const std::string& part : parts) whole += part;
        EXPECT_EQ(read_file("out.mrc"), whole);
        PeerReading peer = read_with_peer(dir() / "out.mrc");
        if (peer.available) {
            EXPECT_EQ(peer.offsets, starts_of(parts));
            EXPECT_TRUE(peer.complaints.empty()) << peer.complaints.front();
        }
        fs::remove(dir() / "out.mrc");
    }
    if (!read_with_peer(dir() / "in.mrc").available) GTEST_SKIP() << "yaz-marcdump is not installed: not read by a peer";
}

// A first save that fails removes the out.mrc it created.
TEST_F(SafeSaving, FailedFirstSaveLeavesNoFileBehind) {
    write_file("in.mrc", records(1, 2));
    FileSizeLimit disk(3);
    ASSERT_TRUE(disk.active());
    platform.press(HP::F2);
    platform.press(HP::ENTER);
    EXPECT_EQ(run_on("in.mrc"), 0);
    EXPECT_EQ(message_on(screen_at(1), WRITE_FAILED), WRITE_FAILED);
    EXPECT_EQ(entries(dir()), std::set<std::string>{"in.mrc"});
}

// A save of the filter's matches that the disk cannot hold leaves no new
// out.mrc, and an existing one, appended to, as it was; nothing is left beside.
TEST_F(SafeSaving, FailedSaveOfTheMatchesLeavesOutMrcAsItWas) {
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "appended to out.mrc" : "a new out.mrc");
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        fs::remove(dir() / "out.mrc");
        write_file("in.mrc", records(1, 40));
        if (existing) write_file("out.mrc", record_n(99));
        platform.press(HP::F3);
        for (char c : std::string("001:rec")) platform.press(HP::character(c));
        platform.press(HP::ENTER);
        platform.press(HP::F2);
        platform.press(HP::ENTER);                // All matches
        if (existing) platform.press(HP::ENTER);  // Append
        FileSizeLimit disk(static_cast<std::int64_t>(record_n(99).size()) + 100);
        ASSERT_TRUE(disk.active());
        EXPECT_EQ(run_on("in.mrc"), 0);
        disk.lift();
        bool told = false;
        for (std::size_t i = 0; i < waits(); ++i) told = told || message_on(screen_at(i), WRITE_FAILED) == WRITE_FAILED;
        EXPECT_TRUE(told);
        if (existing) {
            EXPECT_EQ(read_file("out.mrc"), record_n(99));
            EXPECT_EQ(entries(dir()), (std::set<std::string>{"in.mrc", "out.mrc"}));
        } else {
            EXPECT_EQ(entries(dir()), std::set<std::string>{"in.mrc"});
        }
    }
}

// Overwriting keeps the file's permissions and a link leading to it.
TEST_F(SafeSaving, OverwriteThroughALinkReplacesTheFileBehindIt) {
    write_file("in.mrc", records(1, 2));
    fs::create_directory(dir() / "kept");
    write_file("kept/saved.mrc", records(5, 6));
    fs::permissions(dir() / "kept" / "saved.mrc", fs::perms::owner_read | fs::perms::owner_write |
                                                      fs::perms::group_read);
    fs::create_symlink(dir() / "kept" / "saved.mrc", dir() / "out.mrc");
    platform.press(HP::F2);
    platform.press(HP::LEFT);
    platform.press(HP::ENTER);  // Overwrite
    EXPECT_EQ(run_on("in.mrc"), 0);
    EXPECT_TRUE(fs::is_symlink(dir() / "out.mrc"));
    EXPECT_EQ(read_file("kept/saved.mrc"), record_n(1));
    EXPECT_EQ(fs::status(dir() / "kept" / "saved.mrc").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(dir() / "kept"), std::set<std::string>{"saved.mrc"});
}

// A small tmpfs that really fills. Mounting needs privileges that a container
// may not grant; the test is skipped then (the platform's full disk above
// covers the same ground).
class SmallFileSystem : public ViewerRun {
protected:
    void SetUp() override {
        ViewerRun::SetUp();
        mount_point_ = dir() / "small";
        fs::create_directory(mount_point_);
        if (::mount("vellumin-test", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
        }
        mounted_ = true;
    }
    void TearDown() override {
        fs::current_path(dir());
        if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
        ViewerRun::TearDown();
    }
    fs::path mount_point_;
    bool mounted_ = false;
};

TEST_F(SmallFileSystem, SaveThatFillsTheDiskLeavesOutMrcAsItWas) {
    const std::string big = sized_record(60000);
    write_file("in.mrc", record_n(1) + big);
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "append");
        const std::string old = records(1, 3);
        write_file("small/out.mrc", old);
        // What is left of the disk holds less than the record.
        write_file("small/filler", std::string(256 * 1024 - 4096 * 2 - 40000, 'f'));
        fs::current_path(mount_point_);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        std::string after_failure;
        std::set<std::string> names_after_failure;
        platform.press(HP::PGDN);
        platform.press(HP::F2);
        for (KeyValue key : answer_keys(overwrite)) platform.press(key);
        platform.press(HP::ENTER);  // the message
        platform.press_after(
            [&] {
                after_failure = read_file("small/out.mrc");
                names_after_failure = entries(mount_point_);
                fs::remove(mount_point_ / "filler");
            },
            HP::F2);
        for (KeyValue key : answer_keys(overwrite)) platform.press(key);
        EXPECT_EQ(run_on("../in.mrc"), 0);
        fs::current_path(dir());
        EXPECT_EQ(after_failure, old);
        EXPECT_EQ(names_after_failure, (std::set<std::string>{"filler", "out.mrc"}));
        const std::vector<std::string> parts =
            overwrite ? std::vector<std::string>{big}
                      : std::vector<std::string>{record_n(1), record_n(2), record_n(3), big};
        std::string whole;
        for (const std::string& part : parts) whole += part;
        EXPECT_EQ(read_file("small/out.mrc"), whole);
        PeerReading peer = read_with_peer(mount_point_ / "out.mrc");
        if (peer.available) {
            EXPECT_EQ(peer.offsets, starts_of(parts));
        }
        fs::remove(mount_point_ / "out.mrc");
    }
}

// Opening a FIFO for writing waits for a reader; the save must not, and a FIFO
// takes no file. The question about the existing name comes first, as for any.
TEST_F(SafeSaving, FifoAsOutMrcIsRefusedWithoutWaiting) {
    write_file("in.mrc", records(1, 2));
    fs::create_directory(dir() / "pipes");
    struct Row {
        const char* name;
        bool link;
        bool reader;
    };
    const Row rows[] = {
        {"FIFO without a reader", false, false},
        {"FIFO with a reader", false, true},
        {"link to a FIFO", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path fifo = row.link ? dir() / "pipes" / "fifo" : dir() / "out.mrc";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        if (row.link) fs::create_symlink(fifo, dir() / "out.mrc");
        int reader = row.reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        platform.press(HP::F2);
        platform.press(HP::ENTER);  // Append
        platform.press(HP::ENTER);  // the message
        platform.press(HP::F2);     // nothing was saved: asked again
        EXPECT_EQ(run_on("in.mrc"), 0);
        EXPECT_EQ(message_on(screen_at(2), NOT_A_FILE), NOT_A_FILE);
        EXPECT_TRUE(shows_question(screen_at(4)));
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing came through
            ::close(reader);
        }
        fs::remove(dir() / "out.mrc");
        fs::remove(fifo);
    }
}

// A FIFO given as the input must not hold the start before anything is shown:
// the screen comes up and waits for a writer, and Esc still ends the run.
TEST_F(SafeSaving, FifoAsInputDoesNotHangTheStart) {
    ASSERT_EQ(mkfifo((dir() / "in.mrc").c_str(), 0600), 0);
    platform.type_ahead(HP::ESC);
    EXPECT_EQ(run_on("in.mrc"), 0);
    EXPECT_NE(platform.screen().generation, 0u);
}

// out.mrc did not exist at the start; a link made to the input during the run
// must not let a save write into the input, by a hard link or a symbolic one.
TEST_F(SafeSaving, LinkToTheInputMadeAfterTheStartIsRefused) {
    const std::string input = records(1, 3);
    struct Row {
        const char* name;
        bool symbolic;
    };
    for (const Row& row : {Row{"hard link", false}, Row{"symbolic link", true}}) {
        SCOPED_TRACE(row.name);
        write_file("in.mrc", input);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        platform.press(HP::PGDN);
        platform.press_after(
            [&] {
                if (row.symbolic) {
                    fs::create_symlink(dir() / "in.mrc", dir() / "out.mrc");
                } else {
                    fs::create_hard_link(dir() / "in.mrc", dir() / "out.mrc");
                }
            },
            HP::F2);
        EXPECT_EQ(run_on("in.mrc"), 0);
        EXPECT_EQ(message_on(screen_at(2), "Can't write to in.mrc"), "Can't write to in.mrc");
        EXPECT_EQ(read_file("in.mrc"), input);
        fs::remove(dir() / "out.mrc");
    }
}

// Another program flips out.mrc between a plain file and a link to the input
// while the user answers Overwrite and the record is written. Whatever moment
// the flip comes, the input stays as it was and no file is left beside out.mrc:
// the entry that is replaced is the file that was checked, or the save is
// refused.
TEST_F(SafeSaving, OverwriteWhileOutMrcFlipsToTheInputNeverTouchesTheInput) {
    const std::string input = records(1, 9);
    write_file("in.mrc", input);
    write_file("out.mrc", records(4, 5));
    std::atomic<bool> stop{false};
    std::atomic<long> flips{0};
    // Each flip swaps the two entries in one step, as fast as the system allows.
    fs::create_symlink(dir() / "in.mrc", dir() / "flip-other");
    std::thread flipper([&] {
        while (!stop.load()) {
            if (::renameat2(AT_FDCWD, (dir() / "out.mrc").c_str(), AT_FDCWD, (dir() / "flip-other").c_str(),
                            RENAME_EXCHANGE) == 0) {
                ++flips;
            }
        }
    });
    constexpr int TRIES = 200;
    for (int i = 0; i < TRIES; ++i) {
        SCOPED_TRACE(i);
        platform = HeadlessPlatform{};
        platform.press(HP::F2);
        platform.press(HP::LEFT);
        platform.press(HP::ENTER);  // Overwrite
        platform.press(HP::ENTER);  // a message, if one comes
        EXPECT_EQ(run_on("in.mrc"), 0);
        const bool input_kept = read_file("in.mrc") == input;
        EXPECT_TRUE(input_kept);
        if (!input_kept) break;
    }
    stop = true;
    flipper.join();
    EXPECT_GT(flips.load(), 0);
    for (const std::string& name : entries(dir())) {
        EXPECT_TRUE(name == "in.mrc" || name == "out.mrc" || name.rfind("flip-", 0) == 0) << name;
    }
}

// An overwrite needs a new file in the folder of out.mrc; a folder that takes
// none is named as the reason, and out.mrc stays as it was. Root may write
// anywhere, so the run is made as an ordinary user where the test is root.
TEST_F(SafeSaving, OverwriteInAFolderThatTakesNoNewFileSaysSo) {
    const std::string old = records(1, 3);
    write_file("in.mrc", records(1, 9));
    write_file("out.mrc", old);
    const std::string told = "Can't overwrite out.mrc: its folder does not allow new files";
    const auto run_as_user = [&] {
        if (geteuid() == 0) {
            const uid_t nobody = 65534;
            if (chown(dir().c_str(), nobody, nobody) != 0 || chown((dir() / "out.mrc").c_str(), nobody, nobody) != 0 ||
                setgid(nobody) != 0 || setuid(nobody) != 0) {
                _exit(3);
            }
        }
        if (chmod(dir().c_str(), 0555) != 0) _exit(4);
        platform.keep_snapshots = true;
        platform.press(HP::F2);
        platform.press(HP::LEFT);
        platform.press(HP::ENTER);  // Overwrite
        platform.press(HP::ENTER);  // the message
        if (run_on("in.mrc") != 0) _exit(5);
        if (message_on(screen_at(3), told) != told) _exit(6);
        if (read_file("out.mrc") != old) _exit(7);
        _exit(0);
    };
    EXPECT_EXIT(run_as_user(), ::testing::ExitedWithCode(0), "");
    fs::permissions(dir(), fs::perms::owner_all);
    EXPECT_EQ(read_file("out.mrc"), old);
    EXPECT_EQ(entries(dir()), (std::set<std::string>{"in.mrc", "out.mrc"}));
}

// Records longer than 64000 bytes are shown parsed and saved whole; a record
// whose length field says less than it holds is saved from its first byte to
// its terminator, never cut.
TEST_F(SafeSaving, RecordsAreSavedWholeWhateverTheirLength) {
    std::string understated = record_n(4);
    understated.insert(understated.size() - 1, "q");  // a byte the length field leaves out
    struct Row {
        const char* name;
        std::string record;
        const char* label;
    };
    const Row rows[] = {
        {"64001 bytes", sized_record(64001), "MARC  "},
        {"99999 bytes", sized_record(99999), "MARC  "},
        {"length field one short", understated, "Error!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("in.mrc", record_n(1) + row.record + record_n(3));
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        platform.press(HP::PGDN);
        platform.press(HP::F2);
        platform.press(HP::PGDN);
        EXPECT_EQ(run_on("in.mrc"), 0);
        EXPECT_EQ(row_text(screen_at(1), 25, 26, 31), row.label);
        EXPECT_NE(row_text(screen_at(3), 1).find(" 3 / 3"), std::string::npos);
        EXPECT_EQ(row_text(screen_at(3), 25, 26, 31), "MARC  ");
        EXPECT_EQ(read_file("out.mrc"), row.record);
        fs::remove(dir() / "out.mrc");
    }
}

// A file whose format had to be guessed may end in a record without its
// terminator: it is no whole record, and F2 says so and writes nothing.
TEST_F(SafeSaving, RecordWithoutTerminatorIsNotSaved) {
    std::string last = record_n(2);
    last.pop_back();
    set_digits(last, 0, static_cast<unsigned>(last.size()), 5);  // readable, but unterminated
    write_file("in.mrc", "junk" + record_n(1) + last);
    platform.press(HP::END);
    platform.press(HP::F2);
    platform.press(HP::ENTER);
    platform.press(HP::HOME);
    platform.press(HP::F2);
    EXPECT_EQ(run_on("in.mrc"), 0);
    const std::string text = "Can't save record 2: it has no record terminator";
    EXPECT_EQ(message_on(screen_at(2), text), text);
    EXPECT_EQ(read_file("out.mrc"), record_n(1));
}

}  // namespace
}  // namespace vellumin::test
