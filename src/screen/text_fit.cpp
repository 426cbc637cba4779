#include "screen/text_fit.h"

namespace vellumin {

std::string shorten_middle(const std::string& text, std::size_t width) {
    if (text.size() <= width) return text;
    if (width < 3) return text.substr(0, width);
    std::size_t keep = width - 3;
    std::size_t head = (keep + 1) / 2;
    std::size_t tail = keep - head;
    return text.substr(0, head) + "..." + text.substr(text.size() - tail);
}

}  // namespace vellumin
