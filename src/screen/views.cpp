// The two record views. Both compose lines as wide as the work area and write
// them from column 2 of rows 2 to the last but one, so the first and last
// columns and the rows above and below stay as the frame drew them. Scrolling
// skips whole display lines from the top; each call redraws the whole work area
// and says whether lines remain below it. The Fields view walks the parsed list
// and decodes texts for display, laying them out by the cells their characters
// take; the raw view shows the record's bytes as read, unconverted, one code
// page 866 glyph a byte.
#include "screen/views.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/cp866.h"
#include "platform/unicode_text.h"
#include "screen/layout.h"
#include "screen/search_text.h"

namespace vellumin {

namespace {

constexpr std::size_t TAG_LENGTH = 3;
constexpr std::size_t INDICATORS_AT = 4;   // positions 5-6, as buffer indexes
constexpr std::size_t INDICATOR_COUNT = 2;
constexpr std::size_t CODE_AT = 7;         // position 8
constexpr const char* LEADER_PREFIX = "ldr      ";
constexpr std::uint8_t FIELD_HEAD_CODE = ' ';
constexpr std::uint8_t FIRST_HIGH_BYTE = 0x80;
constexpr auto PREFIX_LENGTH = static_cast<std::size_t>(FIELD_PREFIX_WIDTH);
// A replacement for input the conversion could not read stands out from the text.

// One pass over the work area: the prefix of the line being composed, how many
// lines are still to be skipped above row 2, and the next row to write. A pass
// without a screen only counts lines: it draws nothing and never fills up.
struct ViewPage {
    TextScreen* screen;
    ScreenLayout layout;
    int skip;
    int row = VIEW_TOP_ROW;
    int lines = 0;
    char prefix[FIELD_PREFIX_WIDTH + 1] = {};
    // The conversion the texts are read with, and a subfield code above 0x7F too.
    ViewerCharset charset = ViewerCharset::Dos;
    // The text being laid out, decoded, and the characters of one line of it.
    DecodedText decoded{};
    std::u32string text_line{};
    // The search text to mark, folded; which decoded characters are in a match;
    // the first line that holds one.
    const std::u32string* highlight = nullptr;
    std::vector<bool> marked{};
    std::u32string folded{};
    std::vector<std::size_t> starts{};
    int first_match_line = -1;
    // The cells of the prefix that are in a match: a tag or an indicator pair
    // holding the search text.
    bool prefix_marked[FIELD_PREFIX_WIDTH] = {};
};

// Marks count cells of the prefix from at when their characters, shown as
// code page 866 glyphs, hold the search text.
void mark_prefix(ViewPage& page, std::size_t at, std::size_t count) {
    if (page.highlight == nullptr || page.highlight->empty()) return;
    std::u32string shown;
    for (std::size_t i = at; i < at + count; ++i) shown += fold_case(cp866_glyph(static_cast<std::uint8_t>(page.prefix[i])));
    find_matches(shown, *page.highlight, page.starts);
    for (std::size_t start : page.starts) {
        for (std::size_t i = start; i < start + page.highlight->size() && i < count; ++i) page.prefix_marked[at + i] = true;
    }
    if (!page.starts.empty() && page.first_match_line < 0) page.first_match_line = page.lines;
}

ViewPage start_page(TextScreen& screen, std::int16_t scroll) {
    ViewPage page{&screen, screen_layout(screen), std::max<int>(scroll, 0)};
    set_colours(screen, ColourRole::WorkArea);
    return page;
}

ViewPage counting_page(const TextScreen& screen) { return ViewPage{nullptr, screen_layout(screen), 0}; }

bool page_full(const ViewPage& page) { return page.screen != nullptr && page.row > page.layout.view_bottom_row; }

// Whether the next line is written (the position is then at its start) or
// scrolled away; moves on either way.
bool take_line(ViewPage& page) {
    ++page.lines;
    if (page.screen == nullptr) return false;
    if (page.skip > 0) {
        --page.skip;
        return false;
    }
    set_position(*page.screen, page.row, VIEW_COLUMN);
    ++page.row;
    return true;
}

void put_blanks(TextScreen& screen, int count) {
    if (count <= 0) return;
    const std::string blanks(static_cast<std::size_t>(count), ' ');
    put_counted(screen, blanks.data(), blanks.size());
}

// A line of bytes written as glyphs, all of them, padded to the line width: a
// carriage return or line feed inside a record text must not move the output
// out of the work area.
void emit_byte_line(ViewPage& page, const char* bytes, std::size_t count) {
    if (!take_line(page)) return;
    put_counted(*page.screen, bytes, count);
    put_blanks(*page.screen, page.layout.view_line_width - static_cast<int>(count));
}

void blank_remaining_rows(ViewPage& page) {
    if (page.screen == nullptr) return;
    for (; page.row <= page.layout.view_bottom_row; ++page.row) {
        set_position(*page.screen, page.row, VIEW_COLUMN);
        put_blanks(*page.screen, page.layout.view_line_width);
    }
}

// One text line: the prefix composed in positions 1-9, then text characters
// taking `cells` cells, then blanks to the end of the line. Replacement
// characters get their own colour.
void emit_text_line(ViewPage& page, const TextLine& line) {
    if (!take_line(page)) return;
    TextScreen& screen = *page.screen;
    const int row = page.row - 1;
    put_counted(screen, page.prefix, PREFIX_LENGTH);
    if (const auto code = static_cast<std::uint8_t>(page.prefix[CODE_AT]); code >= FIRST_HIGH_BYTE) {
        // The other prefix characters are ASCII in every conversion, but such
        // a code is a character of the record's own set.
        const CodeGlyph glyph = code_glyph(code, page.charset);
        set_position(screen, row, VIEW_COLUMN + static_cast<int>(CODE_AT));
        put_code_points(screen, std::u32string(1, glyph.ch) + glyph.marks);
        set_position(screen, row, VIEW_COLUMN + static_cast<int>(PREFIX_LENGTH));
    }
    for (std::size_t i = 0; i < PREFIX_LENGTH; ++i) {
        if (page.prefix_marked[i]) set_attr(screen, row, VIEW_COLUMN + static_cast<int>(i), MATCH_ATTRIBUTE);
    }
    page.text_line.clear();
    for (std::size_t i = line.first; i < line.end; ++i) page.text_line += page.decoded[i].code_point;
    put_code_points(screen, page.text_line);
    put_blanks(screen, page.layout.field_text_width - line.cells);

    int column = VIEW_COLUMN + FIELD_PREFIX_WIDTH;
    const std::uint8_t attr = role_attribute(ColourRole::IllFormed);
    for (std::size_t i = line.first; i < line.end; ++i) {
        const int width = display_char(page.decoded[i].code_point).width;
        if (!page.marked.empty() && page.marked[i]) {
            for (int k = 0; k < std::max(width, 1); ++k) set_attr(screen, row, column + k, MATCH_ATTRIBUTE);
        } else if (page.decoded[i].ill_formed) {
            set_attr(screen, row, column, attr);
        }
        column += width;
    }
}

// Marks the characters of the decoded text that lie in a match of the search text.
void mark_matches(ViewPage& page) {
    page.marked.clear();
    if (page.highlight == nullptr || page.highlight->empty()) return;
    fold_decoded(page.decoded, page.folded);
    find_matches(page.folded, *page.highlight, page.starts);
    if (page.starts.empty()) return;
    page.marked.assign(page.decoded.size(), false);
    for (std::size_t start : page.starts) {
        for (std::size_t i = start; i < start + page.highlight->size() && i < page.marked.size(); ++i) page.marked[i] = true;
    }
}

// Lays out the decoded text behind the prefix already composed, wrapped at the
// text width; an empty text still gives its one line. Returns false when the
// work area filled up before the text was done.
bool lay_out_text(ViewPage& page) {
    for (const TextLine& line : wrap_display(page.decoded, page.layout.field_text_width)) {
        if (page_full(page)) return false;
        if (page.first_match_line < 0 && !page.marked.empty() &&
            std::find(page.marked.begin() + static_cast<std::ptrdiff_t>(line.first),
                      page.marked.begin() + static_cast<std::ptrdiff_t>(line.end), true) !=
                page.marked.begin() + static_cast<std::ptrdiff_t>(line.end)) {
            page.first_match_line = page.lines;
        }
        emit_text_line(page, line);
        std::memset(page.prefix, ' ', PREFIX_LENGTH);  // continuation lines
        std::fill(std::begin(page.prefix_marked), std::end(page.prefix_marked), false);
    }
    return true;
}

bool show_node_text(ViewPage& page, const FieldNode& node, ViewerCharset charset) {
    decode_for_display(node.text, charset, page.decoded);
    mark_matches(page);
    return lay_out_text(page);
}

void put_tag(ViewPage& page, const FieldNode& node) {
    const char* end = std::find(node.tag, node.tag + TAG_LENGTH, '\0');
    std::size_t length = static_cast<std::size_t>(end - node.tag);
    std::memcpy(page.prefix, node.tag, length);
    std::memset(page.prefix + length, ' ', TAG_LENGTH - length);
}

// A head text shorter than two characters (a malformed field) leaves blanks
// where its indicators are missing; anything after the first two is not shown.
void put_indicators(ViewPage& page, const FieldNode& head) {
    std::size_t length = std::min(std::strlen(head.text.c_str()), INDICATOR_COUNT);
    std::memset(page.prefix + INDICATORS_AT, ' ', INDICATOR_COUNT);
    std::memcpy(page.prefix + INDICATORS_AT, head.text.data(), length);
}

// The whole Fields view from the page's scroll position; false when the work
// area filled up before the record was done.
bool lay_out_fields(ViewPage& page, MarcRecord& record, ViewerCharset charset) {
    page.charset = charset;
    // The leader is shown as it is, byte for byte, without conversion.
    if (take_line(page)) {
        put_counted(*page.screen, LEADER_PREFIX, PREFIX_LENGTH);
        put_counted(*page.screen, record.leader, LEADER_LENGTH);
        put_blanks(*page.screen, page.layout.field_text_width - LEADER_LENGTH);
    }

    FieldNode* node = first_node(record);
    while (node != nullptr) {
        std::memset(page.prefix, ' ', PREFIX_LENGTH);
        std::fill(std::begin(page.prefix_marked), std::end(page.prefix_marked), false);
        put_tag(page, *node);
        mark_prefix(page, 0, TAG_LENGTH);
        const FieldNode* after = node->next.get();
        if (after == nullptr || after->code == FIELD_HEAD_CODE) {
            // A control field, or a data field without subfields: its whole text.
            if (!show_node_text(page, *node, charset)) return false;
            node = next_field(record);
            continue;
        }
        put_indicators(page, *node);
        mark_prefix(page, INDICATORS_AT, INDICATOR_COUNT);
        for (FieldNode* sub = next_subfield(record); sub != nullptr; sub = next_subfield(record)) {
            page.prefix[CODE_AT] = static_cast<char>(sub->code);
            if (!show_node_text(page, *sub, charset)) return false;
        }
        node = record.cursor;  // next_subfield left it on the next field head
    }
    return true;
}

// The raw view: line i holds bytes w i to w i + w - 1 of the image, w the line
// width. The zero byte after the image, or one inside it, ends the text.
bool lay_out_raw(ViewPage& page, const MarcRecord& record) {
    if (record.raw == nullptr) return true;
    const auto width = static_cast<std::size_t>(page.layout.view_line_width);
    const std::uint8_t* bytes = record.raw.get();
    do {
        if (page_full(page)) return false;
        std::size_t count = 0;
        while (count < width && bytes[count] != 0) ++count;
        emit_byte_line(page, reinterpret_cast<const char*>(bytes), count);
        bytes += count;
    } while (*bytes != 0);
    return true;
}

}  // namespace

std::vector<TextLine> wrap_display(const DecodedText& text, int width) {
    std::vector<TextLine> lines;
    std::size_t first = 0;
    do {
        int cells = 0;
        std::size_t end = first;
        while (end < text.size()) {
            const int cell_width = display_char(text[end].code_point).width;
            if (cells + cell_width > width) break;
            cells += cell_width;
            ++end;
        }
        if (end == first && end < text.size()) {
            // A width too small for even one character: it gets a line of its
            // own, so the text still comes to an end.
            cells = display_char(text[end].code_point).width;
            ++end;
        }
        lines.push_back({first, end, cells});
        first = end;
    } while (first < text.size());
    return lines;
}

void show_fields_view(Platform& platform, MarcRecord& record, ViewerCharset charset, ViewScroll& scroll) {
    show_fields_view(platform, record, charset, scroll, std::u32string());
}

void show_fields_view(Platform& platform, MarcRecord& record, ViewerCharset charset, ViewScroll& scroll,
                      const std::u32string& highlight) {
    ViewPage page = start_page(platform.screen(), scroll.fields_scroll);
    page.highlight = &highlight;
    scroll.fields_more = 1;
    if (!lay_out_fields(page, record, charset)) return;
    blank_remaining_rows(page);
    scroll.fields_more = 0;
}

int fields_view_match_line(const TextScreen& screen, MarcRecord& record, ViewerCharset charset,
                           const std::u32string& highlight) {
    ViewPage page = counting_page(screen);
    page.highlight = &highlight;
    lay_out_fields(page, record, charset);
    return page.first_match_line;
}

void show_raw_view(Platform& platform, const MarcRecord& record, ViewScroll& scroll) {
    ViewPage page = start_page(platform.screen(), scroll.raw_scroll);
    scroll.raw_more = 1;
    if (!lay_out_raw(page, record)) return;
    blank_remaining_rows(page);
    scroll.raw_more = 0;
}

int fields_view_lines(const TextScreen& screen, MarcRecord& record, ViewerCharset charset) {
    ViewPage page = counting_page(screen);
    lay_out_fields(page, record, charset);
    return page.lines;
}

int raw_view_lines(const TextScreen& screen, const MarcRecord& record) {
    ViewPage page = counting_page(screen);
    lay_out_raw(page, record);
    return page.lines;
}

}  // namespace vellumin
