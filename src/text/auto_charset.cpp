// Auto: the conversion a record is read with, decided once per record.
//
// The record's own word comes first: leader/09 for USMARC ("a" is Unicode,
// blank is MARC-8), the character-set codes of field 100 $a positions 26-27 and
// 28-29 for UNIMARC and RUSMARC. A declaration is believed unless the bytes
// plainly say otherwise, since records carrying a stale one are common:
// - data that is well-formed UTF-8 and holds non-ASCII characters is Unicode,
//   whatever is declared: no single-byte text, nor MARC-8 or ISO 5426, forms
//   such sequences by accident;
// - a USMARC record said to be MARC-8 that holds no escape and whose bytes do
//   not read as MARC-8 (for half of its high bytes or more, libyaz has no
//   character, or they are marks with nothing after them; or its marks mostly
//   stand on characters they do not combine with) is judged by its bytes, as
//   below;
// - a USMARC record said to be Unicode whose non-ASCII bytes are mostly not
//   UTF-8 and read well as MARC-8 is MARC-8.
// Where nothing usable is declared, the bytes decide: a letter-frequency score
// tells Windows-1251, KOI8-R and code page 866 apart, and failing that USMARC
// falls back to MARC-8 and the others to Latin-1; a USMARC record whose bytes
// do not read as MARC-8 falls back to Latin-1 too. A record of another flavour
// is MARC-8 only when its bytes plainly are: a leader damaged enough to be
// taken for another flavour's leaves a USMARC record there.
#include <utf8proc.h>

#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#include "marc/marc.h"
#include "text/charset_tables.h"
#include "text/convert.h"

namespace vellumin {

namespace {

constexpr int CODING_SCHEME_AT = 9;  // leader/09
constexpr char CODING_UCS = 'a';
constexpr char CODING_MARC8 = ' ';
constexpr const char* GENERAL_DATA_TAG = "100";
constexpr std::uint8_t GENERAL_DATA_CODE = 'a';
constexpr std::size_t FIRST_SET_AT = 26;   // 100 $a/26-27
constexpr std::size_t SECOND_SET_AT = 28;  // 100 $a/28-29
constexpr unsigned char ESC = 0x1B;

// The character-set codes of field 100 $a that name a conversion. "89", "79"
// and "99" are the RUSMARC codes for the 8-bit Russian code pages.
struct SetCode {
    char code[3];
    ViewerCharset charset;
};
constexpr SetCode SET_CODES[] = {
    {"50", ViewerCharset::Unicode},   // ISO 10646, UTF-8
    {"03", ViewerCharset::Iso5426},   // ISO 5426 extended Latin
    {"89", ViewerCharset::Win1251},   // Windows-1251
    {"79", ViewerCharset::Dos},       // code page 866
    {"99", ViewerCharset::Koi8r},     // KOI-8
};
constexpr const char* BASIC_LATIN = "01";     // ISO 646: the other sets follow in 28-29
constexpr const char* BASIC_CYRILLIC = "02";  // ISO-IR 37: which 8-bit form, the bytes say

// Russian letters, most frequent first, in lower case; the weight of a letter
// falls with its place.
constexpr std::u32string_view LETTERS_BY_FREQUENCY = U"оеаинтсрвлкмдпуяызьбгчйхжшюцщэфъё";
constexpr int LOWER_CASE_SHARE = 4;  // a lower-case letter counts this many times an upper-case one
// A Cyrillic reading must make letters of at least this share of the high
// bytes, and Russian words keep their letters together: most high bytes stand
// in runs of three or more (Latin-1 accents stand alone between ASCII letters,
// MARC-8 marks stand alone or in pairs before theirs).
constexpr double MIN_LETTER_SHARE = 0.8;
constexpr std::size_t WORD_RUN = 3;
constexpr double MIN_WORD_SHARE = 0.5;
// A conversion cannot read a record when the replacements and lone marks it
// gives reach this share of the high bytes.
constexpr double MAX_BAD_SHARE = 0.5;
// Marks on characters they do not combine with prove nothing a few at a time
// (catalogues hold such), but from this many on, and three times as many as
// the marks that combined, the text is not MARC-8.
constexpr std::size_t MIN_STRAY_MARKS = 3;
constexpr std::size_t STRAY_MARK_RATIO = 3;
constexpr char32_t FIRST_COMBINED = 0xC0;  // below it no character holds a mark

struct CyrillicCandidate {
    ViewerCharset charset;
    const char* iconv_name;
};
constexpr CyrillicCandidate CYRILLIC_CANDIDATES[] = {
    {ViewerCharset::Win1251, "CP1251"},
    {ViewerCharset::Koi8r, "KOI8-R"},
    {ViewerCharset::Dos, "CP866"},
};
constexpr std::size_t CANDIDATE_COUNT = std::size(CYRILLIC_CANDIDATES);

// Per high byte and candidate: the letter's score (0 for a byte that reads as
// no Russian letter).
struct ScoreTables {
    std::array<std::array<int, 256>, CANDIDATE_COUNT> score{};
};

int letter_weight(char32_t lower) {
    std::size_t rank = LETTERS_BY_FREQUENCY.find(lower);
    if (rank == std::u32string_view::npos) return 0;
    return static_cast<int>(LETTERS_BY_FREQUENCY.size() - rank);
}

ScoreTables build_score_tables() {
    ScoreTables tables;
    for (std::size_t c = 0; c < CANDIDATE_COUNT; ++c) {
        const SingleByteTable glyphs = single_byte_table(CYRILLIC_CANDIDATES[c].iconv_name);
        for (int byte = 0x80; byte < 256; ++byte) {
            const char32_t ch = glyphs[byte];
            if (ch >= U'А' && ch <= U'Я') {
                tables.score[c][byte] = letter_weight(ch + (U'а' - U'А'));
            } else if (ch == U'Ё') {
                tables.score[c][byte] = letter_weight(U'ё');
            } else {
                tables.score[c][byte] = letter_weight(ch) * LOWER_CASE_SHARE;
            }
        }
    }
    return tables;
}

const ScoreTables& score_tables() {
    static const ScoreTables tables = build_score_tables();
    return tables;
}

// What the bytes of a record's texts say.
struct ByteFacts {
    bool escapes = false;  // an ESC byte: MARC-8 switching sets, or what is left of that
    bool non_ascii = false;
    bool utf8_wellformed = true;
    std::size_t high_bytes = 0;
    std::size_t high_in_words = 0;  // high bytes in runs of WORD_RUN or more
    std::array<long, CANDIDATE_COUNT> score{};
    std::array<std::size_t, CANDIDATE_COUNT> letters{};
};

bool wellformed_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto length = static_cast<utf8proc_ssize_t>(text.size());
    for (utf8proc_ssize_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        utf8proc_int32_t code_point = 0;
        utf8proc_ssize_t used = utf8proc_iterate(bytes + i, length - i, &code_point);
        if (used <= 0) return false;
        i += used;
    }
    return true;
}

void look_at_text(std::string_view text, ByteFacts& facts) {
    const ScoreTables* tables = nullptr;  // built on the first high byte: plain ASCII never needs them
    bool any_high = false;
    std::size_t run = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const auto byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        if (byte == ESC) facts.escapes = true;
        if (byte < 0x80) {
            if (run >= WORD_RUN) facts.high_in_words += run;
            run = 0;
            continue;
        }
        any_high = true;
        ++run;
        ++facts.high_bytes;
        if (tables == nullptr) tables = &score_tables();
        for (std::size_t c = 0; c < CANDIDATE_COUNT; ++c) {
            int weight = tables->score[c][byte];
            facts.score[c] += weight;
            if (weight > 0) ++facts.letters[c];
        }
    }
    if (any_high) {
        facts.non_ascii = true;
        if (facts.utf8_wellformed && !wellformed_utf8(text)) facts.utf8_wellformed = false;
    }
}

ByteFacts look_at_record(const MarcRecord& record) {
    ByteFacts facts;
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        look_at_text(node->text, facts);
    }
    return facts;
}

// What a record's texts look like decoded under a conversion. Texts without
// high bytes are skipped.
struct Reading {
    // Replacements, and marks left at the end of a text with nothing to stand on.
    std::size_t misfits = 0;
    // Marks standing uncombined on a character, and characters that hold a
    // combined mark. (The halves of a double diacritic never combine and count
    // for neither.)
    std::size_t uncombined = 0;
    std::size_t combined = 0;
};

bool is_double_diacritic_half(char32_t c) { return c == 0x0360 || c == 0x0361 || (c >= 0xFE20 && c <= 0xFE2F); }

Reading read_record_as(const MarcRecord& record, ViewerCharset charset) {
    Reading reading;
    DecodedText decoded;
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        bool high = false;
        for (unsigned char byte : node->text) high = high || byte >= 0x80;
        if (!high) continue;
        decode_for_display(node->text, charset, decoded);
        for (const DecodedChar& c : decoded) {
            if (c.ill_formed || c.code_point == DOTTED_CIRCLE) {
                ++reading.misfits;
                continue;
            }
            if (c.code_point < FIRST_COMBINED || is_double_diacritic_half(c.code_point)) continue;
            const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c.code_point));
            if (property->category == UTF8PROC_CATEGORY_MN) {
                ++reading.uncombined;
            } else if (property->decomp_type == 0 && property->decomp_seqindex != UINT16_MAX) {
                ++reading.combined;  // a canonical decomposition: a letter with its mark
            }
        }
    }
    return reading;
}

bool mostly_misfits(const Reading& reading, const ByteFacts& facts) {
    return static_cast<double>(reading.misfits) >= MAX_BAD_SHARE * static_cast<double>(facts.high_bytes);
}

// MARC-8 is out when libyaz cannot read much of the record, or when its marks
// keep landing on characters they do not combine with: Latin-1 read as MARC-8
// turns every accented letter into a mark on the letter after it.
bool reads_as_marc8(const MarcRecord& record, const ByteFacts& facts) {
    if (!facts.non_ascii) return true;
    const Reading reading = read_record_as(record, ViewerCharset::Marc8);
    if (mostly_misfits(reading, facts)) return false;
    return reading.uncombined < MIN_STRAY_MARKS || reading.uncombined < STRAY_MARK_RATIO * reading.combined;
}

// MARC-8 beyond doubt: every byte reads, and the marks stand on letters they
// combine with, at least STRAY_MARK_RATIO times as often as on others. Latin-1
// read as MARC-8 puts each accent on the letter after it, which now and then
// makes a letter too, but seldom that often.
bool plainly_marc8(const MarcRecord& record, const ByteFacts& facts) {
    if (!facts.non_ascii) return false;
    const Reading reading = read_record_as(record, ViewerCharset::Marc8);
    return reading.misfits == 0 && reading.combined > 0 && reading.uncombined * STRAY_MARK_RATIO <= reading.combined;
}

// The Russian code page whose reading gives the most, and most frequent,
// letters; ViewerCharset::Auto when no reading looks like Russian text.
ViewerCharset best_cyrillic(const ByteFacts& facts) {
    if (facts.high_bytes == 0) return ViewerCharset::Auto;
    std::size_t best = 0;
    for (std::size_t c = 1; c < CANDIDATE_COUNT; ++c) {
        if (facts.score[c] > facts.score[best]) best = c;
    }
    const double letters = static_cast<double>(facts.letters[best]) / static_cast<double>(facts.high_bytes);
    const double words = static_cast<double>(facts.high_in_words) / static_cast<double>(facts.high_bytes);
    if (letters < MIN_LETTER_SHARE || words < MIN_WORD_SHARE) return ViewerCharset::Auto;
    return CYRILLIC_CANDIDATES[best].charset;
}

const FieldNode* general_data(const MarcRecord& record) {
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (std::strcmp(node->tag, GENERAL_DATA_TAG) == 0 && node->code == GENERAL_DATA_CODE) return node;
    }
    return nullptr;
}

ViewerCharset charset_for_code(std::string_view code) {
    for (const SetCode& row : SET_CODES) {
        if (code == row.code) return row.charset;
    }
    return ViewerCharset::Auto;
}

// What field 100 $a declares; ViewerCharset::Auto for nothing usable. Basic Latin in
// 26-27 leaves the other bytes to 28-29; basic Cyrillic names no 8-bit form,
// so the letters decide, and KOI-8, whose layout it follows, is the fallback.
ViewerCharset declared_in_field_100(const MarcRecord& record, const ByteFacts& facts) {
    const FieldNode* node = general_data(record);
    if (node == nullptr || node->text.size() < FIRST_SET_AT + 2) return ViewerCharset::Auto;
    std::string_view text = node->text;
    std::string_view first = text.substr(FIRST_SET_AT, 2);
    std::string_view second = text.size() >= SECOND_SET_AT + 2 ? text.substr(SECOND_SET_AT, 2) : std::string_view();
    std::string_view code = first;
    if (first == BASIC_LATIN && !second.empty() && second != "  ") code = second;
    if (code == BASIC_CYRILLIC) {
        ViewerCharset cyrillic = best_cyrillic(facts);
        return cyrillic != ViewerCharset::Auto ? cyrillic : ViewerCharset::Koi8r;
    }
    return charset_for_code(code);
}

}  // namespace

ViewerCharset decide_auto_charset(const MarcRecord& record) {
    const ByteFacts facts = look_at_record(record);
    if (facts.non_ascii && facts.utf8_wellformed) return ViewerCharset::Unicode;

    const bool usmarc = record.format == MarcFormat::Usmarc;
    if (usmarc) {
        const char coding = record.leader[CODING_SCHEME_AT];
        if (coding == CODING_UCS) {
            const bool broken_utf8 =
                facts.non_ascii && mostly_misfits(read_record_as(record, ViewerCharset::Unicode), facts);
            return broken_utf8 && reads_as_marc8(record, facts) ? ViewerCharset::Marc8 : ViewerCharset::Unicode;
        }
        if (coding == CODING_MARC8) {
            if (facts.escapes) return ViewerCharset::Marc8;
            ViewerCharset cyrillic = best_cyrillic(facts);
            if (cyrillic != ViewerCharset::Auto) return cyrillic;
            if (reads_as_marc8(record, facts)) return ViewerCharset::Marc8;
        }
    } else {
        ViewerCharset declared = declared_in_field_100(record, facts);
        if (declared != ViewerCharset::Auto) return declared;
    }

    if (usmarc && facts.escapes) return ViewerCharset::Marc8;  // no 8-bit code page uses ESC
    ViewerCharset cyrillic = best_cyrillic(facts);
    if (cyrillic != ViewerCharset::Auto) return cyrillic;
    if (usmarc ? reads_as_marc8(record, facts) : plainly_marc8(record, facts)) return ViewerCharset::Marc8;
    return ViewerCharset::Latin1;
}

}  // namespace vellumin
