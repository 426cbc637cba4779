/*
 * Turns the argument into one descriptor, duplicated from standard input or opened by name, and
 * passes it through the directory and terminal checks; a refusal leaves fd at -1 and sets problem.
 */
#include "records/input_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text/messages.h"

namespace vellumin {

InputOpening open_input(const std::string& argument) {
    InputOpening opening;
    const bool from_stdin = argument == STDIN_ARGUMENT;
    int fd = -1;
    if (from_stdin) {
        if (isatty(STDIN_FILENO)) {
            opening.problem = messages::STDIN_IS_TERMINAL;
            return opening;
        }
        // A duplicate, so that closing the returned descriptor leaves standard input itself open.
        fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    } else {
        fd = ::open(argument.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    if (fd >= 0) {
        const int status = fcntl(fd, F_GETFL);
        if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
        // A directory opens for reading on this system but is no file of records.
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
            // Set after the close, which may change errno; the test below reads it and picks
            // FILE_NOT_OPENED.
            errno = EISDIR;
        }
    }
    if (fd < 0) {
        opening.problem = errno == ENOENT || errno == ENOTDIR ? messages::FILE_NOT_FOUND : messages::FILE_NOT_OPENED;
        return opening;
    }
    if (!from_stdin && isatty(fd)) {
        ::close(fd);
        opening.problem = messages::FILE_IS_TERMINAL;
        return opening;
    }
    opening.fd = fd;
    return opening;
}

}  // namespace vellumin
