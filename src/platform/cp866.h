// Code page 866, the PC text screen's character set: the glyph of each of the
// 256 byte values as a Unicode character (the PC's pictures of the control bytes
// included), and the way back from a character to its byte. The screen's cells
// hold Unicode; drawing that works in code page 866 bytes goes through here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vellumin {

// The glyph of each byte; byte 0 is drawn as a blank.
extern const std::array<char32_t, 256> CP866_GLYPHS;

inline char32_t cp866_glyph(std::uint8_t byte) { return CP866_GLYPHS[byte]; }

// The code page 866 byte 0x80..0xFF whose glyph is c; 0 when c has none there.
std::uint8_t cp866_high_byte_for(char32_t c);

// The byte whose glyph is c, any of the 256; the blank reads as 0x20. None when
// code page 866 has no such glyph.
std::optional<std::uint8_t> cp866_byte_for(char32_t c);

}  // namespace vellumin
