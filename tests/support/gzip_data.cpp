// gzip data made with zlib, for the tests of compressed input.
#include "support/gzip_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

namespace vellumin::test {

// The whole input is compressed in a single deflate call, so the output buffer must hold the full
// result from the start.
std::string gzip(const std::string& bytes) {
    z_stream z {};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer in place of its
    // own.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// count zero bytes gzipped, as a gzip bomb holds them: some thousand to one.
std::string gzip_zeros(std::size_t count) {
    z_stream z {};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string zeros(1 << 20, '\0');
    std::string out;
    std::string piece(1 << 16, '\0');
    // The end is tested inside the loop, so a count of 0 still makes one pass with Z_FINISH and
    // gives a complete member.
    for (std::size_t left = count;;) {
        const std::size_t now = std::min(left, zeros.size());
        left -= now;
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(now);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        // A full piece may mean that more output waits in zlib, so deflate is called again; under
        // Z_FINISH only Z_STREAM_END says that the trailer is out.
        do {
            z.next_out = reinterpret_cast<Bytef*>(piece.data());
            z.avail_out = static_cast<uInt>(piece.size());
            status = deflate(&z, flush);
            out.append(piece.data(), piece.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&z);
    return out;
}

}  // namespace vellumin::test
