// Matching a search text against record texts as the Fields view shows them:
// both sides decoded to Unicode and put through one folding, so that a match
// ignores case in every script, and the marks, compatibility forms and letter
// variants that cataloguers write either way. F7's plain text and a query's
// contains (:) and equals (=) fold so; :: and == fold case only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/convert.h"

namespace vellumin {

// The one folding, a character at a time, from utf8proc's tables: full case
// folding, compatibility decomposition (ﬁ to fi, ² to 2), combining marks
// dropped, lookalike punctuation lumped (‘ to '), then a small supplement for
// the Latin letters that have no decomposition to a base letter (see
// search_text.cpp): Ł to l, Ø to o, Þ to th, æ to ae. A character may fold to
// none (a mark), one or several characters (ß to ss).
void fold_char(char32_t c, std::u32string& out);
std::u32string fold_text(const std::u32string& text);
// A text as typed, made ready to match: put into NFC, as the record texts are
// when they are decoded, then folded. "CAFE", "café", and a combining acute
// typed key by key all match the record's "Café".
std::u32string fold_query(const std::u32string& typed);
// The folded characters of a decoded text; with from, the index in text of
// the character each folded character comes from, so that a match in the
// folded text marks the characters it was folded from.
void fold_decoded(const DecodedText& text, std::u32string& out);
void fold_decoded(const DecodedText& text, std::u32string& out, std::vector<std::uint32_t>& from);
// The folded characters of bytes the view shows as their code page 866 glyphs:
// a tag, the indicators; from as above, indexes of bytes.
void fold_glyphs(std::string_view bytes, std::u32string& out);
void fold_glyphs(std::string_view bytes, std::u32string& out, std::vector<std::uint32_t>& from);

// Case only, for :: and ==: the simple case folding of one character (itself
// when it has none), of a text, and of a text as typed (put into NFC first).
char32_t fold_case(char32_t c);
std::u32string fold_keeping_marks(const std::u32string& text);
std::u32string fold_query_keeping_marks(const std::u32string& typed);

// Where folded_query occurs in folded (each start; matches may overlap).
void find_matches(const std::u32string& folded, const std::u32string& folded_query, std::vector<std::size_t>& starts);

// The characters a match of length characters at start of a folded text was
// folded from: [first, end) of the text, by from (fold_decoded, fold_glyphs).
struct MatchSpan {
    std::size_t first;
    std::size_t end;
};
MatchSpan match_span(const std::vector<std::uint32_t>& from, std::size_t start, std::size_t length);

}  // namespace vellumin
