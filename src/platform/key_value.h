// Key values as the PC keyboard reports them, scan code << 8 | character, and
// the values that stand for news in the key stream rather than a key.
#pragma once

#include <cstdint>

namespace vellumin {

using KeyValue = std::uint16_t;

// No key: what the platform got means nothing here. (No PC key reads as 0x0000.)
inline constexpr KeyValue NO_KEY = 0x0000;
// Not a key but news in the key stream: the screen has a new size, its cells are
// blank, and everything is to be drawn again. (No PC key has scan code 0xFF.)
inline constexpr KeyValue SCREEN_RESIZED = 0xFF00;
// A character typed that no PC key gives (one outside code page 866, Greek for
// one): the character itself comes from Platform::key_character(). Code that
// knows nothing of it takes it for a key without a meaning. (No PC key has scan
// code 0xFE.)
inline constexpr KeyValue UNICODE_KEY = 0xFE00;

}  // namespace vellumin
