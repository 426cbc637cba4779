// The two record views in the work area (rows 2 to the last but one, columns 2
// to the last but one): the Fields view of a parsed record and the raw view of
// its bytes as read. Each view draws the whole area from its scroll position and
// says whether more lines lie below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/colour_roles.h"
#include "marc/marc.h"
#include "platform/platform.h"
#include "screen/convert.h"

namespace vellumin {

struct ViewScroll {
    std::int16_t fields_scroll = 0;  // display lines skipped above row 2
    std::int16_t raw_scroll = 0;
    std::int16_t fields_more = 0;    // 1 while lines remain below the work area
    std::int16_t raw_more = 0;
};

void show_fields_view(Platform& platform, MarcRecord& record, ViewerCharset charset, ViewScroll& scroll);
// The same with every match of a search text (folded, see search_text.h) in a
// record text marked in MATCH_ATTRIBUTE.
inline constexpr std::uint8_t MATCH_ATTRIBUTE = role_attribute(ColourRole::Match);
void show_fields_view(Platform& platform, MarcRecord& record, ViewerCharset charset, ViewScroll& scroll,
                      const std::u32string& highlight);
// The display line (0 = the leader's) on which the first match of highlight
// begins, or -1 when the texts hold none.
int fields_view_match_line(const TextScreen& screen, MarcRecord& record, ViewerCharset charset,
                           const std::u32string& highlight);
void show_raw_view(Platform& platform, const MarcRecord& record, ViewScroll& scroll);

// How many display lines each view has for a record on this screen, so a scroll
// position can be kept in reach when the width changes.
int fields_view_lines(const TextScreen& screen, MarcRecord& record, ViewerCharset charset);
int raw_view_lines(const TextScreen& screen, const MarcRecord& record);

// One display line of a decoded text wrapped at a width: characters first to
// end - 1 and the cells they take.
struct TextLine {
    std::size_t first, end;
    int cells;
    bool operator==(const TextLine&) const = default;
};
// A decoded text cut into lines of at most width cells, by display cells: a
// wide character that does not fit at the end of a line starts the next, marks
// stay with their character. An empty text is one empty line.
std::vector<TextLine> wrap_display(const DecodedText& text, int width);

}  // namespace vellumin
