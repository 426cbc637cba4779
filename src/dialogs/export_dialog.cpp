// The Export dialog (F9): which records, in which format, to which file. Three
// parts, one of them taking the keys at a time: Tab goes to the next part and
// Shift-Tab back; in the two lists Up and Down (and Home and End) move the
// choice, which is drawn in the highlight while its list takes the keys and
// marked "(*)" always; the file name is a text field. The name follows the
// format (export.mrc, out.xml, ...) until it is edited. Enter exports from any
// part, a name being given; Esc gives up. The window fits a screen of 20 rows.
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "dialogs/text_field.h"

namespace vellumin {

namespace {

// Its border: rows 4-18, columns 13-67, the title on the top border.
constexpr Rect EXPORT_WINDOW = {3, 10, 19, 70};
static_assert(dialog_parts::fits_smallest(EXPORT_WINDOW));
constexpr const char* TITLE = " Export ";
constexpr int TITLE_ROW = 4;
constexpr int LABEL_COLUMN = 15;
constexpr int CHOICE_COLUMN = 24;
constexpr int CHOICE_WIDTH = 36;  // "(*) " and the label, padded
constexpr int SCOPE_ROW = 5;
constexpr int FORMAT_ROW = 9;
constexpr int FILE_ROW = 16;
constexpr int FILE_CELLS = 38;
constexpr int HINT_ROW = 17;
constexpr int BORDER_LEFT = 13, BORDER_RIGHT = 67;
constexpr const char* SCOPE_LABEL = "Records";
constexpr const char* FORMAT_LABEL = "Format";
constexpr const char* FILE_LABEL = "File";
constexpr const char* HINT = "Tab: next part   Enter: export   Esc: cancel";
constexpr const char* CHOSEN_MARK = "(*) ";
constexpr const char* OTHER_MARK = "( ) ";

struct ScopeRow {
    ExportScope scope;
    const char* label;
};
constexpr ScopeRow SCOPE_ROWS[] = {
    {ExportScope::RecordShown, "The record shown"},
    {ExportScope::Filtered, "The filter's records"},
    {ExportScope::WholeFile, "The whole file"},
};

enum class Part { Scope, Format, File };
constexpr Part NEXT_PART[] = {Part::Format, Part::File, Part::Scope};
constexpr Part PREVIOUS_PART[] = {Part::File, Part::Scope, Part::Format};

struct ExportForm {
    std::vector<ScopeRow> scopes;  // the filter's row only while a filter is on
    std::int64_t filtered = -1;
    int scope = 0;   // index into scopes
    int format = 0;  // index into EXPORT_FORMATS
    TextField file;
    bool name_edited = false;  // the name no longer follows the format
    Part part = Part::Scope;
};

std::u32string u32_of(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

void draw_choice(TextScreen& screen, int row, int column, const std::string& label, bool chosen, bool active) {
    std::string text = std::string(chosen ? CHOSEN_MARK : OTHER_MARK) + label;
    text.resize(CHOICE_WIDTH, ' ');
    const ColourRole role = chosen && active ? ColourRole::DialogHighlight : ColourRole::Dialog;
    dialog_parts::put_text(screen, row, column, text.c_str(), role);
}

std::string scope_label(const ExportForm& form, const ScopeRow& row) {
    if (row.scope != ExportScope::Filtered) return row.label;
    return std::string(row.label) + " (" + std::to_string(form.filtered) + ")";
}

std::optional<DialogCursor> draw_form(TextScreen& screen, const DialogPlace& at, const ExportForm& form) {
    draw_frame(screen, at.moved(EXPORT_WINDOW), ColourRole::Dialog);
    const int inside = BORDER_RIGHT - BORDER_LEFT + 1;
    const int title_column = BORDER_LEFT + (inside - static_cast<int>(std::strlen(TITLE))) / 2;
    dialog_parts::put_text(screen, at.row(TITLE_ROW), at.column(title_column), TITLE, ColourRole::Dialog);

    dialog_parts::put_text(screen, at.row(SCOPE_ROW), at.column(LABEL_COLUMN), SCOPE_LABEL, ColourRole::Dialog);
    for (std::size_t i = 0; i < form.scopes.size(); ++i) {
        draw_choice(screen, at.row(SCOPE_ROW + static_cast<int>(i)), at.column(CHOICE_COLUMN),
                    scope_label(form, form.scopes[i]), static_cast<int>(i) == form.scope, form.part == Part::Scope);
    }
    dialog_parts::put_text(screen, at.row(FORMAT_ROW), at.column(LABEL_COLUMN), FORMAT_LABEL, ColourRole::Dialog);
    for (std::size_t i = 0; i < EXPORT_FORMATS.size(); ++i) {
        draw_choice(screen, at.row(FORMAT_ROW + static_cast<int>(i)), at.column(CHOICE_COLUMN),
                    EXPORT_FORMATS[i].label, static_cast<int>(i) == form.format, form.part == Part::Format);
    }
    dialog_parts::put_text(screen, at.row(FILE_ROW), at.column(LABEL_COLUMN), FILE_LABEL, ColourRole::Dialog);
    set_colours(screen, ColourRole::DialogHighlight);
    set_position(screen, at.row(FILE_ROW), at.column(CHOICE_COLUMN));
    put_utf8(screen, TextField::shown_utf8(form.file.text));
    const std::string blanks(static_cast<std::size_t>(FILE_CELLS - form.file.cells_of(form.file.text)), ' ');
    put_string(screen, blanks.c_str());
    const int hint_column = BORDER_LEFT + (inside - static_cast<int>(std::strlen(HINT))) / 2;
    dialog_parts::put_text(screen, at.row(HINT_ROW), at.column(hint_column), HINT, ColourRole::Dialog);
    if (form.part != Part::File) return std::nullopt;
    return DialogCursor{at.row(FILE_ROW), at.column(CHOICE_COLUMN) + form.file.cursor_cells()};
}

void set_default_name(ExportForm& form) {
    form.file.text = u32_of(EXPORT_FORMATS[static_cast<std::size_t>(form.format)].file_name);
    form.file.position = form.file.text.size();
}

// Up, Down, Home and End in a list of count rows, wrapping over its ends.
KeyStep move_in_list(int& chosen, int count, KeyCode key) {
    switch (key) {
    case KEY_UP:
        chosen = (chosen + count - 1) % count;
        return KeyStep::Continue;
    case KEY_DOWN:
        chosen = (chosen + 1) % count;
        return KeyStep::Continue;
    case KEY_HOME:
        chosen = 0;
        return KeyStep::Continue;
    case KEY_END:
        chosen = count - 1;
        return KeyStep::Continue;
    default:
        return KeyStep::Beep;
    }
}

using Reply = KeyReply<bool>;

Reply act_on_key(Platform& platform, ExportForm& form, KeyCode key) {
    switch (key) {
    case KEY_ENTER:
        if (form.file.text.empty()) return KeyStep::Beep;
        return Reply::done(true);
    case KEY_ESC:
        return Reply::done(false);
    case KEY_TAB:
        form.part = NEXT_PART[static_cast<int>(form.part)];
        return KeyStep::Continue;
    case KEY_SHIFT_TAB:
        form.part = PREVIOUS_PART[static_cast<int>(form.part)];
        return KeyStep::Continue;
    default:
        break;
    }
    switch (form.part) {
    case Part::Scope:
        return move_in_list(form.scope, static_cast<int>(form.scopes.size()), key);
    case Part::Format: {
        const KeyStep step = move_in_list(form.format, static_cast<int>(EXPORT_FORMATS.size()), key);
        if (step == KeyStep::Continue && !form.name_edited) set_default_name(form);
        return step;
    }
    case Part::File: {
        const std::u32string before = form.file.text;
        const KeyStep step = edit_text_field(platform, form.file, key);
        if (form.file.text != before) form.name_edited = true;
        return step;
    }
    }
    return KeyStep::Beep;
}

}  // namespace

bool ask_export(Platform& platform, ExportChoice& choice, std::int64_t filtered) {
    ExportForm form;
    form.filtered = filtered;
    for (const ScopeRow& row : SCOPE_ROWS) {
        if (row.scope != ExportScope::Filtered || filtered >= 0) form.scopes.push_back(row);
    }
    for (std::size_t i = 0; i < form.scopes.size(); ++i) {
        if (form.scopes[i].scope == choice.scope) form.scope = static_cast<int>(i);
    }
    form.format = static_cast<int>(choice.format);
    form.file.cells = FILE_CELLS;
    form.file.held = true;
    if (choice.file_name.empty()) {
        set_default_name(form);
    } else {
        form.file.text = choice.file_name;
        form.file.position = form.file.text.size();
        form.name_edited = choice.file_name != u32_of(EXPORT_FORMATS[static_cast<std::size_t>(form.format)].file_name);
    }
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) { return draw_form(screen, at, form); };
    const bool accepted =
        ask_dialog<bool>(platform, EXPORT_WINDOW, draw, [&](KeyCode key) { return act_on_key(platform, form, key); });
    if (!accepted) return false;
    choice.scope = form.scopes[static_cast<std::size_t>(form.scope)].scope;
    choice.format = EXPORT_FORMATS[static_cast<std::size_t>(form.format)].format;
    choice.file_name = form.file.text;
    return true;
}

}  // namespace vellumin
