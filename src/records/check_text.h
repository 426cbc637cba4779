// The structure check's failures (marc.h check_image) in words, as the
// viewer's title row and --check tell them, and the byte each is about.
#pragma once

#include <cstdint>
#include <string>

#include "marc/marc.h"

namespace vellumin {

// Why the check failed, in words; empty for a sound record.
std::string describe_check(const CheckDetail& detail);
// The byte of the record that the failed test is about: where it looked, or
// the number that was wrong; -1 for a sound record.
std::int64_t damage_position(const CheckDetail& detail);
// A text of at most 127 bytes made from a printf format with up to two numbers.
std::string numbers_text(const char* format, std::int64_t a = 0, std::int64_t b = 0);

}  // namespace vellumin
