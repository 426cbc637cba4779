// The help screen: lines of text in a window of the 80 x 25 design, as many as
// its inside holds, scrolled with the keys that scroll a record. Any other key
// closes it: Esc, q, h, F1 and Enter among them (a new size of the screen is none: the window moves with it).
#include <algorithm>
#include <cstdio>

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"

namespace vellumin {

namespace {

// The text keeps one blank from the frame on either side.
constexpr Rect HELP_WINDOW = dialog_parts::TALL_WINDOW;
constexpr int FRAME_TOP_ROW = HELP_WINDOW.top + 1;
constexpr int FRAME_BOTTOM_ROW = HELP_WINDOW.bottom - 1;
constexpr int TEXT_TOP_ROW = FRAME_TOP_ROW + 1;
constexpr int TEXT_COLUMN = HELP_WINDOW.left + 5;
constexpr int TEXT_ROWS = FRAME_BOTTOM_ROW - TEXT_TOP_ROW;
static_assert(TEXT_COLUMN + static_cast<int>(HELP_LINE_WIDTH) < HELP_WINDOW.right - 3, "a line ends inside the frame");
constexpr int FOOTER_COLUMN = TEXT_COLUMN;
constexpr const char* FOOTER = " Up, Down, PgUp, PgDn: more  Esc: close ";
constexpr int POSITION_RIGHT_COLUMN = TEXT_COLUMN + static_cast<int>(HELP_LINE_WIDTH) - 1;  // " 1-13 / 38 " ends here
// The keys that scroll a record scroll the help too: the Ctrl-letters as the
// keyboard gives them.
constexpr KeyCode CTRL_B = 2, CTRL_F = 6, CTRL_N = 14, CTRL_P = 16;

void draw_help(TextScreen& screen, const DialogPlace& at, const char* title, const std::vector<std::string>& lines,
               int first) {
    draw_frame(screen, at.moved(HELP_WINDOW), ColourRole::Dialog);
    const std::string heading = std::string(" ") + title + " ";
    const int title_column = HELP_WINDOW.left + (HELP_WINDOW.right - HELP_WINDOW.left + 1 -
                                                 static_cast<int>(heading.size())) / 2;
    dialog_parts::put_text(screen, at.row(FRAME_TOP_ROW), at.column(title_column), heading.c_str(), ColourRole::Dialog);
    for (int i = 0; i < TEXT_ROWS && first + i < static_cast<int>(lines.size()); ++i) {
        dialog_parts::put_text(screen, at.row(TEXT_TOP_ROW + i), at.column(TEXT_COLUMN),
                               lines[static_cast<std::size_t>(first + i)].c_str(), ColourRole::Dialog);
    }
    if (static_cast<int>(lines.size()) <= TEXT_ROWS) return;
    dialog_parts::put_text(screen, at.row(FRAME_BOTTOM_ROW), at.column(FOOTER_COLUMN), FOOTER, ColourRole::Dialog);
    char position[32];
    const int last = std::min(first + TEXT_ROWS, static_cast<int>(lines.size()));
    const int length = std::snprintf(position, sizeof position, " %d-%d / %zu ", first + 1, last, lines.size());
    dialog_parts::put_text(screen, at.row(FRAME_BOTTOM_ROW), at.column(POSITION_RIGHT_COLUMN + 1 - length),
                           position, ColourRole::Dialog);
}

}  // namespace

void help_window(Platform& platform, const char* title, const std::vector<std::string>& lines) {
    int first = 0;
    const int most = std::max(0, static_cast<int>(lines.size()) - TEXT_ROWS);
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_help(screen, at, title, lines, first);
        return std::nullopt;
    };
    run_dialog(platform, HELP_WINDOW, draw, [&](KeyCode key) {
        int wanted = first;
        switch (key) {
        case KEY_UP:
        case 'k':
        case CTRL_P:
            wanted = first - 1;
            break;
        case KEY_DOWN:
        case 'j':
        case CTRL_N:
            wanted = first + 1;
            break;
        case KEY_PGUP:
        case 'b':
        case CTRL_B:
            wanted = first - TEXT_ROWS;
            break;
        case KEY_PGDN:
        case ' ':
        case CTRL_F:
            wanted = first + TEXT_ROWS;
            break;
        case KEY_HOME:
        case 'g':
            wanted = 0;
            break;
        case KEY_END:
        case 'G':
            wanted = most;
            break;
        default:
            return KeyStep::Done;
        }
        wanted = std::clamp(wanted, 0, most);
        if (wanted == first) return KeyStep::Beep;
        first = wanted;
        return KeyStep::Continue;
    });
}

}  // namespace vellumin
