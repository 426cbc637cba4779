// The hex form of the raw view: how many bytes a line holds at each width and
// how wide the offsets are; its lines at 80 and at 132 columns, a zero byte
// among them, the last line's blanks, the marked byte, scrolling and the flag
// of lines below; and the frame around the work area left alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_platform.h"
#include "screen/hex_view.h"
#include "support/screen_helpers.h"
#include "view_fixtures.h"

namespace vellumin {
namespace {

using test::row_text;
using test::set_raw;
using test::span_has_attr;

TEST(HexLayout, AsManyBytesALineAsTheWidthTakesAMultipleOfEightWhereOneFits) {
    struct Row {
        const char* name;
        int width;
        std::int64_t size;
        int bytes_per_line, offset_digits;
    };
    const Row rows[] = {
        {"80 columns", 78, 500, 16, 5},
        {"132 columns", 130, 500, 32, 5},
        {"a record of the most bytes a length can state", 78, 99999, 16, 5},
        {"more than 100000 bytes", 78, 100001, 16, 6},
        {"40 columns", 38, 500, 8, 5},
        {"too narrow for eight", 20, 500, 3, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HexLayout layout = hex_layout(row.width, row.size);
        EXPECT_EQ(layout.bytes_per_line, row.bytes_per_line);
        EXPECT_EQ(layout.offset_digits, row.offset_digits);
    }
}

// n bytes counting up from first.
std::string counting_bytes(int first, int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(first + i);
    return bytes;
}

TEST(HexView, LinesAt80And132ColumnsWithTheMarkedByte) {
    // 40 bytes from '0' on, a zero byte at 33, the byte at 20 marked.
    std::string bytes = counting_bytes('0', 40);
    bytes[33] = '\0';
    struct Row {
        const char* name;
        int columns;
        std::vector<std::string> lines;  // rows 2 on, from column 2, trailing blanks dropped
        int mark_row, mark_hex_column, mark_glyph_column;  // where byte 20 stands
    };
    const Row rows[] = {
        {"80 columns",
         80,
         {"00000: 3031 3233 3435 3637 3839 3a3b 3c3d 3e3f  0123456789:;<=>?",
          "00016: 4041 4243 4445 4647 4849 4a4b 4c4d 4e4f  @ABCDEFGHIJKLMNO",
          "00032: 5000 5253 5455 5657                      P RSTUVW"},
         3, 19, 54},
        {"132 columns",
         132,
         {"00000: 3031 3233 3435 3637 3839 3a3b 3c3d 3e3f 4041 4243 4445 4647 4849 4a4b 4c4d 4e4f  "
          "0123456789:;<=>?@ABCDEFGHIJKLMNO",
          "00032: 5000 5253 5455 5657                                                              "
          "P RSTUVW"},
         2, 59, 110},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HeadlessPlatform platform;
        resize_screen(platform.screen(), 25, row.columns);
        test::fill_pattern(platform.screen());
        const TextScreen before = platform.screen();
        MarcRecord record;
        set_raw(record, bytes);
        ViewScroll scroll;
        scroll.more = true;  // must be overwritten
        show_hex_view(platform, record, 20, scroll);
        const TextScreen& screen = platform.screen();
        for (std::size_t i = 0; i < row.lines.size(); ++i) {
            const std::string line = row_text(screen, 2 + static_cast<int>(i), 2, row.columns - 1);
            EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), row.lines[i]) << i;
        }
        const int after = 2 + static_cast<int>(row.lines.size());
        EXPECT_EQ(row_text(screen, after, 2, row.columns - 1), std::string(static_cast<std::size_t>(row.columns - 2), ' '));
        EXPECT_FALSE(scroll.more);
        // Byte 20 ("D", 0x44): its two hex digits and its glyph stand out.
        const int hex_row = row.mark_row, hex_column = row.mark_hex_column, glyph_column = row.mark_glyph_column;
        EXPECT_EQ(row_text(screen, hex_row, hex_column, hex_column + 1), "44");
        EXPECT_EQ(row_text(screen, hex_row, glyph_column, glyph_column), "D");
        EXPECT_TRUE(span_has_attr(screen, hex_row, hex_column, hex_column + 1, 0x4F));
        EXPECT_TRUE(span_has_attr(screen, hex_row, glyph_column, glyph_column, 0x4F));
        EXPECT_TRUE(span_has_attr(screen, hex_row, hex_column + 2, glyph_column - 1, test::VIEW_ATTRIBUTE));
        EXPECT_TRUE(span_has_attr(screen, hex_row, 2, hex_column - 1, test::VIEW_ATTRIBUTE));
        for (int r = 1; r <= 25; ++r) {
            for (int c : {1, row.columns}) EXPECT_EQ(attr_at(screen, r, c), attr_at(before, r, c)) << r << "," << c;
        }
        EXPECT_EQ(row_text(screen, 1), row_text(before, 1));
        EXPECT_EQ(row_text(screen, 25), row_text(before, 25));
    }
}

TEST(HexView, ScrollsByLinesAndSaysWhetherMoreLieBelow) {
    MarcRecord record;
    set_raw(record, counting_bytes(0x40, 16 * 30));  // 30 lines at 80 columns
    HeadlessPlatform platform;
    ASSERT_EQ(hex_view_lines(platform.screen(), record), 30);
    ViewScroll scroll;
    show_hex_view(platform, record, -1, scroll);
    EXPECT_TRUE(scroll.more);
    scroll.top = 7;
    show_hex_view(platform, record, -1, scroll);
    EXPECT_EQ(row_text(platform.screen(), 2, 2, 8), "00112: ");
    EXPECT_EQ(row_text(platform.screen(), 24, 2, 8), "00464: ");
    EXPECT_FALSE(scroll.more);
}

}  // namespace
}  // namespace vellumin
