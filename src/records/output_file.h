// Writing an output file without harm to anything: the guards F2 and the
// export share. An output is opened without blocking (a FIFO with no reader is
// refused, not waited on) and must be a plain file or a device; it is never the
// input. A new file, an overwrite and an append that copies the file's bytes
// first are written beside the file, in the directory that holds it, and put in
// its place only once every byte is in; an append in place (F2's one record)
// that fails is cut back to the length the file had; a file that a failed
// write created is removed. Every write to a plain file that is already there
// holds an advisory lock on it (flock), as other viewers do, from before its
// bytes are read until the new file is in place. Nothing here talks to the
// user: the callers say what happened.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "marc/byte_stream.h"

namespace vellumin {

inline constexpr std::size_t OUTPUT_BUFFER_SIZE = 64 * 1024;

// A descriptor that closes itself unless it was handed on.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int release() {
        int handed = fd;
        fd = -1;
        return handed;
    }
    int fd;
};

// Whether the open descriptor fd_b is the file that a was taken of.
bool same_file(const struct stat& a, int fd_b);

// Whether an entry of that name stands (a link counts, whether it leads
// anywhere or not); true too when that cannot be told.
bool entry_exists(const std::string& name);

// Opens the output for writing without truncating it, and without blocking: a
// FIFO with no reader would hold a plain open() forever (it fails with ENXIO
// instead). created tells whether this open made the file.
int open_output(const std::string& name, bool& created);

// What is written to an output: false when a write failed or the work gave up.
using OutputWork = std::function<bool(ByteStream& out)>;

// Appends to the open output what work writes, each write at the end of the
// file; a file that took only part of it is cut back to the length it had
// (`before`). The descriptor is taken over and closed.
bool append_output(Descriptor& output, const struct stat& before, const OutputWork& work);

// Locks the open output, a plain file, for the writes that follow. Another
// viewer may have put a new file in its place meanwhile, which leaves the lock
// on a file no longer at the name: the name is then opened again, and output
// and before are the new file's, with the old descriptor's status flags.
// False when the name no longer leads to a plain file. The lock lasts until
// the descriptor is closed.
bool lock_output(const std::string& name, Descriptor& output, struct stat& before);

// Whether the plain file `name`, checked as `file`, is empty or ends with the
// terminator byte: it ends with a whole record. A file that cannot be read
// (or is no longer that file) is taken as whole: the write finds out.
bool ends_with_whole_record(const std::string& name, const struct stat& file, std::uint8_t terminator);

// How a write beside the file went.
enum class ReplaceResult {
    Replaced,
    Failed,
    Changed,           // the name no longer leads to a plain file (or leads to the input)
    DirectoryRefused,  // the folder took no new file
    NotWhole,          // an append to a file that does not end with a whole record
};

// A write of the plain file `name` (a link is followed) beside it.
struct ReplaceRequest {
    std::string name;
    int input_fd = -1;    // the input, which the file must never be
    bool append = false;  // the file's bytes go first
    int terminator = -1;  // for an append: the byte a whole record ends with, which the file must end with
};

struct ReplaceOutcome {
    ReplaceResult result = ReplaceResult::Failed;
    int failure = 0;        // the errno when the directory refused the new file
    std::int64_t held = 0;  // for an append: the terminators among the file's bytes
};

// Writes the file anew with what work writes (after the file's own bytes for
// an append), under the file's lock, and renames the new file over it once
// complete. A file that another viewer replaced meanwhile is written in turn:
// the lock is taken on the file that stands at the name.
ReplaceOutcome replace_file(const ReplaceRequest& request, const OutputWork& work);

// Makes the file `name`, where no entry of that name stands, with what work
// writes: written beside it and given the name once complete. Changed when an
// entry of that name appeared meanwhile.
ReplaceResult write_new_file(const std::string& name, const OutputWork& work, int& failure);

// Removes an output file that a failed write created, if it is still that file.
void remove_created(const std::string& name, const struct stat& made);

}  // namespace vellumin
