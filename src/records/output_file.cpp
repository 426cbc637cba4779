// The output file's guards. The name of a file to replace is resolved once,
// and everything after works relative to the directory found then: the entry
// must be a plain file, not the input, when it is locked and still the file
// locked just before the rename, so a name that is turned into a link
// meanwhile can never lead the rename to another file. A rename replaces the
// directory entry itself, never what a link there points to.
#include "records/output_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <random>
#include <vector>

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

bool entry_exists(const std::string& name) {
    struct stat entry {};
    return lstat(name.c_str(), &entry) == 0 || errno != ENOENT;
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

namespace {

constexpr int LOCK_ATTEMPTS = 100;  // files put in place by others before this one gives up

// The directory and the entry name of the file `out_name` leads to (a link is
// followed); false when it leads nowhere.
bool resolve_target(const std::string& out_name, Descriptor& directory, std::string& name) {
    char resolved[PATH_MAX];
    if (realpath(out_name.c_str(), resolved) == nullptr) return false;
    const std::string target = resolved;
    const std::string::size_type slash = target.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    name = target.substr(slash + 1);
    directory.fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return directory.fd >= 0;
}

// The directory and entry name of `path`, which need not exist.
bool split_path(const std::string& path, Descriptor& directory, std::string& name) {
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    directory.fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return directory.fd >= 0 && !name.empty();
}

// Opens the entry, itself a plain file and not the input, for reading and
// locks it; a file that another writer put in its place while this one waited
// is opened and locked in turn. now is the locked file.
bool lock_entry(int directory_fd, const std::string& name, int input_fd, Descriptor& locked, struct stat& now) {
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        Descriptor opened(::openat(directory_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (opened.fd < 0 || fstat(opened.fd, &now) != 0 || !S_ISREG(now.st_mode)) return false;
        if (input_fd >= 0 && same_file(now, input_fd)) return false;
        int locking = 0;
        while ((locking = flock(opened.fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locking != 0) return false;
        if (entry_is(directory_fd, name, now)) {
            locked.fd = opened.release();
            return true;
        }
    }
    return false;
}

// Whether the open file is empty or its last byte is the terminator.
bool ends_with(int fd, const struct stat& file, std::uint8_t terminator) {
    if (file.st_size == 0) return true;
    std::uint8_t last = 0;
    return ::pread(fd, &last, 1, file.st_size - 1) != 1 || last == terminator;
}

// The bytes of the open file, from its start, into out; held counts the
// terminators among them.
bool copy_bytes(int fd, int terminator, ByteStream& out, std::int64_t& held) {
    std::vector<std::uint8_t> buffer(OUTPUT_BUFFER_SIZE);
    held = 0;
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        const auto end = buffer.begin() + got;
        if (terminator >= 0) held += std::count(buffer.begin(), end, static_cast<std::uint8_t>(terminator));
        if (!out.write_item(buffer.data(), static_cast<std::size_t>(got))) return false;
        at += got;
    }
}

// The new file written beside the target: nameless where the file system
// makes such files, so nothing of it outlives the program; otherwise under a
// hidden name, which a signal that ends the program removes.
struct NewFile {
    int directory_fd = -1;
    std::string hidden;  // the hidden name it was made under, or the one it passes through
    bool nameless = false;
    int fd = -1;
};

bool make_new_file(int directory_fd, const std::string& name, unsigned mode, NewFile& file) {
    file.directory_fd = directory_fd;
    file.fd = create_nameless_file(directory_fd, mode);
    if (file.fd >= 0) {
        file.nameless = true;
        file.hidden = unfinished_name(name);
        return true;
    }
    if (errno != EOPNOTSUPP) return false;
    for (unsigned attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        file.hidden = unfinished_name(name);
        file.fd = create_unfinished_file(directory_fd, file.hidden, mode);
        if (file.fd < 0 && errno != EEXIST) break;
    }
    return file.fd >= 0;
}

// Gives the written file its name: in place of the entry there (replace) or
// only where none stands.
bool place_new_file(NewFile& file, const std::string& name, bool replace) {
    if (file.nameless) return name_nameless_file(file.fd, file.directory_fd, name, file.hidden, replace);
    bool placed = false;
    if (replace) {
        placed = ::renameat(file.directory_fd, file.hidden.c_str(), file.directory_fd, name.c_str()) == 0;
    } else {
        placed = ::renameat2(file.directory_fd, file.hidden.c_str(), file.directory_fd, name.c_str(),
                             RENAME_NOREPLACE) == 0;
    }
    if (placed) release_unfinished_file();
    return placed;
}

// A new file that is not to be placed: a hidden name is removed.
void drop_new_file(const NewFile& file) {
    if (file.nameless) return;
    ::unlinkat(file.directory_fd, file.hidden.c_str(), 0);
    release_unfinished_file();
}

// Writes the new file to its end and closes it. A nameless file is named
// through a descriptor of its own, which stays open.
bool write_through(NewFile& file, const std::function<bool(ByteStream&)>& work) {
    const int written_fd = file.nameless ? ::fcntl(file.fd, F_DUPFD_CLOEXEC, 0) : file.fd;
    if (written_fd < 0) return false;
    if (!file.nameless) file.fd = -1;
    ByteStream out;
    out.adopt(written_fd, ByteStream::Mode::WriteAppend, OUTPUT_BUFFER_SIZE);
    const bool written = work(out) && out.flush() && fsync(out.fd()) == 0;
    return out.close() && written;
}

}  // namespace

bool lock_output(const std::string& name, Descriptor& output, struct stat& before) {
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        int locking = 0;
        while ((locking = flock(output.fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locking != 0 || fstat(output.fd, &before) != 0) return false;
        struct stat now {};
        if (stat(name.c_str(), &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino) return true;
        Descriptor reopened(::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (reopened.fd < 0 || fstat(reopened.fd, &now) != 0 || !S_ISREG(now.st_mode)) return false;
        const int flags = fcntl(output.fd, F_GETFL);  // O_APPEND, where it was set
        if (flags < 0 || fcntl(reopened.fd, F_SETFL, flags) != 0) return false;
        ::close(output.fd);
        output.fd = reopened.release();
    }
    return false;
}

bool ends_with_whole_record(const std::string& name, const struct stat& file, std::uint8_t terminator) {
    Descriptor input(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (input.fd < 0 || !same_file(file, input.fd)) return true;
    return ends_with(input.fd, file, terminator);
}

ReplaceOutcome replace_file(const ReplaceRequest& request, const OutputWork& work) {
    ReplaceOutcome outcome;
    Descriptor directory(-1);
    std::string name;
    Descriptor locked(-1);
    struct stat now {};
    if (!resolve_target(request.name, directory, name) || !lock_entry(directory.fd, name, request.input_fd, locked, now)) {
        outcome.result = ReplaceResult::Changed;
        return outcome;
    }
    if (request.append && request.terminator >= 0 &&
        !ends_with(locked.fd, now, static_cast<std::uint8_t>(request.terminator))) {
        outcome.result = ReplaceResult::NotWhole;
        return outcome;
    }
    NewFile file;
    if (!make_new_file(directory.fd, name, 0600, file)) {
        outcome.failure = errno;
        outcome.result = ReplaceResult::DirectoryRefused;
        return outcome;
    }
    Descriptor nameless(file.nameless ? file.fd : -1);  // closed once placed, or dropped
    // The new file keeps the old one's permissions, and its owner where allowed.
    const bool kept_mode = fchmod(file.fd, now.st_mode & 07777) == 0;
    if (fchown(file.fd, now.st_uid, now.st_gid) != 0) {
        // Only the superuser may give a file away; the saver then owns it.
    }
    const bool written = write_through(file, [&](ByteStream& out) {
        return kept_mode && (!request.append || copy_bytes(locked.fd, request.terminator, out, outcome.held)) &&
               work(out);
    });
    if (written) {
        // Each writer that replaces the file holds its lock; a program that
        // does not may still have put something else there.
        if (!entry_is(directory.fd, name, now)) {
            outcome.result = ReplaceResult::Changed;
        } else if (place_new_file(file, name, true)) {
            outcome.result = ReplaceResult::Replaced;
            return outcome;
        }
    }
    drop_new_file(file);
    return outcome;
}

ReplaceResult write_new_file(const std::string& path, const OutputWork& work, int& failure) {
    Descriptor directory(-1);
    std::string name;
    if (!split_path(path, directory, name)) return ReplaceResult::Failed;
    NewFile file;
    if (!make_new_file(directory.fd, name, 0666, file)) {
        failure = errno;
        return ReplaceResult::DirectoryRefused;
    }
    Descriptor nameless(file.nameless ? file.fd : -1);
    if (write_through(file, work)) {
        if (place_new_file(file, name, false)) return ReplaceResult::Replaced;
        if (errno == EEXIST) {
            drop_new_file(file);
            return ReplaceResult::Changed;
        }
    }
    drop_new_file(file);
    return ReplaceResult::Failed;
}

void remove_created(const std::string& name, const struct stat& made) {
    struct stat now {};
    if (lstat(name.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino) {
        ::unlink(name.c_str());
    }
}

}  // namespace vellumin
