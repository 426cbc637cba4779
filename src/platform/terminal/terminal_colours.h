// The PC's sixteen text colours on a terminal: how an attribute byte becomes a
// terminal foreground and background (colour numbers in curses order), and the
// colour pairs that carry them, numbered as they are first needed. Pure, so it
// is tested without a terminal.
#pragma once

#include <array>
#include <cstdint>

namespace vellumin {

// PC colour index (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey, then the bright forms) to the terminal's colour number (curses
// order: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white,
// 8..15 the bright forms).
inline constexpr std::array<std::int16_t, 16> PC_TO_TERMINAL_COLOUR = {0, 4, 2, 6, 1, 5, 3, 7,
                                                                       8, 12, 10, 14, 9, 13, 11, 15};

struct CellColours {
    std::int16_t foreground;  // terminal colour number
    std::int16_t background;
    bool bold;  // stands in for a bright foreground on an eight-colour terminal
    bool operator==(const CellColours&) const = default;
};

// Colours of an attribute byte (background * 16 + foreground) on a terminal with
// the given number of colours (8, 16, 256, ...). Bit 7, the PC's blink bit, is
// not shown: backgrounds are 0 to 7.
CellColours colours_for_attribute(std::uint8_t attribute, int terminal_colours);

// Colour pairs, numbered from 1 in the order the combinations are first drawn
// (pair 0 is the terminal's own default colours and stays untouched).
class ColourPairs {
public:
    explicit ColourPairs(int pair_limit) : limit_(pair_limit) {}
    struct Pair {
        std::int16_t number;  // 0 when the terminal has no pair left
        bool is_new;          // the caller defines it (init_pair) before use
    };
    Pair pair_for(std::int16_t foreground, std::int16_t background);

private:
    static constexpr int COMBINATIONS = 16 * 16;
    int limit_;  // pairs the terminal offers, pair 0 included
    std::int16_t next_ = 1;
    std::array<std::int16_t, COMBINATIONS> numbers_{};  // 0: not defined yet
};

}  // namespace vellumin
