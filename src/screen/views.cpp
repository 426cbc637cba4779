// The two record views, each its line source drawn by show_view.
#include "screen/views.h"

#include "screen/layout.h"

namespace vellumin {

// The line source holds only a reference to lines; as a temporary it lives until show_view
// returns, so lines has to last just as long.
void show_fields_view(Platform& platform, const FieldLines& lines, ViewScroll& scroll) {
    show_view(platform, FieldsViewLines(lines), scroll);
}

void show_fields_view(Platform& platform, const MarcRecord& record, ViewerCharset charset, ViewScroll& scroll,
                      const std::u32string& highlight) {
    FieldLines lines;
    fields_view_lines(platform.screen(), record, charset, highlight, lines);
    show_fields_view(platform, lines, scroll);
}

// The layout follows the screen's present width, so lines kept across a change of width must be
// laid out again.
void fields_view_lines(const TextScreen& screen, const MarcRecord& record, ViewerCharset charset,
                       const std::u32string& highlight, FieldLines& lines) {
    lay_out_field_lines(record, charset, screen_layout(screen).view_line_width, highlight, lines);
}

void show_raw_view(Platform& platform, const MarcRecord& record, ViewScroll& scroll) {
    show_view(platform, RawViewLines(record, screen_layout(platform.screen()).view_line_width), scroll);
}

// Builds the same line source as show_raw_view at the same width, so the count agrees with what is
// drawn; without an image it is 0.
int raw_view_lines(const TextScreen& screen, const MarcRecord& record) {
    return RawViewLines(record, screen_layout(screen).view_line_width).line_count();
}

}  // namespace vellumin
