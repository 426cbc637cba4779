// The PC keyboard's US layout: which key each printable ASCII character sits on,
// by the key's scan code. Both platforms turn characters into PC key values
// with it.
#pragma once

#include <cstdint>

namespace vellumin {

// The scan code of the key that gives c on the US layout, shifted or not;
// 0 when no key gives it.
std::uint8_t us_layout_scan_code(char32_t c);

}  // namespace vellumin
