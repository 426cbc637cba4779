// The unfinished file lives in static storage, as the signal handler that
// removes it can reach nothing else; it is written with every signal blocked,
// so a handler sees it either whole or not at all.
#include "platform/unfinished_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace vellumin {

namespace {

constexpr std::size_t NAME_ROOM = 256;

struct UnfinishedFile {
    volatile std::sig_atomic_t held = 0;
    int directory_fd = -1;
    char name[NAME_ROOM] = {};
};

UnfinishedFile& unfinished() {
    static UnfinishedFile file;
    return file;
}

// Blocks every signal for its lifetime.
struct AllSignalsHeld {
    AllSignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
    }
    ~AllSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    AllSignalsHeld(const AllSignalsHeld&) = delete;
    AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;
    sigset_t before;
};

}  // namespace

int create_unfinished_file(int directory_fd, const std::string& name, unsigned mode) {
    if (name.size() >= NAME_ROOM || name.find('/') != std::string::npos) {
        errno = ENAMETOOLONG;
        return -1;
    }
    AllSignalsHeld held;
    const int fd = ::openat(directory_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return -1;
    UnfinishedFile& file = unfinished();
    file.directory_fd = directory_fd;
    std::memcpy(file.name, name.c_str(), name.size() + 1);
    file.held = 1;
    return fd;
}

void release_unfinished_file() {
    AllSignalsHeld held;
    unfinished().held = 0;
}

void remove_unfinished_file() {
    UnfinishedFile& file = unfinished();
    if (file.held == 0) return;
    file.held = 0;
    ::unlinkat(file.directory_fd, file.name, 0);
}

}  // namespace vellumin
