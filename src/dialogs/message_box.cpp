// The message box: one line of text (a wrapped one: up to four) in a red
// window with an " Ok " button, centred on the screen together with its
// shadow, closed by the next key. A new size of the screen is no key: the box
// stays open in its new place.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "platform/unicode_text.h"
#include "screen/text_fit.h"
#include "text/messages.h"

namespace vellumin {

namespace {

constexpr int MESSAGE_ROW = 12;
constexpr int BUTTON_ROW = 13;
constexpr int WINDOW_TOP = 10;
constexpr int WINDOW_BOTTOM = 15;
static_assert(dialog_parts::fits_smallest({WINDOW_TOP, 1, WINDOW_BOTTOM, DESIGN_COLUMNS - dialog_parts::SHADOW_COLUMNS}),
              "the longest message");
constexpr int WINDOW_EXTRA_WIDTH = 12;  // border pieces and two blanks either side
constexpr int TEXT_OFFSET = 6;
// A wrapped message: its lines at most, the window growing upwards by a row a line.
constexpr int MOST_LINES = 4;
static_assert(dialog_parts::fits_smallest({WINDOW_TOP - (MOST_LINES - 1), 1, WINDOW_BOTTOM,
                                           DESIGN_COLUMNS - dialog_parts::SHADOW_COLUMNS}),
              "the longest wrapped message");
constexpr int BUTTON_OFFSET = 4;
constexpr const char* OK_BUTTON = " Ok ";

// The box of one line or more, each of at most MESSAGE_WIDTH cells.
void message_lines_box(Platform& platform, const std::vector<std::string>& lines) {
    int n = 0;
    for (const std::string& line : lines) n = std::max(n, display_width(line));
    const int extra = static_cast<int>(lines.size()) - 1;
    int left = (dialog_parts::CENTRING_BASE - n) / 2;
    const Rect window = {WINDOW_TOP - extra, left, WINDOW_BOTTOM, left + n + WINDOW_EXTRA_WIDTH - 1};
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_frame(screen, at.moved(window), ColourRole::Alert);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            dialog_parts::put_unicode_text(screen, at.row(MESSAGE_ROW - extra + static_cast<int>(i)),
                                           at.column(left + TEXT_OFFSET), lines[i], ColourRole::Alert);
        }
        dialog_parts::put_text(screen, at.row(BUTTON_ROW), at.column(left + BUTTON_OFFSET + n / 2), OK_BUTTON, ColourRole::Button);
        return std::nullopt;
    };
    // Whichever key it is, it closes the box.
    run_dialog(platform, window, draw, [](KeyCode) { return KeyStep::Done; });
}

}  // namespace

void message_box(Platform& platform, const char* text) {
    // A longer text loses its middle so the window keeps its layout and stays on
    // the screen; callers that know which part matters shorten it themselves.
    message_lines_box(platform, {shorten_middle(text, MESSAGE_WIDTH)});
}

void tell_user_wrapped(Platform& platform, const char* format, const std::string& text) {
    std::vector<std::string> lines = wrap_words(fill_message(format, {text}), MESSAGE_WIDTH);
    if (lines.size() > static_cast<std::size_t>(MOST_LINES)) {
        std::string last;
        for (std::size_t i = MOST_LINES - 1; i < lines.size(); ++i) last += (last.empty() ? "" : " ") + lines[i];
        lines.resize(MOST_LINES - 1);
        lines.push_back(shorten_middle(last, MESSAGE_WIDTH));
    }
    message_lines_box(platform, lines);
}

void tell_user(Platform& platform, const char* format, const std::string& name) {
    // The format is ASCII with one "%s"; the name is text, measured in cells.
    const std::size_t fixed = std::string_view(format).size() - 2;
    const std::size_t room = MESSAGE_WIDTH > fixed ? MESSAGE_WIDTH - fixed : 0;
    message_box(platform, fill_message(format, {shorten_middle(name, room)}).c_str());
}

void tell_user_why(Platform& platform, const char* format, const std::string& name, int failure) {
    const char* reason = std::strerror(failure);
    for (const messages::RefusalReason& known : messages::REFUSAL_REASONS) {
        if (known.error == failure) reason = known.text;
    }
    const std::string pattern = std::string(format) + reason;
    tell_user(platform, pattern.c_str(), name);
}

}  // namespace vellumin
