// PC attribute bytes on terminals of sixteen and of eight colours, and the lazily
// numbered colour pairs.
#include "platform/terminal/terminal_colours.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace vellumin {
namespace {

// Terminal colour numbers in curses order.
constexpr std::int16_t T_BLACK = 0, T_RED = 1, T_GREEN = 2, T_YELLOW = 3, T_BLUE = 4, T_MAGENTA = 5, T_CYAN = 6,
                       T_WHITE = 7, T_BRIGHT = 8;

// One colour in both numberings. The PC number has blue in bit 0 and red in bit 2, curses the
// other way round, so 1 and 4 change places, as do 3 and 6, while 0, 2, 5 and 7 stay. Bit 3, the
// bright bit, adds 8 in both.
struct ColourCase {
    const char* name;
    std::uint8_t pc_colour;
    std::int16_t terminal_colour;
};

TEST(TerminalColours, PcOrderBecomesCursesOrder) {
    const ColourCase cases[] = {
        {"black", 0, T_BLACK},
        {"blue", 1, T_BLUE},
        {"green", 2, T_GREEN},
        {"cyan", 3, T_CYAN},
        {"red", 4, T_RED},
        {"magenta", 5, T_MAGENTA},
        {"brown", 6, T_YELLOW},
        {"light grey", 7, T_WHITE},
        {"dark grey", 8, T_BRIGHT + T_BLACK},
        {"light blue", 9, T_BRIGHT + T_BLUE},
        {"light green", 10, T_BRIGHT + T_GREEN},
        {"light cyan", 11, T_BRIGHT + T_CYAN},
        {"light red", 12, T_BRIGHT + T_RED},
        {"light magenta", 13, T_BRIGHT + T_MAGENTA},
        {"yellow", 14, T_BRIGHT + T_YELLOW},
        {"bright white", 15, T_BRIGHT + T_WHITE},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The bare colour number is an attribute with a black background, so it tests the
        // foreground alone.
        EXPECT_EQ(colours_for_attribute(c.pc_colour, 16).foreground, c.terminal_colour);
        // A PC background has three bits, so just the first eight colours can stand there. Red, 4,
        // becomes attribute 0x40 and must come back as terminal colour 1.
        if (c.pc_colour < 8) {
            EXPECT_EQ(colours_for_attribute(static_cast<std::uint8_t>(c.pc_colour << 4), 16).background,
                      c.terminal_colour);
        }
    }
}

// An attribute, the number of colours the terminal offers, and the expected foreground, background
// and bold flag, in that order.
struct AttributeCase {
    const char* name;
    std::uint8_t attribute;
    int terminal_colours;
    CellColours expected;
};

// The low four bits are the foreground and the next three the background. 0x1B is foreground 11,
// light cyan, on background 1, blue: 8 + 6 = 14 on 4 with sixteen colours. With eight there is no
// 14, so it becomes 6 with bold set. 0xCF differs from 0x4F just in bit 7 and must give the same
// colours.
TEST(TerminalColours, TheScreensAttributesOnEachKindOfTerminal) {
    const AttributeCase cases[] = {
        {"title row, 16 colours", 0x30, 16, {T_BLACK, T_CYAN, false}},
        {"bar numbers, 16 colours", 0x07, 16, {T_WHITE, T_BLACK, false}},
        {"work area, 16 colours", 0x1B, 16, {T_BRIGHT + T_CYAN, T_BLUE, false}},
        {"message box, 16 colours", 0x4F, 16, {T_BRIGHT + T_WHITE, T_RED, false}},
        {"message box, 256 colours", 0x4F, 256, {T_BRIGHT + T_WHITE, T_RED, false}},
        {"message box, 8 colours: bold for bright", 0x4F, 8, {T_WHITE, T_RED, true}},
        {"light cyan, 8 colours", 0x1B, 8, {T_CYAN, T_BLUE, true}},
        {"dark text stays plain on 8 colours", 0x70, 8, {T_BLACK, T_WHITE, false}},
        {"the blink bit is not a bright background", 0xCF, 16, {T_BRIGHT + T_WHITE, T_RED, false}},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colours_for_attribute(c.attribute, c.terminal_colours), c.expected);
    }
}

// The loop stops at 128 because bit 7 is blink and does not change the colours. That leaves 16
// foregrounds times 8 backgrounds. On eight colours bold must be part of the key, since without it
// the bright and dark foregrounds would fall together into 64 combinations.
TEST(TerminalColours, EveryAttributeLooksDifferent) {
    std::set<std::tuple<int, int>> sixteen;
    std::set<std::tuple<int, int, bool>> eight;
    for (int attribute = 0; attribute < 128; ++attribute) {
        CellColours with16 = colours_for_attribute(static_cast<std::uint8_t>(attribute), 16);
        CellColours with8 = colours_for_attribute(static_cast<std::uint8_t>(attribute), 8);
        EXPECT_FALSE(with16.bold);
        EXPECT_LT(with8.foreground, 8);
        sixteen.insert({with16.foreground, with16.background});
        eight.insert({with8.foreground, with8.background, with8.bold});
    }
    EXPECT_EQ(sixteen.size(), 128u);
    EXPECT_EQ(eight.size(), 128u);
}

// Numbering starts at 1 because curses keeps pair 0 for the terminal's default colours. is_new
// tells the caller when a pair still has to be defined, so it must be true on the first request
// for a combination and false after that.
TEST(ColourPairs, PairsAreNumberedAsTheyAreFirstNeeded) {
    ColourPairs pairs(256);
    ColourPairs::Pair title = pairs.pair_for(T_BLACK, T_CYAN);
    EXPECT_EQ(title.number, 1);
    EXPECT_TRUE(title.is_new);
    ColourPairs::Pair again = pairs.pair_for(T_BLACK, T_CYAN);
    EXPECT_EQ(again.number, 1);
    EXPECT_FALSE(again.is_new) << "a pair is defined once";
    ColourPairs::Pair numbers = pairs.pair_for(T_WHITE, T_BLACK);
    EXPECT_EQ(numbers.number, 2);
    EXPECT_TRUE(numbers.is_new);
    EXPECT_EQ(pairs.pair_for(T_CYAN, T_BLACK).number, 3) << "foreground and background are not interchangeable";
}

// Each combination is asked for once, so each must be new. The set would shrink below 128 if two
// combinations were given the same number, and a number of 0 would mean that the pairs had run
// out.
TEST(ColourPairs, AllCombinationsFitSixteenColours) {
    ColourPairs pairs(256);
    std::set<int> numbers;
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < 16; ++foreground) {
            ColourPairs::Pair pair =
                pairs.pair_for(static_cast<std::int16_t>(foreground), static_cast<std::int16_t>(background));
            EXPECT_TRUE(pair.is_new);
            EXPECT_GT(pair.number, 0);
            numbers.insert(pair.number);
        }
    }
    EXPECT_EQ(numbers.size(), 128u);
}

// A limit of 4 covers the numbers 0 to 3, so the fourth different combination finds none left and
// gets 0. It must not be reported as new, because the caller would then try to define pair 0.
TEST(ColourPairs, ATerminalOutOfPairsFallsBackToItsDefault) {
    ColourPairs pairs(4);  // pair 0 and three more
    EXPECT_EQ(pairs.pair_for(0, 1).number, 1);
    EXPECT_EQ(pairs.pair_for(0, 2).number, 2);
    EXPECT_EQ(pairs.pair_for(0, 3).number, 3);
    ColourPairs::Pair none = pairs.pair_for(0, 4);
    EXPECT_EQ(none.number, 0);
    EXPECT_FALSE(none.is_new) << "nothing to define";
    // Running out must not disturb the lookup: a combination numbered earlier is still found under
    // its old number.
    EXPECT_EQ(pairs.pair_for(0, 1).number, 1) << "pairs already made stay";
    EXPECT_EQ(pairs.pair_for(-1, 0).number, 0);
    EXPECT_EQ(pairs.pair_for(0, 16).number, 0);
}

}  // namespace
}  // namespace vellumin
