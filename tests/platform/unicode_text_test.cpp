// Unicode text measured for the cells: NFC, widths, stand-ins, and how much of a
// text fits a width.
#include "platform/unicode_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <locale.h>

#include "platform/cp866.h"

namespace vellumin {
namespace {

// Checks how text becomes terminal cells: what a single code point is drawn as and how wide it is,
// how UTF-8 strings are composed and measured, how much of one fits a number of cells, and how bad
// or control bytes are rewritten. The table tests put each row's name in a SCOPED_TRACE, so a
// failure says which row broke. One test holds the widths against the C library's wcwidth, under a
// locale that TerminalWidths sets and puts back, and is skipped where that locale cannot be had.
TEST(DisplayChars, WidthsAndStandIns) {
    struct Row {
        const char* name;
        char32_t in;
        DisplayChar out;
    };
    const Row rows[] = {
        {"letter", U'a', {U'a', 1}},
        {"Cyrillic", U'ж', {U'ж', 1}},
        {"ideograph", U'中', {U'中', 2}},
        {"fullwidth form", U'Ａ', {U'Ａ', 2}},
        {"emoji", 0x1F600, {0x1F600, 2}},
        {"combining acute", 0x0301, {0x0301, 0}},
        {"Devanagari vowel sign i (a spacing mark)", 0x093F, {0x093F, 1}},
        {"Devanagari vowel sign u (a mark over its letter)", 0x0941, {0x0941, 0}},
        {"Bengali vowel sign aa", 0x09BE, {0x09BE, 1}},
        {"Tamil vowel sign aa", 0x0BBE, {0x0BBE, 1}},
        {"Thai sara am", 0x0E33, {0x0E33, 1}},
        {"Thai sara i (over its letter)", 0x0E34, {0x0E34, 0}},
        {"Hangul leading consonant", 0x1100, {0x1100, 2}},
        {"Hangul medial vowel joins its syllable", 0x1161, {0x1161, 0}},
        {"Hangul final consonant joins its syllable", 0x11A8, {0x11A8, 0}},
        {"emoji skin-tone modifier", 0x1F3FD, {0x1F3FD, 2}},
        {"field terminator", 0x1E, {U'▲', 1}},
        {"NUL", 0x00, {0x2400, 1}},
        {"DEL", 0x7F, {U'⌂', 1}},
        {"C1 next line", 0x85, {REPLACEMENT_CHARACTER, 1}},
        {"soft hyphen (format)", 0xAD, {REPLACEMENT_CHARACTER, 1}},
        {"zero-width joiner (format)", 0x200D, {REPLACEMENT_CHARACTER, 1}},
        {"line separator", 0x2028, {REPLACEMENT_CHARACTER, 1}},
        {"unassigned", 0x0378, {REPLACEMENT_CHARACTER, 1}},
        {"noncharacter", 0xFFFF, {REPLACEMENT_CHARACTER, 1}},
        {"past Unicode", 0x110000, {REPLACEMENT_CHARACTER, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(display_char(row.in), row.out);
    }
}

// The C library's widths in a UTF-8 locale, which is what curses counts by.
class TerminalWidths {
public:
    // Only the character class category is asked for, and uselocale switches the calling thread
    // alone, not the whole process. newlocale gives zero when the system lacks the locale; the
    // thread then keeps the one it had.
    TerminalWidths() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
        if (locale_ != static_cast<locale_t>(0)) previous_ = uselocale(locale_);
    }
    ~TerminalWidths() {
        if (locale_ == static_cast<locale_t>(0)) return;
        // The thread must leave the locale before it is freed, since freeing one still in use is
        // undefined.
        uselocale(previous_);
        freelocale(locale_);
    }
    // A copy would free the same locale a second time.
    TerminalWidths(const TerminalWidths&) = delete;
    TerminalWidths& operator=(const TerminalWidths&) = delete;
    bool usable() const { return locale_ != static_cast<locale_t>(0); }
    // wcwidth reads the thread's current locale, so the answer holds only while this object lives
    // and usable() is true. It is -1 for a character the locale calls unprintable.
    int of(char32_t c) const { return wcwidth(static_cast<wchar_t>(c)); }

private:
    locale_t locale_;
    locale_t previous_ = static_cast<locale_t>(0);
};

TEST(DisplayChars, CellsAgreeWithTheTerminalForEveryScriptWithMarks) {
    // What a cell holds is what curses draws only when the two count alike:
    // curses drops a mark it gives a column, and the rest of the cell with it.
    TerminalWidths terminal;
    if (!terminal.usable()) GTEST_SKIP() << "no C.UTF-8 locale";
    struct Block {
        const char* name;
        char32_t first;
        char32_t last;
    };
    const Block blocks[] = {
        {"Devanagari", 0x0900, 0x097F}, {"Bengali", 0x0980, 0x09FF},     {"Tamil", 0x0B80, 0x0BFF},
        {"Malayalam", 0x0D00, 0x0D7F},  {"Thai", 0x0E00, 0x0E7F},        {"Hangul Jamo", 0x1100, 0x11FF},
        {"Hangul syllables", 0xAC00, 0xAC20}, {"emoji", 0x1F300, 0x1F64F}, {"emoji modifiers", 0x1F3FB, 0x1F3FF},
    };
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.name);
        int compared = 0;
        for (char32_t c = block.first; c <= block.last; ++c) {
            const int expected = terminal.of(c);
            const DisplayChar shown = display_char(c);
            if (expected < 0 || shown.ch != c) continue;  // unknown to the C library, or a stand-in
            ++compared;
            EXPECT_EQ(shown.width, expected) << "U+" << std::hex << static_cast<unsigned>(c);
        }
        // Without this a block whose code points were all skipped above would pass having compared
        // nothing.
        EXPECT_GT(compared, 0);
    }
}

TEST(DisplayChars, EveryCodePageGlyphIsOneCell) {
    // The old drawing puts one glyph in each cell; the table must agree.
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        // The loop counts in an int because a std::uint8_t would wrap to 0 after 255 and never end
        // it.
        EXPECT_EQ(display_char(cp866_glyph(static_cast<std::uint8_t>(byte))).width, 1);
    }
}

TEST(DisplayChars, TextIsNormalisedToNfc) {
    const std::vector<DisplayChar> composed = {{U'é', 1}, {U'Å', 1}};
    // The literal is split before the A because A is a hex digit and would be read as part of the
    // \x81 escape.
    EXPECT_EQ(display_chars("e\xCC\x81" "A\xCC\x8A"), composed);
    // Marks in the wrong order are put in canonical order before composing.
    const std::vector<DisplayChar> ordered = {{U'ạ', 1}, {0x0308, 0}};
    // The input has U+0308 before U+0323. The dot below sorts first and composes with the a into
    // U+1EA1; no composed letter takes the diaeresis too, so it stays as a mark of width 0.
    EXPECT_EQ(display_chars("a\xCC\x88\xCC\xA3"), ordered);
}

TEST(DisplayWidth, CountsCellsNotBytes) {
    EXPECT_EQ(display_width("abc"), 3);
    EXPECT_EQ(display_width("Жук"), 3);
    EXPECT_EQ(display_width("中文"), 4);
    EXPECT_EQ(display_width("e\xCC\x81"), 1);
    // Neither byte can occur in UTF-8, and each counts as one cell.
    EXPECT_EQ(display_width("\xFF\xFE"), 2);
    EXPECT_EQ(display_width(""), 0);
}

TEST(FitDisplay, WholeCharactersInTheCells) {
    struct Row {
        const char* name;
        const char* text;
        int cells;
        std::size_t fit_bytes;
        int fit_cells;
    };
    // Bytes and cells are counted apart. "ab中" in 3 cells stops after 2 bytes and 2 cells, because
    // the ideograph would make 4, and one cell stays unused. With "ab", U+0301 and "c" in 2 cells
    // the line is full after b, yet the two bytes of the mark are still taken, giving 4 bytes.
    const Row rows[] = {
        {"all of a short text", "abc", 5, 3, 3},
        {"ASCII cut at the width", "abcdef", 4, 4, 4},
        {"two-byte letters", "ЖЖЖЖ", 3, 6, 3},
        {"a wide character that would need one cell more stays out", "ab中", 3, 2, 2},
        {"a wide character that just fits", "a中", 3, 4, 3},
        {"a mark goes with its letter into a full line", "ab\xCC\x81" "c", 2, 4, 2},
        {"a bad byte is one cell", "\xFF" "abc", 2, 2, 2},
        {"nothing fits in no cells", "abc", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextFit fit = fit_display(row.text, row.cells);
        EXPECT_EQ(fit.bytes, row.fit_bytes);
        EXPECT_EQ(fit.cells, row.fit_cells);
    }
}

TEST(ValidUtf8, BadBytesBecomeReplacementCharacters) {
    EXPECT_EQ(valid_utf8("ok"), "ok");
    EXPECT_EQ(valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(valid_utf8("\xD0"), "\xEF\xBF\xBD") << "a sequence cut short";
    // These three bytes would decode to U+D800, which UTF-8 forbids, and each byte gets its own
    // replacement.
    EXPECT_EQ(valid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "an encoded surrogate";
    EXPECT_EQ(valid_utf8("\xEF\xBF\xBD"), "\xEF\xBF\xBD");
}

TEST(VisibleText, ControlBytesBecomeEscapesAndTheRestStays) {
    struct Row {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Row rows[] = {
        {"plain text and letters stay", "books \xD0\x96 caf\xC3\xA9.mrc", "books \xD0\x96 caf\xC3\xA9.mrc"},
        {"backslashes and a real U+FFFD stay", "a\\b \xEF\xBF\xBD", "a\\b \xEF\xBF\xBD"},
        {"ESC of a colour sequence", "\x1b[31mred", "\\x1b[31mred"},
        {"NUL, tab, newline, carriage return", std::string("a\0b\tc\nd\re", 9), "a\\x00b\\x09c\\x0ad\\x0de"},
        {"DEL", "a\x7f" "b", "a\\x7fb"},
        {"a raw C1 byte: CSI", "\x9b" "2J", "\\x9b2J"},
        {"CSI in UTF-8, U+009B", "\xC2\x9b" "2J", "\\u009b2J"},
        {"U+0080 and U+009F, the ends of C1", "\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
        {"U+00A0 is no control", "\xC2\xA0", "\xC2\xA0"},
        {"a byte that is not UTF-8", "caf\xE9", "caf\\xe9"},
        {"a sequence cut short", "\xD0", "\\xd0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(visible_text(row.text), row.shown);
    }
}

}  // namespace
}  // namespace vellumin
