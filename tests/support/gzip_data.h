// gzip data for the tests of compressed input.
#pragma once

#include <cstddef>
#include <string>

namespace vellumin::test {

// bytes as one gzip member.
std::string gzip(const std::string& bytes);
// count zero bytes gzipped, as a gzip bomb holds them: some thousand to one.
std::string gzip_zeros(std::size_t count);

}  // namespace vellumin::test
