// Unicode text as the screen shows it: UTF-8 decoded (a byte that is not valid
// UTF-8 shows as U+FFFD), normalised to NFC, and each character given the cells
// it takes, as a terminal counts them: 0 for a combining mark, which is drawn
// with the character before it, 1 for most characters (a spacing vowel sign of
// an Indic script included), 2 for East Asian wide ones and emoji. Control
// characters, format characters and unassigned code points are replaced by a
// visible stand-in, so nothing in a text can move the cursor or steer the
// terminal. Normalisation and widths come from utf8proc. Pure functions; nothing
// here draws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumin {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;  // a bad byte, an unassigned code point
inline constexpr char32_t DOTTED_CIRCLE = 0x25CC;          // carries a mark that has no character before it

// One character ready for the cells: the character to show and how many cells it
// takes (0, 1 or 2).
struct DisplayChar {
    char32_t ch;
    int width;
    bool operator==(const DisplayChar&) const = default;
};

// The characters of a UTF-8 text in NFC, stand-ins applied. The C0 control
// characters and DEL show as the PC's pictures of those bytes (the pictures code
// page 866 gives them: a field terminator 0x1E shows as ▲), NUL as ␀; every
// other control, format or unassigned code point, and every bad byte, as U+FFFD.
std::vector<DisplayChar> display_chars(std::string_view utf8);

// The same for one character, without normalisation: what it shows as and its
// width.
DisplayChar display_char(char32_t c);

// The cells a UTF-8 text takes on the screen.
int display_width(std::string_view utf8);

// How much of a UTF-8 text fits in max_cells cells: whole characters only, a
// character's combining marks always with it, a wide character that would need
// one cell more left out. bytes is the length of the part that fits, cells the
// cells it takes (cells <= max_cells; less when a wide character did not fit).
struct TextFit {
    std::size_t bytes;
    int cells;
};
TextFit fit_display(std::string_view utf8, int max_cells);
// The same from the end: the longest tail of whole characters that fits, never
// starting with a mark. bytes is the tail's length.
TextFit fit_display_tail(std::string_view utf8, int max_cells);

// The text with every byte that is not valid UTF-8 replaced by U+FFFD, so that it
// can be measured and shortened as characters.
std::string valid_utf8(std::string_view bytes);

// The text as it may be written to standard error or as a line of a batch
// run's report, which a terminal shows: every control byte becomes a visible
// escape, so that nothing in a file name, a query, a setting or a record can
// steer the terminal. A C0 control, DEL and each byte that is not part of
// valid UTF-8 (a raw C1 byte such as 0x9B, which an 8-bit terminal takes as
// CSI, among them) becomes \xHH; a C1 control written in UTF-8 (U+0080 to
// U+009F) becomes \u00HH. Everything else is kept as it is, backslashes too.
std::string visible_text(std::string_view bytes);

// UTF-8 of one code point.
std::string utf8_of(char32_t c);

}  // namespace vellumin
