// The byte stream under the record library: whole-item reads, single bytes and
// separator searches across buffer boundaries, seeks inside and outside the
// buffer, and writes that report a refusing file at the write, the flush or the
// close. Every read behaviour runs with several buffer sizes, down to one byte.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "marc/byte_stream.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using test::TempFile;

// The looping tests put known bytes in a temporary file, open a ByteStream on it once for each of
// these sizes, and compare what comes back, and where tell() stands, with offsets into the same
// string. Small sizes make items and searches straddle refills, while 8192 holds each test file in
// one fill, so a result that changes with the size points at the refill logic. The write tests
// close the stream before they compare the file, because accepted bytes may still sit in the
// buffer until then. The pipe tests take over a descriptor with adopt() to cover input that has no
// file offset.
inline constexpr std::size_t BUFFER_SIZES[] = {1, 2, 3, 7, 16, 8192};

// The letters repeat every 26 bytes, so a read misplaced by exactly 26 returns the same text. The
// tests therefore check tell() as well as the bytes.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

TEST(ByteStream, ReadItemTakesWholeItemOrLeavesPosition) {
    const std::string bytes = pattern(100);
    TempFile file(bytes);
    for (std::size_t buffer : BUFFER_SIZES) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        ByteStream in;
        ASSERT_TRUE(in.open(file.path(), ByteStream::Mode::Read, buffer));
        char item[64] = {};
        ASSERT_TRUE(in.read_item(item, 10));
        EXPECT_EQ(std::string(item, 10), bytes.substr(0, 10));
        EXPECT_EQ(in.tell(), 10);
        ASSERT_TRUE(in.read_item(item, 60));
        EXPECT_EQ(std::string(item, 60), bytes.substr(10, 60));
        // 30 bytes remain: an item of 31 fails and consumes nothing.
        EXPECT_FALSE(in.read_item(item, 31));
        // The failed read must put back what it looked at: 10 + 60 = 70 is still the position,
        // even with a one-byte buffer that cannot hold the 31 bytes asked for.
        EXPECT_EQ(in.tell(), 70);
        EXPECT_EQ(in.get_byte(), bytes[70]);
        // One byte was taken at 70, so 29 bytes from 71 end exactly at 100. An item that uses up
        // the file is still whole.
        ASSERT_TRUE(in.read_item(item, 29));
        EXPECT_EQ(std::string(item, 29), bytes.substr(71));
        EXPECT_EQ(in.get_byte(), -1);
        // At the end of the file an item of no bytes lacks nothing and succeeds, while an item of
        // one byte fails.
        EXPECT_TRUE(in.read_item(item, 0));
        EXPECT_FALSE(in.read_item(item, 1));
    }
}

TEST(ByteStream, FindByteConsumesThroughValueAcrossBuffers) {
    std::string bytes = pattern(50);
    bytes[17] = '\x1D';
    bytes[41] = '\x1D';
    TempFile file(bytes);
    for (std::size_t buffer : BUFFER_SIZES) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        ByteStream in;
        ASSERT_TRUE(in.open(file.path(), ByteStream::Mode::Read, buffer));
        // The separators stand at 17 and 41. A successful search stops one past its match, at 18
        // and then 42, so the next search cannot find the same byte again.
        EXPECT_TRUE(in.find_byte(0x1D));
        EXPECT_EQ(in.tell(), 18);
        EXPECT_TRUE(in.find_byte(0x1D));
        EXPECT_EQ(in.tell(), 42);
        // Unlike a failed read_item, a failed search does not go back: it uses up the remaining
        // bytes and stays at 50.
        EXPECT_FALSE(in.find_byte(0x1D));
        EXPECT_EQ(in.tell(), 50);
        EXPECT_EQ(in.get_byte(), -1);
    }
}

TEST(ByteStream, SkipWhileStopsAtFirstOtherByte) {
    TempFile file("     x  ");
    for (std::size_t buffer : BUFFER_SIZES) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        ByteStream in;
        ASSERT_TRUE(in.open(file.path(), ByteStream::Mode::Read, buffer));
        // True means that another byte was found, and that byte is left unread: the blanks fill 0
        // to 4 and 'x' at 5 is the next one returned.
        EXPECT_TRUE(in.skip_while(' '));
        EXPECT_EQ(in.tell(), 5);
        EXPECT_EQ(in.get_byte(), 'x');
        // Only the blanks at 6 and 7 are left, so the skip runs to the end at 8 and reports that
        // no other byte came.
        EXPECT_FALSE(in.skip_while(' '));
        EXPECT_EQ(in.tell(), 8);
    }
}

TEST(ByteStream, SeeksFromStartAndCurrentInAndOutOfBuffer) {
    const std::string bytes = pattern(300);
    TempFile file(bytes);
    for (std::size_t buffer : BUFFER_SIZES) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        ByteStream in;
        ASSERT_TRUE(in.open(file.path(), ByteStream::Mode::Read, buffer));
        EXPECT_EQ(in.get_byte(), bytes[0]);
        ASSERT_TRUE(in.seek(-1, ByteStream::Whence::Current));
        EXPECT_EQ(in.tell(), 0);
        EXPECT_EQ(in.get_byte(), bytes[0]);
        ASSERT_TRUE(in.seek(250, ByteStream::Whence::Start));
        EXPECT_EQ(in.get_byte(), bytes[250]);
        // Reading byte 250 moved the position to 251, so five back is 246. A relative seek counts
        // from the caller's position, not from how far the buffer has read ahead.
        ASSERT_TRUE(in.seek(-5, ByteStream::Whence::Current));
        EXPECT_EQ(in.tell(), 246);
        EXPECT_EQ(in.get_byte(), bytes[246]);
        ASSERT_TRUE(in.seek(3, ByteStream::Whence::Start));
        EXPECT_EQ(in.get_byte(), bytes[3]);
        // The target would be 4 - 10 = -6. A refused seek leaves the position at 4.
        EXPECT_FALSE(in.seek(-10, ByteStream::Whence::Current));
        EXPECT_EQ(in.tell(), 4);
        EXPECT_FALSE(in.seek(-1, ByteStream::Whence::Start));
        // Past the end is a position like any other; reading there finds nothing.
        ASSERT_TRUE(in.seek(1000, ByteStream::Whence::Start));
        EXPECT_EQ(in.get_byte(), -1);
    }
}

TEST(ByteStream, WritesBufferedBytesInOrder) {
    TempFile file;
    // All sizes write to the same file, so WriteTruncate must clear the 44 bytes of the previous
    // round.
    for (std::size_t buffer : BUFFER_SIZES) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        ByteStream out;
        ASSERT_TRUE(out.open(file.path(), ByteStream::Mode::WriteTruncate, buffer));
        const std::string big = pattern(40);
        EXPECT_TRUE(out.write_item("abc", 3));
        // With a 16-byte buffer "abc" can still be waiting when these 40 bytes arrive, which do
        // not fit. The waiting bytes must reach the file first or the order breaks.
        EXPECT_TRUE(out.write_item(big.data(), big.size()));
        EXPECT_TRUE(out.write_item("z", 1));
        // The position counts accepted bytes, 3 + 40 + 1, whether or not they have left the
        // buffer.
        EXPECT_EQ(out.tell(), 44);
        EXPECT_TRUE(out.close());
        EXPECT_EQ(file.contents(), "abc" + big + "z");
    }
}

TEST(ByteStream, AppendModeAddsToExistingFile) {
    TempFile file("first");
    ByteStream out;
    ASSERT_TRUE(out.open(file.path(), ByteStream::Mode::WriteAppend));
    EXPECT_TRUE(out.write_item("+second", 7));
    EXPECT_TRUE(out.close());
    EXPECT_EQ(file.contents(), "first+second");
    ASSERT_TRUE(out.open(file.path(), ByteStream::Mode::WriteTruncate));
    EXPECT_TRUE(out.write_item("new", 3));
    EXPECT_TRUE(out.close());
    EXPECT_EQ(file.contents(), "new");
}

// /dev/full takes every write with ENOSPC: where the failure shows depends on
// whether the item went to the buffer or straight to the file.
TEST(ByteStream, RefusedWriteIsReportedByWriteFlushOrClose) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
    struct Case {
        const char* name;
        std::size_t buffer;
        std::size_t item;
        bool write_ok;
    };
    const Case cases[] = {
        {"item fits the buffer: failure shows at close", 64, 10, true},
        {"item larger than the buffer: failure shows at once", 8, 100, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ByteStream out;
        ASSERT_TRUE(out.open("/dev/full", ByteStream::Mode::WriteAppend, row.buffer));
        const std::string bytes = pattern(row.item);
        EXPECT_EQ(out.write_item(bytes.data(), bytes.size()), row.write_ok);
        // In the first row the ten bytes meet the device only here. In the second the write has
        // already failed, and close() must still report it.
        EXPECT_FALSE(out.close());
    }
    ByteStream out;
    ASSERT_TRUE(out.open("/dev/full", ByteStream::Mode::WriteAppend, 64));
    EXPECT_TRUE(out.write_item("abc", 3));
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.error());
    EXPECT_FALSE(out.close());  // the earlier refusal still counts
}

TEST(ByteStream, OpenFailsForMissingFileAndReadsNothingWhenClosed) {
    ByteStream in;
    EXPECT_FALSE(in.open("/nonexistent/dir/file.mrc", ByteStream::Mode::Read));
    EXPECT_FALSE(in.is_open());
    char item[4];
    EXPECT_FALSE(in.read_item(item, 4));
    EXPECT_EQ(in.get_byte(), -1);
    EXPECT_FALSE(in.write_item("x", 1));
    EXPECT_FALSE(in.close());
}

// A pipe cannot seek: these seeks succeed only because they stay inside the
// buffer, which they must not throw away.
TEST(ByteStream, SeeksInsideBufferKeepIt) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string bytes = pattern(40);
    // Forty bytes fit in a pipe's own buffer, so this write returns although nothing is reading
    // yet.
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), 40);
    ::close(fds[1]);
    ByteStream in;
    // The 64-byte buffer can hold all 40 bytes, and the write end is already closed, so a read
    // past them meets the end of input instead of waiting.
    ASSERT_TRUE(in.adopt(fds[0], ByteStream::Mode::Read, 64));
    char item[10];
    ASSERT_TRUE(in.read_item(item, 10));
    EXPECT_TRUE(in.seek(-5, ByteStream::Whence::Current));
    EXPECT_EQ(in.get_byte(), bytes[5]);
    EXPECT_TRUE(in.seek(-1, ByteStream::Whence::Current));
    EXPECT_EQ(in.get_byte(), bytes[5]);
    EXPECT_TRUE(in.seek(0, ByteStream::Whence::Start));
    EXPECT_EQ(in.get_byte(), bytes[0]);
    // Offset 40 is one past the last buffered byte and still counts as inside, so no seek on the
    // pipe is needed.
    EXPECT_TRUE(in.seek(40, ByteStream::Whence::Start));
    EXPECT_EQ(in.get_byte(), -1);
    EXPECT_FALSE(in.seek(41, ByteStream::Whence::Start));  // outside: the pipe refuses
}

TEST(ByteStream, AdoptedPipeReadsLikeAFile) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "  ab\x1D", 5), 5);
    ::close(fds[1]);
    ByteStream in;
    // With two bytes per fill the first fill is all blanks, so skip_while has to refill before it
    // can see 'a'.
    ASSERT_TRUE(in.adopt(fds[0], ByteStream::Mode::Read, 2));
    EXPECT_TRUE(in.skip_while(' '));
    EXPECT_TRUE(in.find_byte(0x1D));
    EXPECT_EQ(in.tell(), 5);
    EXPECT_FALSE(in.find_byte(0x1D));
    // Running into the end of input is not an error, so close() still succeeds after the failed
    // search.
    EXPECT_TRUE(in.close());
}

}  // namespace
}  // namespace vellumin
