// Display conversion: how a record text (bytes in whatever character set the
// file uses) becomes the characters the Fields view shows.
//
// Two layers. The first is the three code page 866 conversions, DOS, Win and
// UTF-8: every input byte gives at most one code page 866 byte, and only the
// Russian letters are translated by meaning. The second is decode_for_display,
// one call per text for every conversion: it gives Unicode scalar values, NFC,
// each marked when it is a U+FFFD standing for input that could not be read.
// The three old conversions pass through their code page 866 tables and then
// the code page 866 glyph table, so they show exactly what they always showed.
// The full conversions go through libyaz (MARC-8, ISO 5426), iconv (Windows-1251,
// Latin-1, KOI8-R) and utf8proc (UTF-8 and NFC); no table here is made by hand.
//
// Auto is not a conversion of its own: decide_auto_charset picks one of the
// others for a record, once, when the record is loaded, and resolve_charset
// gives the conversion in force. Whoever draws or searches a text passes that
// resolved value and never needs to know which conversion it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode_text.h"  // REPLACEMENT_CHARACTER, DOTTED_CIRCLE

namespace vellumin {

struct MarcRecord;

using ViewerCharset = std::int16_t;
inline constexpr ViewerCharset VIEWER_DOS = 0;   // no conversion
inline constexpr ViewerCharset VIEWER_WIN = 1;   // Windows-1251 through CP1251_TO_CP866
inline constexpr ViewerCharset VIEWER_UTF8 = 2;  // UTF-8 through CYRILLIC_TO_CP866
inline constexpr ViewerCharset VIEWER_AUTO = 3;       // per record, by decide_auto_charset
inline constexpr ViewerCharset VIEWER_UNICODE = 4;    // UTF-8 in full
inline constexpr ViewerCharset VIEWER_MARC8 = 5;      // MARC-8 with its escapes, through libyaz
inline constexpr ViewerCharset VIEWER_ISO5426 = 6;    // UNIMARC's extended Latin, through libyaz
inline constexpr ViewerCharset VIEWER_WIN1251 = 7;    // all of Windows-1251, through iconv
inline constexpr ViewerCharset VIEWER_LATIN1 = 8;     // ISO 8859-1, through iconv
inline constexpr ViewerCharset VIEWER_KOI8R = 9;      // KOI8-R, through iconv
inline constexpr int VIEWER_CHOICES = 10;             // values 0 to 9, in F8's order

extern const std::uint8_t CP1251_TO_CP866[256];
extern const std::uint8_t CYRILLIC_TO_CP866[256];  // by the low byte of U+0400..U+04FF

// A converted copy of a zero-terminated text; the input is left as it is.
std::string convert_for_display(const char* text, ViewerCharset charset);
void cp1251_to_cp866(char* text);                     // in place
void utf8_to_cp866(const char* source, char* dest);  // dest holds strlen(source) + 1

// One character of a decoded text.
struct DecodedChar {
    char32_t code_point;
    bool ill_formed;  // a U+FFFD that stands for input the conversion could not read
};
using DecodedText = std::vector<DecodedChar>;


// Decodes one record text under a conversion into out (its old contents go).
// Every byte of the text shows up in the result: an ill-formed byte or
// sequence becomes U+FFFD marked ill_formed, one per byte for UTF-8. The
// result is NFC. A value that names no conversion (Auto included) converts
// like DOS, as the old conversions always did.
void decode_for_display(std::string_view text, ViewerCharset charset, DecodedText& out);
DecodedText decode_for_display(std::string_view text, ViewerCharset charset);

// How a subfield code shows under a conversion, in the one cell it has: its
// character and the marks over it. A code below 0x80 is its code page 866
// glyph, like every character before a text, and so is every code under the
// three code page 866 conversions, which leave tags, indicators and codes as
// they are; under the others a code above 0x7F is read through the conversion,
// and what does not fit the cell (a wide character, or more than one
// character) shows as U+FFFD.
struct CodeGlyph {
    char32_t ch;
    std::u32string marks;
    bool operator==(const CodeGlyph&) const = default;
};
CodeGlyph code_glyph(std::uint8_t code, ViewerCharset charset);

// The conversion Auto picks for a parsed record: from the record's own
// declaration first (leader/09 for USMARC, field 100 $a positions 26-29 for
// UNIMARC and RUSMARC), then from its bytes. Always one of VIEWER_UNICODE to
// VIEWER_KOI8R, or VIEWER_DOS for code page 866.
ViewerCharset decide_auto_charset(const MarcRecord& record);

// The conversion in force: the user's choice, or Auto's pick for the record.
inline ViewerCharset resolve_charset(ViewerCharset chosen, ViewerCharset auto_choice) {
    return chosen == VIEWER_AUTO ? auto_choice : chosen;
}

}  // namespace vellumin
