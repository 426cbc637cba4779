// The "Go to" dialog: a six-cell number field edited in overwrite or insert mode
// with the cursor keys, Ins, Del and Backspace; Enter accepts a number from 1 to
// the record count, Esc or Enter on an empty field gives up with 0. Every key
// that changes nothing beeps, and so does a number out of range.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"

namespace vellumin {

namespace {

constexpr Rect ENTRY_WINDOW = {11, 18, 15, 63};
constexpr int PROMPT_ROW = 13;
constexpr int PROMPT_COLUMN = 23;
constexpr const char* PROMPT = "Enter record number to go to:";
constexpr int FIELD_ROW = 13;
constexpr int FIELD_COLUMN = 53;
constexpr int FIELD_CELLS = 6;
constexpr int LAST_CELL = FIELD_CELLS - 1;
constexpr const char* EMPTY_FIELD = "      ";
constexpr int FIELD_FG = BLACK;
constexpr int FIELD_BG = CYAN;

struct NumberField {
    char cells[FIELD_CELLS + 1];  // digits and blanks, zero-terminated
    int position = 0;             // the cell the next character fills, 0..5
    bool insert = false;          // every opening starts in overwrite mode
};

bool is_field_character(KeyCode key) { return (key >= '0' && key <= '9') || key == ' '; }

bool all_blank(const NumberField& field) {
    for (int i = 0; i < FIELD_CELLS; ++i) {
        if (field.cells[i] != ' ') return false;
    }
    return true;
}

// Cells from..5 move one cell left (into from - 1..4); cell 5 becomes a blank.
void close_gap(NumberField& field, int from) {
    if (from <= LAST_CELL) std::memmove(field.cells + from - 1, field.cells + from, FIELD_CELLS - from);
    field.cells[LAST_CELL] = ' ';
}

void type_character(NumberField& field, char ch) {
    int p = field.position;
    // Insert mode opens cell p; the character in cell 5 is pushed out.
    if (field.insert && p < LAST_CELL) std::memmove(field.cells + p + 1, field.cells + p, LAST_CELL - p);
    field.cells[p] = ch;
    if (p < LAST_CELL) ++field.position;
}

enum class Outcome { Stay, Beep, Close };

struct Step {
    Outcome outcome;
    std::int64_t result;
};

Step confirm(const NumberField& field, std::int64_t record_count) {
    if (all_blank(field)) return {Outcome::Close, 0};
    // Leading blanks are skipped and the first run of digits is the number.
    std::int64_t number = 0;
    if (std::sscanf(field.cells, " %" SCNd64, &number) != 1 || number < 1 || number > record_count) {
        return {Outcome::Beep, 0};
    }
    return {Outcome::Close, number};
}

Step act_on_key(NumberField& field, KeyCode key, std::int64_t record_count) {
    switch (key) {
        case KEY_LEFT:
            if (field.position == 0) return {Outcome::Beep, 0};
            --field.position;
            return {Outcome::Stay, 0};
        case KEY_RIGHT:
            if (field.position == LAST_CELL) return {Outcome::Beep, 0};
            ++field.position;
            return {Outcome::Stay, 0};
        case KEY_INS:
            field.insert = !field.insert;
            return {Outcome::Stay, 0};
        case KEY_DEL:  // never beeps: at cell 5 it blanks that cell
            close_gap(field, field.position + 1);
            return {Outcome::Stay, 0};
        case KEY_BACKSPACE:
            if (field.position == 0) return {Outcome::Beep, 0};
            close_gap(field, field.position);
            --field.position;
            return {Outcome::Stay, 0};
        case KEY_ENTER:
            return confirm(field, record_count);
        case KEY_ESC:
            return {Outcome::Close, 0};
        default:
            if (!is_field_character(key)) return {Outcome::Beep, 0};
            type_character(field, static_cast<char>(key));
            return {Outcome::Stay, 0};
    }
}

void draw_entry(TextScreen& screen, const DialogPlace& at) {
    draw_frame(screen, at.moved(ENTRY_WINDOW), BLACK, LIGHT_GREY);
    dialog_parts::put_text(screen, at.row(PROMPT_ROW), at.column(PROMPT_COLUMN), PROMPT, BLACK, LIGHT_GREY);
}

}  // namespace

std::int64_t ask_record_number(Platform& platform, std::int64_t record_count) {
    TextScreen& screen = platform.screen();
    dialog_parts::OpenWindow window(ENTRY_WINDOW);
    dialog_parts::open_window(screen, window);
    draw_entry(screen, window.place);

    NumberField field;
    std::memcpy(field.cells, EMPTY_FIELD, sizeof field.cells);
    std::int64_t result = 0;
    for (;;) {
        const DialogPlace& at = window.place;
        dialog_parts::put_text(screen, at.row(FIELD_ROW), at.column(FIELD_COLUMN), field.cells, FIELD_FG, FIELD_BG);
        // The cursor shows only while the dialog waits for a key.
        set_position(screen, at.row(FIELD_ROW), at.column(FIELD_COLUMN) + field.position);
        show_cursor(screen, true);
        KeyCode key = get_key(platform, KEY_WAIT_MODE_FLUSH);
        show_cursor(screen, false);
        if (key == KEY_RESIZE) {
            // The field keeps its digits, its cursor cell and its mode.
            dialog_parts::reopen_window(platform, window);
            draw_entry(screen, window.place);
            continue;
        }
        Step step = act_on_key(field, key, record_count);
        if (step.outcome == Outcome::Beep) error_beep(platform);
        if (step.outcome == Outcome::Close) {
            result = step.result;
            break;
        }
    }
    dialog_parts::close_window(screen, window);
    return result;
}

}  // namespace vellumin
