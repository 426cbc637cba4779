// Attribute bytes to terminal colours, and the lazily numbered colour pairs.
#include "platform/terminal/terminal_colours.h"

namespace vellumin {

namespace {

constexpr std::uint8_t FOREGROUND_MASK = 0x0F;
constexpr std::uint8_t BACKGROUND_MASK = 0x07;  // bit 7 above it is the blink bit
constexpr std::uint8_t BRIGHT_BIT = 0x08;
constexpr int SIXTEEN_COLOURS = 16;

}  // namespace

// Attribute 0x1E is foreground 14 on background 1: with 16 colours that gives terminal colours 11
// on 4, with 8 it gives 3 on 4 and bold.
CellColours colours_for_attribute(std::uint8_t attribute, int terminal_colours) {
    std::uint8_t foreground = attribute & FOREGROUND_MASK;
    std::uint8_t background = (attribute >> 4) & BACKGROUND_MASK;
    CellColours colours{PC_TO_TERMINAL_COLOUR[foreground], PC_TO_TERMINAL_COLOUR[background], false};
    if (terminal_colours < SIXTEEN_COLOURS && (foreground & BRIGHT_BIT) != 0) {
        colours.foreground = PC_TO_TERMINAL_COLOUR[foreground & ~BRIGHT_BIT];
        colours.bold = true;
    }
    return colours;
}

ColourPairs::Pair ColourPairs::pair_for(std::int16_t foreground, std::int16_t background) {
    if (foreground < 0 || foreground >= 16 || background < 0 || background >= 16) return {0, false};
    // A reference, so the number assigned below stays in the table for later calls.
    std::int16_t& number = numbers_[static_cast<std::size_t>(background * 16 + foreground)];
    if (number != 0) return {number, false};
    // With a limit of 64 the numbers 1 to 63 are handed out; after that a new combination gets 0,
    // while those already numbered keep theirs.
    if (next_ >= limit_) return {0, false};
    number = next_++;
    return {number, true};
}

}  // namespace vellumin
