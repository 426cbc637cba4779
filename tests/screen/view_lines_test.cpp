// The line sources of the views: the raw and hex sources compose the lines the
// raw view and its hex form show, and at every screen size each source's line
// count meets the scroll's limits: scrolled as far as it goes, the last line
// stands on the work area's last row and nothing is said to lie below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "screen/field_lines.h"
#include "screen/hex_view.h"
#include "screen/layout.h"
#include "screen/view_lines.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"
#include "view_fixtures.h"

namespace vellumin {
namespace {

using test::row_text;
using test::set_raw;

// Line n of a source as text, trailing blanks dropped.
std::string composed(const ViewLines& lines, int n, int width) {
    // The source is handed exactly one line's cells, then they are put on a small screen so that
    // row_text can read them back as the views' tests do.
    std::vector<Cell> cells(static_cast<std::size_t>(width));
    lines.compose(n, cells);
    TextScreen screen;
    resize_screen(screen, 1 + 1, width);
    put_cells(screen, 1, 1, cells.data(), cells.size());
    std::string text = row_text(screen, 1, 1, width);
    // For a line of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the result
    // is the empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Goes by the source's own line_count, so a wrong count shows as a missing or an extra line in the
// comparison.
std::vector<std::string> all_lines(const ViewLines& lines, int width) {
    std::vector<std::string> out;
    for (int n = 0; n < lines.line_count(); ++n) out.push_back(composed(lines, n, width));
    return out;
}

// The remainder keeps the bytes within 64 values of the first: from '0' they run from 0x30 to
// 0x6F, all printable and none zero, however many are asked for.
std::string counting_bytes(char first, int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(first + i % 64);
    return bytes;
}

TEST(ViewLines, RawAndHexSourcesGiveTheLinesTheViewsShow) {
    struct Row {
        const char* name;
        bool hex;
        int width;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // The bytes run from '0' to 'W'. Putting the zero at 33 replaces the 'Q': the raw source stops
    // after 33 bytes, 20 on the first line and 13 on the second, while the hex source goes on and
    // shows 00 with a blank for its glyph.
    const std::string forty = counting_bytes('0', 40);
    std::string with_zero = forty;
    with_zero[33] = '\0';
    const Row rows[] = {
        {"raw: a line as wide as the work area", false, 20, forty,
         {"0123456789:;<=>?@ABC", "DEFGHIJKLMNOPQRSTUVW"}},
        {"raw: the last line shorter", false, 30, forty, {"0123456789:;<=>?@ABCDEFGHIJKLM", "NOPQRSTUVW"}},
        {"raw: a zero byte ends the text", false, 20, with_zero, {"0123456789:;<=>?@ABC", "DEFGHIJKLMNOP"}},
        {"raw: no bytes, no lines", false, 20, "", {}},
        {"hex: 78 cells, 16 bytes a line, the zero byte a blank", true, 78, with_zero,
         {"00000: 3031 3233 3435 3637 3839 3a3b 3c3d 3e3f  0123456789:;<=>?",
          "00016: 4041 4243 4445 4647 4849 4a4b 4c4d 4e4f  @ABCDEFGHIJKLMNO",
          "00032: 5000 5253 5455 5657                      P RSTUVW"}},
        {"hex: 40 cells, 8 bytes a line", true, 40, forty.substr(0, 12),
         {"00000: 3031 3233 3435 3637  01234567", "00008: 3839 3a3b            89:;"}},
        {"hex: no bytes, one blank line", true, 78, "", {""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarcRecord record;
        // The raw row without bytes leaves the record with no image, while the hex row without
        // bytes gets an image of size 0. The first gives no lines and the second one blank line.
        if (!row.bytes.empty() || row.hex) set_raw(record, row.bytes);
        if (row.hex) {
            // An offset of -1 is no byte of the record, so none is marked.
            EXPECT_EQ(all_lines(HexViewLines(record, -1, row.width), row.width), row.lines);
        } else {
            EXPECT_EQ(all_lines(RawViewLines(record, row.width), row.width), row.lines);
        }
    }
}

TEST(ViewLines, RawSourceOfARecordWithoutAnImageHasNoLines) {
    MarcRecord record;
    EXPECT_EQ(RawViewLines(record, 78).line_count(), 0);
}

// At each size, for each source: scrolled to most_scroll the last line is on
// the last row of the work area and no more lie below; one line less and more
// do; a source shorter than the work area does not scroll.
TEST(ViewLines, LineCountMeetsTheScrollLimitsAtEachSize) {
    // The texts grow from 30 to 303 letters, so some fields fit on one line and others wrap, at
    // different points for each width.
    std::vector<test::Field> fields;
    for (int i = 0; i < 40; ++i) {
        fields.push_back(test::data_field("245", "10", {{'a', std::string(static_cast<std::size_t>(30 + i * 7), 'x')}}));
    }
    MarcRecord parsed;
    const std::string image = test::iso2709(test::test_leader(), fields);
    test::load_raw(parsed, image);
    // Comes after load_raw, because it reads the image loaded there. The record then serves all
    // three views: its fields for the one, its bytes for the raw and hex lines.
    parse_record(parsed);
    MarcRecord short_record;
    set_raw(short_record, "short");
    struct Size {
        int rows, columns;
    };
    for (const Size size : {Size{20, 80}, Size{25, 80}, Size{30, 100}, Size{43, 132}, Size{50, 200}}) {
        HeadlessPlatform platform;
        resize_screen(platform.screen(), size.rows, size.columns);
        // Read after the resize, as every width and row below depends on the new size.
        const ScreenLayout layout = screen_layout(platform.screen());
        const int width = layout.view_line_width;
        const FieldLines field_lines = lay_out_field_lines(parsed, ViewerCharset::Dos, width, {});
        const FieldsViewLines fields_source(field_lines);
        const RawViewLines raw_source(parsed, width);
        const HexViewLines hex_source(parsed, -1, width);
        const RawViewLines short_source(short_record, width);
        struct Source {
            const char* name;
            // Refers to the sources declared above, which stay in scope for the whole pass over
            // this size.
            const ViewLines& lines;
            int expected_count;  // -1: not known here
        };
        const int hex_per_line = hex_layout(width, static_cast<std::int64_t>(image.size())).bytes_per_line;
        // The raw and hex counts are the image's size divided by the bytes on a line, rounded up:
        // 100 bytes at 78 a line give (100 + 77) / 78 = 2. How the fields wrap is not worked out
        // here, so their count is left open.
        const Source sources[] = {
            {"fields", fields_source, -1},
            {"raw", raw_source, static_cast<int>((image.size() + static_cast<std::size_t>(width) - 1) / static_cast<std::size_t>(width))},
            {"hex", hex_source, static_cast<int>((image.size() + static_cast<std::size_t>(hex_per_line) - 1) / static_cast<std::size_t>(hex_per_line))},
            {"short", short_source, 1},
        };
        for (const Source& source : sources) {
            SCOPED_TRACE(std::string(source.name) + " at " + std::to_string(size.columns) + " x " + std::to_string(size.rows));
            const int count = source.lines.line_count();
            if (source.expected_count >= 0) {
                EXPECT_EQ(count, source.expected_count);
            }
            const int most = most_scroll(source.lines, layout.view_rows());
            // On 20 rows the work area has 18, so 100 lines could scroll by 82, and the one line
            // of the short source by 0.
            EXPECT_EQ(most, std::max(0, count - layout.view_rows()));
            ViewScroll scroll;
            scroll.top = most;
            show_view(platform, source.lines, scroll);
            EXPECT_FALSE(scroll.more);
            // Where the last line must stand. With 100 lines on 20 rows that is 2 + 100 - 1 - 82 =
            // 19, the row above the bar; a source that does not scroll ends higher up.
            const int last_row = VIEW_TOP_ROW + count - 1 - most;
            std::string shown = row_text(platform.screen(), last_row, VIEW_COLUMN, VIEW_COLUMN + width - 1);
            shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
            // Compares the screen with the line composed directly from the source, which ties
            // show_view to the right line number without spelling out the text.
            EXPECT_EQ(shown, composed(source.lines, count - 1, width));
            // Without scrolling there is no position one line less, as most - 1 would be -1, and
            // the last line need not reach the bottom row.
            if (most > 0) {
                EXPECT_EQ(last_row, layout.view_bottom_row);
                scroll.top = most - 1;
                show_view(platform, source.lines, scroll);
                EXPECT_TRUE(scroll.more);
            }
        }
    }
}

}  // namespace
}  // namespace vellumin
