// The message box: one line of text in a red window with an " Ok " button,
// centred on the screen together with its shadow, closed by the next key.
#include <cstring>
#include <string>

#include "console/console.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "screen/text_fit.h"

namespace vellumin {

namespace {

constexpr int MESSAGE_ROW = 12;
constexpr int BUTTON_ROW = 13;
constexpr int WINDOW_TOP = 10;
constexpr int WINDOW_BOTTOM = 15;
// Window and shadow span n + 14 columns; 66 is the longest text for which they
// still fit on the 80 columns.
constexpr std::size_t MAX_MESSAGE_LENGTH = 66;
constexpr int WINDOW_EXTRA_WIDTH = 12;  // border pieces and two blanks either side
constexpr int TEXT_OFFSET = 6;
constexpr int BUTTON_OFFSET = 4;
constexpr const char* OK_BUTTON = " Ok ";
// The left column (68 - n) / 2 is (80 - (n + 14)) / 2 + 1: window and shadow
// centred on the screen, the spare column of an odd n on the right.
constexpr int CENTRING_BASE = 68;

}  // namespace

void message_box(Platform& platform, const char* text) {
    TextScreen& screen = platform.screen();
    // A longer text loses its middle so the window keeps its layout and stays on
    // the screen; callers that know which part matters shorten it themselves.
    std::string shown = shorten_middle(text, MAX_MESSAGE_LENGTH);
    int n = static_cast<int>(shown.size());
    int left = (CENTRING_BASE - n) / 2;
    Rect window = {WINDOW_TOP, left, WINDOW_BOTTOM, left + n + WINDOW_EXTRA_WIDTH - 1};
    Rect covered = dialog_parts::with_shadow(window);

    SavedRect saved;
    save_rect(screen, covered, saved);
    draw_frame(screen, window, BRIGHT_WHITE, RED);
    dialog_parts::put_text(screen, MESSAGE_ROW, left + TEXT_OFFSET, shown.c_str(), BRIGHT_WHITE, RED);
    dialog_parts::put_text(screen, BUTTON_ROW, left + BUTTON_OFFSET + n / 2, OK_BUTTON, BLACK, LIGHT_GREY);
    get_key(platform, KEY_WAIT_MODE_FLUSH);  // whichever key it is, it closes the box
    restore_rect(screen, covered, saved);
}

}  // namespace vellumin
