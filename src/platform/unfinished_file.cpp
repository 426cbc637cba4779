// The unfinished file lives in static storage, as the signal handler that
// removes it can reach nothing else; it is written with every signal blocked,
// so a handler sees it either whole or not at all. A nameless file needs no
// handler: it is named with every signal blocked, in one step or (to replace
// an entry) two.
#include "platform/unfinished_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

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

int create_nameless_file(int directory_fd, unsigned mode) {
    // A nameless file is named through /proc; without it, none is made.
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = ::openat(directory_fd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;  // kernels and file systems without it
    return fd;
}

bool name_nameless_file(int fd, int directory_fd, const std::string& name, const std::string& hidden, bool replace) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    AllSignalsHeld held;
    if (!replace) return ::linkat(AT_FDCWD, path.c_str(), directory_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (::linkat(AT_FDCWD, path.c_str(), directory_fd, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    if (::renameat(directory_fd, hidden.c_str(), directory_fd, name.c_str()) == 0) return true;
    const int failure = errno;
    ::unlinkat(directory_fd, hidden.c_str(), 0);
    errno = failure;
    return false;
}

void remove_unfinished_file() {
    UnfinishedFile& file = unfinished();
    if (file.held == 0) return;
    file.held = 0;
    ::unlinkat(file.directory_fd, file.name, 0);
}

}  // namespace vellumin
