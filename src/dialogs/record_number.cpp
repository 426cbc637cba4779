// The "Go to" dialog, for a record or for the k-th match of the filter: a
// number field edited in overwrite or insert mode with the cursor keys, Ins, Del and Backspace; Enter accepts a number from 1 to the
// record count, Esc or Enter on an empty field gives up with 0. Every key that
// changes nothing beeps; a number out of range beeps and a message box says the
// range, after which the field is as it was. The field has six
// cells, or as many as the record count has digits when that is more; the
// window widens by the cells added.
#include <cerrno>
#include <cinttypes>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "text/messages.h"

namespace vellumin {

namespace {

constexpr Rect ENTRY_WINDOW = {11, 18, 15, 63};  // for a six-cell field
static_assert(dialog_parts::fits_smallest(ENTRY_WINDOW));
constexpr int PROMPT_ROW = 13;
constexpr int PROMPT_COLUMN = 23;
constexpr const char* RECORD_PROMPT = "Enter record number to go to:";
constexpr const char* MATCH_PROMPT = "Enter match number to go to:";
constexpr int FIELD_ROW = 13;
constexpr int FIELD_COLUMN = 53;
constexpr int FIELD_CELLS = 6;
constexpr ColourRole FIELD_ROLE = ColourRole::DialogHighlight;

int digits_of(std::int64_t number) {
    int digits = 1;
    for (; number >= 10; number /= 10) ++digits;
    return digits;
}

struct NumberField {
    explicit NumberField(int count) : cells(static_cast<std::size_t>(count), ' ') {}
    std::string cells;      // digits and blanks
    int position = 0;       // the cell the next character fills
    bool insert = false;    // every opening starts in overwrite mode
    int last() const { return static_cast<int>(cells.size()) - 1; }
};

Rect entry_window(const NumberField& field) {
    Rect window = ENTRY_WINDOW;
    window.right += static_cast<int>(field.cells.size()) - FIELD_CELLS;
    return window;
}

bool is_field_character(KeyCode key) { return (key >= '0' && key <= '9') || key == ' '; }

bool all_blank(const NumberField& field) { return field.cells.find_first_not_of(' ') == std::string::npos; }

// Cells from..last move one cell left; the last cell becomes a blank.
void close_gap(NumberField& field, int from) {
    if (from <= field.last()) field.cells.erase(static_cast<std::size_t>(from - 1), 1);
    else field.cells.pop_back();
    field.cells.push_back(' ');
}

void type_character(NumberField& field, char ch) {
    int p = field.position;
    // Insert mode opens cell p; the character in the last cell is pushed out.
    if (field.insert && p < field.last()) {
        field.cells.insert(static_cast<std::size_t>(p), 1, ch);
        field.cells.pop_back();
    } else {
        field.cells[static_cast<std::size_t>(p)] = ch;
    }
    if (p < field.last()) ++field.position;
}

// The record number, 0 when the user gives up.
using Reply = KeyReply<std::int64_t>;

Reply confirm(const NumberField& field, std::int64_t record_count) {
    if (all_blank(field)) return Reply::done(0);
    // Leading blanks are skipped and the first run of digits is the number.
    const char* text = field.cells.c_str();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || number < 1 || number > record_count) return KeyStep::Beep;
    return Reply::done(static_cast<std::int64_t>(number));
}

Reply act_on_key(NumberField& field, KeyCode key, std::int64_t record_count) {
    switch (key) {
        case KEY_LEFT:
            if (field.position == 0) return KeyStep::Beep;
            --field.position;
            return KeyStep::Continue;
        case KEY_RIGHT:
            if (field.position == field.last()) return KeyStep::Beep;
            ++field.position;
            return KeyStep::Continue;
        case KEY_INS:
            field.insert = !field.insert;
            return KeyStep::Continue;
        case KEY_DEL:  // never beeps: at the last cell it blanks that cell
            close_gap(field, field.position + 1);
            return KeyStep::Continue;
        case KEY_BACKSPACE:
            if (field.position == 0) return KeyStep::Beep;
            close_gap(field, field.position);
            --field.position;
            return KeyStep::Continue;
        case KEY_ENTER:
            return confirm(field, record_count);
        case KEY_ESC:
            return Reply::done(0);
        default:
            if (!is_field_character(key)) return KeyStep::Beep;
            type_character(field, static_cast<char>(key));
            return KeyStep::Continue;
    }
}

void draw_entry(TextScreen& screen, const DialogPlace& at, const Rect& window, NumberKind kind) {
    draw_frame(screen, at.moved(window), ColourRole::Dialog);
    const char* const prompt = kind == NumberKind::Match ? MATCH_PROMPT : RECORD_PROMPT;
    dialog_parts::put_text(screen, at.row(PROMPT_ROW), at.column(PROMPT_COLUMN), prompt, ColourRole::Dialog);
}

// The number as the field holds it: from its first digit to the blank after.
std::string typed_number(const NumberField& field) {
    const std::string digits = field.cells.substr(field.cells.find_first_not_of(' '));
    return digits.substr(0, digits.find(' '));
}

}  // namespace

std::int64_t ask_record_number(Platform& platform, std::int64_t record_count, NumberKind kind) {
    NumberField field(std::max(FIELD_CELLS, digits_of(record_count)));
    const Rect design = entry_window(field);
    // After a new size the field keeps its digits, its cursor cell and its mode.
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_entry(screen, at, design, kind);
        dialog_parts::put_text(screen, at.row(FIELD_ROW), at.column(FIELD_COLUMN), field.cells.c_str(), FIELD_ROLE);
        return DialogCursor{at.row(FIELD_ROW), at.column(FIELD_COLUMN) + field.position};
    };
    return ask_dialog<std::int64_t>(platform, design, draw, [&](KeyCode key) -> Reply {
        Reply reply = act_on_key(field, key, record_count);
        // Enter refuses only a number out of range: it beeps, and the range is told.
        if (key == KEY_ENTER && reply.step == KeyStep::Beep) {
            error_beep(platform);
            const std::string told = kind == NumberKind::Match ? no_such_match(typed_number(field), record_count)
                                                               : no_such_record(typed_number(field), record_count);
            message_box(platform, told.c_str());
            return KeyStep::Continue;
        }
        return reply;
    });
}

}  // namespace vellumin
