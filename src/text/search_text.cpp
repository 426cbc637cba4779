// Simple case folding through utf8proc: a character's full folding when that
// is one character, which is what simple folding gives. For the few whose full
// folding is longer, simple folding is their lower case form (ẞ to ß), except
// where that form is the lower case of another capital: İ lower-cases to i,
// which belongs to I, and has no simple folding, so it stays İ. (Checked
// against ICU's simple folding for every code point of Unicode 15.)
// The Basic Multilingual Plane is folded once into a table, since a search
// folds every character of every record it decodes.
#include "text/search_text.h"

#include <utf8proc.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/unicode_text.h"

#include "platform/cp866.h"

namespace vellumin {

namespace {

constexpr char32_t TABLE_END = 0x10000;

char32_t fold_one(char32_t c) {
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

const std::array<char32_t, TABLE_END>& fold_table() {
    static const std::unique_ptr<std::array<char32_t, TABLE_END>> table = [] {
        auto made = std::make_unique<std::array<char32_t, TABLE_END>>();
        for (char32_t c = 0; c < TABLE_END; ++c) (*made)[c] = (c >= 0xD800 && c < 0xE000) ? c : fold_one(c);
        return made;
    }();
    return *table;
}

}  // namespace

char32_t fold_case(char32_t c) {
    if (c < TABLE_END) return fold_table()[c];
    if (c > 0x10FFFF) return c;
    return fold_one(c);
}

std::u32string fold_text(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) out += fold_case(c);
    return out;
}

std::u32string fold_query(const std::u32string& typed) {
    std::string utf8;
    for (char32_t c : typed) utf8 += utf8_of(c);
    utf8proc_uint8_t* mapped = nullptr;
    // The same normalisation as the decoding of record texts.
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()), static_cast<utf8proc_ssize_t>(utf8.size()),
                     &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const auto release = [](utf8proc_uint8_t* bytes) { std::free(bytes); };
    const std::unique_ptr<utf8proc_uint8_t, decltype(release)> owner(mapped, release);
    if (length < 0) return fold_text(typed);  // not valid (or no memory): as typed
    std::u32string composed;
    for (utf8proc_ssize_t at = 0; at < length;) {
        utf8proc_int32_t code_point = 0;
        const utf8proc_ssize_t used = utf8proc_iterate(mapped + at, length - at, &code_point);
        if (used <= 0) return fold_text(typed);
        composed += static_cast<char32_t>(code_point);
        at += used;
    }
    return fold_text(composed);
}

void fold_decoded(const DecodedText& text, std::u32string& out) {
    out.clear();
    for (const DecodedChar& c : text) out += fold_case(c.code_point);
}

void fold_glyphs(std::string_view bytes, std::u32string& out) {
    out.clear();
    for (char byte : bytes) out += fold_case(cp866_glyph(static_cast<std::uint8_t>(byte)));
}

void find_matches(const std::u32string& folded, const std::u32string& folded_query, std::vector<std::size_t>& starts) {
    starts.clear();
    if (folded_query.empty()) return;
    for (std::size_t at = folded.find(folded_query); at != std::u32string::npos; at = folded.find(folded_query, at + 1)) {
        starts.push_back(at);
    }
}

}  // namespace vellumin
