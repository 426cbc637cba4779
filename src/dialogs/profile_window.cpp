// The profile window: the help window's frame, a line of column heads, and
// the page's lines under a bar that Up and Down move. The pages opened are
// kept on a stack with the line each was left at, so going back shows the
// page as it was.
#include "dialogs/profile_window.h"

#include <algorithm>
#include <cstdio>

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "platform/unicode_text.h"
#include "screen/text_fit.h"

namespace vellumin {

namespace {

// A stack of pages holds all the state here: Enter pushes the page that page_of makes for a line,
// going back pops it, and each draw shows whatever is on top. The key handler therefore changes
// only the stack or the top page's position and leaves the drawing to the dialog loop. A line is
// laid out in display cells, not bytes, so labels in any script and the block characters of the
// bar keep the columns straight. The answer is the query of the line Enter was pressed on, and
// stays empty on every other way out.
constexpr Rect PROFILE_WINDOW = dialog_parts::TALL_WINDOW;
constexpr int FRAME_TOP_ROW = PROFILE_WINDOW.top + 1;
constexpr int FRAME_BOTTOM_ROW = PROFILE_WINDOW.bottom - 1;
constexpr int HEAD_ROW = FRAME_TOP_ROW + 1;
constexpr int FIRST_LINE_ROW = HEAD_ROW + 1;
constexpr int LINE_ROWS = FRAME_BOTTOM_ROW - FIRST_LINE_ROW;
constexpr int TEXT_COLUMN = PROFILE_WINDOW.left + 5;
constexpr int TEXT_WIDTH = 68;
static_assert(TEXT_COLUMN + TEXT_WIDTH < PROFILE_WINDOW.right - 2, "a line ends inside the frame");
// The columns of a line: the label, the count, its %, the bar, the figures, the mark.
constexpr int LABEL_CELLS = 28;
constexpr int COUNT_CELLS = 8;
constexpr int PERCENT_CELLS = 6;  // "100.0%"
constexpr int BAR_CELLS = 8;
// The figures get what is left of the 68 cells: 5 are the blanks between the six columns and 1 is
// the mark, so 68 - 28 - 8 - 6 - 8 - 5 - 1 = 12.
constexpr int FIGURES_CELLS = TEXT_WIDTH - LABEL_CELLS - COUNT_CELLS - PERCENT_CELLS - BAR_CELLS - 5 - 1;
constexpr const char* FOOTER = " Enter: open  Esc: back  /: find ";
// Control keys arrive as the letter's place in the alphabet (B is 2, P is 16); 127 is the DEL code
// that many terminals send for Backspace.
constexpr KeyCode CTRL_B = 2, CTRL_F = 6, CTRL_N = 14, CTRL_P = 16, DELETE_BACK = 127;
// The eighths of a cell, from one to seven.
constexpr const char* PARTIAL_BLOCKS[] = {"▏", "▎", "▍", "▌", "▋", "▊", "▉"};
constexpr const char* FULL_BLOCK = "█";

std::string padded(const std::string& text, int cells) {
    const std::string fitted = shorten_end(text, static_cast<std::size_t>(cells));
    // The blanks are counted from the display width because one block character is three bytes of
    // UTF-8 but one cell.
    return fitted + std::string(static_cast<std::size_t>(std::max(0, cells - display_width(fitted))), ' ');
}

// Unlike padded, this never shortens: text wider than cells comes back whole.
std::string right_aligned(const std::string& text, int cells) {
    return std::string(static_cast<std::size_t>(std::max(0, cells - display_width(text))), ' ') + text;
}

std::string line_text(const ProfileLine& line) {
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.1f%%", std::clamp(line.percent, 0.0, 100.0));
    return padded(line.label, LABEL_CELLS) + " " + right_aligned(std::to_string(line.count), COUNT_CELLS) + " " +
           right_aligned(percent, PERCENT_CELLS) + " " + padded(profile_bar(line.percent, BAR_CELLS), BAR_CELLS) + " " +
           padded(line.figures, FIGURES_CELLS) + " " + (line.marked ? "!" : " ");
}

// A page with its place. While a page has lines, first <= selected < first + LINE_ROWS holds, so
// the bar is always among the rows drawn; an empty page keeps both at 0.
struct Shown {
    ProfilePage page;
    int selected = 0;
    int first = 0;
};

void draw_page(TextScreen& screen, const DialogPlace& at, const Shown& shown) {
    draw_frame(screen, at.moved(PROFILE_WINDOW), ColourRole::Dialog);
    std::string title(1, ' ');
    // The 2 cells held back are for the blank on each side of the title.
    title += shorten_middle(shown.page.title, TEXT_WIDTH - 2);
    title += ' ';
    const int title_column =
        PROFILE_WINDOW.left + (PROFILE_WINDOW.right - PROFILE_WINDOW.left + 1 - display_width(title)) / 2;
    dialog_parts::put_unicode_text(screen, at.row(FRAME_TOP_ROW), at.column(title_column), title, ColourRole::Dialog);
    const std::string head = padded(shown.page.label_head, LABEL_CELLS) + " " + right_aligned("count", COUNT_CELLS) +
                             " " + right_aligned("%", PERCENT_CELLS) + " " + std::string(BAR_CELLS, ' ') + " " +
                             padded(shown.page.figures_head, FIGURES_CELLS);
    dialog_parts::put_unicode_text(screen, at.row(HEAD_ROW), at.column(TEXT_COLUMN), head, ColourRole::Dialog);
    const auto& lines = shown.page.lines;
    for (int i = 0; i < LINE_ROWS && shown.first + i < static_cast<int>(lines.size()); ++i) {
        const int index = shown.first + i;
        dialog_parts::put_unicode_text(screen, at.row(FIRST_LINE_ROW + i), at.column(TEXT_COLUMN),
                                       line_text(lines[static_cast<std::size_t>(index)]),
                                       index == shown.selected ? ColourRole::DialogHighlight : ColourRole::Dialog);
    }
    dialog_parts::put_text(screen, at.row(FRAME_BOTTOM_ROW), at.column(TEXT_COLUMN), FOOTER, ColourRole::Dialog);
    // An empty page has no selected line to number, so it gets no position; otherwise it would
    // read "1 / 0".
    if (lines.empty()) return;
    char position[32];
    const int length = std::snprintf(position, sizeof position, " %d / %zu ", shown.selected + 1, lines.size());
    // Placed by its own length so that it ends on the last text cell however many digits it has.
    dialog_parts::put_text(screen, at.row(FRAME_BOTTOM_ROW), at.column(TEXT_COLUMN + TEXT_WIDTH - length), position,
                           ColourRole::Dialog);
}

// Case folded for `/`: ASCII letters made small, the rest as it is.
std::string folded(std::string text) {
    // Working byte by byte is sound in UTF-8, since every byte of a non-ASCII character lies
    // outside the ASCII range; it also means that "É" does not match "é".
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string profile_bar(double percent, int cells) {
    // Rounded to the nearest eighth of a cell: 40% of 8 cells is 25.6 eighths, so 26, drawn as
    // three full blocks and a two-eighths block.
    const int eighths = static_cast<int>(std::clamp(percent, 0.0, 100.0) / 100.0 * cells * 8 + 0.5);
    std::string bar;
    for (int i = 0; i < eighths / 8; ++i) bar += FULL_BLOCK;
    if (eighths % 8 != 0) bar += PARTIAL_BLOCKS[eighths % 8 - 1];
    // A value that is there at all shows at least its eighth.
    if (bar.empty() && percent > 0) bar = PARTIAL_BLOCKS[0];
    return bar;
}

std::string profile_window(Platform& platform,
                           const std::function<std::optional<ProfilePage>(const std::string& key)>& page_of) {
    std::optional<ProfilePage> root = page_of("");
    // Without a first page no window opens, and the caller gets the same empty answer as from a
    // closed one. Past this point the stack is never empty, which stack.back() relies on.
    if (!root) return "";
    std::vector<Shown> stack;
    stack.push_back({std::move(*root)});
    std::string chosen;
    std::u32string last_find;
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_page(screen, at, stack.back());
        return std::nullopt;
    };
    run_dialog(platform, PROFILE_WINDOW, draw, [&](KeyCode key) {
        // This reference dies when the stack grows or shrinks, so the cases that push or pop
        // return at once instead of going on to the code after the switch.
        Shown& shown = stack.back();
        const int count = static_cast<int>(shown.page.lines.size());
        int wanted = shown.selected;
        switch (key) {
        case KEY_UP:
        case 'k':
        case CTRL_P:
            wanted = shown.selected - 1;
            break;
        case KEY_DOWN:
        case 'j':
        case CTRL_N:
            wanted = shown.selected + 1;
            break;
        case KEY_PGUP:
        case 'b':
        case CTRL_B:
            wanted = shown.selected - LINE_ROWS;
            break;
        case KEY_PGDN:
        case ' ':
        case CTRL_F:
            wanted = shown.selected + LINE_ROWS;
            break;
        case KEY_HOME:
        case 'g':
            wanted = 0;
            break;
        case KEY_END:
        case 'G':
            wanted = count - 1;
            break;
        case KEY_ENTER: {
            if (count == 0) return KeyStep::Beep;
            const ProfileLine& line = shown.page.lines[static_cast<std::size_t>(shown.selected)];
            // The query is looked at first, so a line with both a query and a page to open closes
            // the window.
            if (!line.query.empty()) {
                chosen = line.query;
                return KeyStep::Done;
            }
            if (line.opens.empty()) return KeyStep::Beep;
            // page_of runs before the stack is touched, so when it gives nothing the current page
            // and its position are as they were.
            std::optional<ProfilePage> page = page_of(line.opens);
            if (!page) return KeyStep::Continue;
            stack.push_back({std::move(*page)});
            return KeyStep::Continue;
        }
        case KEY_ESC:
        case KEY_LEFT:
        case KEY_BACKSPACE:
        case DELETE_BACK:
            if (stack.size() == 1) return KeyStep::Done;
            // The page beneath still has its selected and first, so it reappears where it was
            // left.
            stack.pop_back();
            return KeyStep::Continue;
        case '/': {
            std::u32string text = last_find;
            // Cancelling or an empty text keeps the last text sought, which is offered again at
            // the next find.
            if (!ask_search_text(platform, text) || text.empty()) return KeyStep::Continue;
            last_find = text;
            std::string sought;
            for (const char32_t c : text) sought += utf8_of(c);
            sought = folded(sought);
            for (int step = 1; step <= count; ++step) {
                const int at = (shown.selected + step) % count;
                if (folded(shown.page.lines[static_cast<std::size_t>(at)].label).find(sought) != std::string::npos) {
                    wanted = at;
                    break;
                }
            }
            // Reached both when nothing matches and when only the selected line does.
            if (wanted == shown.selected) return KeyStep::Beep;
            break;
        }
        default:
            return KeyStep::Beep;
        }
        // Moves past an end stop at that end, so a page down near the bottom lands on the last
        // line. On an empty page End asks for -1 and is brought back to 0, which then beeps.
        wanted = std::clamp(wanted, 0, std::max(0, count - 1));
        if (wanted == shown.selected) return KeyStep::Beep;
        shown.selected = wanted;
        // The page scrolls only as far as needed to bring the bar back in sight: onto the top row
        // when it moved above, onto the bottom row when it moved below.
        if (shown.selected < shown.first) shown.first = shown.selected;
        if (shown.selected >= shown.first + LINE_ROWS) shown.first = shown.selected - LINE_ROWS + 1;
        return KeyStep::Continue;
    });
    return chosen;
}

}  // namespace vellumin
