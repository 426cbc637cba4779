// Unicode text for the cells, on top of utf8proc: its decoder, its NFC
// composition and its character widths and categories. The only stand-in table
// is code page 866's own pictures of the control bytes.
#include "platform/unicode_text.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

#include "platform/cp866.h"

namespace vellumin {

namespace {

constexpr char32_t FIRST_PRINTABLE_ASCII = 0x20;
constexpr char32_t DELETE_CHARACTER = 0x7F;
constexpr char32_t SYMBOL_FOR_NULL = 0x2400;  // ␀: byte 0 is a blank in code page 866, no picture

// One code point from the front of bytes: the code point and the bytes it took.
// A byte that does not begin a valid sequence is one U+FFFD.
struct Decoded {
    char32_t ch;
    std::size_t length;
};

Decoded decode_one(std::string_view bytes) {
    const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
    auto first = static_cast<std::uint8_t>(bytes.front());
    if (first < 0x80) return {first, 1};
    utf8proc_int32_t code_point = 0;
    utf8proc_ssize_t length = utf8proc_iterate(data, static_cast<utf8proc_ssize_t>(bytes.size()), &code_point);
    if (length <= 0 || code_point < 0) return {REPLACEMENT_CHARACTER, 1};
    return {static_cast<char32_t>(code_point), static_cast<std::size_t>(length)};
}

bool all_printable_ascii(std::string_view text) {
    for (char byte : text) {
        auto c = static_cast<unsigned char>(byte);
        if (c < FIRST_PRINTABLE_ASCII || c >= DELETE_CHARACTER) return false;
    }
    return true;
}

bool shows_as_stand_in(utf8proc_category_t category) {
    switch (category) {
        case UTF8PROC_CATEGORY_CC:  // controls
        case UTF8PROC_CATEGORY_CF:  // format characters: bidi overrides, joiners, soft hyphen
        case UTF8PROC_CATEGORY_CS:  // surrogates
        case UTF8PROC_CATEGORY_CN:  // unassigned, noncharacters
        case UTF8PROC_CATEGORY_ZL:  // line separator
        case UTF8PROC_CATEGORY_ZP:  // paragraph separator
            return true;
        default:
            return false;
    }
}

// The cells a character takes, as the terminal counts them: what the cells
// hold must be what curses draws, and curses keeps over a character only the
// marks that take no column of their own there. So a spacing mark (category
// Mc: most vowel signs of Devanagari, Bengali, Tamil and the other Indic
// scripts), which utf8proc counts as a mark of width 0 but which advances the
// pen, is a character of one cell; the Hangul medial vowels and final
// consonants (grapheme classes V and T), which utf8proc counts as one cell
// each but which join the leading consonant's syllable, go with the cell
// before them. Everything else takes utf8proc's width.
int cell_width(utf8proc_int32_t code_point, utf8proc_category_t category) {
    if (category == UTF8PROC_CATEGORY_MC) return 1;
    const utf8proc_property_t* property = utf8proc_get_property(code_point);
    if (property->boundclass == UTF8PROC_BOUNDCLASS_V || property->boundclass == UTF8PROC_BOUNDCLASS_T) return 0;
    const int width = utf8proc_charwidth(code_point);
    return width < 0 ? 1 : (width > 2 ? 2 : width);
}

struct FreeDeleter {
    void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};

// NFC of a valid UTF-8 text; the text itself when utf8proc cannot (out of memory).
std::string nfc_of(const std::string& valid) {
    utf8proc_uint8_t* composed = nullptr;
    utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()), static_cast<utf8proc_ssize_t>(valid.size()),
                     &composed, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owner(composed);
    if (length < 0 || composed == nullptr) return valid;
    return std::string(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(length));
}

}  // namespace

DisplayChar display_char(char32_t c) {
    if (c == 0) return {SYMBOL_FOR_NULL, 1};
    if (c < FIRST_PRINTABLE_ASCII || c == DELETE_CHARACTER) return {cp866_glyph(static_cast<std::uint8_t>(c)), 1};
    if (c < DELETE_CHARACTER) return {c, 1};
    if (c > 0x10FFFF) return {REPLACEMENT_CHARACTER, 1};
    auto code_point = static_cast<utf8proc_int32_t>(c);
    const utf8proc_category_t category = utf8proc_category(code_point);
    if (shows_as_stand_in(category)) return {REPLACEMENT_CHARACTER, 1};
    return {c, cell_width(code_point, category)};
}

std::vector<DisplayChar> display_chars(std::string_view utf8) {
    std::vector<DisplayChar> chars;
    chars.reserve(utf8.size());
    if (all_printable_ascii(utf8)) {
        // ASCII is its own NFC, one cell a character.
        for (char byte : utf8) chars.push_back({static_cast<unsigned char>(byte), 1});
        return chars;
    }
    std::string composed = nfc_of(valid_utf8(utf8));
    std::string_view rest = composed;
    while (!rest.empty()) {
        Decoded one = decode_one(rest);
        chars.push_back(display_char(one.ch));
        rest.remove_prefix(one.length);
    }
    return chars;
}

int display_width(std::string_view utf8) {
    if (all_printable_ascii(utf8)) return static_cast<int>(utf8.size());
    int cells = 0;
    for (const DisplayChar& c : display_chars(utf8)) cells += c.width;
    return cells;
}

TextFit fit_display(std::string_view utf8, int max_cells) {
    TextFit fit{0, 0};
    std::string_view rest = utf8;
    while (!rest.empty()) {
        Decoded one = decode_one(rest);
        int width = display_char(one.ch).width;
        // A mark goes with the character before it, even into a full line.
        if (width > 0 && fit.cells + width > max_cells) break;
        fit.cells += width;
        fit.bytes += one.length;
        rest.remove_prefix(one.length);
    }
    return fit;
}

TextFit fit_display_tail(std::string_view utf8, int max_cells) {
    struct Piece {
        std::size_t length;
        int width;
    };
    std::vector<Piece> pieces;
    for (std::string_view rest = utf8; !rest.empty();) {
        Decoded one = decode_one(rest);
        pieces.push_back({one.length, display_char(one.ch).width});
        rest.remove_prefix(one.length);
    }
    TextFit fit{0, 0};
    // Marks are counted with the character they follow, so a tail is taken a
    // whole character (its marks included) at a time.
    std::size_t end = pieces.size();
    while (end > 0) {
        std::size_t start = end;
        std::size_t length = 0;
        while (start > 0 && pieces[start - 1].width == 0) length += pieces[--start].length;
        if (start == 0) break;  // marks with no character before them
        const Piece& base = pieces[--start];
        if (fit.cells + base.width > max_cells) break;
        fit.cells += base.width;
        fit.bytes += length + base.length;
        end = start;
    }
    return fit;
}

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::string_view rest = bytes;
    while (!rest.empty()) {
        Decoded one = decode_one(rest);
        if (one.ch == REPLACEMENT_CHARACTER && one.length == 1) {
            out += utf8_of(REPLACEMENT_CHARACTER);
        } else {
            out.append(rest.substr(0, one.length));
        }
        rest.remove_prefix(one.length);
    }
    return out;
}

std::string visible_text(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    constexpr char32_t FIRST_C1 = 0x80;
    constexpr char32_t LAST_C1 = 0x9F;
    std::string out;
    out.reserve(bytes.size());
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const Decoded one = decode_one(rest);
        const auto byte = static_cast<unsigned char>(rest.front());
        if (one.length == 1 && (byte < FIRST_PRINTABLE_ASCII || byte >= DELETE_CHARACTER)) {
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        } else if (one.ch >= FIRST_C1 && one.ch <= LAST_C1) {
            out += "\\u00";
            out += HEX[one.ch >> 4];
            out += HEX[one.ch & 0xF];
        } else {
            out.append(rest.substr(0, one.length));
        }
        rest.remove_prefix(one.length);
    }
    return out;
}

std::string utf8_of(char32_t c) {
    utf8proc_uint8_t bytes[4];
    utf8proc_ssize_t length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    if (length <= 0) return utf8_of(REPLACEMENT_CHARACTER);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

}  // namespace vellumin
