// The two record views. Both compose 78-character lines and write them at
// column 2 of rows 2 to 24, so columns 1 and 80 and the rows above and below
// stay as the frame drew them. Scrolling skips whole display lines from the top;
// each call redraws the whole work area and says whether lines remain below it.
// The Fields view walks the parsed list and decodes texts for display, laying
// them out by the cells their characters take; the raw view shows the record's
// bytes as read, 78 to a line, unconverted.
#include "screen/views.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/unicode_text.h"

namespace vellumin {

namespace {

constexpr int VIEW_COLUMN = 2;             // line position 1 stands in this screen column
constexpr std::size_t PREFIX_LENGTH = 9;   // tag, indicators, code and blanks before the text
constexpr std::size_t TAG_LENGTH = 3;
constexpr std::size_t INDICATORS_AT = 4;   // positions 5-6, as buffer indexes
constexpr std::size_t INDICATOR_COUNT = 2;
constexpr std::size_t CODE_AT = 7;         // position 8
constexpr const char* LEADER_PREFIX = "ldr      ";
constexpr std::uint8_t FIELD_HEAD_CODE = ' ';
// A replacement for input the conversion could not read stands out from the text.
constexpr std::uint8_t ILL_FORMED_COLOUR = 14;  // yellow, on the views' blue

static_assert(PREFIX_LENGTH + FIELD_TEXT_WIDTH == VIEW_LINE_WIDTH);

// One pass over the work area: the line being composed, how many lines are
// still to be skipped above row 2, and the next row to write.
struct ViewPage {
    TextScreen& screen;
    int skip;
    int row = VIEW_TOP_ROW;
    char line[VIEW_LINE_WIDTH + 1] = {};
    // The text being laid out, decoded, and the characters of one line of it.
    DecodedText decoded;
    std::u32string text_line;
};

ViewPage start_page(TextScreen& screen, std::int16_t scroll) {
    ViewPage page{screen, std::max<int>(scroll, 0), VIEW_TOP_ROW, {}, {}, {}};
    page.line[VIEW_LINE_WIDTH] = '\0';
    set_text_colour(screen, LIGHT_CYAN);
    set_background(screen, BLUE);
    return page;
}

bool page_full(const ViewPage& page) { return page.row > VIEW_BOTTOM_ROW; }

// The composed line is either scrolled away or written, all 78 bytes as glyphs:
// a carriage return or line feed inside a record text must not move the output
// out of the work area.
void emit_line(ViewPage& page) {
    if (page.skip > 0) {
        --page.skip;
        return;
    }
    set_position(page.screen, page.row, VIEW_COLUMN);
    put_counted(page.screen, page.line, VIEW_LINE_WIDTH);
    ++page.row;
}

void blank_remaining_rows(ViewPage& page) {
    std::memset(page.line, ' ', VIEW_LINE_WIDTH);
    for (; page.row <= VIEW_BOTTOM_ROW; ++page.row) put_string_at(page.screen, page.row, VIEW_COLUMN, page.line);
}

// One text line: the prefix composed in positions 1-9, then text characters
// taking `cells` cells, then blanks to the end of the line. Replacement
// characters get their own colour.
void emit_text_line(ViewPage& page, std::size_t first, std::size_t end, int cells) {
    if (page.skip > 0) {
        --page.skip;
        return;
    }
    TextScreen& screen = page.screen;
    set_position(screen, page.row, VIEW_COLUMN);
    put_counted(screen, page.line, PREFIX_LENGTH);
    page.text_line.clear();
    for (std::size_t i = first; i < end; ++i) page.text_line += page.decoded[i].code_point;
    put_code_points(screen, page.text_line);
    static const std::string blanks(FIELD_TEXT_WIDTH, ' ');
    put_counted(screen, blanks.data(), static_cast<std::size_t>(FIELD_TEXT_WIDTH - cells));

    int column = VIEW_COLUMN + static_cast<int>(PREFIX_LENGTH);
    const std::uint8_t attr = static_cast<std::uint8_t>(BLUE * 16 + ILL_FORMED_COLOUR);
    for (std::size_t i = first; i < end; ++i) {
        const int width = display_char(page.decoded[i].code_point).width;
        if (page.decoded[i].ill_formed) set_attr(screen, page.row, column, attr);
        column += width;
    }
    ++page.row;
}

// Lays out one decoded text behind the prefix already composed in positions
// 1-9, 69 cells a line; an empty text still gives its one line. A character
// never straddles two lines: a wide one that does not fit starts the next, and
// combining marks stay with their character. Returns false when the work area
// filled up before the text was done.
bool lay_out_text(ViewPage& page) {
    const DecodedText& text = page.decoded;
    std::size_t first = 0;
    do {
        if (page_full(page)) return false;
        int cells = 0;
        std::size_t end = first;
        while (end < text.size()) {
            const int width = display_char(text[end].code_point).width;
            if (cells + width > FIELD_TEXT_WIDTH) break;
            cells += width;
            ++end;
        }
        emit_text_line(page, first, end, cells);
        first = end;
        std::memset(page.line, ' ', PREFIX_LENGTH);  // continuation lines
    } while (first < text.size());
    return true;
}

bool show_node_text(ViewPage& page, const FieldNode& node, ViewerCharset charset) {
    decode_for_display(node.text, charset, page.decoded);
    return lay_out_text(page);
}

void put_tag(ViewPage& page, const FieldNode& node) {
    const char* end = std::find(node.tag, node.tag + TAG_LENGTH, '\0');
    std::size_t length = static_cast<std::size_t>(end - node.tag);
    std::memcpy(page.line, node.tag, length);
    std::memset(page.line + length, ' ', TAG_LENGTH - length);
}

// A head text shorter than two characters (a malformed field) leaves blanks
// where its indicators are missing; anything after the first two is not shown.
void put_indicators(ViewPage& page, const FieldNode& head) {
    std::size_t length = std::min(std::strlen(head.text.c_str()), INDICATOR_COUNT);
    std::memset(page.line + INDICATORS_AT, ' ', INDICATOR_COUNT);
    std::memcpy(page.line + INDICATORS_AT, head.text.data(), length);
}

}  // namespace

void show_fields_view(Platform& platform, MarcRecord& record, ViewerCharset charset, ViewScroll& scroll) {
    ViewPage page = start_page(platform.screen(), scroll.fields_scroll);
    scroll.fields_more = 1;

    std::memcpy(page.line, LEADER_PREFIX, PREFIX_LENGTH);
    std::memcpy(page.line + PREFIX_LENGTH, record.leader, LEADER_LENGTH);
    std::memset(page.line + PREFIX_LENGTH + LEADER_LENGTH, ' ', FIELD_TEXT_WIDTH - LEADER_LENGTH);
    emit_line(page);

    FieldNode* node = first_node(record);
    while (node != nullptr) {
        std::memset(page.line, ' ', PREFIX_LENGTH);
        put_tag(page, *node);
        const FieldNode* after = node->next.get();
        if (after == nullptr || after->code == FIELD_HEAD_CODE) {
            // A control field, or a data field without subfields: its whole text.
            if (!show_node_text(page, *node, charset)) return;
            node = next_field(record);
            continue;
        }
        put_indicators(page, *node);
        for (FieldNode* sub = next_subfield(record); sub != nullptr; sub = next_subfield(record)) {
            page.line[CODE_AT] = static_cast<char>(sub->code);
            if (!show_node_text(page, *sub, charset)) return;
        }
        node = record.cursor;  // next_subfield left it on the next field head
    }

    blank_remaining_rows(page);
    scroll.fields_more = 0;
}

void show_raw_view(Platform& platform, const MarcRecord& record, ViewScroll& scroll) {
    ViewPage page = start_page(platform.screen(), scroll.raw_scroll);
    scroll.raw_more = 1;

    if (record.raw != nullptr) {
        // Lines follow byte offsets: line i holds bytes 78 i to 78 i + 77. The
        // zero byte after the image, or one inside it, ends the text.
        const std::uint8_t* bytes = record.raw.get();
        do {
            if (page_full(page)) return;
            std::size_t count = 0;
            while (count < static_cast<std::size_t>(VIEW_LINE_WIDTH) && bytes[count] != 0) ++count;
            std::memcpy(page.line, bytes, count);
            std::memset(page.line + count, ' ', VIEW_LINE_WIDTH - count);
            bytes += count;
            emit_line(page);
        } while (*bytes != 0);
    }

    blank_remaining_rows(page);
    scroll.raw_more = 0;
}

}  // namespace vellumin
