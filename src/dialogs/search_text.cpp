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
#include "platform/cp866.h"
#include "platform/unicode_text.h"

namespace vellumin {

namespace {

constexpr Rect SEARCH_WINDOW = {11, 8, 15, 72};  // its border: rows 12-14, columns 11-69
constexpr int PROMPT_ROW = 13;
constexpr int PROMPT_COLUMN = 13;
constexpr const char* PROMPT = "Search for:";
constexpr int FIELD_ROW = 13;
constexpr int FIELD_COLUMN = 26;
constexpr int FIELD_FG = BLACK;
constexpr int FIELD_BG = CYAN;
constexpr KeyCode KEY_UNICODE = 0x1000 | (UNICODE_KEY >> 8);

struct TextField {
    std::u32string text;
    std::size_t position = 0;  // the character the cursor stands on (text.size(): after the last)
    bool insert = false;       // every opening starts in overwrite mode
    bool held = false;         // the text given is untouched: a character typed replaces it

    int cells_of(const std::u32string& t) const {
        int cells = 0;
        for (char32_t c : t) cells += display_char(c).width;
        return cells;
    }
    int cursor_cells() const { return cells_of(text.substr(0, position)); }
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

enum class Outcome { Stay, Beep, Accept, Cancel };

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

Outcome act_on_key(Platform& platform, TextField& field, KeyCode key) {
    if (is_editing_key(key)) field.held = false;
    switch (key) {
    case KEY_LEFT:
        if (field.position == 0) return Outcome::Beep;
        --field.position;
        return Outcome::Stay;
    case KEY_RIGHT:
        if (field.position == field.text.size()) return Outcome::Beep;
        ++field.position;
        return Outcome::Stay;
    case KEY_HOME:
        field.position = 0;
        return Outcome::Stay;
    case KEY_END:
        field.position = field.text.size();
        return Outcome::Stay;
    case KEY_INS:
        field.insert = !field.insert;
        return Outcome::Stay;
    case KEY_DEL:
        if (field.position == field.text.size()) return Outcome::Beep;
        field.text.erase(field.position, 1);
        return Outcome::Stay;
    case KEY_BACKSPACE:
        if (field.position == 0) return Outcome::Beep;
        field.text.erase(--field.position, 1);
        return Outcome::Stay;
    case KEY_ENTER:
        return field.text.empty() ? Outcome::Cancel : Outcome::Accept;
    case KEY_ESC:
        return Outcome::Cancel;
    default: {
        const char32_t c = typed_character(platform, key);
        if (c == 0 || !type_character(field, c)) return Outcome::Beep;
        return Outcome::Stay;
    }
    }
}

void draw_search(TextScreen& screen, const DialogPlace& at) {
    draw_frame(screen, at.moved(SEARCH_WINDOW), BLACK, LIGHT_GREY);
    dialog_parts::put_text(screen, at.row(PROMPT_ROW), at.column(PROMPT_COLUMN), PROMPT, BLACK, LIGHT_GREY);
}

void draw_field(TextScreen& screen, const DialogPlace& at, const TextField& field) {
    set_text_colour(screen, FIELD_FG);
    set_background(screen, FIELD_BG);
    set_position(screen, at.row(FIELD_ROW), at.column(FIELD_COLUMN));
    put_code_points(screen, field.text);
    const std::string blanks(static_cast<std::size_t>(SEARCH_FIELD_CELLS - field.cells_of(field.text)), ' ');
    put_string(screen, blanks.c_str());
}

}  // namespace

bool ask_search_text(Platform& platform, std::u32string& text) {
    TextScreen& screen = platform.screen();
    TextField field;
    field.text = text;
    field.position = text.size();
    field.held = !text.empty();
    dialog_parts::OpenWindow window(SEARCH_WINDOW);
    dialog_parts::open_window(screen, window);
    draw_search(screen, window.place);

    bool accepted = false;
    for (;;) {
        const DialogPlace& at = window.place;
        draw_field(screen, at, field);
        set_position(screen, at.row(FIELD_ROW), at.column(FIELD_COLUMN) + field.cursor_cells());
        show_cursor(screen, true);
        KeyCode key = get_key(platform, KEY_WAIT_MODE_FLUSH);
        show_cursor(screen, false);
        if (key == KEY_RESIZE) {
            dialog_parts::reopen_window(platform, window);
            draw_search(screen, window.place);
            continue;
        }
        const Outcome outcome = act_on_key(platform, field, key);
        if (outcome == Outcome::Beep) error_beep(platform);
        if (outcome == Outcome::Accept || outcome == Outcome::Cancel) {
            accepted = outcome == Outcome::Accept;
            break;
        }
    }
    dialog_parts::close_window(screen, window);
    if (accepted) text = field.text;
    return accepted;
}

}  // namespace vellumin
