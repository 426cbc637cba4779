// The two record views in the work area (rows 2 to the last but one, columns 2
// to the last but one): the Fields view of a parsed record and the raw view of
// its bytes as read, each drawn from its line source (screen/view_lines.h)
// with one scroll. The Fields view draws a record's display lines
// (screen/field_lines.h); the raw view its bytes, a line as wide as the work
// area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "marc/marc.h"
#include "platform/colour_roles.h"
#include "platform/platform.h"
#include "screen/field_lines.h"
#include "screen/view_lines.h"
#include "text/convert.h"

namespace vellumin {

// The Fields view drawn from a record's lines laid out for this screen's width.
void show_fields_view(Platform& platform, const FieldLines& lines, ViewScroll& scroll);
// The same, laying the record out first; with a search text (folded, see
// search_text.h), every match of it in a tag, an indicator pair or a text is
// marked in MATCH_ATTRIBUTE.
inline constexpr std::uint8_t MATCH_ATTRIBUTE = role_attribute(ColourRole::Match);
void show_fields_view(Platform& platform, const MarcRecord& record, ViewerCharset charset, ViewScroll& scroll,
                      const std::u32string& highlight = {});
// A record's Fields view lines for this screen's width, into lines.
void fields_view_lines(const TextScreen& screen, const MarcRecord& record, ViewerCharset charset,
                       const std::u32string& highlight, FieldLines& lines);

void show_raw_view(Platform& platform, const MarcRecord& record, ViewScroll& scroll);
// How many display lines the raw view has for a record on this screen, so a
// scroll position can be kept in reach when the width changes.
int raw_view_lines(const TextScreen& screen, const MarcRecord& record);

}  // namespace vellumin
