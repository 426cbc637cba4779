// The "Search" dialog (and the filter's, under its own prompt): a text field of SEARCH_FIELD_CELLS cells edited like the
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
#include "dialogs/text_field.h"

namespace vellumin {

namespace {

constexpr Rect SEARCH_WINDOW = {11, 8, 15, 72};  // its border: rows 12-14, columns 11-69
static_assert(dialog_parts::fits_smallest(SEARCH_WINDOW));
constexpr int PROMPT_ROW = 13;
constexpr int PROMPT_COLUMN = 13;
constexpr const char* SEARCH_PROMPT = "Search for:";
constexpr const char* FILTER_PROMPT = "Filter by:";
constexpr int FIELD_ROW = 13;
constexpr int FIELD_COLUMN = 26;
constexpr ColourRole FIELD_ROLE = ColourRole::DialogHighlight;

// Done with true when the text is accepted, false when the user gives up.
using Reply = KeyReply<bool>;

Reply act_on_key(Platform& platform, TextField& field, KeyCode key) {
    switch (key) {
    case KEY_ENTER:
        return Reply::done(!field.text.empty());
    case KEY_ESC:
        return Reply::done(false);
    default:
        return edit_text_field(platform, field, key);
    }
}

void draw_search(TextScreen& screen, const DialogPlace& at, TextPrompt prompt) {
    draw_frame(screen, at.moved(SEARCH_WINDOW), ColourRole::Dialog);
    const char* const words = prompt == TextPrompt::Filter ? FILTER_PROMPT : SEARCH_PROMPT;
    dialog_parts::put_text(screen, at.row(PROMPT_ROW), at.column(PROMPT_COLUMN), words, ColourRole::Dialog);
}

void draw_field(TextScreen& screen, const DialogPlace& at, const TextField& field) {
    set_colours(screen, FIELD_ROLE);
    set_position(screen, at.row(FIELD_ROW), at.column(FIELD_COLUMN));
    put_utf8(screen, TextField::shown_utf8(field.text));
    const std::string blanks(static_cast<std::size_t>(SEARCH_FIELD_CELLS - field.cells_of(field.text)), ' ');
    put_string(screen, blanks.c_str());
}

}  // namespace

bool ask_search_text(Platform& platform, std::u32string& text, TextPrompt prompt) {
    TextField field;
    field.cells = SEARCH_FIELD_CELLS;
    field.text = text;
    field.position = text.size();
    field.held = !text.empty();
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_search(screen, at, prompt);
        draw_field(screen, at, field);
        return DialogCursor{at.row(FIELD_ROW), at.column(FIELD_COLUMN) + field.cursor_cells()};
    };
    const bool accepted =
        ask_dialog<bool>(platform, SEARCH_WINDOW, draw, [&](KeyCode key) { return act_on_key(platform, field, key); });
    if (accepted) text = field.text;
    return accepted;
}

}  // namespace vellumin
