// The raw view: the record's bytes 78 to a line, scrolling by lines, the "more
// below" flag at the 23-line boundary, separators and control bytes shown as
// glyphs, a zero byte ending the text, and a record without an image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "screen/views.h"
#include "support/screen_helpers.h"
#include "view_fixtures.h"

namespace vellumin {
namespace {

using test::expect_outside_work_area_unchanged;
using test::expect_view_rows;
using test::set_raw;

// One drawing of the view: the screen as it was, the screen afterwards, and the scroll as the view
// left it.
struct Drawn {
    TextScreen before;
    TextScreen screen;
    ViewScroll scroll;
};

// Draws on a screen already filled with a pattern, so that a cell the view wrongly leaves alone,
// or wrongly writes outside its area, shows up in the comparison.
Drawn draw_raw(const MarcRecord& record, std::int16_t raw_scroll) {
    HeadlessPlatform platform;
    test::fill_pattern(platform.screen());
    // The copy of the screen has to be taken here, after the pattern and before the view draws.
    Drawn drawn{platform.screen(), {}, {}};
    drawn.scroll.top = raw_scroll;
    drawn.scroll.more = true;  // must be overwritten
    show_raw_view(platform, record, drawn.scroll);
    // Copied out because the platform and its screen end with this function.
    drawn.screen = platform.screen();
    return drawn;
}

// Bytes whose value depends on their offset, none of them zero.
std::string sample_bytes(std::size_t length) {
    std::string bytes;
    // The remainder is 0 to 254, so adding 1 keeps zero out, which would end the text early. Lines
    // differ from their neighbours: byte 0 is 1, while byte 78 is 1 + 547 % 255 = 38, so a view
    // one line off fails the test.
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(1 + (i * 7 + i / 78) % 255);
    return bytes;
}

// Lines first..last (counted from 0) of the record's bytes.
std::vector<std::string> lines_of(const std::string& bytes, std::size_t first, std::size_t last) {
    std::vector<std::string> lines;
    // A last line that is not full comes out shorter, as substr stops at the end. The line must
    // start within the bytes or at their end, or substr throws.
    for (std::size_t i = first; i <= last; ++i) lines.push_back(bytes.substr(i * 78, 78));
    return lines;
}

// Rows 2 to 24 are 23 lines of 78, so 1794 bytes fit exactly; this is the largest record with
// nothing below.
TEST(RawView, TwentyThreeFullLinesFillTheAreaAndLeaveNothingBelow) {
    const std::string bytes = sample_bytes(78 * 23);
    MarcRecord record;
    set_raw(record, bytes);

    Drawn drawn = draw_raw(record, 0);
    expect_view_rows(drawn.screen, lines_of(bytes, 0, 22));
    EXPECT_FALSE(drawn.scroll.more);
    expect_outside_work_area_unchanged(drawn.before, drawn.screen);
}

TEST(RawView, OneByteMoreIsOneLineBelowUntilOneDown) {
    const std::string bytes = sample_bytes(78 * 23 + 1);
    MarcRecord record;
    set_raw(record, bytes);

    Drawn top = draw_raw(record, 0);
    expect_view_rows(top.screen, lines_of(bytes, 0, 22));
    EXPECT_TRUE(top.scroll.more);
    expect_outside_work_area_unchanged(top.before, top.screen);

    Drawn down = draw_raw(record, 1);
    std::vector<std::string> lines = lines_of(bytes, 1, 23);
    ASSERT_EQ(lines.back(), bytes.substr(bytes.size() - 1));  // the last byte alone, then 77 blanks
    expect_view_rows(down.screen, lines);
    EXPECT_FALSE(down.scroll.more);
    expect_outside_work_area_unchanged(down.before, down.screen);
}

TEST(RawView, ShortRecordThenBlankRows) {
    const std::string bytes = sample_bytes(100);
    MarcRecord record;
    set_raw(record, bytes);

    Drawn drawn = draw_raw(record, 0);
    expect_view_rows(drawn.screen, {bytes.substr(0, 78), bytes.substr(78)});
    EXPECT_FALSE(drawn.scroll.more);
}

// The record without an image has no raw bytes at all, while the empty one has an image of size 0;
// both must draw as blank rows in the views' colours.
TEST(RawView, NoImageOrScrolledPastItGivesBlankRows) {
    MarcRecord none;
    MarcRecord short_record;
    set_raw(short_record, sample_bytes(100));  // two lines
    MarcRecord empty;
    set_raw(empty, "");

    struct Case {
        const char* name;
        // A reference, so the records above must be declared before the table and live as long as
        // it does.
        const MarcRecord& record;
        std::int16_t scroll;
    };
    // Lines count from 0, so for the record of two lines a scroll of 2 is the first position with
    // nothing left to show.
    const Case cases[] = {
        {"raw none", none, 0},
        {"raw none, scrolled", none, 3},
        {"scroll equal to the line count", short_record, 2},
        {"scroll past the line count", short_record, 9},
        {"empty image", empty, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Drawn drawn = draw_raw(row.record, row.scroll);
        expect_view_rows(drawn.screen, {});
        EXPECT_FALSE(drawn.scroll.more);
        expect_outside_work_area_unchanged(drawn.before, drawn.screen);
    }
}

TEST(RawView, SeparatorsAndControlBytesShowAsTheirGlyphs) {
    // The leader's 24 bytes and the 12 of the directory entry put the first 0x1E at offset 36, and
    // 0x1F comes five bytes after offset 37. The literal is split after \x1F because the "c" would
    // otherwise be read as another hex digit.
    const std::string bytes = "00050nam  2200037   4500"
                              "001000700000\x1E"
                              "a\r\nb\t\x1F" "c\x1E\x1D";
    MarcRecord record;
    set_raw(record, bytes);

    Drawn drawn = draw_raw(record, 0);
    // All 46 bytes stand on one row: the carriage return, line feed and tab take a cell each and
    // do not move the text.
    expect_view_rows(drawn.screen, {bytes});
    EXPECT_EQ(char_at(drawn.screen, 2, 2 + 36), 0x1E);
    EXPECT_EQ(char_at(drawn.screen, 2, 2 + 37 + 5), 0x1F);
    EXPECT_EQ(char_at(drawn.screen, 2, 1 + static_cast<int>(bytes.size())), 0x1D);
    expect_outside_work_area_unchanged(drawn.before, drawn.screen);
}

TEST(RawView, ZeroByteEndsTheText) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::string first = sample_bytes(78);
    // The strings with a zero are built with an explicit length, since a plain literal would stop
    // at it. In the last case the zero is at offset 78, the start of the second line, and that
    // line must not appear even as text.
    const Case cases[] = {
        {"inside the first line", std::string("ABC\0DEF", 7), {"ABC"}},
        {"inside the second line", first + std::string("xyz\0tail", 8) + sample_bytes(200), {first, "xyz"}},
        {"right after a full line", first + std::string("\0more", 5), {first}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        MarcRecord record;
        set_raw(record, row.bytes);
        Drawn drawn = draw_raw(record, 0);
        expect_view_rows(drawn.screen, row.lines);
        EXPECT_FALSE(drawn.scroll.more);
    }
}

}  // namespace
}  // namespace vellumin
