// The hex form of the raw view, drawn in the raw view's colours from column 2
// of rows 2 to the last but one, the marked byte in the colours of damage.
#include "screen/hex_view.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "screen/layout.h"

namespace vellumin {

namespace {

constexpr int BYTES_PER_GROUP = 2;  // "3034 3532": a group of two bytes, a blank after it
constexpr int ALIGNED_BYTES = 8;
constexpr int MIN_OFFSET_DIGITS = 5;
constexpr int OFFSET_SEPARATOR = 2;  // ": "
constexpr int GLYPHS_SEPARATOR = 1;  // one blank more before the glyphs
constexpr char HEX_DIGITS[] = "0123456789abcdef";

// The cells a line of n bytes takes.
int line_cells(int n, int offset_digits) {
    const int groups = (n + BYTES_PER_GROUP - 1) / BYTES_PER_GROUP;
    return offset_digits + OFFSET_SEPARATOR + 2 * n + groups + GLYPHS_SEPARATOR + n;
}

std::int64_t line_count(const HexLayout& layout, std::int64_t size) {
    return std::max<std::int64_t>(1, (size + layout.bytes_per_line - 1) / layout.bytes_per_line);
}

void put_cell(TextScreen& screen, int row, int column, std::uint8_t ch, bool marked) {
    set_cell(screen, row, column, ch, role_attribute(marked ? ColourRole::ByteMark : ColourRole::WorkArea));
}

// One line: the bytes [first, first + count) of bytes, padded with blanks to width.
void draw_line(TextScreen& screen, int row, const HexLayout& layout, int width, const std::uint8_t* bytes,
               std::int64_t first, std::int64_t count, std::int64_t mark) {
    int column = VIEW_COLUMN;
    const int end_column = VIEW_COLUMN + width;
    // The offset in decimal, zero-filled to the layout's digits, then ": ".
    std::string offset = std::to_string(first);
    if (offset.size() < static_cast<std::size_t>(layout.offset_digits)) {
        offset.insert(0, static_cast<std::size_t>(layout.offset_digits) - offset.size(), '0');
    }
    offset += ": ";
    for (char c : offset) put_cell(screen, row, column++, static_cast<std::uint8_t>(c), false);
    const int glyphs_column = column + 2 * layout.bytes_per_line +
                              (layout.bytes_per_line + BYTES_PER_GROUP - 1) / BYTES_PER_GROUP + GLYPHS_SEPARATOR;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[first + i];
        const bool marked = first + i == mark;
        put_cell(screen, row, column++, static_cast<std::uint8_t>(HEX_DIGITS[byte >> 4]), marked);
        put_cell(screen, row, column++, static_cast<std::uint8_t>(HEX_DIGITS[byte & 0x0F]), marked);
        if (i % BYTES_PER_GROUP == BYTES_PER_GROUP - 1) put_cell(screen, row, column++, ' ', false);
        // A zero byte has no glyph of its own: a blank, as the hex says what it is.
        put_cell(screen, row, glyphs_column + static_cast<int>(i), byte == 0 ? ' ' : byte, marked);
    }
    for (; column < glyphs_column; ++column) put_cell(screen, row, column, ' ', false);
    for (column = glyphs_column + static_cast<int>(count); column < end_column; ++column) {
        put_cell(screen, row, column, ' ', false);
    }
}

}  // namespace

HexLayout hex_layout(int width, std::int64_t size) {
    HexLayout layout{1, MIN_OFFSET_DIGITS};
    for (std::int64_t last = std::max<std::int64_t>(size - 1, 0) / 100000; last > 0; last /= 10) ++layout.offset_digits;
    int most = 1;
    while (line_cells(most + 1, layout.offset_digits) <= width) ++most;
    layout.bytes_per_line = most >= ALIGNED_BYTES ? most / ALIGNED_BYTES * ALIGNED_BYTES : most;
    return layout;
}

void show_hex_view(Platform& platform, const MarcRecord& record, std::int64_t mark, ViewScroll& scroll) {
    TextScreen& screen = platform.screen();
    const ScreenLayout layout = screen_layout(screen);
    const std::int64_t size = record.raw ? record.raw_size : 0;
    const HexLayout hex = hex_layout(layout.view_line_width, size);
    const std::int64_t lines = line_count(hex, size);
    std::int64_t line = std::max<int>(scroll.raw_scroll, 0);
    for (int row = VIEW_TOP_ROW; row <= layout.view_bottom_row; ++row, ++line) {
        if (line >= lines || size == 0) {
            for (int column = VIEW_COLUMN; column < VIEW_COLUMN + layout.view_line_width; ++column) {
                put_cell(screen, row, column, ' ', false);
            }
            continue;
        }
        const std::int64_t first = line * hex.bytes_per_line;
        draw_line(screen, row, hex, layout.view_line_width, record.raw.get(), first,
                  std::min<std::int64_t>(hex.bytes_per_line, size - first), mark);
    }
    scroll.raw_more = line < lines;
}

int hex_view_lines(const TextScreen& screen, const MarcRecord& record) {
    const std::int64_t size = record.raw ? record.raw_size : 0;
    return static_cast<int>(line_count(hex_layout(screen_layout(screen).view_line_width, size), size));
}

}  // namespace vellumin
