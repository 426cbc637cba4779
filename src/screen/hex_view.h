// The hex form of the raw view: each line an offset within the record (in
// decimal, as the reasons for damage count bytes), the bytes in hex in pairs,
// and the same bytes as the glyphs the raw view shows, like xxd -d. A line
// holds as many bytes as the work area's width takes, a multiple of 8 where
// one fits. Every byte read is shown, a zero byte too; the byte a reason for
// damage is about is marked in both columns.
#pragma once

#include <cstdint>

#include "marc/marc.h"
#include "platform/platform.h"
#include "screen/views.h"

namespace vellumin {

// How the lines of a record of size bytes are laid out in width cells.
struct HexLayout {
    int bytes_per_line;
    int offset_digits;  // at least five, as many as the last offset needs
};
HexLayout hex_layout(int width, std::int64_t size);

// The bytes of record (raw_size of them) from scroll.top's line on;
// mark is the byte to mark, -1 for none. scroll.more says whether lines remain.
void show_hex_view(Platform& platform, const MarcRecord& record, std::int64_t mark, ViewScroll& scroll);
int hex_view_lines(const TextScreen& screen, const MarcRecord& record);

}  // namespace vellumin
