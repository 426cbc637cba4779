// What a screen byte looks like on a terminal: the code page 866 glyph of each of
// the 256 byte values as a Unicode character (the PC's pictures of the control
// bytes included), the way back from a typed Unicode letter to its code page 866
// byte, and the line-drawing piece that stands in for a glyph on a terminal whose
// encoding cannot show it. Pure data and lookups; nothing here touches a terminal.
#pragma once

#include <array>
#include <cstdint>

namespace vellumin {

// The glyph of each byte; byte 0 is drawn as a blank.
extern const std::array<char32_t, 256> CP866_GLYPHS;

inline char32_t cp866_glyph(std::uint8_t byte) { return CP866_GLYPHS[byte]; }

// The code page 866 byte 0x80..0xFF whose glyph is c; 0 when c has none there.
std::uint8_t cp866_high_byte_for(char32_t c);

// Pieces of the terminal's line-drawing set (the alternate character set), used
// for frames, blocks and arrows where the locale's encoding lacks the glyph.
enum class LineArt : std::uint8_t {
    None,
    UpperLeft,   // ┌ and the double forms ╔ ╒ ╓
    UpperRight,  // ┐
    LowerLeft,   // └
    LowerRight,  // ┘
    TeeRight,    // ├ (a vertical line with an arm to the right)
    TeeLeft,     // ┤
    TeeDown,     // ┬
    TeeUp,       // ┴
    Cross,       // ┼
    Horizontal,  // ─
    Vertical,    // │
    Block,       // █, the half blocks and ■
    Shade,       // ░ ▒ ▓
    Bullet,      // • · ∙
    Degree,      // °
    ArrowUp,     // ↑ ▲
    ArrowDown,   // ↓ ▼
    ArrowLeft,   // ← ◄
    ArrowRight,  // → ►
    Diamond,     // ♦
};

// The stand-in of a glyph; LineArt::None when the set has nothing like it.
LineArt line_art_for(char32_t c);
// True for the box-drawing glyphs, which always come from the line-drawing set
// when the terminal is not UTF-8 (a frame must stay a frame).
bool is_frame_glyph(char32_t c);

// Locale names and code sets as the C library reports them.
bool is_plain_c_locale(const char* name);  // "C", "POSIX" or none
bool is_utf8_codeset(const char* codeset);  // "UTF-8", "utf8", ...

}  // namespace vellumin
