// Input that cannot be read in place (a pipe, a FIFO, a character device) or
// that is gzip-compressed is first copied, once, into an unlinked temporary
// file; the viewer then works from that file as from any regular one. A regular
// file that is not compressed is never copied.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vellumin {

// Whether the open input must be copied before it can be viewed: it is not a
// regular file, or it starts with the gzip magic.
bool input_needs_copy(int fd);

// The directory temporary copies go to: $TMPDIR when set and not empty, else
// the system's temporary directory.
std::string temporary_directory();
// An open, already unlinked file for reading and writing in dir; -1 with errno
// set when none can be made.
int open_unlinked_temporary(const std::string& dir);

enum class SpoolOutcome {
    Copied,      // the whole input is in the copy
    Damaged,     // compressed data that is damaged or cut short: the copy holds what came before
    ReadFailed,  // the source failed to read before its end: the copy holds what came before
    Escaped,     // the user pressed Esc
    NoRoom,      // the temporary file system is full
    WriteFailed  // another write error
};

struct SpoolResult {
    SpoolOutcome outcome = SpoolOutcome::Copied;
    std::int64_t bytes = 0;  // bytes in the copy
};

// Copies source into copy, inflating gzip data, with a window that counts the
// bytes read and Esc to give up; Esc is seen within a few tens of milliseconds
// even while the source delivers nothing. On return the copy is positioned at
// its start. Neither descriptor is closed.
SpoolResult spool_input(Platform& platform, int source, int copy);
// The same copy for a run without a screen: blocking reads, no window and no
// Esc (never Escaped).
SpoolResult spool_input_quietly(int source, int copy);

}  // namespace vellumin
