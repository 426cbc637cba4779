// The two record views in the work area (rows 2 to 24, columns 2 to 79): the
// Fields view of a parsed record and the raw view of its bytes as read. Each
// view draws the whole area from its scroll position and says whether more
// lines lie below it.
#pragma once

#include <cstdint>

#include "marc/marc.h"
#include "platform/platform.h"
#include "screen/convert.h"

namespace vellumin {

struct ViewScroll {
    std::int16_t fields_scroll = 0;  // display lines skipped above row 2
    std::int16_t raw_scroll = 0;
    std::int16_t fields_more = 0;    // 1 while lines remain below row 24
    std::int16_t raw_more = 0;
};

inline constexpr int VIEW_TOP_ROW = 2;
inline constexpr int VIEW_BOTTOM_ROW = 24;
inline constexpr int VIEW_LINE_WIDTH = 78;
inline constexpr int FIELD_TEXT_WIDTH = 69;

void show_fields_view(Platform& platform, MarcRecord& record, ViewerCharset charset, ViewScroll& scroll);
void show_raw_view(Platform& platform, const MarcRecord& record, ViewScroll& scroll);

}  // namespace vellumin
