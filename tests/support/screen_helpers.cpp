/*
 * Turns spans of screen cells into strings that a test can compare, as characters, UTF-8 or
 * attribute bytes, and fills a screen with a known pattern. Rows and columns count from 1. The
 * span readers pass their last column through last_column first, so a call without one runs to the
 * right edge.
 */
#include "support/screen_helpers.h"

#include <cstdio>

#include "platform/unicode_text.h"

namespace vellumin::test {

namespace {

// 0 is free to stand for the right edge because no column has that number.
int last_column(const TextScreen& screen, int last) { return last == LAST_COLUMN ? screen.columns : last; }

}  // namespace

std::string row_text(const TextScreen& screen, int row, int first, int last) {
    std::string out;
    last = last_column(screen, last);
    for (int c = first; c <= last; ++c) out += static_cast<char>(char_at(screen, row, c));
    return out;
}

std::string row_utf8(const TextScreen& screen, int row, int first, int last) {
    std::string out;
    last = last_column(screen, last);
    for (int c = first; c <= last; ++c) {
        const Cell& cell = cell_at(screen, row, c);
        if (cell.ch == CONTINUATION) continue;
        out += utf8_of(cell.ch);
        for (char32_t mark : cell.marks) {
            // A zero mark is an empty slot and adds nothing.
            if (mark != 0) out += utf8_of(mark);
        }
    }
    return out;
}

std::string row_attrs(const TextScreen& screen, int row, int first, int last) {
    std::string out;
    last = last_column(screen, last);
    char hex[4];
    for (int c = first; c <= last; ++c) {
        std::snprintf(hex, sizeof hex, "%02X", attr_at(screen, row, c));
        if (!out.empty()) out += ' ';
        out += hex;
    }
    return out;
}

bool span_has_attr(const TextScreen& screen, int row, int first, int last, std::uint8_t attr) {
    last = last_column(screen, last);
    for (int c = first; c <= last; ++c) {
        if (attr_at(screen, row, c) != attr) return false;
    }
    return true;
}

void fill_pattern(TextScreen& screen) {
    for (int r = 1; r <= screen.rows; ++r) {
        for (int c = 1; c <= screen.columns; ++c) {
            set_cell(screen, r, c, static_cast<std::uint8_t>('A' + (r * 7 + c) % 26),
                     static_cast<std::uint8_t>((r * 13 + c * 5) % 128));
        }
    }
}

std::vector<std::string> view_rows(const TextScreen& screen) {
    std::vector<std::string> rows;
    for (int row = 2; row < screen.rows; ++row) {
        // The first and last rows and columns are left out, so only what lies inside them is
        // compared.
        std::string text = row_text(screen, row, 2, screen.columns - 1);
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
        // erased and the loop ends.
        text.erase(text.find_last_not_of(' ') + 1);
        if (text.empty()) break;
        rows.push_back(text);
    }
    return rows;
}

}  // namespace vellumin::test
