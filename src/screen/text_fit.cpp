/*
 * Shortens or wraps text to a budget of display cells. Budgets are counted in cells while the cuts
 * are byte offsets, and fit_display and fit_display_tail turn the one into the other. Both
 * shortening functions return text that already fits unchanged, and nothing is kept between calls.
 */
#include "screen/text_fit.h"

#include <algorithm>
#include <string_view>

#include "platform/unicode_text.h"

namespace vellumin {

namespace {

constexpr const char* ELLIPSIS = "...";
constexpr std::size_t ELLIPSIS_CELLS = 3;

}  // namespace

std::string shorten_middle(const std::string& text, std::size_t width) {
    auto cells = static_cast<int>(width);
    if (display_width(text) <= cells) return text;
    if (width < ELLIPSIS_CELLS) return text.substr(0, fit_display(text, cells).bytes);
    int keep = cells - static_cast<int>(ELLIPSIS_CELLS);
    // An odd cell goes to the head: width 10 leaves keep 7, so head is 4 and tail 3.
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

std::vector<std::string> wrap_words(const std::string& text, std::size_t width) {
    const int cells = std::max(1, static_cast<int>(width));
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        if (display_width(rest) <= cells) {
            lines.emplace_back(rest);
            break;
        }
        const std::size_t fits = fit_display(rest, cells).bytes;
        // The last blank inside the part that fits, or the one just after it.
        std::size_t cut = rest.size() > fits && rest[fits] == ' ' ? fits : rest.rfind(' ', fits == 0 ? 0 : fits - 1);
        // With no blank to break at, or only one at the very start, the cut falls where the cells
        // run out. Cutting at a leading blank would put out an empty line.
        if (cut == std::string_view::npos || cut == 0) cut = fits == 0 ? rest.size() : fits;
        std::string_view line = rest.substr(0, cut);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.emplace_back(line);
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    return lines;
}

std::string tail_cells(const std::string& text, std::size_t width) {
    return text.substr(text.size() - fit_display_tail(text, static_cast<int>(width)).bytes);
}

}  // namespace vellumin
