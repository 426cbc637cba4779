// A buffered byte stream over a file descriptor: the only I/O the record library
// does. Reads take an item whole or not at all; single bytes come from the buffer;
// find_byte scans the buffer with memchr so that skipping a record costs one pass
// over memory rather than a call per byte. Offsets are 64-bit. read_at reads at
// an offset beside the buffer, for the workers of a scan.
// The stream never reports to the user; callers look at the results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vellumin {

class ByteStream {
public:
    enum class Mode { Read, WriteTruncate, WriteAppend };
    enum class Whence { Start, Current };
    // Where a read stream's reads at an offset come from: pread(2) unless a
    // reader is set. It reads what it can and returns the count read (0 at the
    // end of the file), or -1 with errno set, as pread does.
    using Reader = std::function<std::ptrdiff_t(int fd, std::uint8_t* dest, std::size_t count, std::int64_t offset)>;

    ByteStream() = default;
    ~ByteStream();  // closes without reporting; call close() to learn the outcome
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Opens path; returns false with errno left as the open set it (ENOMEM when
    // the buffer could not be had). A buffer_size of 0 is taken as 1.
    // WriteTruncate creates or empties the file, WriteAppend creates or adds to it.
    bool open(const std::string& path, Mode mode, std::size_t buffer_size = 8192);
    // Takes ownership of an open descriptor (tests, pipes).
    bool adopt(int fd, Mode mode, std::size_t buffer_size = 8192);
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Reads exactly count bytes into dest; on a short file nothing is consumed
    // that can't be undone: the position is where it was and false comes back.
    // (Putting it back takes a seek when the item was larger than what the
    // buffer held, so on a pipe a failed large read leaves the position at the end.)
    bool read_item(void* dest, std::size_t count);
    // Next byte (0..255), or -1 at the end of the file or on a read error.
    int get_byte();
    // Consumes bytes up to and including the next one equal to value; true when
    // found, false when the file ended first (everything up to the end consumed).
    bool find_byte(std::uint8_t value);
    // Consumes bytes while they equal value; true with the position at the first
    // other byte, false at the end of the file.
    bool skip_while(std::uint8_t value);
    // The same for every byte the test holds for.
    bool skip_while(bool (*is_skipped)(std::uint8_t));
    // Copies bytes up to and including the next one equal to value into out; true
    // when it was found and out took every byte (buffered bytes count as taken).
    bool copy_through(std::uint8_t value, ByteStream& out);

    // A target inside the bytes buffered for reading moves within the buffer and
    // keeps it; any other target empties it (a write stream flushes first).
    // Negative targets fail; a target past the end succeeds and reads nothing.
    bool seek(std::int64_t offset, Whence whence);
    std::int64_t tell() const;

    // Writes count bytes as one item; false when not all of them could be written.
    // An item that fits the buffer is only buffered: a file that refuses it is
    // reported by the next write that reaches the file, by flush() or by close().
    bool write_item(const void* src, std::size_t count);
    // Pushes buffered output to the file; false when the file refused any of it,
    // now or earlier (the failure is remembered).
    bool flush();
    // Flushes and closes; false when the flush or the close failed, or when an
    // earlier write failed. Closing a stream that is not open gives false.
    bool close();

    // Reads count bytes at offset into dest, fewer at the end of the file,
    // without using the buffer or moving the position; -1 on an error. Several
    // threads may call it at once (the reader set must allow that too).
    std::int64_t read_at(std::uint8_t* dest, std::size_t count, std::int64_t offset) const;

    bool error() const { return error_; }
    void set_reader(Reader reader) { reader_ = std::move(reader); }

private:
    // The buffer starts on a page boundary: copies from the kernel into a buffer
    // at an odd offset cost several times more on some machines.
    static constexpr std::size_t BUFFER_ALIGNMENT = 4096;
    struct AlignedDelete {
        void operator()(std::uint8_t* p) const;
    };

    bool fill();
    bool write_all(const std::uint8_t* src, std::size_t count);

    int fd_ = -1;
    Mode mode_ = Mode::Read;
    std::unique_ptr<std::uint8_t[], AlignedDelete> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;      // next unread byte in the buffer
    std::size_t end_ = 0;        // end of valid bytes (read) or of pending bytes (write)
    std::int64_t buffer_pos_ = 0;  // file offset of buffer_[0]
    bool error_ = false;
    Reader reader_;
};

}  // namespace vellumin
