// The copy of input that cannot be read in place. Under a sink that limits its
// steps, the source is waited on with poll() in short slices, and what it
// gives is inflated and written in slices timed by the sink's clock, so the
// sink is asked several times in every 50 ms whether the source delivers a
// flood of bytes, a little gzip data that inflates to a flood, or nothing at
// all; with no limit, reads block and each slice runs to its end. gzip
// data (one or more members, as gzip writes them) is inflated through ISA-L's
// igzip on the way, some two to three times as fast as zlib on the same data;
// whether the input is gzip is told by its first two bytes. The
// conversion of other formats reads its source in steps of a few hundred
// records, so the sink is asked between them.
#include "records/spool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "marc/marc.h"
#include "text/messages.h"

namespace vellumin {

namespace {

constexpr std::size_t SPOOL_CHUNK = 128 * 1024;
constexpr unsigned char GZIP_MAGIC[2] = {0x1F, 0x8B};
// Records converted between two looks at the keyboard: a record takes some tens
// of microseconds.
constexpr int RECORDS_PER_STEP = 200;
// Converted records are gathered and written in pieces of about this size.
constexpr std::size_t CONVERT_WRITE_SIZE = 1024 * 1024;

bool starts_with_gzip_magic(const unsigned char* bytes, std::size_t count) {
    return count >= 2 && bytes[0] == GZIP_MAGIC[0] && bytes[1] == GZIP_MAGIC[1];
}

// Writes all of count bytes; false with errno set when the file refuses them.
bool write_all(int fd, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t written = ::write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Whether count more bytes may go to a copy that holds written: Copied when
// they may, else OverLimit or LowSpace.
SpoolOutcome within_bounds(const CopyBounds& bounds, int copy, std::int64_t written, std::size_t count) {
    const auto size = static_cast<std::int64_t>(count);
    if (size > bounds.most_bytes - written) return SpoolOutcome::OverLimit;
    if (bounds.disk_space) {
        const std::optional<DiskSpace> space = bounds.disk_space(copy);
        if (space && space->total > 0 && space->available - size < space->total / 100 * LEAST_FREE_PERCENT) {
            return SpoolOutcome::LowSpace;
        }
    }
    return SpoolOutcome::Copied;
}

SpoolOutcome write_failure() {
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? SpoolOutcome::NoRoom : SpoolOutcome::WriteFailed;
}

// The copy, plain or through igzip. What the source gave is taken whole and then
// worked off in slices: a few kilobytes of gzip data can inflate to gigabytes,
// so the caller says when a slice has run long enough.
class Copier {
public:
    Copier(int copy, const CopyBounds& bounds) : copy_(copy), bounds_(bounds), out_(SPOOL_CHUNK) {}
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    // Takes the next bytes of the source, which stay where they are until
    // pending() is false. False when the copy cannot go on (failure()).
    bool take(const unsigned char* bytes, std::size_t count) {
        if (damaged_ || count == 0) return true;
        if (!decided_) {
            // Two bytes tell; a source may hand them over one at a time.
            head_.insert(head_.end(), bytes, bytes + count);
            if (head_.size() < sizeof GZIP_MAGIC) return true;
            if (!decide()) return false;
            bytes = head_.data();
            count = head_.size();
        }
        if (inflating_) {
            stream_->next_in = const_cast<std::uint8_t*>(bytes);
            stream_->avail_in = static_cast<std::uint32_t>(count);
        } else {
            plain_ = bytes;
            plain_left_ = count;
        }
        pending_ = true;
        return true;
    }

    // Whether bytes taken are still to be written or inflated.
    bool pending() const { return pending_; }

    // Writes or inflates what was taken until it is all used or out_of_time()
    // says so, one piece of output at least. False when the copy cannot go on
    // (failure()).
    bool work(const std::function<bool()>& out_of_time) {
        if (!pending_) return true;
        if (!inflating_) {
            pending_ = false;
            return put(plain_, plain_left_);
        }
        bool used_up = false;
        do {
            if (member_ended_) {
                if (stream_->avail_in == 0) {
                    used_up = true;
                    break;
                }
                // Another member follows, as in files joined with cat.
                start_member(stream_->next_in, stream_->avail_in);
                member_ended_ = false;
            }
            stream_->next_out = out_.data();
            stream_->avail_out = static_cast<std::uint32_t>(out_.size());
            const int status = isal_inflate(stream_.get());
            const std::size_t produced = out_.size() - stream_->avail_out;
            if (produced > 0 && !put(out_.data(), produced)) return false;
            if (status < 0) {
                // A bad block, symbol, distance, header or check value.
                damaged_ = true;
                used_up = true;
            } else if (stream_->block_state == ISAL_BLOCK_FINISH) {
                member_ended_ = true;  // its trailer read and its check value right
            } else if (stream_->avail_in == 0 && stream_->avail_out != 0) {
                used_up = true;  // everything given is used: more input is needed
            }
        } while (!used_up && !out_of_time());
        pending_ = !used_up;
        return true;
    }

    // The end of the source, after everything taken was worked off; false when
    // the copy cannot go on (failure()).
    bool finish() {
        if (!decided_) {
            if (!decide()) return false;
            if (!put(head_.data(), head_.size())) return false;  // one byte: too short to be gzip
        }
        if (inflating_ && !member_ended_) damaged_ = true;  // cut short
        return true;
    }

    std::int64_t written() const { return written_; }
    // Compressed data that could not be inflated to its end.
    bool damaged() const { return damaged_; }
    // Why the copy cannot go on, after take, work or finish said so.
    SpoolOutcome failure() const { return failure_; }

private:
    bool decide() {
        decided_ = true;
        if (!starts_with_gzip_magic(head_.data(), head_.size())) return true;
        stream_ = std::make_unique<inflate_state>();
        start_member(nullptr, 0);
        inflating_ = true;
        return true;
    }

    // Readies the inflater for a gzip member that starts at bytes.
    void start_member(std::uint8_t* bytes, std::uint32_t count) {
        isal_inflate_init(stream_.get());
        stream_->crc_flag = ISAL_GZIP;  // the header parsed, the trailer's CRC-32 and size checked
        stream_->next_in = bytes;
        stream_->avail_in = count;
    }

    // Writes count bytes to the copy unless that would pass the bounds.
    bool put(const unsigned char* bytes, std::size_t count) {
        const auto size = static_cast<std::int64_t>(count);
        if (const SpoolOutcome bound = within_bounds(bounds_, copy_, written_, count); bound != SpoolOutcome::Copied) {
            failure_ = bound;
            return false;
        }
        if (!write_all(copy_, bytes, count)) {
            failure_ = write_failure();
            return false;
        }
        written_ += size;
        return true;
    }

    int copy_;
    const CopyBounds& bounds_;
    std::vector<unsigned char> out_;
    std::vector<unsigned char> head_;
    std::unique_ptr<inflate_state> stream_;  // some 50 KiB of tables and window
    const unsigned char* plain_ = nullptr;
    std::size_t plain_left_ = 0;
    bool decided_ = false;
    bool inflating_ = false;
    bool member_ended_ = false;
    bool damaged_ = false;
    bool pending_ = false;
    SpoolOutcome failure_ = SpoolOutcome::WriteFailed;
    std::int64_t written_ = 0;
};

}  // namespace

std::string size_text(std::int64_t bytes) {
    static constexpr const char* UNITS[] = {"TiB", "GiB", "MiB", "KiB"};
    for (int i = 0; i < 4; ++i) {
        const int shift = 10 * (4 - i);
        const std::int64_t unit = std::int64_t{1} << shift;
        if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes >> shift) + " " + UNITS[i];
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

bool input_needs_copy(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    unsigned char head[2] = {};
    return ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
           starts_with_gzip_magic(head, sizeof head);
}

std::string temporary_directory() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : P_tmpdir;
}

int open_unlinked_temporary(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // A file system without anonymous files: a named one, unlinked at once.
    std::string pattern = dir + (dir.empty() || dir.back() != '/' ? "/" : "") + "vellumin-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.data());
    return fd;
}

std::optional<DiskSpace> disk_space_of(int fd) {
    struct statvfs st {};
    if (::fstatvfs(fd, &st) != 0) return std::nullopt;
    const auto unit = static_cast<std::int64_t>(st.f_frsize != 0 ? st.f_frsize : st.f_bsize);
    return DiskSpace{static_cast<std::int64_t>(st.f_blocks) * unit, static_cast<std::int64_t>(st.f_bavail) * unit};
}

SpoolResult spool_input(int source, int copy, const CopyBounds& bounds, const ProgressSink& sink) {
    SpoolResult result;
    Copier copier(copy, bounds);
    std::vector<unsigned char> chunk(SPOOL_CHUNK);
    report_progress(sink, 0);
    const auto stop = [&](SpoolOutcome outcome) {
        result.outcome = outcome;
        return false;
    };
    const bool finished = run_steps(sink, [&](std::int32_t wait_ms) {
        // The wait for the source and the work on what it gave share the step's time.
        const bool limited = wait_ms != NO_WAIT_LIMIT;
        const std::int32_t started = limited ? sink.clock_ms() : 0;
        if (!copier.pending()) {
            pollfd waiting {source, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, wait_ms);
            if (ready == 0 || (ready < 0 && errno == EINTR)) return true;
            const ssize_t got = ::read(source, chunk.data(), chunk.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
            // The end of the source, or a read error, which ends it too but is told.
            if (got <= 0) {
                if (!copier.finish()) return stop(copier.failure());
                if (got < 0) return stop(SpoolOutcome::ReadFailed);
                return stop(copier.damaged() ? SpoolOutcome::Damaged : SpoolOutcome::Copied);
            }
            if (!copier.take(chunk.data(), static_cast<std::size_t>(got))) return stop(copier.failure());
        }
        const bool went_on = copier.work([&] { return limited && sink.clock_ms() - started >= wait_ms; });
        if (!went_on) return stop(copier.failure());
        if (copier.damaged()) return stop(SpoolOutcome::Damaged);
        report_progress(sink, copier.written());
        return true;
    });
    if (!finished) result.outcome = SpoolOutcome::Escaped;
    result.bytes = copier.written();
    ::lseek(copy, 0, SEEK_SET);
    return result;
}

InputFormat input_format_of(int fd) {
    unsigned char head[INPUT_HEAD_SIZE];
    ssize_t got = -1;
    do {
        got = ::pread(fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? detect_input_format(head, static_cast<std::size_t>(got)) : InputFormat::Iso2709;
}

ConvertResult convert_input(InputFormat format, int source, int copy, const CopyBounds& bounds,
                           const ProgressSink& sink) {
    ConvertResult result;
    ::lseek(source, 0, SEEK_SET);
    std::unique_ptr<RecordImport> import = open_record_import(format, source, result.problem);
    if (import == nullptr) {
        result.outcome = ConvertOutcome::NoReader;
        return result;
    }
    std::string pending;
    pending.reserve(CONVERT_WRITE_SIZE + MAX_IMAGE_LENGTH);
    bool write_failed = false;
    const auto flush = [&] {
        if (pending.empty()) return true;
        if (const SpoolOutcome bound = within_bounds(bounds, copy, result.bytes, pending.size());
            bound != SpoolOutcome::Copied) {
            result.outcome = bound == SpoolOutcome::OverLimit ? ConvertOutcome::OverLimit : ConvertOutcome::LowSpace;
            write_failed = true;
            return false;
        }
        if (!write_all(copy, reinterpret_cast<const unsigned char*>(pending.data()), pending.size())) {
            result.outcome = write_failure() == SpoolOutcome::NoRoom ? ConvertOutcome::NoRoom : ConvertOutcome::WriteFailed;
            write_failed = true;
            return false;
        }
        result.bytes += static_cast<std::int64_t>(pending.size());
        pending.clear();
        return true;
    };
    ImportedRecord record;
    report_progress(sink, 0);
    const bool finished = run_steps(sink, [&](std::int32_t) {
        for (int i = 0; i < RECORDS_PER_STEP; ++i) {
            if (!import->next(record)) {
                if (!flush()) return false;
                if (!import->stopped().what.empty()) {
                    result.outcome = ConvertOutcome::Broken;
                    result.stopped = import->stopped();
                }
                return false;
            }
            if (record.error.empty()) {
                pending += record.image;
            } else {
                pending += stand_in_record(record.error, record.source);
                ++result.not_converted;
            }
            ++result.records;
            if (pending.size() >= CONVERT_WRITE_SIZE && !flush()) return false;
        }
        report_progress(sink, result.records);
        return true;
    });
    if (!finished && !write_failed) result.outcome = ConvertOutcome::Escaped;
    ::lseek(copy, 0, SEEK_SET);
    return result;
}

std::string copy_stop_message(SpoolOutcome outcome, const CopyBounds& bounds) {
    switch (outcome) {
    case SpoolOutcome::OverLimit:
        return fill_message(messages::COPY_OVER_LIMIT, {"%s", size_text(bounds.most_bytes)});
    case SpoolOutcome::LowSpace:
        return messages::COPY_LOW_SPACE;
    case SpoolOutcome::NoRoom:
        return messages::COPY_NO_ROOM;
    case SpoolOutcome::WriteFailed:
        return messages::COPY_WRITE_FAILED;
    case SpoolOutcome::Copied:
    case SpoolOutcome::Damaged:
    case SpoolOutcome::ReadFailed:
    case SpoolOutcome::Escaped:
        break;
    }
    return {};
}

std::string copy_stop_message(ConvertOutcome outcome, const CopyBounds& bounds) {
    switch (outcome) {
    case ConvertOutcome::OverLimit:
        return copy_stop_message(SpoolOutcome::OverLimit, bounds);
    case ConvertOutcome::LowSpace:
        return copy_stop_message(SpoolOutcome::LowSpace, bounds);
    case ConvertOutcome::NoRoom:
        return copy_stop_message(SpoolOutcome::NoRoom, bounds);
    case ConvertOutcome::WriteFailed:
        return copy_stop_message(SpoolOutcome::WriteFailed, bounds);
    case ConvertOutcome::Converted:
    case ConvertOutcome::Broken:
    case ConvertOutcome::Escaped:
    case ConvertOutcome::NoReader:
        break;
    }
    return {};
}

}  // namespace vellumin
