// The message box: one line of text in a red window with an " Ok " button,
// centred on the screen together with its shadow, closed by the next key. A new
// size of the screen is no key: the box stays open in its new place.
#include <cstring>
#include <string>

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
constexpr int BUTTON_OFFSET = 4;
constexpr const char* OK_BUTTON = " Ok ";

}  // namespace

void message_box(Platform& platform, const char* text) {
    // A longer text loses its middle so the window keeps its layout and stays on
    // the screen; callers that know which part matters shorten it themselves.
    std::string shown = shorten_middle(text, MESSAGE_WIDTH);
    int n = display_width(shown);
    int left = (dialog_parts::CENTRING_BASE - n) / 2;
    const Rect window = {WINDOW_TOP, left, WINDOW_BOTTOM, left + n + WINDOW_EXTRA_WIDTH - 1};
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_frame(screen, at.moved(window), ColourRole::Alert);
        dialog_parts::put_unicode_text(screen, at.row(MESSAGE_ROW), at.column(left + TEXT_OFFSET), shown, ColourRole::Alert);
        dialog_parts::put_text(screen, at.row(BUTTON_ROW), at.column(left + BUTTON_OFFSET + n / 2), OK_BUTTON, ColourRole::Button);
        return std::nullopt;
    };
    // Whichever key it is, it closes the box.
    run_dialog(platform, window, draw, [](KeyCode) { return KeyStep::Done; });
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
