// Auto's decision: one small record per rule, built node by node, and the
// conversion it must give.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "marc/marc.h"
#include "text/convert.h"

namespace vellumin {
namespace {

// Checks how Auto picks a conversion for a record from what it declares (leader/09, or the set
// codes of field 100) and from the bytes of its texts, which can overrule the declaration. build
// turns each table row into a record, decide_auto_charset picks from it, and the pick is compared
// with the row's. The leaders, field_100 and the sample texts are shared pieces that the rows
// combine. A last test covers resolve_charset, which puts the pick in place of Auto and leaves an
// explicit choice alone.
constexpr const char* USMARC_LEADER = "00000nam  2200000   4500";   // leader/09 blank
constexpr const char* USMARC_UCS = "00000nam a2200000   4500";      // leader/09 "a"
// With a leader/09 that is neither blank nor "a" the texts decide: KOI8-R letters give Koi8r,
// plain ASCII gives Marc8.
constexpr const char* USMARC_OTHER = "00000nam z2200000   4500";    // leader/09 neither
constexpr const char* UNIMARC_LEADER = "00000nam  2200000   45  ";
constexpr const char* RUSMARC_LEADER = "00000nam  2200000   450 ";

// Field 100 $a with the given character-set codes at positions 26-29.
std::string field_100(const std::string& sets) { return "20240101d2024    k  y0rusy" + sets + "    ca"; }

// One row of the table. The declaration and the texts are given apart, so a row can make them
// clash: a leader saying Unicode over MARC-8 texts expects Marc8.
struct AutoCase {
    const char* name;
    MarcFormat format;
    const char* leader;
    // The key is a three-character tag and a subfield code: "245a" is 245 $a.
    std::vector<std::pair<std::string, std::string>> nodes;  // key, text
    ViewerCharset expected;
};

// "Привет, мир" and "Книга о море" in the three Russian code pages.
const std::string RUSSIAN_1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0. \xCA\xED\xE8\xE3\xE0 \xEE \xEC\xEE\xF0\xE5";
// The same words as RUSSIAN_1251, so rows differ by code page alone. One byte means different
// letters: 0xCF is П in Windows-1251 and о here.
const std::string RUSSIAN_KOI8 = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2. \xEB\xCE\xC9\xC7\xC1 \xCF \xCD\xCF\xD2\xC5";
const std::string RUSSIAN_866 = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0. \x8A\xAD\xA8\xA3\xA0 \xAE \xAC\xAE\xE0\xA5";
// The literal is split before "al" because a hex escape takes every hex digit that follows:
// "\xA9al" would be one escape, 0xA9A, too large for a char.
const std::string FRENCH_UTF8 = "Imprim\xC3\xA9 \xC3\xA0 Montr\xC3\xA9" "al";
// MARC-8 puts an accent before its letter: 0xE2 then e is é, 0xE1 then a is à. As UTF-8 this is
// ill-formed, since 0xE2 needs two continuation bytes and gets the letter e.
const std::string FRENCH_MARC8 = "Imprim\xE2" "e \xE1" "a Montr\xE2" "eal";
// Here é is the single byte 0xE9. Read as MARC-8, that byte is a mark for the letter after it.
const std::string FRENCH_LATIN1 = "Imprim\xE9 \xE0 Montr\xE9" "al, \xE9" "dition r\xE9vis\xE9" "e";

// Makes the record from nodes alone, with no raw bytes to read or parse, so a row tests the
// decision and nothing before it. The caller owns the result.
std::unique_ptr<MarcRecord> build(const AutoCase& row) {
    std::unique_ptr<MarcRecord> record = record_new(row.format);
    add_node(*record, "ldr", row.leader);
    for (const auto& [key, text] : row.nodes) add_node(*record, key.c_str(), text.c_str());
    return record;
}

TEST(AutoCharset, EachRuleOnARecordOfItsOwn) {
    // Under USMARC, FRENCH_UTF8 with a stray 0xFF stays Unicode, while FRENCH_MARC8 under the same
    // leader gives Marc8. In field 100 the codes are two pairs: "0102" is 01 at 26-27 and 02 at
    // 28-29. There 02 leaves the pick to the letters of 200a, Koi8r or Win1251, with Koi8r when
    // there are none. ASCII texts fall back by format: Marc8 for USMARC, Latin1 for UNIMARC
    // without a field 100.
    const AutoCase cases[] = {
        // USMARC: leader/09.
        {"USMARC a: Unicode", MarcFormat::Usmarc, USMARC_UCS, {{"245a", FRENCH_UTF8}}, ViewerCharset::Unicode},
        {"USMARC a with one bad byte stays Unicode", MarcFormat::Usmarc, USMARC_UCS,
         {{"245a", FRENCH_UTF8 + " \xFF"}}, ViewerCharset::Unicode},
        {"USMARC a whose bytes are MARC-8, not UTF-8", MarcFormat::Usmarc, USMARC_UCS,
         {{"245a", FRENCH_MARC8}}, ViewerCharset::Marc8},
        {"USMARC blank: MARC-8", MarcFormat::Usmarc, USMARC_LEADER, {{"245a", FRENCH_MARC8}}, ViewerCharset::Marc8},
        {"USMARC blank, ASCII only: MARC-8", MarcFormat::Usmarc, USMARC_LEADER, {{"245a", "Title"}}, ViewerCharset::Marc8},
        {"USMARC blank, escapes to Cyrillic: MARC-8", MarcFormat::Usmarc, USMARC_LEADER,
         {{"880a", "\x1B(NKNIGA\x1B(B"}}, ViewerCharset::Marc8},
        {"USMARC blank but well-formed UTF-8: Unicode", MarcFormat::Usmarc, USMARC_LEADER,
         {{"245a", FRENCH_UTF8}}, ViewerCharset::Unicode},
        {"USMARC blank but Windows-1251 Russian", MarcFormat::Usmarc, USMARC_LEADER,
         {{"245a", RUSSIAN_1251}}, ViewerCharset::Win1251},
        {"USMARC blank, bytes MARC-8 cannot read: Latin-1", MarcFormat::Usmarc, USMARC_LEADER,
         {{"245a", "Caf\xE9"}, {"246a", "Na\xEFve \xC9tude"}}, ViewerCharset::Latin1},
        {"USMARC blank, Latin-1 whose accents MARC-8 would put on the next letter: Latin-1", MarcFormat::Usmarc,
         USMARC_LEADER, {{"245a", "Ber\xE4ttelser"}, {"100a", "Janssonov\xE1, Tove"}, {"650a", "Sk\xF6nlitteratur"}},
         ViewerCharset::Latin1},
        {"USMARC blank, MARC-8 whose only high bytes are ligature halves", MarcFormat::Usmarc, USMARC_LEADER,
         {{"610a", "Kommunisticheska\xEBi\xEC" "a parti\xEBi\xEC" "a"}}, ViewerCharset::Marc8},
        {"USMARC blank, MARC-8 with control bytes beside its accent: MARC-8", MarcFormat::Usmarc, USMARC_LEADER,
         {{"245a", "Caf\xE2" "e\x01\x01"}}, ViewerCharset::Marc8},
        {"USMARC blank, MARC-8 with a stray mark among combining ones", MarcFormat::Usmarc, USMARC_LEADER,
         {{"245a", "Odluke i re\xE6senja"}, {"246a", FRENCH_MARC8}}, ViewerCharset::Marc8},
        {"USMARC other leader/09, KOI8-R Russian", MarcFormat::Usmarc, USMARC_OTHER,
         {{"245a", RUSSIAN_KOI8}}, ViewerCharset::Koi8r},
        {"USMARC other leader/09, ASCII: MARC-8", MarcFormat::Usmarc, USMARC_OTHER, {{"245a", "Title"}}, ViewerCharset::Marc8},
        // UNIMARC and RUSMARC: field 100 $a/26-29.
        {"50: Unicode", MarcFormat::Unimarc, UNIMARC_LEADER, {{"100a", field_100("50  ")}, {"200a", "Title"}},
         ViewerCharset::Unicode},
        {"03: ISO 5426", MarcFormat::Unimarc, UNIMARC_LEADER,
         {{"100a", field_100("0103")}, {"200a", "Caf\xC2" "e"}}, ViewerCharset::Iso5426},
        {"01 then 03 in 28-29: ISO 5426", MarcFormat::Unimarc, UNIMARC_LEADER,
         {{"100a", field_100("0103")}, {"200a", "Title"}}, ViewerCharset::Iso5426},
        {"01 then 89: Windows-1251", MarcFormat::Rusmarc, RUSMARC_LEADER,
         {{"100a", field_100("0189")}, {"200a", RUSSIAN_1251}}, ViewerCharset::Win1251},
        {"89 in 26-27: Windows-1251", MarcFormat::Rusmarc, RUSMARC_LEADER,
         {{"100a", field_100("89  ")}, {"200a", RUSSIAN_1251}}, ViewerCharset::Win1251},
        {"79: code page 866", MarcFormat::Rusmarc, RUSMARC_LEADER,
         {{"100a", field_100("0179")}, {"200a", RUSSIAN_866}}, ViewerCharset::Dos},
        {"99: KOI8-R", MarcFormat::Rusmarc, RUSMARC_LEADER,
         {{"100a", field_100("0199")}, {"200a", RUSSIAN_KOI8}}, ViewerCharset::Koi8r},
        {"02, KOI8-R letters", MarcFormat::Rusmarc, RUSMARC_LEADER,
         {{"100a", field_100("0102")}, {"200a", RUSSIAN_KOI8}}, ViewerCharset::Koi8r},
        {"02, Windows-1251 letters", MarcFormat::Rusmarc, RUSMARC_LEADER,
         {{"100a", field_100("0102")}, {"200a", RUSSIAN_1251}}, ViewerCharset::Win1251},
        {"02, no letters: KOI8-R", MarcFormat::Rusmarc, RUSMARC_LEADER, {{"100a", field_100("0102")}, {"200a", "Title"}},
         ViewerCharset::Koi8r},
        {"89 declared but well-formed UTF-8: Unicode", MarcFormat::Rusmarc, RUSMARC_LEADER,
         {{"100a", field_100("89  ")}, {"200a", "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0"}}, ViewerCharset::Unicode},
        // Nothing usable declared: the bytes.
        {"no 100, code page 866 Russian", MarcFormat::Rusmarc, RUSMARC_LEADER, {{"200a", RUSSIAN_866}}, ViewerCharset::Dos},
        {"no 100, KOI8-R Russian", MarcFormat::Rusmarc, RUSMARC_LEADER, {{"200a", RUSSIAN_KOI8}}, ViewerCharset::Koi8r},
        {"blank codes, Windows-1251 Russian", MarcFormat::Unimarc, UNIMARC_LEADER,
         {{"100a", field_100("    ")}, {"200a", RUSSIAN_1251}}, ViewerCharset::Win1251},
        {"no 100, UTF-8: Unicode", MarcFormat::Unimarc, UNIMARC_LEADER, {{"200a", FRENCH_UTF8}}, ViewerCharset::Unicode},
        {"no 100, Latin-1 French: Latin-1", MarcFormat::Unimarc, UNIMARC_LEADER, {{"200a", FRENCH_LATIN1}}, ViewerCharset::Latin1},
        {"no 100, ASCII: Latin-1", MarcFormat::Unimarc, UNIMARC_LEADER, {{"200a", "Title"}}, ViewerCharset::Latin1},
        {"no 100, every MARC-8 mark on a letter it makes (a USMARC record with a damaged leader): MARC-8",
         MarcFormat::Unimarc, UNIMARC_LEADER, {{"245b", "Nordrhein-Westfalen, D\xE8usseldorf"}, {"260a", "K\xE8oln"}},
         ViewerCharset::Marc8},
        {"no 100, MARC-8 marks on their letters, guessed RUSMARC: MARC-8", MarcFormat::Rusmarc, RUSMARC_LEADER,
         {{"245b", "par la fr\xE2" "egate du Roi et la fl\xE3ute"}}, ViewerCharset::Marc8},
        {"no 100, Latin-1 German that MARC-8 cannot read: Latin-1", MarcFormat::Unimarc, UNIMARC_LEADER,
         {{"200a", "M\xFCnchen und K\xF6ln, Stra\xDF" "e"}}, ViewerCharset::Latin1},
        {"a short 100 $a declares nothing", MarcFormat::Rusmarc, RUSMARC_LEADER,
         {{"100a", "2024"}, {"200a", RUSSIAN_KOI8}}, ViewerCharset::Koi8r},
    };
    for (const AutoCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new record for each row, so no node of an earlier row can sway the pick.
        std::unique_ptr<MarcRecord> record = build(row);
        EXPECT_EQ(decide_auto_charset(*record), row.expected);
    }
}

TEST(AutoCharset, ResolvesOnlyAuto) {
    EXPECT_EQ(resolve_charset(ViewerCharset::Auto, ViewerCharset::Koi8r), ViewerCharset::Koi8r);
    // Win stays Win although the pick is Koi8r. Both arguments have the same type, so the compiler
    // would not notice them swapped.
    EXPECT_EQ(resolve_charset(ViewerCharset::Win, ViewerCharset::Koi8r), ViewerCharset::Win);
    EXPECT_EQ(resolve_charset(ViewerCharset::Dos, ViewerCharset::Unicode), ViewerCharset::Dos);
}

}  // namespace
}  // namespace vellumin
