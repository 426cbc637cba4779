// A signal that ends the program while a save writes its new file beside the
// old one removes the new file: the handler of every ending signal does it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/terminal/terminal_signals.h"
#include "platform/unfinished_file.h"

namespace vellumin {
namespace {

namespace fs = std::filesystem;

TEST(EndingSignals, RemoveTheUnfinishedFile) {
    const fs::path dir = fs::temp_directory_path() / ("vellumin-signals-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        const auto ends_with_unfinished_file = [&] {
            static TerminalReset reset;  // lives until the child ends
            install_signal_handlers(reset);
            const int folder = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (create_unfinished_file(folder, ".out.mrc.test", 0600) < 0) _exit(3);
            std::raise(number);
            _exit(4);  // not reached: the signal ends the child
        };
        EXPECT_EXIT(ends_with_unfinished_file(), ::testing::KilledBySignal(number), "");
        EXPECT_FALSE(fs::exists(dir / ".out.mrc.test"));
    }
    // A released file is the saver's again: the handler leaves it alone.
    const auto ends_after_release = [&] {
        static TerminalReset reset;
        install_signal_handlers(reset);
        const int folder = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (create_unfinished_file(folder, "kept.mrc", 0600) < 0) _exit(3);
        release_unfinished_file();
        std::raise(SIGTERM);
        _exit(4);
    };
    EXPECT_EXIT(ends_after_release(), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(fs::exists(dir / "kept.mrc"));
    fs::remove_all(dir);
}

TEST(UnfinishedFile, IsMadeOnlyWhereNoEntryStands) {
    const fs::path dir = fs::temp_directory_path() / ("vellumin-unfinished-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const int folder = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    fs::create_symlink(dir / "elsewhere", dir / "link");
    struct Row {
        const char* name;
        std::string entry;
        bool made;
    };
    const Row rows[] = {
        {"a free name", "fresh", true},
        {"a dangling link is not followed", "link", false},
        {"a name with a slash", "sub/x", false},
        {"a name too long to hold", std::string(300, 'n'), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int fd = create_unfinished_file(folder, row.entry, 0600);
        EXPECT_EQ(fd >= 0, row.made);
        if (fd >= 0) ::close(fd);
        release_unfinished_file();
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    ::close(folder);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vellumin
