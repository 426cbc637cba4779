// The choice dialogs: select_viewer picks the display conversion with Up and
// Down (wrapping over the list) and Home and End, ask_overwrite asks with Left and Right whether a saved record replaces
// the existing output file, is appended to it, or is not saved, and
// ask_save_matches whether F2 saves the filter's matches or the record shown. The current
// choice is drawn in other colours; Enter takes it, Esc gives up. A new size of
// the screen moves the dialog with its choice highlighted as it was.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "platform/unicode_text.h"
#include "screen/text_fit.h"

namespace vellumin {

const char* const VIEWER_LABELS[VIEWER_CHOICES] = {
    "  DOS          ",
    "  Win          ",
    "  UTF-8        ",
    "  Auto         ",
    "  Unicode      ",
    "  MARC-8       ",
    "  ISO 5426     ",
    "  Win-1251 full",
    "  Latin-1      ",
    "  KOI8-R       ",
};

const char* const OVERWRITE_BUTTONS[3] = {" Overwrite ", " Append ", " Cancel "};
const int OVERWRITE_BUTTON_COLUMNS[3] = {0, 12, 21};
const char* const SAVE_MATCHES_BUTTONS[3] = {" All matches ", " This record ", " Cancel "};
const int SAVE_MATCHES_BUTTON_COLUMNS[3] = {0, 14, 28};

namespace {

constexpr int CHOICES = 3;  // buttons of ask_overwrite

// select_viewer: the window was made for three labels and grows downward for the rest.
constexpr int VIEWER_FIRST_BOTTOM = 16;
constexpr Rect VIEWER_WINDOW = {10, 28, VIEWER_FIRST_BOTTOM + VIEWER_CHOICES - 3, 52};
static_assert(dialog_parts::fits_smallest(VIEWER_WINDOW));
constexpr int VIEWER_TITLE_ROW = 11;
constexpr const char* VIEWER_TITLE = " Select Viewer ";
constexpr int VIEWER_LABEL_COLUMN = 33;
constexpr int VIEWER_FIRST_LABEL_ROW = 12;

// ask_overwrite
constexpr int OVERWRITE_TOP = 10;
constexpr int OVERWRITE_BOTTOM = 15;
static_assert(dialog_parts::fits_smallest({OVERWRITE_TOP, 1, OVERWRITE_BOTTOM, DESIGN_COLUMNS - dialog_parts::SHADOW_COLUMNS}),
              "the widest prompt");
constexpr int OVERWRITE_MESSAGE_ROW = 12;
constexpr int OVERWRITE_BUTTON_ROW = 13;
constexpr int BUTTON_ROW_WIDTH = 29;
// Up to this length the message is centred over the buttons in a window of
// fixed width; longer ones get a window of n + 12 like the message box.
constexpr int FIXED_WINDOW_LEFT = 19;
constexpr int FIXED_WINDOW_WIDTH_TERM = 40;  // window columns 19..59
constexpr int BUTTONS_COLUMN = 25;
constexpr int TEXT_OFFSET = 6;
constexpr int WIDE_WINDOW_EXTRA = 11;
constexpr const char* MESSAGE_HEAD = "File ";
constexpr const char* MESSAGE_TAIL = " already exists.";

int wrap(int index, int count = CHOICES) { return (index + count) % count; }

void put_viewer_label(TextScreen& screen, const DialogPlace& at, int index, ColourRole role) {
    dialog_parts::put_text(screen, at.row(VIEWER_FIRST_LABEL_ROW + index), at.column(VIEWER_LABEL_COLUMN),
                           VIEWER_LABELS[index], role);
}

void draw_viewer_window(TextScreen& screen, const DialogPlace& at) {
    draw_frame(screen, at.moved(VIEWER_WINDOW), ColourRole::Dialog);
    dialog_parts::put_text(screen, at.row(VIEWER_TITLE_ROW), at.column(VIEWER_LABEL_COLUMN), VIEWER_TITLE, ColourRole::Dialog);
    for (int i = 0; i < VIEWER_CHOICES; ++i) put_viewer_label(screen, at, i, ColourRole::Dialog);
}

struct OverwriteLayout {
    int left;           // L: window's left column
    int message_column; // T
    int buttons_column; // B: start of the button row
    int width_term;     // W: the window ends in column L + W
};

OverwriteLayout overwrite_layout(int n) {
    if (n > BUTTON_ROW_WIDTH) {
        int left = (dialog_parts::CENTRING_BASE - n) / 2;
        return {left, left + TEXT_OFFSET, left + TEXT_OFFSET + (n - BUTTON_ROW_WIDTH) / 2, n + WIDE_WINDOW_EXTRA};
    }
    return {FIXED_WINDOW_LEFT, BUTTONS_COLUMN + (BUTTON_ROW_WIDTH - n) / 2, BUTTONS_COLUMN, FIXED_WINDOW_WIDTH_TERM};
}

// The save question: a window as wide as the message or the buttons, whichever
// is wider, each centred in it.
constexpr int SAVE_MATCHES_ROW_WIDTH = 36;
OverwriteLayout save_matches_layout(int n) {
    const int wide = std::max(n, SAVE_MATCHES_ROW_WIDTH);
    const int left = (dialog_parts::CENTRING_BASE - wide) / 2;
    return {left, left + TEXT_OFFSET + (wide - n) / 2, left + TEXT_OFFSET + (wide - SAVE_MATCHES_ROW_WIDTH) / 2,
            wide + WIDE_WINDOW_EXTRA};
}

struct ButtonRow {
    const char* const* labels;
    const int* columns;  // from the start of the row
};

void put_button(TextScreen& screen, const DialogPlace& at, const OverwriteLayout& layout, const ButtonRow& buttons,
                int index, ColourRole role) {
    dialog_parts::put_text(screen, at.row(OVERWRITE_BUTTON_ROW), at.column(layout.buttons_column + buttons.columns[index]),
                           buttons.labels[index], role);
}

// The alert with a message over three buttons: Left and Right move, Enter takes
// the one selected, Esc the last (Cancel). Gives the button's place.
int ask_buttons(Platform& platform, const std::string& message, const OverwriteLayout& layout, const ButtonRow& buttons,
                int selected) {
    const Rect window = {OVERWRITE_TOP, layout.left, OVERWRITE_BOTTOM, layout.left + layout.width_term};
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_frame(screen, at.moved(window), ColourRole::Alert);
        dialog_parts::put_unicode_text(screen, at.row(OVERWRITE_MESSAGE_ROW), at.column(layout.message_column), message, ColourRole::Alert);
        for (int i = 0; i < CHOICES; ++i) put_button(screen, at, layout, buttons, i, ColourRole::Alert);
        put_button(screen, at, layout, buttons, selected, ColourRole::Button);
        return std::nullopt;
    };
    using Reply = KeyReply<int>;
    return ask_dialog<int>(platform, window, draw, [&](KeyCode key) -> Reply {
        switch (key) {
        case KEY_ENTER:
            return Reply::done(selected);
        case KEY_ESC:
            return Reply::done(CHOICES - 1);  // whichever button is selected
        case KEY_LEFT:
            selected = wrap(selected - 1);
            return KeyStep::Continue;
        case KEY_RIGHT:
            selected = wrap(selected + 1);
            return KeyStep::Continue;
        default:
            return KeyStep::Beep;
        }
    });
}

}  // namespace

void select_viewer(Platform& platform, ViewerCharset& charset) {
    // A value that names no conversion starts the highlight on DOS.
    int highlighted = is_viewer_choice(charset) ? viewer_index(charset) : viewer_index(ViewerCharset::Dos);
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_viewer_window(screen, at);
        put_viewer_label(screen, at, highlighted, ColourRole::DialogHighlight);
        return std::nullopt;
    };
    // Done with the conversion chosen, or with none when the user gives up.
    using Reply = KeyReply<std::optional<ViewerCharset>>;
    const std::optional<ViewerCharset> chosen =
        ask_dialog<std::optional<ViewerCharset>>(platform, VIEWER_WINDOW, draw, [&](KeyCode key) -> Reply {
            switch (key) {
            case KEY_ENTER:
                return Reply::done(viewer_at(highlighted));
            case KEY_ESC:
                return Reply::done(std::nullopt);
            case KEY_UP:
                highlighted = wrap(highlighted - 1, VIEWER_CHOICES);
                return KeyStep::Continue;
            case KEY_DOWN:
                highlighted = wrap(highlighted + 1, VIEWER_CHOICES);
                return KeyStep::Continue;
            case KEY_HOME:
                highlighted = 0;
                return KeyStep::Continue;
            case KEY_END:
                highlighted = VIEWER_CHOICES - 1;
                return KeyStep::Continue;
            default:
                return KeyStep::Beep;
            }
        });
    if (chosen) charset = *chosen;
}

OverwriteAnswer ask_overwrite(Platform& platform, const std::string& out_name) {
    // A name too long for the window loses its middle, so the message stays at
    // MESSAGE_WIDTH cells and keeps its words around the name.
    std::size_t fixed_length = std::char_traits<char>::length(MESSAGE_HEAD) + std::char_traits<char>::length(MESSAGE_TAIL);
    std::string message = MESSAGE_HEAD + shorten_middle(out_name, MESSAGE_WIDTH - fixed_length) + MESSAGE_TAIL;
    // Append comes first: Enter at once never loses the records the file holds.
    const int chosen = ask_buttons(platform, message, overwrite_layout(display_width(message)),
                                   ButtonRow{OVERWRITE_BUTTONS, OVERWRITE_BUTTON_COLUMNS},
                                   static_cast<int>(OverwriteAnswer::Append));
    return static_cast<OverwriteAnswer>(chosen);
}

SaveMatchesAnswer ask_save_matches(Platform& platform, const std::string& question) {
    const std::string message = shorten_middle(question, MESSAGE_WIDTH);
    const int chosen = ask_buttons(platform, message, save_matches_layout(display_width(message)),
                                   ButtonRow{SAVE_MATCHES_BUTTONS, SAVE_MATCHES_BUTTON_COLUMNS},
                                   static_cast<int>(SaveMatchesAnswer::AllMatches));
    return static_cast<SaveMatchesAnswer>(chosen);
}

}  // namespace vellumin
