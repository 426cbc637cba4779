// The key tables of the terminal platform. The PC values are those of the BIOS
// keyboard services with an enhanced keyboard: the grey cursor block carries
// character 0xE0, the numeric keypad and the function keys character 0.
#include "platform/terminal/terminal_keys.h"

#include <cstdlib>
#include <string>

#include "platform/pc_keyboard.h"
#include "platform/terminal/glyphs.h"

namespace vellumin {

namespace {

KeyValue key_value(std::uint8_t scan, std::uint8_t character) {
    return static_cast<KeyValue>(scan << 8 | character);
}

// Control bytes that are keys of their own on the PC; the other control bytes
// are Ctrl with a letter (below).
struct ControlRow {
    char32_t byte;
    KeyValue value;
};
constexpr ControlRow CONTROL_KEYS[] = {
    {0x1B, 0x011B},  // Esc
    {0x0D, 0x1C0D},  // Enter (the terminal sends CR)
    {0x0A, 0x1C0D},  // Enter where the terminal sends LF, and Ctrl-J
    {0x08, 0x0E08},  // Backspace as ^H
    {0x7F, 0x0E08},  // Backspace as DEL, what most terminals send
    {0x09, 0x0F09},  // Tab
    {0x00, 0x0300},  // Ctrl-@ (Ctrl-2)
    {0x1C, 0x2B1C},  // Ctrl-backslash
    {0x1D, 0x1B1D},  // Ctrl-]
    {0x1E, 0x071E},  // Ctrl-^ (Ctrl-6)
    {0x1F, 0x0C1F},  // Ctrl-_ (Ctrl-minus)
};
constexpr char32_t CTRL_A = 0x01, CTRL_Z = 0x1A;

// Letters by key of the standard Russian (ЙЦУКЕН) layout, with the Ukrainian and
// Belorussian letters of code page 866 on the keys those layouts give them.
struct LetterRow {
    char32_t small;
    char32_t capital;
    std::uint8_t scan;
};
constexpr LetterRow RUSSIAN_LAYOUT[] = {
    {U'й', U'Й', 0x10}, {U'ц', U'Ц', 0x11}, {U'у', U'У', 0x12}, {U'к', U'К', 0x13}, {U'е', U'Е', 0x14},
    {U'н', U'Н', 0x15}, {U'г', U'Г', 0x16}, {U'ш', U'Ш', 0x17}, {U'щ', U'Щ', 0x18}, {U'з', U'З', 0x19},
    {U'х', U'Х', 0x1A}, {U'ъ', U'Ъ', 0x1B}, {U'ф', U'Ф', 0x1E}, {U'ы', U'Ы', 0x1F}, {U'в', U'В', 0x20},
    {U'а', U'А', 0x21}, {U'п', U'П', 0x22}, {U'р', U'Р', 0x23}, {U'о', U'О', 0x24}, {U'л', U'Л', 0x25},
    {U'д', U'Д', 0x26}, {U'ж', U'Ж', 0x27}, {U'э', U'Э', 0x28}, {U'я', U'Я', 0x2C}, {U'ч', U'Ч', 0x2D},
    {U'с', U'С', 0x2E}, {U'м', U'М', 0x2F}, {U'и', U'И', 0x30}, {U'т', U'Т', 0x31}, {U'ь', U'Ь', 0x32},
    {U'б', U'Б', 0x33}, {U'ю', U'Ю', 0x34}, {U'ё', U'Ё', 0x29}, {U'№', U'№', 0x04},
    {U'є', U'Є', 0x28}, {U'ї', U'Ї', 0x1B}, {U'ў', U'Ў', 0x18},
};

// Function keys as ncurses numbers them (xterm's order: plain, Shift, Ctrl,
// Ctrl+Shift, Alt, in blocks of twelve) to PC scan codes.
struct FunctionKeyRow {
    int first;  // KEY_F(first)
    int count;
    std::uint8_t first_scan;
};
constexpr FunctionKeyRow FUNCTION_KEYS[] = {
    {1, 10, 0x3B},  {11, 2, 0x85},  // F1-F10, F11-F12
    {13, 10, 0x54}, {23, 2, 0x87},  // Shift
    {25, 10, 0x5E}, {35, 2, 0x89},  // Ctrl
    {49, 10, 0x68}, {59, 2, 0x8B},  // Alt
};

// Other keys by their ncurses name.
struct NamedKeyRow {
    const char* name;
    KeyValue value;
};
constexpr NamedKeyRow NAMED_KEYS[] = {
    // The grey cursor and editing block, and the same keys with Shift (which the
    // PC reports like the plain key).
    {"KEY_HOME", 0x47E0},      {"KEY_UP", 0x48E0},       {"KEY_PPAGE", 0x49E0},  {"KEY_LEFT", 0x4BE0},
    {"KEY_RIGHT", 0x4DE0},     {"KEY_END", 0x4FE0},      {"KEY_DOWN", 0x50E0},   {"KEY_NPAGE", 0x51E0},
    {"KEY_IC", 0x52E0},        {"KEY_DC", 0x53E0},       {"KEY_SHOME", 0x47E0},  {"KEY_SR", 0x48E0},
    {"KEY_SPREVIOUS", 0x49E0}, {"KEY_SLEFT", 0x4BE0},    {"KEY_SRIGHT", 0x4DE0}, {"KEY_SEND", 0x4FE0},
    {"KEY_SF", 0x50E0},        {"KEY_SNEXT", 0x51E0},    {"KEY_SIC", 0x52E0},    {"KEY_SDC", 0x53E0},
    {"kUP", 0x48E0},           {"kDN", 0x50E0},
    // Find and Select sit where Home and End are on a VT220 keypad.
    {"KEY_FIND", 0x47E0},      {"KEY_SELECT", 0x4FE0},
    // The numeric keypad with Num Lock off.
    {"KEY_A1", 0x4700},        {"KEY_A3", 0x4900},       {"KEY_B2", 0x4C00},     {"KEY_C1", 0x4F00},
    {"KEY_C3", 0x5100},        {"KEY_BEG", 0x4C00},
    // The keypad's Enter is the grey Enter: scan code 0xE0, character CR.
    {"KEY_ENTER", 0xE00D},     {"KEY_BACKSPACE", 0x0E08}, {"KEY_BTAB", 0x0F00},
    // Ctrl and Alt with the grey block (xterm's modifier 5 and 3).
    {"kUP5", 0x8DE0},          {"kDN5", 0x91E0},         {"kLFT5", 0x73E0},      {"kRIT5", 0x74E0},
    {"kHOM5", 0x77E0},         {"kEND5", 0x75E0},        {"kPRV5", 0x84E0},      {"kNXT5", 0x76E0},
    {"kIC5", 0x92E0},          {"kDC5", 0x93E0},         {"kUP3", 0x9800},       {"kDN3", 0xA000},
    {"kLFT3", 0x9B00},         {"kRIT3", 0x9D00},        {"kHOM3", 0x9700},      {"kEND3", 0x9F00},
    {"kPRV3", 0x9900},         {"kNXT3", 0xA100},        {"kIC3", 0xA200},       {"kDC3", 0xA300},
};

constexpr KeyValue KEY_UP_VALUE = 0x48E0, KEY_DOWN_VALUE = 0x50E0;

// Alt with the digit row: the PC gives these keys scan codes of their own.
struct AltRow {
    char32_t character;
    std::uint8_t scan;
};
constexpr AltRow ALT_DIGIT_ROW[] = {
    {U'1', 0x78}, {U'2', 0x79}, {U'3', 0x7A}, {U'4', 0x7B}, {U'5', 0x7C}, {U'6', 0x7D},
    {U'7', 0x7E}, {U'8', 0x7F}, {U'9', 0x80}, {U'0', 0x81}, {U'-', 0x82}, {U'=', 0x83},
};

// A CSI sequence ends with a byte from '@' to '~'; an SS3 sequence is one byte.
constexpr char32_t CSI_FINAL_FIRST = 0x40, CSI_FINAL_LAST = 0x7E;
constexpr int LONGEST_KEY_SEQUENCE = 32;  // give up on a run-away sequence after this

KeyValue function_key(int number) {
    for (const FunctionKeyRow& row : FUNCTION_KEYS) {
        if (number >= row.first && number < row.first + row.count) {
            return key_value(static_cast<std::uint8_t>(row.first_scan + (number - row.first)), 0);
        }
    }
    return NO_KEY;
}

}  // namespace

KeyValue key_for_character(char32_t c) {
    for (const ControlRow& row : CONTROL_KEYS) {
        if (row.byte == c) return row.value;
    }
    if (c >= CTRL_A && c <= CTRL_Z) {
        // Ctrl with a letter: the letter's key, the control byte as character.
        char32_t letter = U'a' + (c - CTRL_A);
        return key_value(us_layout_scan_code(letter), static_cast<std::uint8_t>(c));
    }
    if (c < 0x80) {
        std::uint8_t scan = us_layout_scan_code(c);
        return scan != 0 ? key_value(scan, static_cast<std::uint8_t>(c)) : NO_KEY;
    }
    std::uint8_t byte = cp866_high_byte_for(c);
    if (byte == 0) return NO_KEY;
    for (const LetterRow& row : RUSSIAN_LAYOUT) {
        if (row.small == c || row.capital == c) return key_value(row.scan, byte);
    }
    return key_value(0, byte);
}

KeyValue key_for_alt_character(char32_t c) {
    for (const AltRow& row : ALT_DIGIT_ROW) {
        if (row.character == c) return key_value(row.scan, 0);
    }
    if (c <= U' ' || c == 0x7F) return NO_KEY;  // no Alt form of control keys and the space bar here
    KeyValue plain = key_for_character(c);
    std::uint8_t scan = static_cast<std::uint8_t>(plain >> 8);
    return scan != 0 ? key_value(scan, 0) : NO_KEY;
}

bool ends_key_sequence(char32_t introducer, char32_t c, int length) {
    if (length >= LONGEST_KEY_SEQUENCE) return true;
    if (introducer == U'O') return true;
    if (length == 1 && c == U'[') return false;  // the Linux console's F1-F5: Esc [ [ A
    return c >= CSI_FINAL_FIRST && c <= CSI_FINAL_LAST;
}

KeyValue key_for_key_name(std::string_view name) {
    constexpr std::string_view FUNCTION_PREFIX = "KEY_F(";
    if (name.substr(0, FUNCTION_PREFIX.size()) == FUNCTION_PREFIX && name.size() > FUNCTION_PREFIX.size() + 1 &&
        name.back() == ')') {
        std::string digits(name.substr(FUNCTION_PREFIX.size(), name.size() - FUNCTION_PREFIX.size() - 1));
        char* end = nullptr;
        long number = std::strtol(digits.c_str(), &end, 10);
        if (end == nullptr || *end != '\0') return NO_KEY;
        return function_key(static_cast<int>(number));
    }
    for (const NamedKeyRow& row : NAMED_KEYS) {
        if (name == row.name) return row.value;
    }
    return NO_KEY;
}

bool PasteFilter::keep(char32_t c) {
    if (cut_) return false;
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
    if (control) cut_ = true;
    return !control;
}

KeyValue key_for_wheel(Wheel turn) { return turn == Wheel::Up ? KEY_UP_VALUE : KEY_DOWN_VALUE; }

}  // namespace vellumin
