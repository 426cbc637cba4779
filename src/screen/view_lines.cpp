// The line sources of the views and the one drawing of them. Every source
// composes lines as wide as the work area, written from column 2 of rows 2 to
// the last but one, so the first and last columns and the rows above and below
// stay as the frame drew them. Scrolling skips whole display lines from the
// top; each drawing redraws the whole work area.
#include "screen/view_lines.h"

#include <algorithm>

#include "platform/colour_roles.h"
#include "platform/cp866.h"
#include "screen/layout.h"

namespace vellumin {

namespace {

constexpr std::uint8_t VIEW_ATTRIBUTE = role_attribute(ColourRole::WorkArea);
constexpr std::uint8_t MATCH_CELL_ATTRIBUTE = role_attribute(ColourRole::Match);
// A line a rule warning concerns shows this in the blank after its tag.
constexpr char32_t WARNING_MARK = U'!';

std::uint8_t attribute_of(CellMark mark) {
    switch (mark) {
    case CellMark::IllFormed:
        // A replacement for input the conversion could not read stands out from the text.
        return role_attribute(ColourRole::IllFormed);
    case CellMark::Match:
        return MATCH_CELL_ATTRIBUTE;
    case CellMark::Name:
        // The schema's words stand apart from the record's own.
        return role_attribute(ColourRole::Name);
    case CellMark::Code:
        return role_attribute(ColourRole::Code);
    case CellMark::Text:
        break;
    }
    return VIEW_ATTRIBUTE;
}

void add_mark(Cell& cell, char32_t mark) {
    for (char32_t& slot : cell.marks) {
        if (slot == 0) {
            slot = mark;
            return;
        }
    }
}

}  // namespace

// The prefix, then the text's characters, a wide one over two cells, a mark
// over the cell before it.
void FieldsViewLines::compose(int n, std::vector<Cell>& cells) const {
    const FieldLine& line = lines_.lines[static_cast<std::size_t>(n)];
    const std::size_t width = cells.size();
    const bool line_layout = lines_.layout == TextLayout::Lines;
    const std::size_t prefix_length = lines_.prefix_length();
    std::size_t at = 0;
    for (; at < prefix_length && at < width; ++at) {
        cells[at].ch = cp866_glyph(static_cast<std::uint8_t>(line.prefix.bytes[at]));
        if (line.prefix_in_match(at)) {
            cells[at].attr = MATCH_CELL_ATTRIBUTE;
        } else if (line_layout && at < LINES_TAG_AT + TAG_LENGTH && cells[at].ch != U' ') {
            cells[at].attr = role_attribute(ColourRole::Code);
        }
    }
    // A line a rule warning concerns: a mark in the blank after its tag.
    const std::size_t warning_at = line_layout ? LINES_TAG_AT + TAG_LENGTH : TAG_LENGTH;
    if (line.notes >= 0 && !lines_.notes[static_cast<std::size_t>(line.notes)].warning.empty() && warning_at < width) {
        cells[warning_at].ch = WARNING_MARK;
        cells[warning_at].attr = role_attribute(ColourRole::WarningMark);
    }
    // A subfield code above 0x7F is a character of the record's own set: it
    // shows as the conversion reads it, marks and all, in its one cell.
    if (const CodeGlyph* glyph =
            line_layout ? nullptr : lines_.high_code_glyph(static_cast<std::uint8_t>(line.prefix.bytes[CODE_AT]));
        glyph != nullptr && CODE_AT < width) {
        cells[CODE_AT].ch = glyph->ch;
        for (std::size_t i = 0; i < glyph->marks.size() && i < MAX_CELL_MARKS; ++i) cells[CODE_AT].marks[i] = glyph->marks[i];
    }
    at = std::min(at + line.indent, width);
    for (std::size_t i = line.first; i < line.end; ++i) {
        const LineChar& c = lines_.chars[i];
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

RawViewLines::RawViewLines(const MarcRecord& record, int line_width) : bytes_(record.raw.get()) {
    if (bytes_ == nullptr) return;
    const auto width = static_cast<std::size_t>(std::max(line_width, 1));
    std::size_t at = 0;
    do {
        std::size_t count = 0;
        while (count < width && bytes_[at + count] != 0) ++count;
        starts_.push_back({at, count});
        at += count;
    } while (bytes_[at] != 0);
}

// A line of bytes is written as glyphs, all of them: a carriage return or line
// feed inside a record text must not move the output out of the work area.
HeadedViewLines::HeadedViewLines(const std::string& head, ColourRole role, int line_width,
                                 std::unique_ptr<ViewLines> below)
    : attribute_(role_attribute(role)), below_(std::move(below)) {
    const auto width = static_cast<std::size_t>(std::max(line_width, 1));
    for (std::size_t start = 0; start < head.size(); start += width) head_.push_back(head.substr(start, width));
}

void HeadedViewLines::compose(int n, std::vector<Cell>& cells) const {
    const auto heads = static_cast<int>(head_.size());
    if (n >= heads) {
        below_->compose(n - heads, cells);
        return;
    }
    const std::string& line = head_[static_cast<std::size_t>(n)];
    for (Cell& cell : cells) cell.attr = attribute_;
    const std::size_t count = std::min(line.size(), cells.size());
    for (std::size_t i = 0; i < count; ++i) cells[i].ch = cp866_glyph(static_cast<std::uint8_t>(line[i]));
}

void RawViewLines::compose(int n, std::vector<Cell>& cells) const {
    const Span span = starts_[static_cast<std::size_t>(n)];
    const std::size_t count = std::min(span.count, cells.size());
    for (std::size_t i = 0; i < count; ++i) cells[i].ch = cp866_glyph(bytes_[span.first + i]);
}

void show_view(Platform& platform, const ViewLines& lines, ViewScroll& scroll) {
    TextScreen& screen = platform.screen();
    set_colours(screen, ColourRole::WorkArea);
    const ScreenLayout layout = screen_layout(screen);
    const int first = std::max(scroll.top, 0);
    const int count = lines.line_count();
    Cell blank;
    blank.attr = VIEW_ATTRIBUTE;
    std::vector<Cell> cells;
    for (int row = VIEW_TOP_ROW; row <= layout.view_bottom_row; ++row) {
        cells.assign(static_cast<std::size_t>(std::max(layout.view_line_width, 0)), blank);
        const int index = first + row - VIEW_TOP_ROW;
        if (index < count) lines.compose(index, cells);
        put_cells(screen, row, VIEW_COLUMN, cells.data(), cells.size());
    }
    scroll.more = first + layout.view_rows() < count;
    set_position(screen, layout.view_bottom_row, layout.columns);
}

int most_scroll(const ViewLines& lines, int rows) { return std::max(0, lines.line_count() - rows); }

}  // namespace vellumin
