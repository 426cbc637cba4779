// The "Search" dialog: a text field of SEARCH_FIELD_CELLS cells edited like the
// Go to field (overwrite or insert mode, Left, Right, Home, End, Del and
// Backspace) that takes any character the keyboard gives. It opens holding
// the text it was given, the cursor after it, so that Enter at once repeats
// the last search; a character typed before any editing key replaces that
// text as a whole, and after an editing key the text is edited in place.
// Enter accepts a text that is not empty; Esc, or Enter on an empty field,
// gives up. Keys that change nothing beep, and so does a character that would
// not fit.
#include <string>

#include "console/console.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "platform/cp866.h"
#include "platform/unicode_text.h"

namespace vellumin {

namespace {

constexpr Rect SEARCH_WINDOW = {11, 8, 15, 72};  // its border: rows 12-14, columns 11-69
static_assert(dialog_parts::fits_smallest(SEARCH_WINDOW));
constexpr int PROMPT_ROW = 13;
constexpr int PROMPT_COLUMN = 13;
constexpr const char* PROMPT = "Search for:";
constexpr int FIELD_ROW = 13;
constexpr int FIELD_COLUMN = 26;
constexpr ColourRole FIELD_ROLE = ColourRole::DialogHighlight;
constexpr KeyCode KEY_UNICODE = 0x1000 | (UNICODE_KEY >> 8);

struct TextField {
    std::u32string text;
    std::size_t position = 0;  // the character the cursor stands on (text.size(): after the last)
    bool insert = false;       // every opening starts in overwrite mode
    bool held = false;         // the text given is untouched: a character typed replaces it

    int cells_of(const std::u32string& t) const { return display_width(shown_utf8(t)); }
    int cursor_cells() const { return cells_of(text.substr(0, position)); }

    // A text as the field shows it, in UTF-8. A combining mark at its start has
    // no character in the field to sit on: it sits on a dotted circle in the
    // field's first cell, as on the first cell of a row, and never on the
    // blank in front of the field. The cells are counted from this same text,
    // after the screen's NFC, so the field never takes more cells than it has.
    static std::string shown_utf8(const std::u32string& t) {
        std::string utf8;
        if (!t.empty() && display_char(t.front()).width == 0) utf8 = utf8_of(DOTTED_CIRCLE);
        for (char32_t c : t) utf8 += utf8_of(c);
        return utf8;
    }
};

// The character a key types, or 0 when it types none.
char32_t typed_character(Platform& platform, KeyCode key) {
    if (key == KEY_UNICODE) return platform.key_character();
    if (key >= 0x20 && key < 0x7F) return static_cast<char32_t>(key);
    if (key >= 0x80 && key <= 0xFF) return cp866_glyph(static_cast<std::uint8_t>(key));
    return 0;
}

bool type_character(TextField& field, char32_t c) {
    if (field.held) {
        field.text.clear();
        field.position = 0;
        field.held = false;
    }
    std::u32string changed = field.text;
    if (field.insert || field.position == changed.size()) {
        changed.insert(field.position, 1, c);
    } else {
        changed[field.position] = c;
    }
    if (field.cells_of(changed) > SEARCH_FIELD_CELLS) return false;
    field.text = changed;
    ++field.position;
    return true;
}

// Done with true when the text is accepted, false when the user gives up.
using Reply = KeyReply<bool>;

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

Reply act_on_key(Platform& platform, TextField& field, KeyCode key) {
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
        field.text.erase(--field.position, 1);
        return KeyStep::Continue;
    case KEY_ENTER:
        return Reply::done(!field.text.empty());
    case KEY_ESC:
        return Reply::done(false);
    default: {
        const char32_t c = typed_character(platform, key);
        if (c == 0 || !type_character(field, c)) return KeyStep::Beep;
        return KeyStep::Continue;
    }
    }
}

void draw_search(TextScreen& screen, const DialogPlace& at) {
    draw_frame(screen, at.moved(SEARCH_WINDOW), ColourRole::Dialog);
    dialog_parts::put_text(screen, at.row(PROMPT_ROW), at.column(PROMPT_COLUMN), PROMPT, ColourRole::Dialog);
}

void draw_field(TextScreen& screen, const DialogPlace& at, const TextField& field) {
    set_colours(screen, FIELD_ROLE);
    set_position(screen, at.row(FIELD_ROW), at.column(FIELD_COLUMN));
    put_utf8(screen, TextField::shown_utf8(field.text));
    const std::string blanks(static_cast<std::size_t>(SEARCH_FIELD_CELLS - field.cells_of(field.text)), ' ');
    put_string(screen, blanks.c_str());
}

}  // namespace

bool ask_search_text(Platform& platform, std::u32string& text) {
    TextField field;
    field.text = text;
    field.position = text.size();
    field.held = !text.empty();
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_search(screen, at);
        draw_field(screen, at, field);
        return DialogCursor{at.row(FIELD_ROW), at.column(FIELD_COLUMN) + field.cursor_cells()};
    };
    const bool accepted =
        ask_dialog<bool>(platform, SEARCH_WINDOW, draw, [&](KeyCode key) { return act_on_key(platform, field, key); });
    if (accepted) text = field.text;
    return accepted;
}

}  // namespace vellumin
