// The hex form of the raw view, drawn in the raw view's colours from column 2
// of rows 2 to the last but one, the marked byte in the colours of damage.
#include "screen/hex_view.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/colour_roles.h"
#include "platform/cp866.h"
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

void put_cell(std::vector<Cell>& cells, int at, std::uint8_t ch, bool marked) {
    if (at < 0 || static_cast<std::size_t>(at) >= cells.size()) return;
    cells[static_cast<std::size_t>(at)].ch = cp866_glyph(ch);
    cells[static_cast<std::size_t>(at)].attr = role_attribute(marked ? ColourRole::ByteMark : ColourRole::WorkArea);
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

HexViewLines::HexViewLines(const MarcRecord& record, std::int64_t mark, int line_width)
    : bytes_(record.raw.get()), size_(record.raw ? record.raw_size : 0), mark_(mark) {
    const HexLayout layout = hex_layout(line_width, size_);
    bytes_per_line_ = layout.bytes_per_line;
    offset_digits_ = layout.offset_digits;
}

// An empty record has one line, a blank one.
int HexViewLines::line_count() const {
    return static_cast<int>(std::max<std::int64_t>(1, (size_ + bytes_per_line_ - 1) / bytes_per_line_));
}

// Line n: the offset in decimal, zero-filled to the layout's digits, then
// ": ", the bytes in hex in groups and, after a blank, their glyphs.
void HexViewLines::compose(int n, std::vector<Cell>& cells) const {
    if (size_ == 0) return;
    const std::int64_t first = std::int64_t{n} * bytes_per_line_;
    const std::int64_t count = std::min<std::int64_t>(bytes_per_line_, size_ - first);
    std::string offset = std::to_string(first);
    if (offset.size() < static_cast<std::size_t>(offset_digits_)) {
        offset.insert(0, static_cast<std::size_t>(offset_digits_) - offset.size(), '0');
    }
    offset += ": ";
    int at = 0;
    for (char c : offset) put_cell(cells, at++, static_cast<std::uint8_t>(c), false);
    const int glyphs_at =
        at + 2 * bytes_per_line_ + (bytes_per_line_ + BYTES_PER_GROUP - 1) / BYTES_PER_GROUP + GLYPHS_SEPARATOR;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes_[first + i];
        const bool marked = first + i == mark_;
        put_cell(cells, at++, static_cast<std::uint8_t>(HEX_DIGITS[byte >> 4]), marked);
        put_cell(cells, at++, static_cast<std::uint8_t>(HEX_DIGITS[byte & 0x0F]), marked);
        if (i % BYTES_PER_GROUP == BYTES_PER_GROUP - 1) ++at;
        // A zero byte has no glyph of its own: a blank, as the hex says what it is.
        put_cell(cells, glyphs_at + static_cast<int>(i), byte == 0 ? ' ' : byte, marked);
    }
}

void show_hex_view(Platform& platform, const MarcRecord& record, std::int64_t mark, ViewScroll& scroll) {
    show_view(platform, HexViewLines(record, mark, screen_layout(platform.screen()).view_line_width), scroll);
}

int hex_view_lines(const TextScreen& screen, const MarcRecord& record) {
    return HexViewLines(record, -1, screen_layout(screen).view_line_width).line_count();
}

}  // namespace vellumin
