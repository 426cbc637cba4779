// The code page 866 glyph table, its reverse lookup, the line-drawing stand-ins
// for terminals that are not UTF-8, and the locale tests.
#include "platform/terminal/glyphs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <map>
#include <string>

namespace vellumin {
namespace {

// A byte of the code page and the Unicode character it must show as; the name labels a failure.
struct GlyphRow {
    const char* name;
    std::uint8_t byte;
    char32_t glyph;
};

// The rows sample the table mostly at the edges of its ranges, where a shifted block would show
// first. The control bytes have pictures of their own, so the MARC terminators and delimiter stay
// visible on the screen. The last row gives its glyph as a number because a no-break space looks
// just like a blank in the source.
TEST(Cp866Glyphs, EachRangeShowsThePcGlyph) {
    const GlyphRow rows[] = {
        {"byte 0 is a blank", 0x00, U' '},
        {"smiling face", 0x01, U'☺'},
        {"inverse bullet", 0x08, U'◘'},
        {"sun", 0x0F, U'☼'},
        {"right pointer", 0x10, U'►'},
        {"pilcrow", 0x14, U'¶'},
        {"left-right arrow (record terminator)", 0x1D, U'↔'},
        {"up triangle (field terminator)", 0x1E, U'▲'},
        {"down triangle (subfield delimiter)", 0x1F, U'▼'},
        {"space", 0x20, U' '},
        {"capital A", 0x41, U'A'},
        {"tilde", 0x7E, U'~'},
        {"house", 0x7F, U'⌂'},
        {"Cyrillic capital A", 0x80, U'А'},
        {"Cyrillic capital YA", 0x9F, U'Я'},
        {"Cyrillic small a", 0xA0, U'а'},
        {"Cyrillic small pe", 0xAF, U'п'},
        {"light shade", 0xB0, U'░'},
        {"dark shade", 0xB2, U'▓'},
        {"light vertical", 0xB3, U'│'},
        {"double vertical", 0xBA, U'║'},
        {"double down and left", 0xBB, U'╗'},
        {"double up and left", 0xBC, U'╝'},
        {"double up and right", 0xC8, U'╚'},
        {"double down and right", 0xC9, U'╔'},
        {"double horizontal", 0xCD, U'═'},
        {"light down and right", 0xDA, U'┌'},
        {"full block", 0xDB, U'█'},
        {"upper half block", 0xDF, U'▀'},
        {"Cyrillic small er", 0xE0, U'р'},
        {"Cyrillic small ya", 0xEF, U'я'},
        {"capital IO", 0xF0, U'Ё'},
        {"small io", 0xF1, U'ё'},
        {"numero sign", 0xFC, U'№'},
        {"black square", 0xFE, U'■'},
        {"no-break space", 0xFF, 0x00A0},
    };
    for (const GlyphRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cp866_glyph(row.byte), row.glyph);
    }
}

// The range stops at 0x7E because 0x7F shows the house, not the ASCII delete character.
TEST(Cp866Glyphs, PrintableAsciiIsItself) {
    for (int byte = 0x20; byte <= 0x7E; ++byte) {
        EXPECT_EQ(cp866_glyph(static_cast<std::uint8_t>(byte)), static_cast<char32_t>(byte)) << byte;
    }
}

// The letters in these literals are Cyrillic, although some look Latin. The capitals fill
// 0x80-0x9F in one run, but the small letters are split, with the first 16 at 0xA0 and the other
// 16 at 0xE0, since shades, boxes and blocks take 0xB0-0xDF between them.
TEST(Cp866Glyphs, CyrillicAlphabetRunsInOrder) {
    for (int i = 0; i < 32; ++i) EXPECT_EQ(cp866_glyph(static_cast<std::uint8_t>(0x80 + i)), U'А' + i) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cp866_glyph(static_cast<std::uint8_t>(0xA0 + i)), U'а' + i) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cp866_glyph(static_cast<std::uint8_t>(0xE0 + i)), U'р' + i) << i;
}

// A slip in the table (a glyph written twice, a row shifted) shows as a repeat.
TEST(Cp866Glyphs, EveryByteHasItsOwnGlyphButTheTwoBlanks) {
    std::map<char32_t, int> first_byte;
    for (int byte = 0; byte < 256; ++byte) {
        char32_t glyph = cp866_glyph(static_cast<std::uint8_t>(byte));
        // emplace keeps the entry already there, so on a repeat the iterator points at the earlier
        // byte, and both can be named in the message.
        auto [at, inserted] = first_byte.emplace(glyph, byte);
        if (!inserted) {
            // Bytes 0x00 and 0x20 both show as a blank and are the one permitted pair. 0xFF does
            // not join them, because its no-break space is a different character.
            EXPECT_TRUE(at->second == 0x00 && byte == 0x20)
                << "bytes " << at->second << " and " << byte << " share a glyph";
        }
        EXPECT_TRUE(glyph >= 0x20) << "byte " << byte << " would reach the terminal as a control character";
    }
}

// Every glyph must take exactly one terminal column, or the screen's columns slip.
TEST(Cp866Glyphs, EveryGlyphTakesOneColumn) {
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    // wcwidth answers according to the current LC_CTYPE, so a UTF-8 locale is needed for these
    // glyphs. When the call fails the locale is unchanged, and the skip has nothing to restore.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp866_glyph(static_cast<std::uint8_t>(byte)))), 1) << "byte " << byte;
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one. The checks above are EXPECTs, which let a failing run still get here.
    std::setlocale(LC_CTYPE, saved.c_str());
}

// A round trip through both lookups, which works because no two high bytes share a glyph. Zero can
// stand for "not found" since the bytes looked up here start at 0x80.
TEST(Cp866Glyphs, TypedLettersFindTheirHighByte) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        EXPECT_EQ(cp866_high_byte_for(cp866_glyph(static_cast<std::uint8_t>(byte))), byte);
    }
    EXPECT_EQ(cp866_high_byte_for(U'A'), 0) << "ASCII is not looked up here";
    EXPECT_EQ(cp866_high_byte_for(U'☺'), 0) << "the pictures of the control bytes are not typed letters";
    EXPECT_EQ(cp866_high_byte_for(U'€'), 0);
    EXPECT_EQ(cp866_high_byte_for(U'é'), 0);
}

// A glyph and the drawing piece that must stand in for it.
struct LineArtCase {
    const char* name;
    char32_t glyph;
    LineArt piece;
};

// Single, double and mixed lines fall together into one piece, so a frame keeps its corners and
// joints but loses its line style. A tee is named for the side its branch points to: '╟' is
// TeeRight and '╦' is TeeDown. Letters must give None, even 'q', which is the code for a
// horizontal line in the VT100 graphics set.
TEST(LineArt, FramePiecesKeepTheirShape) {
    const LineArtCase cases[] = {
        {"double corner top left", U'╔', LineArt::UpperLeft},
        {"double corner top right", U'╗', LineArt::UpperRight},
        {"double corner bottom left", U'╚', LineArt::LowerLeft},
        {"double corner bottom right", U'╝', LineArt::LowerRight},
        {"double horizontal", U'═', LineArt::Horizontal},
        {"double vertical", U'║', LineArt::Vertical},
        {"single corner", U'┌', LineArt::UpperLeft},
        {"mixed corner", U'╕', LineArt::UpperRight},
        {"tee to the right", U'╟', LineArt::TeeRight},
        {"tee to the left", U'╢', LineArt::TeeLeft},
        {"tee down", U'╦', LineArt::TeeDown},
        {"tee up", U'╧', LineArt::TeeUp},
        {"cross", U'╪', LineArt::Cross},
        {"full block", U'█', LineArt::Block},
        {"shade", U'▒', LineArt::Shade},
        {"up triangle", U'▲', LineArt::ArrowUp},
        {"down triangle", U'▼', LineArt::ArrowDown},
        {"right pointer", U'►', LineArt::ArrowRight},
        {"left arrow", U'←', LineArt::ArrowLeft},
        {"degree", U'°', LineArt::Degree},
        {"Cyrillic has none", U'Ж', LineArt::None},
        {"ASCII has none", U'q', LineArt::None},
    };
    for (const LineArtCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_art_for(c.glyph), c.piece);
    }
}

TEST(LineArt, EveryShadeBoxAndBlockByteIsAFramePiece) {
    for (int byte = 0xB0; byte <= 0xDF; ++byte) {
        char32_t glyph = cp866_glyph(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(is_frame_glyph(glyph)) << "byte " << byte;
        EXPECT_NE(line_art_for(glyph), LineArt::None) << "byte " << byte;
    }
    EXPECT_FALSE(is_frame_glyph(U'А'));
    EXPECT_FALSE(is_frame_glyph(U'▲'));
    EXPECT_FALSE(is_frame_glyph(U'-'));
}

// A null locale name counts as plain C, while a null codeset does not count as UTF-8, so a failed
// query leads to the more limited terminal in both cases. "C.UTF-8" shows that starting with C is
// not enough, and "utf8" that case and the hyphen do not matter.
TEST(LocaleNames, PlainCAndUtf8AreRecognised) {
    EXPECT_TRUE(is_plain_c_locale("C"));
    EXPECT_TRUE(is_plain_c_locale("POSIX"));
    EXPECT_TRUE(is_plain_c_locale(nullptr)) << "a locale that could not be set";
    EXPECT_FALSE(is_plain_c_locale("C.UTF-8"));
    EXPECT_FALSE(is_plain_c_locale("ru_RU.KOI8-R"));

    EXPECT_TRUE(is_utf8_codeset("UTF-8"));
    EXPECT_TRUE(is_utf8_codeset("utf8"));
    EXPECT_FALSE(is_utf8_codeset("ANSI_X3.4-1968"));
    EXPECT_FALSE(is_utf8_codeset("KOI8-R"));
    EXPECT_FALSE(is_utf8_codeset(nullptr));
}

}  // namespace
}  // namespace vellumin
