// The folding of search texts and record texts.
//
// The one folding is utf8proc's decomposition of a character with its
// options DECOMPOSE, COMPAT, CASEFOLD, STRIPMARK and LUMP, each character of
// the result then looked up in SUPPLEMENT: the letters of Latin-1 and Latin
// Extended-A that Unicode gives no decomposition, so that no option takes
// them to a base letter, mapped as transliteration to Latin-ASCII maps them
// (ICU's Latin-ASCII, CLDR). Of Latin Extended-A's letters without a
// decomposition, ĸ is left as it is: its transliteration (q) is no base
// letter a cataloguer would type for it.
//
// Simple case folding (for :: and ==) is a character's full folding when
// that is one character, which is what simple folding gives. For the few
// whose full folding is longer, simple folding is their lower case form (ẞ to
// ß), except where that form is the lower case of another capital: İ
// lower-cases to i, which belongs to I, and has no simple folding, so it
// stays İ. (Checked against ICU's simple folding for every code point of
// Unicode 15.)
//
// Both foldings of the Basic Multilingual Plane are made once into tables,
// since a search folds every character of every record it decodes.
#include "text/search_text.h"

#include <utf8proc.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/cp866.h"
#include "platform/unicode_text.h"

namespace vellumin {

namespace {

constexpr char32_t TABLE_END = 0x10000;
constexpr char32_t LAST_CODE_POINT = 0x10FFFF;
constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c < 0xE000; }

// The letters no utf8proc option takes to a base letter, as they come out
// of case folding (lower case), and what they fold to.
struct SupplementRow {
    char32_t letter;
    const char32_t* folded;
};
constexpr SupplementRow SUPPLEMENT[] = {
    {U'æ', U"ae"}, {U'ð', U"d"}, {U'ø', U"o"}, {U'þ', U"th"}, {U'đ', U"d"}, {U'ħ', U"h"},
    {U'ı', U"i"},  {U'ł', U"l"}, {U'ŋ', U"n"}, {U'œ', U"oe"}, {U'ŧ', U"t"},
};

constexpr auto ONE_FOLDING =
    static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK |
                                   UTF8PROC_LUMP);
constexpr utf8proc_ssize_t MOST_PARTS = 32;  // the longest compatibility decomposition is 18

// A Hangul syllable is no letter with marks: decomposed into its jamo, the
// syllable of a search text would match the start of a longer syllable.
constexpr char32_t FIRST_HANGUL_SYLLABLE = 0xAC00;
constexpr char32_t LAST_HANGUL_SYLLABLE = 0xD7A3;

void fold_slowly(char32_t c, std::u32string& out) {
    if (is_surrogate(c) || c > LAST_CODE_POINT || (c >= FIRST_HANGUL_SYLLABLE && c <= LAST_HANGUL_SYLLABLE)) {
        out += c;
        return;
    }
    utf8proc_int32_t parts[MOST_PARTS];
    int boundclass = 0;
    const utf8proc_ssize_t count =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), parts, MOST_PARTS, ONE_FOLDING, &boundclass);
    if (count < 0 || count > MOST_PARTS) {
        out += c;
        return;
    }
    for (utf8proc_ssize_t i = 0; i < count; ++i) {
        const auto part = static_cast<char32_t>(parts[i]);
        const SupplementRow* row = nullptr;
        for (const SupplementRow& r : SUPPLEMENT) {
            if (r.letter == part) row = &r;
        }
        if (row != nullptr) {
            out += row->folded;
        } else {
            out += part;
        }
    }
}

// The one folding of the Basic Multilingual Plane: an entry is the folded
// character itself, or (MANY set) the length and place of the folding in the
// pool of the foldings that are not one character.
struct FoldTable {
    static constexpr std::uint32_t MANY = 0x80000000;
    static constexpr int LENGTH_SHIFT = 24;
    static constexpr std::uint32_t PLACE_MASK = 0x00FFFFFF;
    std::array<std::uint32_t, TABLE_END> entries{};
    std::u32string pool;
};

const FoldTable& fold_table() {
    static const std::unique_ptr<FoldTable> table = [] {
        auto made = std::make_unique<FoldTable>();
        std::u32string folded;
        for (char32_t c = 0; c < TABLE_END; ++c) {
            folded.clear();
            fold_slowly(c, folded);
            if (folded.size() == 1) {
                made->entries[c] = static_cast<std::uint32_t>(folded[0]);
                continue;
            }
            made->entries[c] = FoldTable::MANY | static_cast<std::uint32_t>(folded.size()) << FoldTable::LENGTH_SHIFT |
                               static_cast<std::uint32_t>(made->pool.size());
            made->pool += folded;
        }
        return made;
    }();
    return *table;
}

char32_t simple_fold_one(char32_t c) {
    utf8proc_int32_t folded[4];
    int boundclass = 0;
    const utf8proc_ssize_t count = utf8proc_decompose_char(
        static_cast<utf8proc_int32_t>(c), folded, 4, static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD), &boundclass);
    if (count == 1) return static_cast<char32_t>(folded[0]);
    const auto code_point = static_cast<utf8proc_int32_t>(c);
    const utf8proc_int32_t lower = utf8proc_tolower(code_point);
    const utf8proc_int32_t lower_belongs_to = utf8proc_toupper(lower);
    if (lower != code_point && lower_belongs_to != code_point && lower_belongs_to != lower) return c;
    return static_cast<char32_t>(lower);
}

const std::array<char32_t, TABLE_END>& simple_fold_table() {
    static const std::unique_ptr<std::array<char32_t, TABLE_END>> table = [] {
        auto made = std::make_unique<std::array<char32_t, TABLE_END>>();
        for (char32_t c = 0; c < TABLE_END; ++c) (*made)[c] = is_surrogate(c) ? c : simple_fold_one(c);
        return made;
    }();
    return *table;
}

// A typed text in NFC, as the record texts are when they are decoded; as
// typed when it is no valid Unicode.
std::u32string composed(const std::u32string& typed) {
    std::string utf8;
    for (char32_t c : typed) utf8 += utf8_of(c);
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()), static_cast<utf8proc_ssize_t>(utf8.size()),
                     &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const auto release = [](utf8proc_uint8_t* bytes) { std::free(bytes); };
    const std::unique_ptr<utf8proc_uint8_t, decltype(release)> owner(mapped, release);
    if (length < 0) return typed;  // not valid (or no memory)
    std::u32string out;
    for (utf8proc_ssize_t at = 0; at < length;) {
        utf8proc_int32_t code_point = 0;
        const utf8proc_ssize_t used = utf8proc_iterate(mapped + at, length - at, &code_point);
        if (used <= 0) return typed;
        out += static_cast<char32_t>(code_point);
        at += used;
    }
    return out;
}

// Appends the folding of c, and c's index once per folded character.
void fold_from(char32_t c, std::uint32_t index, std::u32string& out, std::vector<std::uint32_t>& from) {
    const std::size_t before = out.size();
    fold_char(c, out);
    from.insert(from.end(), out.size() - before, index);
}

}  // namespace

void fold_char(char32_t c, std::u32string& out) {
    if (c >= TABLE_END) {
        fold_slowly(c, out);
        return;
    }
    const FoldTable& table = fold_table();
    const std::uint32_t entry = table.entries[c];
    if ((entry & FoldTable::MANY) == 0) {
        out += static_cast<char32_t>(entry);
        return;
    }
    const std::size_t length = (entry & ~FoldTable::MANY) >> FoldTable::LENGTH_SHIFT;
    out.append(table.pool, entry & FoldTable::PLACE_MASK, length);
}

std::u32string fold_text(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) fold_char(c, out);
    return out;
}

std::u32string fold_query(const std::u32string& typed) { return fold_text(composed(typed)); }

void fold_decoded(const DecodedText& text, std::u32string& out) {
    out.clear();
    for (const DecodedChar& c : text) fold_char(c.code_point, out);
}

void fold_decoded(const DecodedText& text, std::u32string& out, std::vector<std::uint32_t>& from) {
    out.clear();
    from.clear();
    for (std::size_t i = 0; i < text.size(); ++i) fold_from(text[i].code_point, static_cast<std::uint32_t>(i), out, from);
}

void fold_glyphs(std::string_view bytes, std::u32string& out) {
    out.clear();
    for (char byte : bytes) fold_char(cp866_glyph(static_cast<std::uint8_t>(byte)), out);
}

void fold_glyphs(std::string_view bytes, std::u32string& out, std::vector<std::uint32_t>& from) {
    out.clear();
    from.clear();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        fold_from(cp866_glyph(static_cast<std::uint8_t>(bytes[i])), static_cast<std::uint32_t>(i), out, from);
    }
}

char32_t fold_case(char32_t c) {
    if (c < TABLE_END) return simple_fold_table()[c];
    if (c > LAST_CODE_POINT) return c;
    return simple_fold_one(c);
}

std::u32string fold_keeping_marks(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) out += fold_case(c);
    return out;
}

std::u32string fold_query_keeping_marks(const std::u32string& typed) { return fold_keeping_marks(composed(typed)); }

void find_matches(const std::u32string& folded, const std::u32string& folded_query, std::vector<std::size_t>& starts) {
    starts.clear();
    if (folded_query.empty()) return;
    for (std::size_t at = folded.find(folded_query); at != std::u32string::npos; at = folded.find(folded_query, at + 1)) {
        starts.push_back(at);
    }
}

MatchSpan match_span(const std::vector<std::uint32_t>& from, std::size_t start, std::size_t length) {
    if (length == 0 || start + length > from.size()) return {0, 0};
    return {from[start], static_cast<std::size_t>(from[start + length - 1]) + 1};
}

}  // namespace vellumin
