// What a screen character looks like on a terminal whose encoding cannot show
// it: the line-drawing piece that stands in for a frame, block or arrow glyph.
// The code page 866 glyphs themselves are in platform/cp866.h. Pure data and
// lookups; nothing here touches a terminal.
#pragma once

#include <cstdint>

#include "platform/cp866.h"

namespace vellumin {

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
