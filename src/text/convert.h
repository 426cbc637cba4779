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

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode_text.h"  // REPLACEMENT_CHARACTER, DOTTED_CIRCLE

namespace vellumin {

struct MarcRecord;

// The conversions in F8's order.
enum class ViewerCharset {
    Dos,      // no conversion
    Win,      // Windows-1251 through CP1251_TO_CP866
    Utf8,     // UTF-8 through CYRILLIC_TO_CP866
    Auto,     // per record, by decide_auto_charset
    Unicode,  // UTF-8 in full
    Marc8,    // MARC-8 with its escapes, through libyaz
    Iso5426,  // UNIMARC's extended Latin, through libyaz
    Win1251,  // all of Windows-1251, through iconv
    Latin1,   // ISO 8859-1, through iconv
    Koi8r,    // KOI8-R, through iconv
};
inline constexpr int VIEWER_CHOICES = 10;
inline constexpr std::array<ViewerCharset, VIEWER_CHOICES> VIEWER_ORDER = {
    ViewerCharset::Dos,     ViewerCharset::Win,     ViewerCharset::Utf8,   ViewerCharset::Auto,
    ViewerCharset::Unicode, ViewerCharset::Marc8,   ViewerCharset::Iso5426, ViewerCharset::Win1251,
    ViewerCharset::Latin1,  ViewerCharset::Koi8r,
};
// A conversion's place in F8's list (0 to VIEWER_CHOICES - 1), and the
// conversion at a place.
constexpr int viewer_index(ViewerCharset charset) { return static_cast<int>(charset); }
constexpr ViewerCharset viewer_at(int index) { return VIEWER_ORDER[static_cast<std::size_t>(index)]; }
// Whether a value names one of the conversions (a value made by a cast may not).
constexpr bool is_viewer_choice(ViewerCharset charset) {
    return viewer_index(charset) >= 0 && viewer_index(charset) < VIEWER_CHOICES;
}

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
// Whether decode_for_display shows a text of printable ASCII (0x20-0x7E) only
// as those characters under a conversion (false for Auto, which picks one).
bool printable_ascii_shows_as_is(ViewerCharset charset);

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
// UNIMARC and RUSMARC), then from its bytes. Always one of ViewerCharset::Unicode to
// ViewerCharset::Koi8r, or ViewerCharset::Dos for code page 866.
ViewerCharset decide_auto_charset(const MarcRecord& record);

// The conversion in force: the user's choice, or Auto's pick for the record.
inline ViewerCharset resolve_charset(ViewerCharset chosen, ViewerCharset auto_choice) {
    return chosen == ViewerCharset::Auto ? auto_choice : chosen;
}

}  // namespace vellumin
