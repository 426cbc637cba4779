// The output file's guards. The name of a file to overwrite is resolved once,
// and everything after works relative to the directory found then: the entry
// must still be the file that was checked when the directory is opened and
// again just before the rename, so a name that is turned into a link meanwhile
// can never lead the rename to another file. A rename replaces the directory
// entry itself, never what a link there points to.
#include "app/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "platform/unfinished_file.h"

namespace vellumin {

namespace {

// Whether the entry `name` of the directory is, itself and not through a link,
// the plain file that was checked.
bool entry_is(int directory_fd, const std::string& name, const struct stat& checked) {
    struct stat now {};
    return fstatat(directory_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
           now.st_dev == checked.st_dev && now.st_ino == checked.st_ino;
}

// A name for the file written beside `name`, unlikely to be taken.
std::string unfinished_name(const std::string& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += letters[pick(device)];
    return "." + name + "." + suffix;
}

}  // namespace

bool same_file(const struct stat& a, int fd_b) {
    struct stat b {};
    return fstat(fd_b, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int open_output(const std::string& name, bool& created) {
    const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    created = false;
    int fd = ::open(name.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    // EEXIST: a link whose target is missing; the target is made as before.
    return errno == EEXIST ? ::open(name.c_str(), flags | O_CREAT, 0666) : -1;
}

bool append_output(Descriptor& output, const struct stat& before, const OutputWork& work) {
    const bool regular = S_ISREG(before.st_mode);
    ByteStream out;
    out.adopt(output.release(), ByteStream::Mode::WriteAppend, OUTPUT_BUFFER_SIZE);
    bool written = work(out) && out.flush();
    if (!written && regular && ftruncate(out.fd(), before.st_size) != 0) {
        written = false;  // nothing more can be done about it
    }
    const bool closed = out.close();
    return written && closed;
}

ReplaceResult replace_file(const std::string& out_name, const struct stat& before, const OutputWork& work,
                           int& failure) {
    char resolved[PATH_MAX];
    if (realpath(out_name.c_str(), resolved) == nullptr) return ReplaceResult::Changed;
    const std::string target = resolved;
    const std::string::size_type slash = target.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = target.substr(slash + 1);
    Descriptor directory(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd < 0) return ReplaceResult::Changed;
    if (!entry_is(directory.fd, name, before)) return ReplaceResult::Changed;

    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = unfinished_name(name);
        fd = create_unfinished_file(directory.fd, temp, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        failure = errno;
        return ReplaceResult::DirectoryRefused;
    }
    // The new file keeps the old one's permissions, and its owner where allowed.
    bool written = fchmod(fd, before.st_mode & 07777) == 0;
    if (fchown(fd, before.st_uid, before.st_gid) != 0) {
        // Only the superuser may give a file away; the saver then owns it.
    }
    ByteStream out;
    out.adopt(fd, ByteStream::Mode::WriteAppend, OUTPUT_BUFFER_SIZE);
    written = written && work(out) && out.flush() && fsync(out.fd()) == 0;
    const bool closed = out.close();
    ReplaceResult result = ReplaceResult::Failed;
    if (written && closed) {
        if (!entry_is(directory.fd, name, before)) {
            result = ReplaceResult::Changed;
        } else if (::renameat(directory.fd, temp.c_str(), directory.fd, name.c_str()) == 0) {
            release_unfinished_file();
            return ReplaceResult::Replaced;
        }
    }
    ::unlinkat(directory.fd, temp.c_str(), 0);
    release_unfinished_file();
    return result;
}

void remove_created(const std::string& name, const struct stat& made) {
    struct stat now {};
    if (lstat(name.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino) {
        ::unlink(name.c_str());
    }
}

}  // namespace vellumin
