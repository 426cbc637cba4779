// The two record views. Both compose lines as wide as the work area and write
// them from column 2 of rows 2 to the last but one, so the first and last
// columns and the rows above and below stay as the frame drew them. Scrolling
// skips whole display lines from the top; each call redraws the whole work area
// and says whether lines remain below it. The Fields view draws the lines laid
// out in screen/field_lines.cpp, cell for cell; the raw view shows the record's
// bytes as read, unconverted, one code page 866 glyph a byte.
#include "screen/views.h"

#include <algorithm>
#include <string>

#include "platform/cp866.h"
#include "screen/layout.h"

namespace vellumin {

namespace {

constexpr std::uint8_t VIEW_ATTRIBUTE = role_attribute(ColourRole::WorkArea);
// A replacement for input the conversion could not read stands out from the text.
constexpr std::uint8_t ILL_FORMED_ATTRIBUTE = role_attribute(ColourRole::IllFormed);
// The schema's words stand apart from the record's own.
constexpr std::uint8_t NAME_ATTRIBUTE = role_attribute(ColourRole::Name);
// A line a rule warning concerns shows this in the blank after its tag.
constexpr std::size_t WARNING_MARK_AT = TAG_LENGTH;
constexpr char32_t WARNING_MARK = U'!';

std::uint8_t attribute_of(CellMark mark) {
    switch (mark) {
    case CellMark::IllFormed:
        return ILL_FORMED_ATTRIBUTE;
    case CellMark::Match:
        return MATCH_ATTRIBUTE;
    case CellMark::Name:
        return NAME_ATTRIBUTE;
    case CellMark::Text:
        break;
    }
    return VIEW_ATTRIBUTE;
}

// The views' colours for what comes after them, and the rows of the work area.
ScreenLayout start_view(TextScreen& screen) {
    set_colours(screen, ColourRole::WorkArea);
    return screen_layout(screen);
}

// Every view leaves the text position after the last cell of the work area.
void end_view(TextScreen& screen, const ScreenLayout& layout) {
    set_position(screen, layout.view_bottom_row, layout.columns);
}

void add_mark(Cell& cell, char32_t mark) {
    for (char32_t& slot : cell.marks) {
        if (slot == 0) {
            slot = mark;
            return;
        }
    }
}

// One display line into cells, which hold blanks in the views' colours: the
// prefix, then the text's characters, a wide one over two cells, a mark over
// the cell before it. What would pass the end of the cells is left out.
void compose_line(const FieldLines& lines, const FieldLine& line, std::vector<Cell>& cells) {
    const std::size_t width = cells.size();
    std::size_t at = 0;
    for (; at < PREFIX_LENGTH && at < width; ++at) {
        cells[at].ch = cp866_glyph(static_cast<std::uint8_t>(line.prefix.bytes[at]));
        if (line.prefix_in_match(at)) cells[at].attr = MATCH_ATTRIBUTE;
    }
    // A line a rule warning concerns: a mark between its tag and indicators.
    if (line.notes >= 0 && !lines.notes[static_cast<std::size_t>(line.notes)].warning.empty() && WARNING_MARK_AT < width) {
        cells[WARNING_MARK_AT].ch = WARNING_MARK;
        cells[WARNING_MARK_AT].attr = role_attribute(ColourRole::WarningMark);
    }
    // A subfield code above 0x7F is a character of the record's own set: it
    // shows as the conversion reads it, marks and all, in its one cell.
    if (const CodeGlyph* glyph = lines.high_code_glyph(static_cast<std::uint8_t>(line.prefix.bytes[CODE_AT]));
        glyph != nullptr && CODE_AT < width) {
        cells[CODE_AT].ch = glyph->ch;
        for (std::size_t i = 0; i < glyph->marks.size() && i < MAX_CELL_MARKS; ++i) cells[CODE_AT].marks[i] = glyph->marks[i];
    }
    at = std::min(at + line.indent, width);
    for (std::size_t i = line.first; i < line.end; ++i) {
        const LineChar& c = lines.chars[i];
        const std::uint8_t attr = attribute_of(c.mark);
        if (c.width == 0) {
            // The prefix stands before every text, so there is always a cell before.
            std::size_t under = at - 1;
            if (cells[under].ch == CONTINUATION) --under;
            add_mark(cells[under], c.ch);
            if (c.mark == CellMark::Match) cells[under].attr = attr;
            continue;
        }
        if (at + c.width > width) break;
        cells[at].ch = c.ch;
        cells[at].attr = attr;
        if (c.width == 2) {
            cells[at + 1].ch = CONTINUATION;
            cells[at + 1].attr = attr;
        }
        at += c.width;
    }
}

void draw_rows(TextScreen& screen, const ScreenLayout& layout, int first_row_line, const FieldLines& lines) {
    Cell blank;
    blank.attr = VIEW_ATTRIBUTE;
    std::vector<Cell> cells;
    for (int row = VIEW_TOP_ROW; row <= layout.view_bottom_row; ++row) {
        cells.assign(static_cast<std::size_t>(std::max(layout.view_line_width, 0)), blank);
        const int index = first_row_line + row - VIEW_TOP_ROW;
        if (index < lines.line_count()) compose_line(lines, lines.lines[static_cast<std::size_t>(index)], cells);
        put_cells(screen, row, VIEW_COLUMN, cells.data(), cells.size());
    }
}

// The raw view: line i holds bytes w i to w i + w - 1 of the image, w the line
// width. The zero byte after the image, or one inside it, ends the text. Calls
// line(bytes, count) for each line in turn until it returns false.
template <typename Line>
int walk_raw_lines(const MarcRecord& record, int line_width, Line line) {
    if (record.raw == nullptr) return 0;
    const auto width = static_cast<std::size_t>(std::max(line_width, 1));
    const std::uint8_t* bytes = record.raw.get();
    int count_of_lines = 0;
    do {
        std::size_t count = 0;
        while (count < width && bytes[count] != 0) ++count;
        ++count_of_lines;
        if (!line(reinterpret_cast<const char*>(bytes), count)) break;
        bytes += count;
    } while (*bytes != 0);
    return count_of_lines;
}

}  // namespace

void show_fields_view(Platform& platform, const FieldLines& lines, ViewScroll& scroll) {
    TextScreen& screen = platform.screen();
    const ScreenLayout layout = start_view(screen);
    const int first = std::max(scroll.fields_scroll, 0);
    draw_rows(screen, layout, first, lines);
    scroll.fields_more = first + layout.view_rows() < lines.line_count();
    end_view(screen, layout);
}

void show_fields_view(Platform& platform, const MarcRecord& record, ViewerCharset charset, ViewScroll& scroll,
                      const std::u32string& highlight) {
    FieldLines lines;
    fields_view_lines(platform.screen(), record, charset, highlight, lines);
    show_fields_view(platform, lines, scroll);
}

void fields_view_lines(const TextScreen& screen, const MarcRecord& record, ViewerCharset charset,
                       const std::u32string& highlight, FieldLines& lines) {
    lay_out_field_lines(record, charset, screen_layout(screen).view_line_width, highlight, lines);
}

void show_raw_view(Platform& platform, const MarcRecord& record, ViewScroll& scroll) {
    TextScreen& screen = platform.screen();
    const ScreenLayout layout = start_view(screen);
    const int first = std::max(scroll.raw_scroll, 0);
    const std::string blanks(static_cast<std::size_t>(std::max(layout.view_line_width, 0)), ' ');
    int row = VIEW_TOP_ROW;
    int line_index = 0;
    scroll.raw_more = false;
    // A line of bytes is written as glyphs, all of them, padded to the line
    // width: a carriage return or line feed inside a record text must not move
    // the output out of the work area.
    walk_raw_lines(record, layout.view_line_width, [&](const char* bytes, std::size_t count) {
        if (line_index++ < first) return true;
        if (row > layout.view_bottom_row) {
            scroll.raw_more = true;
            return false;
        }
        set_position(screen, row++, VIEW_COLUMN);
        put_counted(screen, bytes, count);
        put_counted(screen, blanks.data(), blanks.size() - std::min(count, blanks.size()));
        return true;
    });
    for (; row <= layout.view_bottom_row; ++row) {
        set_position(screen, row, VIEW_COLUMN);
        put_counted(screen, blanks.data(), blanks.size());
    }
    end_view(screen, layout);
}

int raw_view_lines(const TextScreen& screen, const MarcRecord& record) {
    return walk_raw_lines(record, screen_layout(screen).view_line_width, [](const char*, std::size_t) { return true; });
}

}  // namespace vellumin
