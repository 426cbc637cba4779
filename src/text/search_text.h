// Matching a search text against record texts as the Fields view shows them:
// both sides decoded to Unicode and folded by Unicode simple case folding, so
// that a match ignores case in every script the conversions produce.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/convert.h"

namespace vellumin {

// The simple case folding of one character (itself when it has none).
char32_t fold_case(char32_t c);
std::u32string fold_text(const std::u32string& text);
// A text as typed, made ready to match: put into NFC, as the record texts are
// when they are decoded, then folded. "cafe" and a combining acute typed key
// by key match the record's "café".
std::u32string fold_query(const std::u32string& typed);
void fold_decoded(const DecodedText& text, std::u32string& out);
// The folded characters of bytes the view shows as their code page 866 glyphs:
// a tag, the indicators.
void fold_glyphs(std::string_view bytes, std::u32string& out);

// Where folded_query occurs in folded (each start; matches may overlap).
void find_matches(const std::u32string& folded, const std::u32string& folded_query, std::vector<std::size_t>& starts);

}  // namespace vellumin
