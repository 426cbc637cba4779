// Writing an output file without harm to anything: the guards F2 and the
// export share. An output is opened without blocking (a FIFO with no reader is
// refused, not waited on) and must be a plain file or a device; it is never the
// input. An overwrite is written beside the file, in the directory that holds
// it, and renamed over it only once every byte is in; an append that fails is
// cut back to the length the file had; a file that a failed write created is
// removed. Nothing here talks to the user: the callers say what happened.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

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

// Why an overwrite failed.
enum class ReplaceResult { Replaced, Failed, Changed, DirectoryRefused };

// Overwrites the plain file `name`, opened and checked as `before`, with what
// work writes: written beside it and renamed over it once complete. failure
// is the errno when the directory refused the new file.
ReplaceResult replace_file(const std::string& name, const struct stat& before, const OutputWork& work, int& failure);

// Removes an output file that a failed write created, if it is still that file.
void remove_created(const std::string& name, const struct stat& made);

}  // namespace vellumin
