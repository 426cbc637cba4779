// Key decoding of the terminal platform: decoded keys by their ncurses name,
// characters (control bytes, ASCII, Cyrillic), Alt forms, the end of unknown key
// sequences, and the mouse wheel.
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/terminal/glyphs.h"

namespace vellumin {
namespace {

// One row pairs an ncurses key name with the 16-bit value expected for it: scan code in the high
// byte, character in the low byte. KEY_BACKSPACE, 0x0E08, is scan code 0x0E with character 0x08.
struct NameCase {
    const char* name;
    KeyValue value;
};

// Several names may share one value: KEY_HOME and KEY_FIND both give 0x47E0, KEY_UP and KEY_SR
// both 0x48E0. Function keys rise by 0x100 within a block of ten, so KEY_F(1) to KEY_F(10) run
// from 0x3B00 to 0x4400, but F11 and F12 stand apart at 0x8500 and 0x8600. For the shifted blocks
// only the two ends are checked, which pins both the base and the step.
TEST(TerminalKeys, DecodedKeysGiveEnhancedKeyboardValues) {
    const NameCase cases[] = {
        {"KEY_F(1)", 0x3B00},      {"KEY_F(2)", 0x3C00},   {"KEY_F(3)", 0x3D00},      {"KEY_F(4)", 0x3E00},
        {"KEY_F(5)", 0x3F00},      {"KEY_F(6)", 0x4000},   {"KEY_F(7)", 0x4100},      {"KEY_F(8)", 0x4200},
        {"KEY_F(9)", 0x4300},      {"KEY_F(10)", 0x4400},  {"KEY_F(11)", 0x8500},     {"KEY_F(12)", 0x8600},
        {"KEY_HOME", 0x47E0},      {"KEY_UP", 0x48E0},     {"KEY_PPAGE", 0x49E0},     {"KEY_LEFT", 0x4BE0},
        {"KEY_RIGHT", 0x4DE0},     {"KEY_END", 0x4FE0},    {"KEY_DOWN", 0x50E0},      {"KEY_NPAGE", 0x51E0},
        {"KEY_IC", 0x52E0},        {"KEY_DC", 0x53E0},     {"KEY_BACKSPACE", 0x0E08}, {"KEY_ENTER", 0xE00D},
        {"KEY_BTAB", 0x0F00},      {"KEY_FIND", 0x47E0},   {"KEY_SELECT", 0x4FE0},    {"KEY_A1", 0x4700},
        {"KEY_C3", 0x5100},        {"KEY_B2", 0x4C00},     {"KEY_SR", 0x48E0},        {"KEY_SF", 0x50E0},
        {"KEY_SPREVIOUS", 0x49E0}, {"KEY_SDC", 0x53E0},    {"kUP5", 0x8DE0},          {"kDN5", 0x91E0},
        {"kLFT3", 0x9B00},         {"kRIT3", 0x9D00},
        // Shift, Ctrl and Alt with F1 and F10 in xterm's numbering.
        {"KEY_F(13)", 0x5400},     {"KEY_F(22)", 0x5D00},  {"KEY_F(25)", 0x5E00},     {"KEY_F(34)", 0x6700},
        {"KEY_F(49)", 0x6800},     {"KEY_F(58)", 0x7100},
    };
    for (const NameCase& c : cases) {
        // The expectations don't stop the loop, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_for_key_name(c.name), c.value);
    }
}

TEST(TerminalKeys, UnknownDecodedKeysAreDropped) {
    // The numbers lie outside the blocks that have values: 0 is below the first, 37 falls between
    // the Ctrl block and the Alt block, 61 is past the last. The malformed forms check that the
    // number is parsed strictly, with digits and a closing bracket both required.
    for (const char* name : {"KEY_F(0)", "KEY_F(37)", "KEY_F(61)", "KEY_F(x)", "KEY_F()", "KEY_F(1", "KEY_F(-1)",
                             "KEY_PRINT", "KEY_RESIZE", "kUP7", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(key_for_key_name(name), NO_KEY);
    }
}

// Shared by the plain and the Alt table. The character is a whole code point, since the rows go
// beyond ASCII.
struct CharacterCase {
    const char* name;
    char32_t character;
    KeyValue value;
};

// A control character keeps the scan code of its letter: Ctrl-A is 0x1E01 beside 0x1E61 for a.
// Where two bytes mean one key they fold together, so CR and LF both give 0x1C0D. Cyrillic carries
// its code page 866 byte below the scan code. For small er that byte is 0xE0, the same low byte as
// in KEY_HOME's 0x47E0, so only the scan code tells such a letter from an arrow or Home key.
TEST(TerminalKeys, CharactersCarryThePcScanCodes) {
    const CharacterCase cases[] = {
        {"Esc", 0x1B, 0x011B},
        {"Enter as CR", 0x0D, 0x1C0D},
        {"Enter as LF", 0x0A, 0x1C0D},
        {"Backspace as ^H", 0x08, 0x0E08},
        {"Backspace as DEL", 0x7F, 0x0E08},
        {"Tab", 0x09, 0x0F09},
        {"Ctrl-A", 0x01, 0x1E01},
        {"Ctrl-C", 0x03, 0x2E03},
        {"Ctrl-Z", 0x1A, 0x2C1A},
        {"Ctrl-@", 0x00, 0x0300},
        {"Ctrl-]", 0x1D, 0x1B1D},
        {"space", U' ', 0x3920},
        {"a", U'a', 0x1E61},
        {"A", U'A', 0x1E41},
        {"q", U'q', 0x1071},
        {"m", U'm', 0x326D},
        {"1", U'1', 0x0231},
        {"!", U'!', 0x0221},
        {"0", U'0', 0x0B30},
        {"=", U'=', 0x0D3D},
        {"backquote", U'`', 0x2960},
        {"tilde", U'~', 0x297E},
        {"backslash", U'\\', 0x2B5C},
        {"slash", U'/', 0x352F},
        {"question mark", U'?', 0x353F},
        {"double quote", U'"', 0x2822},
        // Cyrillic on the Russian layout; р is the value the keyboard fold keeps
        // as the letter.
        {"small er", U'р', 0x23E0},
        {"capital ER", U'Р', 0x2390},
        {"small short i", U'й', 0x10A9},
        {"capital SHORT I", U'Й', 0x1089},
        {"small ef", U'ф', 0x1EE4},
        {"small ya", U'я', 0x2CEF},
        {"small yu", U'ю', 0x34EE},
        {"small e", U'э', 0x28ED},
        {"small hard sign", U'ъ', 0x1BEA},
        {"small io", U'ё', 0x29F1},
        {"capital IO", U'Ё', 0x29F0},
        {"numero sign", U'№', 0x04FC},
        {"Ukrainian ye", U'є', 0x28F3},
        {"Ukrainian yi", U'ї', 0x1BF5},
        {"Belorussian short u", U'ў', 0x18F7},
        // Other characters of code page 866 have no key of their own.
        {"degree", U'°', 0x00F8},
        {"double horizontal", U'═', 0x00CD},
        {"no-break space", 0x00A0, 0x00FF},
        // Characters code page 866 lacks.
        {"euro", U'€', NO_KEY},
        {"e acute", U'é', NO_KEY},
        {"CJK", U'中', NO_KEY},
        {"smiling face picture", U'☺', NO_KEY},
    };
    for (const CharacterCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_for_character(c.character), c.value);
    }
}

TEST(TerminalKeys, EveryPrintableAsciiCharacterSitsOnAKey) {
    // DEL, 0x7F, stays out of the range because it becomes Backspace, 0x0E08, and its low byte
    // would no longer equal the character.
    for (char32_t c = 0x20; c <= 0x7E; ++c) {
        KeyValue value = key_for_character(c);
        EXPECT_EQ(value & 0xFF, c) << "character " << static_cast<int>(c);
        EXPECT_NE(value >> 8, 0) << "character " << static_cast<int>(c);
    }
    // Shift changes the character but not the key: a is 0x1E61 and A is 0x1E41, both with scan
    // code 0x1E.
    for (char32_t c = U'a'; c <= U'z'; ++c) {
        EXPECT_EQ(key_for_character(c) >> 8, key_for_character(c - U'a' + U'A') >> 8) << "letter " << char(c);
    }
}

// The 33 letters of the Russian alphabet on 33 different keys, each capital on
// the key of its small letter: a shifted or doubled row in the table shows here.
TEST(TerminalKeys, EveryRussianLetterHasAKeyOfItsOwn) {
    // Letters are listed rather than counted through by code point, because ё lies outside the run
    // from а to я. The same index in both strings must name the same letter.
    std::u32string small = U"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    std::u32string capital = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    // Stops the test early, as the count of distinct keys at the end relies on exactly 33 letters
    // going in.
    ASSERT_EQ(small.size(), 33u);
    std::set<int> scans;
    for (std::size_t i = 0; i < small.size(); ++i) {
        KeyValue lower = key_for_character(small[i]);
        KeyValue upper = key_for_character(capital[i]);
        SCOPED_TRACE(static_cast<int>(i));
        EXPECT_EQ(lower >> 8, upper >> 8);
        EXPECT_NE(lower >> 8, 0);
        // The low byte must agree with the code page table used elsewhere: й gives 0x10A9, so 0xA9
        // is expected here.
        EXPECT_EQ(lower & 0xFF, cp866_high_byte_for(small[i]));
        scans.insert(lower >> 8);
    }
    // The set drops duplicates, so two letters sharing one key would leave 32.
    EXPECT_EQ(scans.size(), 33u);
}

// An Alt value has a zero low byte, so x and X both give 0x2D00 and er, 0x23E0 when plain, gives
// 0x2300. The digit row changes its scan code as well: 1 goes from 0x02 to 0x78. A character
// without a key, such as the degree sign with scan code 0, has no Alt value, and neither has the
// space although it sits on a key.
TEST(TerminalKeys, AltWithAKeyGivesItsAltValue) {
    const CharacterCase cases[] = {
        {"Alt-x", U'x', 0x2D00},  {"Alt-X", U'X', 0x2D00},   {"Alt-1", U'1', 0x7800},   {"Alt-0", U'0', 0x8100},
        {"Alt-minus", U'-', 0x8200}, {"Alt-=", U'=', 0x8300}, {"Alt-[", U'[', 0x1A00},  {"Alt-er", U'р', 0x2300},
        {"Alt-space", U' ', NO_KEY}, {"Alt-DEL", 0x7F, NO_KEY}, {"Alt-euro", U'€', NO_KEY}, {"Alt-degree", U'°', NO_KEY},
    };
    for (const CharacterCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_for_alt_character(c.character), c.value);
    }
}

TEST(TerminalKeys, UnknownKeySequencesEndWhereTerminalsEndThem) {
    // Feeds the characters after the introducer one by one, as a reader would, and returns how
    // many belong to the sequence, or -1 if it never ends. Characters left after the end, such as
    // xyz, stand for input that must not be swallowed.
    auto length_of = [](char32_t introducer, std::u32string_view rest) {
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // The position counts from 1 and matters to the result: a second [ in first place must
            // not end the sequence, though it lies in the range of final characters.
            if (ends_key_sequence(introducer, rest[i], static_cast<int>(i + 1))) return static_cast<int>(i + 1);
        }
        return -1;
    };
    EXPECT_EQ(length_of(U'[', U"1;2Pxyz"), 4) << "Shift-F1 of xterm: Esc [ 1 ; 2 P";
    EXPECT_EQ(length_of(U'[', U"15;5~x"), 5) << "Ctrl-F5: Esc [ 1 5 ; 5 ~";
    EXPECT_EQ(length_of(U'[', U"[Ax"), 2) << "the Linux console's F1: Esc [ [ A";
    EXPECT_EQ(length_of(U'[', U"<0;10;25Mx"), 9) << "an SGR mouse report";
    EXPECT_EQ(length_of(U'O', U"Px"), 1) << "SS3 keys are one character";
    // Forty digits hold no final character, so only the length limit can end this one.
    EXPECT_EQ(length_of(U'[', std::u32string(40, U'1')), 32) << "a run-away sequence is cut off";
    EXPECT_TRUE(is_key_sequence_introducer(U'['));
    EXPECT_TRUE(is_key_sequence_introducer(U'O'));
    // Esc followed by x has to remain available as Alt-x.
    EXPECT_FALSE(is_key_sequence_introducer(U'x'));
}

// The wheel gives the very values of KEY_UP and KEY_DOWN, so code that receives them cannot tell a
// wheel step from an arrow key.
TEST(TerminalMouse, TheWheelIsUpAndDown) {
    EXPECT_EQ(key_for_wheel(Wheel::Up), 0x48E0);
    EXPECT_EQ(key_for_wheel(Wheel::Down), 0x50E0);
}

// What a bracketed paste keeps: its characters up to the first control
// character or line break, which ends it until the next paste starts.
TEST(TerminalPaste, APasteKeepsItsTextUpToAControlCharacter) {
    struct Case {
        const char* name;
        std::u32string sent;
        std::u32string kept;
    };
    // Some literals are split before the c because a hex escape takes every hex digit that
    // follows, and \x7fc would be one character.
    const Case cases[] = {
        {"a control number", U"ocm00123456", U"ocm00123456"},
        {"blanks and letters of any script", U"Μαοϊσμε и т. д.", U"Μαοϊσμε и т. д."},
        {"a line feed ends it", U"978-0-00\nsecond", U"978-0-00"},
        {"a carriage return ends it", U"abc\rdef", U"abc"},
        {"a tab ends it", U"a\tb", U"a"},
        {"an Esc ends it", U"a\033[Ab", U"a"},
        {"DEL ends it", U"ab\x7f" U"c", U"ab"},
        {"a C1 control ends it", U"ab\x85" U"c", U"ab"},
        {"a line separator ends it", U"ab\u2028" U"c", U"ab"},
        {"nothing", U"", U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteFilter filter;
        EXPECT_FALSE(filter.pasting());
        filter.start();
        std::u32string kept;
        // Goes on past the cut on purpose: in the line feed row, every letter of "second" must be
        // refused too, not just the line feed.
        for (char32_t ch : c.sent) {
            if (filter.keep(ch)) kept += ch;
        }
        EXPECT_EQ(kept, c.kept);
        // A cut stops the keeping but not the paste, so the characters still arriving are known as
        // pasted text and not as typed keys.
        EXPECT_TRUE(filter.pasting());
        filter.end();
        EXPECT_FALSE(filter.pasting());
        // The next paste starts whole again.
        filter.start();
        // Most rows leave the filter cut, so this holds only if start() clears that state.
        EXPECT_TRUE(filter.keep(U'x'));
    }
}

TEST(TerminalPaste, ADecodedKeyInsideAPasteEndsIt) {
    PasteFilter filter;
    filter.start();
    EXPECT_TRUE(filter.keep(U'1'));
    // Does from outside what a control character does inside keep(): the 1 before it was kept, the
    // 2 after it is refused.
    filter.cut();
    EXPECT_FALSE(filter.keep(U'2'));
    EXPECT_TRUE(filter.pasting());  // until the end mark
}

}  // namespace
}  // namespace vellumin
