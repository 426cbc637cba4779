/*
 * Looks a character up in a fixed table of the US layout, one row per key, and gives the scan code
 * of the first row that holds it as either of its two characters.
 */
#include "platform/pc_keyboard.h"

namespace vellumin {

namespace {

// The unshifted and the shifted character of a key share its scan code.
struct KeyCapRow {
    char unshifted;
    char shifted;
    std::uint8_t scan;
};
// No row has scan code 0, so 0 stays free to mean that no key gives the character.
constexpr KeyCapRow US_LAYOUT[] = {
    {'`', '~', 0x29},  {'1', '!', 0x02},  {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06},  {'6', '^', 0x07},  {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A},
    {'0', ')', 0x0B},  {'-', '_', 0x0C},  {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11},
    {'e', 'E', 0x12},  {'r', 'R', 0x13},  {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16},
    {'i', 'I', 0x17},  {'o', 'O', 0x18},  {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'\\', '|', 0x2B}, {'a', 'A', 0x1E},  {'s', 'S', 0x1F},  {'d', 'D', 0x20}, {'f', 'F', 0x21},
    {'g', 'G', 0x22},  {'h', 'H', 0x23},  {'j', 'J', 0x24},  {'k', 'K', 0x25}, {'l', 'L', 0x26},
    {';', ':', 0x27},  {'\'', '"', 0x28}, {'z', 'Z', 0x2C},  {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F},  {'b', 'B', 0x30},  {'n', 'N', 0x31},  {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34},  {'/', '?', 0x35},  {' ', ' ', 0x39},
};

}  // namespace

std::uint8_t us_layout_scan_code(char32_t c) {
    for (const KeyCapRow& row : US_LAYOUT) {
        // The comparison is made in 32 bits, so U+0431 does not pass for '1' (0x31); both '1' and
        // '!' give 0x02.
        if (static_cast<char32_t>(row.unshifted) == c || static_cast<char32_t>(row.shifted) == c) return row.scan;
    }
    return 0;
}

}  // namespace vellumin
