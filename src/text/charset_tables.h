// Shared by the decoders and Auto: a single-byte character set as iconv knows
// it, read once into a table by byte value.
#pragma once

#include <array>

namespace vellumin {

// The Unicode character of each byte of the set; 0 where the set has none
// (and for byte 0). All zeros when iconv does not know the set.
using SingleByteTable = std::array<char32_t, 256>;
SingleByteTable single_byte_table(const char* iconv_name);

}  // namespace vellumin
