// decode_for_display: for each conversion a table of byte strings and the
// characters they give, with the places of the replacements that stand for
// unreadable input. The old conversions must give the glyphs of the code page
// 866 bytes they always gave.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "text/convert.h"
#include "text/yaz_library.h"

namespace vellumin {
namespace {

// Checks the characters that decode_for_display gives for each conversion, and which of them are
// marked as standing for unreadable input. The table tests hand DecodeCase rows to expect_decodes,
// which compares the code points and the marked places apart. One test checks that libyaz is
// loaded by the first text that needs it; it has to run before another test in the process has
// loaded the library, or it skips itself. The rest cover code_glyph, which shows a single code,
// and a text of all byte values but zero.
struct DecodeCase {
    const char* name;
    std::string input;
    std::u32string expected;
    // Counts characters of the result, not input bytes: in e 0xCC 0x81 0xFF the bad byte is the
    // fourth, but its place is 1, because e and its accent became one é. Left empty, no character
    // may be marked.
    std::vector<std::size_t> ill_formed_at = {};  // indexes into expected
};

std::u32string code_points(const DecodedText& text) {
    std::u32string out;
    for (const DecodedChar& c : text) out += c.code_point;
    return out;
}

std::vector<std::size_t> ill_formed_places(const DecodedText& text) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i].ill_formed) places.push_back(i);
    }
    return places;
}

// Spells the characters out so that a failure tells apart texts that look alike, such as é as
// U+00E9 and as U+0065 U+0301.
std::string hex(const std::u32string& text) {
    std::string out;
    // Room for any 32-bit value: "U+", eight digits, a space and the terminator make 12.
    char buffer[16];
    for (char32_t c : text) {
        std::snprintf(buffer, sizeof buffer, "U+%04X ", static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

void expect_decodes(ViewerCharset charset, const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& row : cases) {
        SCOPED_TRACE(row.name);
        DecodedText text = decode_for_display(row.input, charset);
        EXPECT_EQ(hex(code_points(text)), hex(row.expected));
        EXPECT_EQ(ill_formed_places(text), row.ill_formed_at);
        // A marked character must be U+FFFD, but not the reverse: a U+FFFD that stood in the data
        // itself is unmarked.
        for (const DecodedChar& c : text) {
            if (c.ill_formed) {
                EXPECT_EQ(c.code_point, REPLACEMENT_CHARACTER);
            }
        }
    }
}

TEST(DecodeOldConversions, ShowTheGlyphsOfTheirCodePage866Bytes) {
    expect_decodes(ViewerCharset::Dos, {
        {"ASCII", "Abc 1", U"Abc 1"},
        {"Russian letters", "\x8F\xE0\xA8", U"При"},
        {"box drawing", "\xC9\xCD", U"╔═"},
        {"control bytes as the PC showed them", "\x01\x1F", U"☺▼"},
    });
    // The byte goes to code page 866 first, then to its glyph there: 0xCF becomes 0x8F, П, and
    // 0xB9 becomes 0xF9, shown as ∙ and not №.
    expect_decodes(ViewerCharset::Win, {
        {"Russian letters", "\xCF\xF0\xE8", U"При"},
        {"Yo", "\xA8\xB8", U"Ёё"},
        {"punctuation moved by offset, not by meaning", "\xB9", U"∙"},
    });
    expect_decodes(ViewerCharset::Utf8, {
        {"Russian letters", "\xD0\x9F\xD1\x80", U"Пр"},
        {"other letters become #", "imprim\xC3\xA9", U"imprim#"},
        {"a broken lead is copied and shown as its glyph", "\xD0", U"╨"},
    });
    // Nothing is guessed at this stage: an Auto that was not resolved beforehand shows 0x8F as
    // code page 866's П.
    expect_decodes(ViewerCharset::Auto, {{"unresolved Auto converts like DOS", "\x8F", U"П"}});
    expect_decodes(ViewerCharset{99}, {{"a value that names no conversion converts like DOS", "\x8F", U"П"}});
}

TEST(DecodeUnicode, WellFormedShowsAsItselfInNfcAndEachBadByteIsOneReplacement) {
    // In e 0xFF 0xCC 0x81 the accent may not jump back over the bad byte to e, nor join the
    // replacement, so three characters come out, with place 1 marked.
    expect_decodes(ViewerCharset::Unicode, {
        {"ASCII", "abc", U"abc"},
        {"precomposed", "imprim\xC3\xA9", U"imprimé"},
        {"decomposed comes out composed", "imprime\xCC\x81", U"imprimé"},
        {"Cyrillic", "\xD0\x96\xD1\x83\xD0\xBA", U"Жук"},
        {"CJK", "\xE4\xB8\xAD\xE6\x96\x87", U"中文"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a mark that composes with nothing stays", "q\xCC\x81", U"q\u0301"},
        {"stray continuation byte", "a\x80" "b", U"a\uFFFDb", {1}},
        {"cut-off sequence: one replacement per byte", "x\xE2\x82", U"x\uFFFD\uFFFD", {1, 2}},
        {"overlong form", "\xC0\xAF", U"\uFFFD\uFFFD", {0, 1}},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", {0, 1, 2}},
        {"a replacement character in the data is not a bad byte", "\xEF\xBF\xBD", U"\uFFFD"},
        {"a bad byte is never merged with a following mark", "e\xFF\xCC\x81", U"e\uFFFD\u0301", {1}},
        {"NFC on both sides of a bad byte", "e\xCC\x81\xFF" "e\xCC\x81", U"é\uFFFDé", {1}},
    });
}

TEST(DecodeMarc8, EscapesCombiningMarksAndBadInput) {
    // An escape picks the set for what follows: ESC ( for bytes below 0x80, ESC ) for those above,
    // ESC $ 1 for EACC with three bytes to a character. In 0x7F 0x21 0x30 0x21 the first three
    // bytes are no known unit, so one replacement stands for 0x7F and reading resumes at 0x21,
    // which gives 一; skipping all three would lose it. With 0x21 0x30 before ESC ( B, both bytes
    // are replaced and the escape still takes effect.
    expect_decodes(ViewerCharset::Marc8, {
        {"ASCII", "Paris", U"Paris"},
        {"marks before their base come out composed after it", "\xE1" "a la communaut\xE2" "e", U"à la communauté"},
        {"two marks on one base", "\xE3\xE8" "a", U"â\u0308"},
        {"Cyrillic in G1 and back to ANSEL", "x \x1B)N\xD0\xD2\x1B)E \xE2" "e", U"x пр é"},
        {"Cyrillic in G0 and back to ASCII", "\x1B(NAB\x1B(BAB", U"абAB"},
        {"EACC", "\x1B$1\x21\x30\x21\x1B(B ok", U"一 ok"},
        {"EACC triple cut short by the end", "x\x1B$1\x21\x30", U"x\uFFFD\uFFFD", {1, 2}},
        {"EACC triple libyaz lacks", "\x1B$1\x7F\x7F\x7F\x21\x30\x21", U"\uFFFD\uFFFD\uFFFD一", {0, 1, 2}},
        {"EACC: an escape ends a unit cut short and is read as an escape", "\x1B$1\x21\x30\x21, \x1B$1\x21\x30\x21",
         U"一\uFFFD 一", {1}},
        {"EACC: after an unknown unit, a unit from the next byte on", "\x1B$1\x7F\x21\x30\x21", U"\uFFFD一", {0}},
        {"EACC: an escape back to ASCII ends a unit cut short", "\x1B$1\x21\x30\x1B(Bab", U"\uFFFD\uFFFDab", {0, 1}},
        {"unknown escape: a replacement for the escape, then the text", "a\x1B(Zbcd", U"a\uFFFD(Zbcd", {1}},
        {"escape cut off at the end", "ab\x1B(", U"ab\uFFFD(", {2}},
        {"a mark with no base left shows on a dotted circle", "x\xE2", U"x\u25CC\u0301"},
        {"a byte ANSEL does not define", "a\xCA" "b", U"a\uFFFDb", {1}},
        {"ligature: the first half ties both letters, the second closes it", "L\xEBi\xECudmila", U"Li\u0361udmila"},
        {"double tilde: the first half spans both letters, the second closes it", "n\xFAg\xFBx", U"ng\u0360x"},
        {"sets stay designated after a bad byte", "\x1B)N\xD0\xFF\xD2", U"п\uFFFDр", {1}},
        // A control byte is passed on as itself, for the view to show its
        // picture as under every other conversion.
        {"a control byte between letters", "a\x01" "b\x1F", U"a\u0001b\u001F"},
        {"a mark before a control byte has no base", "\xE2\x01" "e", U"\u25CC\u0301\u0001e"},
        {"a control byte after an accented letter", "Caf\xE2" "e\x01\x01", U"Café\u0001\u0001"},
        {"sets stay designated across a control byte", "\x1B)N\xD0\x09\xD2", U"п\u0009р"},
        {"EACC: a control byte ends a unit cut short", "\x1B$1\x21\x30\x01\x1B(Ba", U"\uFFFD\uFFFD\u0001a", {0, 1}},
    });
}

TEST(DecodeMarc8, LongRunOfMarksIsCutNotHandedWhole) {
    // Nine acute accents before "a": seven shown on a dotted circle, the other
    // two with their base. Nothing is lost.
    DecodedText text = decode_for_display(std::string(9, '\xE2') + "ab", ViewerCharset::Marc8);
    // The two marks left for the base become á, which takes one in, and a U+0301 after it.
    std::u32string expected = U"\u25CC" + std::u32string(7, U'\u0301') + U"á\u0301b";
    EXPECT_EQ(hex(code_points(text)), hex(expected));
    EXPECT_TRUE(ill_formed_places(text).empty());
}

// Whether libyaz is mapped into this process, as the kernel lists its mappings.
bool libyaz_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The slash ties the match to the start of a file name. If the list can't be opened the
        // result is false, which the EXPECT_TRUE after the loading would show.
        if (line.find("/libyaz.so") != std::string::npos) return true;
    }
    return false;
}

TEST(DecodeLibyaz, IsLoadedByTheFirstTextThatNeedsItAndNoneBefore) {
    // Test order matters here: once another test has loaded the library, the moment of loading
    // can't be observed any more.
    if (yaz_library_loaded()) GTEST_SKIP() << "an earlier test in this process loaded libyaz";
    ASSERT_FALSE(libyaz_mapped()) << "libyaz came with the program";
    const std::string text = "Paris \xE2\xC1\xD0";
    // The conversions that must do without libyaz; Marc8 and Iso5426 are left out.
    for (ViewerCharset charset : {ViewerCharset::Dos, ViewerCharset::Win, ViewerCharset::Utf8, ViewerCharset::Unicode,
                                  ViewerCharset::Win1251, ViewerCharset::Latin1, ViewerCharset::Koi8r}) {
        SCOPED_TRACE(viewer_index(charset));
        decode_for_display(text, charset);
        EXPECT_FALSE(libyaz_mapped());
    }
    // The first text in this test that needs the library; the two checks after it depend on this
    // call.
    EXPECT_EQ(hex(code_points(decode_for_display("\xE2" "e", ViewerCharset::Marc8))), hex(U"é"));
    EXPECT_TRUE(yaz_library_loaded());
    EXPECT_TRUE(libyaz_mapped());
    EXPECT_EQ(yaz_library(), yaz_library());  // loaded once
}

TEST(DecodeIso5426, MarksBeforeTheirBase) {
    expect_decodes(ViewerCharset::Iso5426, {
        {"ASCII", "Paris", U"Paris"},
        {"acute before e", "caf\xC2" "e", U"café"},
        {"a mark with no base left", "x\xC2", U"x\u25CC\u0301"},
        {"an escape byte libyaz would swallow with the next", "a\x1B b", U"a\uFFFD b", {1}},
        {"a control byte is passed on for its picture", "a\x01" "b\xC2" "e\x1F", U"a\u0001bé\u001F"},
    });
    // Marks on both sides of that escape byte are one run to libyaz.
    DecodedText run = decode_for_display("\xC1\xC1\xC1\xC1\xC1\xD0\xD2\x1B\xC1\xD0" "E", ViewerCharset::Iso5426);
    // Of the eleven bytes the escape byte alone may be marked; the marks around it and the E are
    // readable.
    EXPECT_EQ(ill_formed_places(run).size(), 1u);
    DecodedText text = decode_for_display(std::string(12, '\xC2') + "e", ViewerCharset::Iso5426);
    // Twelve acutes: a dotted circle, seven marks on it, é with the eighth, and the four left
    // over.
    EXPECT_EQ(text.size(), 1u + 7u + 1u + 4u);
    EXPECT_TRUE(ill_formed_places(text).empty());
}

TEST(DecodeSingleByteSets, WholeSetsThroughIconv) {
    // Unlike Win, this converts by meaning, so 0xB9 is № and not ∙. Windows-1251 has no character
    // at 0x98, so it is replaced.
    expect_decodes(ViewerCharset::Win1251, {
        {"Russian", "\xCF\xF0\xE8\xE2\xE5\xF2", U"Привет"},
        {"numero sign and dash as themselves", "\xB9 \x96", U"№ –"},
        {"Ukrainian and Belarusian letters", "\xAA\xBA\xB2\xB3\xAF\xBF\xA1\xA2", U"ЄєІіЇїЎў"},
        {"the one byte the set leaves out", "a\x98" "b", U"a\uFFFDb", {1}},
    });
    expect_decodes(ViewerCharset::Latin1, {
        {"accents", "imprim\xE9 \xE0 Montr\xE9" "al", U"imprimé à Montréal"},
        {"signs", "\xA9\xBD", U"©½"},
    });
    expect_decodes(ViewerCharset::Koi8r, {
        {"Russian", "\xF0\xD2\xC9\xD7\xC5\xD4", U"Привет"},
        {"Yo", "\xB3\xA3", U"Ёё"},
    });
}

TEST(CodeGlyph, ACodeAbove0x7FIsReadThroughTheConversion) {
    struct Row {
        const char* name;
        std::uint8_t code;
        ViewerCharset charset;
        CodeGlyph shown;
    };
    // The code 0xE5 is read five ways: å in Latin-1, х in code page 866, е in Windows-1251,
    // unreadable alone in UTF-8, and in MARC-8 a macron, held in marks, on a dotted circle.
    const Row rows[] = {
        {"an ASCII code is itself", 'a', ViewerCharset::Latin1, {U'a', {}}},
        {"a control code is its PC picture", 0x1E, ViewerCharset::Unicode, {U'▲', {}}},
        {"Latin-1: a letter", 0xE5, ViewerCharset::Latin1, {U'å', {}}},
        {"code page 866: a letter", 0xE5, ViewerCharset::Dos, {U'х', {}}},
        {"the code page 866 conversions leave codes as they are", 0xE0, ViewerCharset::Win, {U'р', {}}},
        {"Windows-1251: a letter", 0xE5, ViewerCharset::Win1251, {U'е', {}}},
        {"UTF-8: a lone lead byte is unreadable", 0xE5, ViewerCharset::Unicode, {REPLACEMENT_CHARACTER, {}}},
        {"MARC-8: a mark with nothing under it sits on a dotted circle", 0xE5, ViewerCharset::Marc8,
         {DOTTED_CIRCLE, U"\u0304"}},
        {"MARC-8: a spacing letter", 0xB2, ViewerCharset::Marc8, {U'ø', {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CodeGlyph shown = code_glyph(row.code, row.charset);
        EXPECT_EQ(static_cast<std::uint32_t>(shown.ch), static_cast<std::uint32_t>(row.shown.ch));
        EXPECT_EQ(hex(shown.marks), hex(row.shown.marks));
    }
}

TEST(DecodeForDisplay, EveryConversionCopesWithEveryByte) {
    std::string all;
    // Among these is the escape byte 0x1B, followed by 0x1C and so by no valid escape.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    for (ViewerCharset charset : VIEWER_ORDER) {
        SCOPED_TRACE(viewer_index(charset));
        DecodedText text = decode_for_display(all, charset);
        EXPECT_FALSE(text.empty());
        // One byte can give two characters, as a mark with no base brings a dotted circle, so 255
        // bytes may give up to 510.
        EXPECT_LE(text.size(), 2 * all.size());
    }
}

}  // namespace
}  // namespace vellumin
