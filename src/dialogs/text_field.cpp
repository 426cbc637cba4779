// The dialogs' text field.
#include "dialogs/text_field.h"

#include "platform/cp866.h"
#include "platform/unicode_text.h"

namespace vellumin {

namespace {

// The key code under which typed_character() fetches the character from the platform instead of
// reading it out of the code itself.
constexpr KeyCode KEY_UNICODE = 0x1000 | (UNICODE_KEY >> 8);

// The character a key types, or 0 when it types none.
char32_t typed_character(Platform& platform, KeyCode key) {
    if (key == KEY_UNICODE) return platform.key_character();
    // Codes 0x20 to 0x7E are ASCII, where the code is the character; 0x7F falls through both
    // ranges and types nothing.
    if (key >= 0x20 && key < 0x7F) return static_cast<char32_t>(key);
    if (key >= 0x80 && key <= 0xFF) return cp866_glyph(static_cast<std::uint8_t>(key));
    return 0;
}

// Gives false, with the text not assigned, when the result would take more cells than the field
// has.
bool type_character(TextField& field, char32_t c) {
    if (field.held) {
        field.text.clear();
        field.position = 0;
        field.held = false;
    }
    // The edit is tried on a copy because its width is known only afterwards: in overwrite mode
    // too, the new character may be wider than the one it replaces.
    std::u32string changed = field.text;
    // After the last character there is nothing to overwrite, so both modes append there. With
    // "ab" and the cursor on b, typing x gives "axb" in insert mode and "ax" in overwrite mode.
    if (field.insert || field.position == changed.size()) {
        changed.insert(field.position, 1, c);
    } else {
        changed[field.position] = c;
    }
    if (field.cells_of(changed) > field.cells) return false;
    field.text = changed;
    ++field.position;
    return true;
}

bool is_editing_key(KeyCode key) {
    switch (key) {
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_HOME:
    case KEY_END:
    case KEY_INS:
    case KEY_DEL:
    case KEY_BACKSPACE:
        return true;
    default:
        return false;
    }
}

}  // namespace

int TextField::cells_of(const std::u32string& t) const { return display_width(shown_utf8(t)); }

std::string TextField::shown_utf8(const std::u32string& t) {
    std::string utf8;
    // The empty test comes first because front() needs a character to look at.
    if (!t.empty() && display_char(t.front()).width == 0) utf8 = utf8_of(DOTTED_CIRCLE);
    for (char32_t c : t) utf8 += utf8_of(c);
    return utf8;
}

KeyStep edit_text_field(Platform& platform, TextField& field, KeyCode key) {
    // This happens even when the key then beeps: Right at the end of a held text changes nothing,
    // yet the next character is added to that text.
    if (is_editing_key(key)) field.held = false;
    switch (key) {
    case KEY_LEFT:
        if (field.position == 0) return KeyStep::Beep;
        --field.position;
        return KeyStep::Continue;
    case KEY_RIGHT:
        if (field.position == field.text.size()) return KeyStep::Beep;
        ++field.position;
        return KeyStep::Continue;
    case KEY_HOME:
        field.position = 0;
        return KeyStep::Continue;
    case KEY_END:
        field.position = field.text.size();
        return KeyStep::Continue;
    case KEY_INS:
        field.insert = !field.insert;
        return KeyStep::Continue;
    case KEY_DEL:
        if (field.position == field.text.size()) return KeyStep::Beep;
        field.text.erase(field.position, 1);
        return KeyStep::Continue;
    case KEY_BACKSPACE:
        if (field.position == 0) return KeyStep::Beep;
        // The decrement comes first, so it both moves the cursor and picks the character to erase:
        // "abc" at position 2 becomes "ac" at position 1.
        field.text.erase(--field.position, 1);
        return KeyStep::Continue;
    default: {
        const char32_t c = typed_character(platform, key);
        // The test for 0 must come first: type_character() drops a held text at once, and a key
        // that types nothing must not do that.
        if (c == 0 || !type_character(field, c)) return KeyStep::Beep;
        return KeyStep::Continue;
    }
    }
}

}  // namespace vellumin
