// Input that cannot be read in place (a pipe, a FIFO, a character device) or
// that is gzip-compressed is first copied, once, into an unlinked temporary
// file; the viewer then works from that file as from any regular one. A regular
// file that is not compressed is never copied. Input in MARCXML, MARC-in-JSON
// or .mrk is turned, record by record, into ISO 2709 in a temporary file of its
// own (after the copy, for a pipe or a compressed file).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "formats/record_import.h"
#include "marc/input_format.h"
#include "records/progress.h"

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

// The room of a file system in bytes: all of it, and what an ordinary user may
// still take.
struct DiskSpace {
    std::int64_t total = 0;
    std::int64_t available = 0;
};
// The room of the file system fd is on (fstatvfs); nothing when it cannot be told.
std::optional<DiskSpace> disk_space_of(int fd);

// The copy stops rather than leave its file system with less than this share free.
inline constexpr int LEAST_FREE_PERCENT = 5;
// The most a copy takes unless --copy-limit says otherwise: more than the
// catalogue dumps met in practice, while a small gzip file that inflates to
// tens of gigabytes stops after seconds of writing instead of filling the
// temporary directory, often a file system in memory.
inline constexpr std::int64_t DEFAULT_COPY_LIMIT = std::int64_t{4} << 30;

// A size as --copy-limit gives it and as the messages tell it: "4 GiB" when
// it is a whole number of KiB, MiB, GiB or TiB, else "N bytes".
std::string size_text(std::int64_t bytes);

// What a copy may take: at most most_bytes, and only while its file system
// keeps LEAST_FREE_PERCENT free by disk_space (when it can tell).
struct CopyBounds {
    std::int64_t most_bytes = DEFAULT_COPY_LIMIT;
    std::function<std::optional<DiskSpace>(int fd)> disk_space = disk_space_of;
};

enum class SpoolOutcome {
    Copied,      // the whole input is in the copy
    Damaged,     // compressed data that is damaged or cut short: the copy holds what came before
    ReadFailed,  // the source failed to read before its end: the copy holds what came before
    Escaped,     // the user pressed Esc
    OverLimit,   // the copy would pass CopyBounds::most_bytes
    LowSpace,    // the copy would leave less than LEAST_FREE_PERCENT of its file system free
    NoRoom,      // the temporary file system is full
    WriteFailed  // another write error
};

struct SpoolResult {
    SpoolOutcome outcome = SpoolOutcome::Copied;
    std::int64_t bytes = 0;  // bytes in the copy
};

// Copies source into copy, inflating gzip data, within bounds, telling the
// sink the bytes written to the copy. Under a sink whose steps have a wait
// limit, the sink is asked within a few tens of milliseconds of work or of
// waiting, however much a little compressed data inflates to and even while
// the source delivers nothing; with no limit (the empty sink) the reads block.
// Escaped only when the sink gave the copy up. On return the copy is
// positioned at its start. Neither descriptor is closed.
SpoolResult spool_input(int source, int copy, const CopyBounds& bounds = {}, const ProgressSink& sink = {});

// The format of the input open on fd, by its first INPUT_HEAD_SIZE bytes (read
// with pread: the position is not moved).
InputFormat input_format_of(int fd);

enum class ConvertOutcome {
    Converted,    // the input is read to its end
    Broken,       // the input breaks off (stopped says where): the copy holds the records before
    Escaped,      // the user pressed Esc
    OverLimit,    // the copy would pass CopyBounds::most_bytes
    LowSpace,     // the copy would leave less than LEAST_FREE_PERCENT of its file system free
    NoRoom,       // the temporary file system is full
    WriteFailed,  // another write error
    NoReader      // the reader could not be had (problem says why)
};

struct ConvertResult {
    ConvertOutcome outcome = ConvertOutcome::Converted;
    std::int64_t records = 0;       // records in the copy, stand-ins among them
    std::int64_t not_converted = 0;  // of them, the stand-ins
    std::int64_t bytes = 0;          // bytes in the copy
    ImportBreak stopped;
    std::string problem;
};

// Reads the records of source (from its start) in format and writes each into
// copy as ISO 2709, or as a stand-in that says why it could not be converted,
// within bounds as a copy is, telling the sink the records converted (first 0,
// once the reader is had). Escaped only when the sink gave it up. On return
// the copy is positioned at its start. Neither descriptor is closed.
ConvertResult convert_input(InputFormat format, int source, int copy, const CopyBounds& bounds = {},
                            const ProgressSink& sink = {});

// The message that tells why a copy stopped on its bounds or on a write that
// failed (OverLimit, LowSpace, NoRoom, WriteFailed), its "%s" the input's name
// and the limit of bounds filled in; empty for any other outcome.
std::string copy_stop_message(SpoolOutcome outcome, const CopyBounds& bounds);
// The same for a conversion, whose bounds and writes are a copy's.
std::string copy_stop_message(ConvertOutcome outcome, const CopyBounds& bounds);

}  // namespace vellumin
