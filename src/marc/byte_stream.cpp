// The buffered byte stream under the record library. A read stream keeps one
// window of the file in its buffer: single bytes, separator searches and seeks
// that land inside the window cost no system call. A write stream gathers bytes
// and hands them to the file when the buffer fills, on flush and on close; any
// refusal by the file is remembered, so close() reports a failure that only
// showed when the last bytes went out.
#include "marc/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/types.h>
#include <unistd.h>

namespace vellumin {
namespace {

// Reads up to count bytes, retrying after signals. Returns the count read
// (0 at the end of the file) or -1 on an error.
ssize_t read_some(int fd, std::uint8_t* dest, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, dest, count);
        // A short count goes back as it is: fill() is content with any bytes, and read_item()
        // loops for the rest.
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

// Writes all count bytes unless the file refuses; true when every byte went out.
bool ByteStream::write_all(const std::uint8_t* src, std::size_t count) {
    // write(2) may take only part of the bytes: if 5000 of 8192 go out, the next turn offers the
    // remaining 3192.
    while (count > 0) {
        const std::ptrdiff_t put = ::write(fd_, src, count);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress without an error counts as a refusal; trying again could loop for ever.
        if (put == 0) return false;
        src += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

namespace {

int open_flags(ByteStream::Mode mode) {
    switch (mode) {
        case ByteStream::Mode::Read: return O_RDONLY;
        case ByteStream::Mode::WriteTruncate: return O_WRONLY | O_CREAT | O_TRUNC;
        case ByteStream::Mode::WriteAppend: return O_WRONLY | O_CREAT | O_APPEND;
    }
    // Reached only by a value outside the enumeration.
    return O_RDONLY;
}

}  // namespace

// Memory from the aligned new in adopt() must be released with the same alignment, which a plain
// delete[] would not pass.
void ByteStream::AlignedDelete::operator()(std::uint8_t* p) const {
    ::operator delete[](p, std::align_val_t(BUFFER_ALIGNMENT));
}

ByteStream::~ByteStream() {
    if (fd_ >= 0) close();
}

bool ByteStream::open(const std::string& path, Mode mode, std::size_t buffer_size) {
    // The previous file is closed before the new one is tried, so a failed open leaves the stream
    // closed.
    if (fd_ >= 0) close();
    const int fd = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (!adopt(fd, mode, buffer_size)) {
        // When adopt() fails the descriptor still belongs to this method. Closing it may change
        // errno, so the value the caller is to see is kept aside.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    return true;
}

bool ByteStream::adopt(int fd, Mode mode, std::size_t buffer_size) {
    if (fd < 0) return false;
    if (fd_ >= 0) close();
    // A buffer of no bytes could hold nothing; one byte is the smallest that works.
    const std::size_t capacity = buffer_size == 0 ? 1 : buffer_size;
    // The buffer is obtained before any member changes: if memory runs out, the stream stays
    // closed and the descriptor stays with the caller.
    std::unique_ptr<std::uint8_t[], AlignedDelete> buffer(
        new (std::align_val_t(BUFFER_ALIGNMENT), std::nothrow) std::uint8_t[capacity]);
    if (!buffer) {
        errno = ENOMEM;
        return false;
    }
    fd_ = fd;
    mode_ = mode;
    buffer_ = std::move(buffer);
    capacity_ = capacity;
    begin_ = 0;
    end_ = 0;
    error_ = false;
    buffer_pos_ = 0;
    // Appending starts from the end, so tell() on a file of 500 bytes begins at 500. On a pipe
    // lseek fails and the position counts from 0.
    const off_t here = ::lseek(fd, 0, mode == Mode::WriteAppend ? SEEK_END : SEEK_CUR);
    if (here > 0) buffer_pos_ = here;
    return true;
}

// Touches neither the buffer nor the position members, and pread leaves the descriptor's own
// offset alone, so fill() carries on undisturbed.
std::int64_t ByteStream::read_at(std::uint8_t* dest, std::size_t count, std::int64_t offset) const {
    if (fd_ < 0 || mode_ != Mode::Read || offset < 0) return -1;
    std::size_t done = 0;
    // Short reads are added up until count is reached or the file ends; a signal repeats the same
    // piece at the same offset.
    while (done < count) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const std::ptrdiff_t got = reader_ ? reader_(fd_, dest + done, count - done, at)
                                           : ::pread(fd_, dest + done, count - done, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

// Replaces the window with the next one. Callers must have consumed the whole window first, since
// what is left in it is dropped. While reading, the descriptor's offset stands at buffer_pos_ +
// end_, which is why adding end_ gives the file offset of the new window. False means the end of
// the file or an error; only the error sets error_.
bool ByteStream::fill() {
    if (fd_ < 0 || mode_ != Mode::Read) return false;
    buffer_pos_ += static_cast<std::int64_t>(end_);
    begin_ = 0;
    end_ = 0;
    const ssize_t got = read_some(fd_, buffer_.get(), capacity_);
    if (got < 0) {
        error_ = true;
        return false;
    }
    end_ = static_cast<std::size_t>(got);
    return got > 0;
}

bool ByteStream::read_item(void* dest, std::size_t count) {
    if (fd_ < 0 || mode_ != Mode::Read) return false;
    auto* out = static_cast<std::uint8_t*>(dest);
    const std::size_t buffered = end_ - begin_;
    if (count <= buffered) {
        if (count > 0) std::memcpy(out, buffer_.get() + begin_, count);
        begin_ += count;
        return true;
    }
    // Taken before anything is consumed, so that a short file can be undone.
    const std::int64_t start = tell();
    std::memcpy(out, buffer_.get() + begin_, buffered);
    begin_ = end_;
    std::size_t done = buffered;
    while (done < count) {
        const std::size_t wanted = count - done;
        // With a buffer of 8192, 100 bytes left in it and an item of 20000, the 100 are copied and
        // 19900 are asked for directly. If that read gives 12000, the last 7900 come through
        // fill(), which keeps the bytes after the item for later calls.
        if (wanted >= capacity_) {
            // Larger than the buffer: straight into the caller's memory.
            buffer_pos_ += static_cast<std::int64_t>(end_);
            begin_ = 0;
            end_ = 0;
            const ssize_t got = read_some(fd_, out + done, wanted);
            if (got < 0) error_ = true;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
            // The window is empty here, so moving buffer_pos_ alone keeps tell() in step with the
            // descriptor.
            buffer_pos_ += got;
            continue;
        }
        if (!fill()) break;
        const std::size_t take = std::min(wanted, end_ - begin_);
        std::memcpy(out + done, buffer_.get() + begin_, take);
        begin_ += take;
        done += take;
    }
    if (done == count) return true;
    // Short file: put the position back where the item began.
    seek(start, Whence::Start);
    return false;
}

int ByteStream::get_byte() {
    // At the end of the file each call tries fill() again, so bytes added to the file later can
    // still be read.
    if (begin_ == end_ && !fill()) return -1;
    return buffer_[begin_++];
}

bool ByteStream::find_byte(std::uint8_t value) {
    for (;;) {
        if (begin_ < end_) {
            const std::uint8_t* from = buffer_.get() + begin_;
            const void* hit = std::memchr(from, value, end_ - begin_);
            if (hit != nullptr) {
                // The extra 1 steps past the byte found: a hit 4 bytes after begin_ consumes 5.
                begin_ += static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - from) + 1;
                return true;
            }
            // Nothing in this window matches; marking it consumed is what allows fill() to replace
            // it.
            begin_ = end_;
        }
        if (!fill()) return false;
    }
}

bool ByteStream::skip_while(std::uint8_t value) {
    for (;;) {
        while (begin_ < end_) {
            // The byte that stops the skip is not consumed, so the next read returns it.
            if (buffer_[begin_] != value) return true;
            ++begin_;
        }
        if (!fill()) return false;
    }
}

bool ByteStream::skip_while(bool (*is_skipped)(std::uint8_t)) {
    for (;;) {
        while (begin_ < end_) {
            if (!is_skipped(buffer_[begin_])) return true;
            ++begin_;
        }
        if (!fill()) return false;
    }
}

bool ByteStream::copy_through(std::uint8_t value, ByteStream& out) {
    for (;;) {
        if (begin_ < end_) {
            const std::uint8_t* from = buffer_.get() + begin_;
            const void* hit = std::memchr(from, value, end_ - begin_);
            const std::size_t take = hit != nullptr
                                         ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - from) + 1
                                         : end_ - begin_;
            // Consumed before the write, so the position has moved on even when out refuses the
            // bytes. The pointer from stays good, because only fill() or a read replaces the
            // buffer's contents.
            begin_ += take;
            if (!out.write_item(from, take)) return false;
            if (hit != nullptr) return true;
        }
        if (!fill()) return false;
    }
}

bool ByteStream::seek(std::int64_t offset, Whence whence) {
    if (fd_ < 0) return false;
    std::int64_t target = offset;
    if (whence == Whence::Current) {
        const std::int64_t here = tell();
        // Guards the addition against overflow. A negative offset needs no such test, as the
        // position is never below 0.
        if (offset > 0 && here > INT64_MAX - offset) return false;
        target = here + offset;
    }
    if (target < 0) return false;
    if (mode_ == Mode::Read) {
        // A target inside the window keeps the buffer: short steps back are free.
        if (target >= buffer_pos_ && target <= buffer_pos_ + static_cast<std::int64_t>(end_)) {
            begin_ = static_cast<std::size_t>(target - buffer_pos_);
            return true;
        }
    } else if (!flush()) {
        // Pending bytes belong at the old position, so they must go out before the descriptor
        // moves.
        return false;
    }
    if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) return false;
    // Set only after lseek succeeded; a refused seek leaves the read window and its position as
    // they were.
    buffer_pos_ = target;
    begin_ = 0;
    end_ = 0;
    return true;
}

// begin_ counts bytes handed out of the window, end_ counts bytes waiting to be written; each is
// added to the file offset of the buffer's start.
std::int64_t ByteStream::tell() const {
    if (mode_ == Mode::Read) return buffer_pos_ + static_cast<std::int64_t>(begin_);
    return buffer_pos_ + static_cast<std::int64_t>(end_);
}

bool ByteStream::write_item(const void* src, std::size_t count) {
    if (fd_ < 0 || mode_ == Mode::Read) return false;
    const auto* in = static_cast<const std::uint8_t*>(src);
    // Compared by subtraction, which cannot wrap because end_ never exceeds capacity_; end_ +
    // count could for a huge count.
    if (count <= capacity_ - end_) {
        if (count > 0) std::memcpy(buffer_.get() + end_, in, count);
        end_ += count;
        return true;
    }
    // Older bytes go out first, or a large item written directly would overtake them. With a
    // buffer of 8192 and 8000 pending, an item of 500 sends the 8000 and then waits in the buffer,
    // while an item of 9000 goes straight to the file after them.
    if (!flush()) return false;
    if (count >= capacity_) {
        const bool ok = write_all(in, count);
        if (!ok) {
            error_ = true;
            return false;
        }
        buffer_pos_ += static_cast<std::int64_t>(count);
        return true;
    }
    std::memcpy(buffer_.get(), in, count);
    end_ = count;
    return true;
}

bool ByteStream::flush() {
    if (fd_ < 0) return false;
    // With nothing pending the answer is still false after an earlier failure; error_ is cleared
    // only when adopt() takes a new descriptor.
    if (mode_ == Mode::Read || end_ == 0) return !error_;
    const bool ok = write_all(buffer_.get(), end_);
    buffer_pos_ += static_cast<std::int64_t>(end_);
    end_ = 0;
    if (!ok) error_ = true;
    return ok && !error_;
}

bool ByteStream::close() {
    if (fd_ < 0) return false;
    // The flush needs both the descriptor and the buffer, so it precedes their release. A failed
    // flush does not stop the close, and the descriptor is given up either way.
    const bool flushed = mode_ == Mode::Read ? true : flush();
    const bool closed = ::close(fd_) == 0;
    // Cleared whatever close(2) answered, so that the destructor or a second close() does not
    // close the same number again, which may by then belong to another file.
    fd_ = -1;
    buffer_.reset();
    capacity_ = 0;
    begin_ = 0;
    end_ = 0;
    // A read error does not count here: a read stream reports only whether the descriptor closed,
    // and error() tells the rest.
    const bool ok = flushed && closed && (mode_ == Mode::Read || !error_);
    return ok;
}

}  // namespace vellumin
