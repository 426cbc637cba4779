/*
 * Cuts UTF-8 text by byte counts that fit_display and fit_display_tail work out from a budget in
 * display cells.
 */
#include "screen/text_fit.h"

#include "platform/unicode_text.h"

namespace vellumin {

namespace {

constexpr const char* ELLIPSIS = "...";
constexpr std::size_t ELLIPSIS_CELLS = 3;

}  // namespace

std::string shorten_middle(const std::string& text, std::size_t width) {
    auto cells = static_cast<int>(width);
    if (display_width(text) <= cells) return text;
    // Keeps the subtraction below from going negative; at width 3 head and tail get 0 cells each.
    if (width < ELLIPSIS_CELLS) return text.substr(0, fit_display(text, cells).bytes);
    int keep = cells - static_cast<int>(ELLIPSIS_CELLS);
    // The odd cell goes to the head: width 10 keeps 7, 4 before the dots and 3 after.
    int head = (keep + 1) / 2;
    int tail = keep - head;
    return text.substr(0, fit_display(text, head).bytes) + ELLIPSIS + tail_cells(text, static_cast<std::size_t>(tail));
}

std::string shorten_end(const std::string& text, std::size_t width) {
    const auto cells = static_cast<int>(width);
    if (display_width(text) <= cells) return text;
    constexpr int MARK_CELLS = 2;  // ".."
    if (cells < MARK_CELLS) return text.substr(0, fit_display(text, cells).bytes);
    return text.substr(0, fit_display(text, cells - MARK_CELLS).bytes) + "..";
}

std::string tail_cells(const std::string& text, std::size_t width) {
    // A count of 0 bytes gives an empty string.
    return text.substr(text.size() - fit_display_tail(text, static_cast<int>(width)).bytes);
}

}  // namespace vellumin
