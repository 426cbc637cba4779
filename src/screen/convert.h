// Display conversion: record texts in code page 866, Windows-1251 or UTF-8 become
// code page 866 for the screen. Every input byte gives at most one output byte;
// only the Russian letters are translated by meaning.
#pragma once

#include <cstdint>
#include <string>

namespace vellumin {

using ViewerCharset = std::int16_t;
inline constexpr ViewerCharset VIEWER_DOS = 0;   // no conversion
inline constexpr ViewerCharset VIEWER_WIN = 1;   // Windows-1251 through CP1251_TO_CP866
inline constexpr ViewerCharset VIEWER_UTF8 = 2;  // UTF-8 through CYRILLIC_TO_CP866

extern const std::uint8_t CP1251_TO_CP866[256];
extern const std::uint8_t CYRILLIC_TO_CP866[256];  // by the low byte of U+0400..U+04FF

// A converted copy of a zero-terminated text; the input is left as it is.
std::string convert_for_display(const char* text, ViewerCharset charset);
void cp1251_to_cp866(char* text);                     // in place
void utf8_to_cp866(const char* source, char* dest);  // dest holds strlen(source) + 1

}  // namespace vellumin
