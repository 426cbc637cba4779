// The copy of input that cannot be read in place. The source is waited on with
// poll() in short slices, so the keyboard is looked at several times in every
// 50 ms whether the source delivers a flood of bytes or nothing at all. gzip
// data (one or more members, as gzip writes them) is inflated through zlib on
// the way; whether the input is gzip is told by its first two bytes.
#include "app/spool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dialogs/modal.h"
#include "dialogs/progress.h"

namespace vellumin {

namespace {

constexpr std::size_t SPOOL_CHUNK = 128 * 1024;
constexpr unsigned char GZIP_MAGIC[2] = {0x1F, 0x8B};
constexpr int GZIP_WINDOW_BITS = 15 + 16;  // the largest window, gzip header and trailer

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

SpoolOutcome write_failure() {
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? SpoolOutcome::NoRoom : SpoolOutcome::WriteFailed;
}

// The copy, plain or through zlib.
class Copier {
public:
    explicit Copier(int copy) : copy_(copy), out_(SPOOL_CHUNK) {}
    ~Copier() {
        if (inflating_) inflateEnd(&stream_);
    }
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    // Takes the next bytes of the source; false on a write failure.
    bool take(const unsigned char* bytes, std::size_t count) {
        if (decided_) return feed(bytes, count);
        // Two bytes tell; a source may hand them over one at a time.
        head_.insert(head_.end(), bytes, bytes + count);
        if (head_.size() < sizeof GZIP_MAGIC) return true;
        return decide_and_feed_head();
    }

    // The end of the source; false on a write failure.
    bool finish() {
        if (!decided_ && !decide_and_feed_head()) return false;
        if (inflating_ && !member_ended_) damaged_ = true;  // cut short
        return true;
    }

    std::int64_t written() const { return written_; }
    // Compressed data that could not be inflated to its end.
    bool damaged() const { return damaged_; }

private:
    bool decide_and_feed_head() {
        decided_ = true;
        if (starts_with_gzip_magic(head_.data(), head_.size())) {
            if (inflateInit2(&stream_, GZIP_WINDOW_BITS) != Z_OK) {
                errno = ENOMEM;
                return false;
            }
            inflating_ = true;
        }
        std::vector<unsigned char> head;
        head.swap(head_);
        return feed(head.data(), head.size());
    }

    bool put(const unsigned char* bytes, std::size_t count) {
        if (!write_all(copy_, bytes, count)) return false;
        written_ += static_cast<std::int64_t>(count);
        return true;
    }

    bool feed(const unsigned char* bytes, std::size_t count) {
        if (count == 0 || damaged_) return true;
        if (!inflating_) return put(bytes, count);
        stream_.next_in = const_cast<Bytef*>(bytes);
        stream_.avail_in = static_cast<uInt>(count);
        for (;;) {
            if (member_ended_) {
                if (stream_.avail_in == 0) break;
                // Another member follows, as in files joined with cat.
                inflateReset(&stream_);
                member_ended_ = false;
            }
            stream_.next_out = out_.data();
            stream_.avail_out = static_cast<uInt>(out_.size());
            int status = inflate(&stream_, Z_NO_FLUSH);
            std::size_t produced = out_.size() - stream_.avail_out;
            if (produced > 0 && !put(out_.data(), produced)) return false;
            if (status == Z_STREAM_END) {
                member_ended_ = true;
            } else if (status == Z_BUF_ERROR || (status == Z_OK && stream_.avail_in == 0 && stream_.avail_out != 0)) {
                break;  // everything given is used: more input is needed
            } else if (status != Z_OK) {
                damaged_ = true;
                break;
            }
        }
        return true;
    }

    int copy_;
    std::vector<unsigned char> out_;
    std::vector<unsigned char> head_;
    z_stream stream_ {};
    bool decided_ = false;
    bool inflating_ = false;
    bool member_ended_ = false;
    bool damaged_ = false;
    std::int64_t written_ = 0;
};

}  // namespace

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

SpoolResult spool_input(Platform& platform, int source, int copy) {
    TextScreen& screen = platform.screen();
    draw_copy_window(screen, 0);

    SpoolResult result;
    Copier copier(copy);
    std::vector<unsigned char> chunk(SPOOL_CHUNK);
    std::int64_t read_so_far = 0;
    // The window in its new place after the screen below, with the count so far.
    const auto redraw_window = [&] { draw_copy_window(screen, read_so_far); };
    const WorkOutcome worked = run_work(platform, redraw_window, [&](std::int32_t wait_ms) {
        pollfd waiting {source, POLLIN, 0};
        int ready = ::poll(&waiting, 1, wait_ms);
        if (ready == 0 || (ready < 0 && errno == EINTR)) return true;
        ssize_t got = ::read(source, chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
        // The end of the source, or a read error, which ends it too but is told.
        if (got <= 0) {
            const bool read_failed = got < 0;
            if (!copier.finish()) result.outcome = write_failure();
            else if (read_failed) result.outcome = SpoolOutcome::ReadFailed;
            else if (copier.damaged()) result.outcome = SpoolOutcome::Damaged;
            return false;
        }
        read_so_far += got;
        if (!copier.take(chunk.data(), static_cast<std::size_t>(got))) {
            result.outcome = write_failure();
            return false;
        }
        if (copier.damaged()) {
            result.outcome = SpoolOutcome::Damaged;
            return false;
        }
        show_copy_count(screen, read_so_far);
        return true;
    });
    if (worked == WorkOutcome::Escaped) result.outcome = SpoolOutcome::Escaped;
    result.bytes = copier.written();
    ::lseek(copy, 0, SEEK_SET);
    return result;
}

SpoolResult spool_input_quietly(int source, int copy) {
    SpoolResult result;
    Copier copier(copy);
    std::vector<unsigned char> chunk(SPOOL_CHUNK);
    for (;;) {
        const ssize_t got = ::read(source, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (!copier.finish()) result.outcome = write_failure();
            else if (got < 0) result.outcome = SpoolOutcome::ReadFailed;
            else if (copier.damaged()) result.outcome = SpoolOutcome::Damaged;
            break;
        }
        if (!copier.take(chunk.data(), static_cast<std::size_t>(got))) {
            result.outcome = write_failure();
            break;
        }
        if (copier.damaged()) {
            result.outcome = SpoolOutcome::Damaged;
            break;
        }
    }
    result.bytes = copier.written();
    ::lseek(copy, 0, SEEK_SET);
    return result;
}

}  // namespace vellumin
