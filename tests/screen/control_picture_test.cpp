// A control byte in a record's text shows in the Fields view as code page
// 866's picture of it under every conversion, MARC-8 and ISO 5426 among them
// (the 008 of openlibrary/mytwocountries1954asto_meta.mrc record 1 holds 0x01
// bytes).
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"
#include "screen/views.h"
#include "support/screen_helpers.h"
#include "text/convert.h"
#include "view_fixtures.h"

namespace vellumin {
namespace {

constexpr int TEXT_COLUMN = 11;  // position 10 of a line, where field texts start
constexpr int FIELD_ROW = 3;     // the 008's line, under the leader's

TEST(ControlPicture, EveryConversionShowsTheSamePicture) {
    const ViewerCharset conversions[] = {ViewerCharset::Dos,     ViewerCharset::Unicode, ViewerCharset::Marc8,
                                         ViewerCharset::Iso5426, ViewerCharset::Latin1,  ViewerCharset::Win1251};
    for (const ViewerCharset charset : conversions) {
        SCOPED_TRACE(viewer_index(charset));
        auto record = test::record_with_leader("01234nam  2200289 a 4500");
        add_node(*record, "008", "75\x01\x1F" "x");
        HeadlessPlatform platform;
        ViewScroll scroll;
        show_fields_view(platform, *record, charset, scroll);
        EXPECT_EQ(glyph_at(platform.screen(), FIELD_ROW, TEXT_COLUMN + 2), U'☺');
        EXPECT_EQ(glyph_at(platform.screen(), FIELD_ROW, TEXT_COLUMN + 3), U'▼');
        EXPECT_EQ(glyph_at(platform.screen(), FIELD_ROW, TEXT_COLUMN + 4), U'x');
    }
}

}  // namespace
}  // namespace vellumin
