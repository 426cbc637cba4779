#include "support/screen_helpers.h"

#include <cstdio>

namespace vellumin::test {

std::string row_text(const TextScreen& screen, int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) out += static_cast<char>(char_at(screen, row, c));
    return out;
}

std::string row_attrs(const TextScreen& screen, int row, int first, int last) {
    std::string out;
    char hex[4];
    for (int c = first; c <= last; ++c) {
        std::snprintf(hex, sizeof hex, "%02X", attr_at(screen, row, c));
        if (!out.empty()) out += ' ';
        out += hex;
    }
    return out;
}

bool span_has_attr(const TextScreen& screen, int row, int first, int last, std::uint8_t attr) {
    for (int c = first; c <= last; ++c) {
        if (attr_at(screen, row, c) != attr) return false;
    }
    return true;
}

void fill_pattern(TextScreen& screen) {
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
            set_cell(screen, r, c, static_cast<std::uint8_t>('A' + (r * 7 + c) % 26),
                     static_cast<std::uint8_t>((r * 13 + c * 5) % 128));
        }
    }
}

}  // namespace vellumin::test
