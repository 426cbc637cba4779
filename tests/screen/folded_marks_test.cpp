// The marks of a search in the Fields view when the folding changes lengths:
// a match in the folded text marks the cells of the characters it was folded
// from, no more and no fewer (ß is ss, ﬁ is fi, a mark is nothing).
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_platform.h"
#include "screen/views.h"
#include "support/screen_helpers.h"
#include "text/search_text.h"
#include "view_fixtures.h"

namespace vellumin {
namespace {

using test::record_with_leader;

constexpr const char* LEADER = "01234nam a2200289 a 4500";
constexpr int TEXT_COLUMN = 11;  // position 10 of a line, where field texts start
constexpr int TEXT_ROW = 3;      // the 245's line, under the leader's

// Which cells of the 245 $a text the search marks: "^" for a marked cell,
// "." for another, one a cell.
std::string marked_cells(const std::string& utf8_text, std::size_t cells, const std::u32string& query) {
    auto record = record_with_leader(LEADER);
    add_node(*record, "245", "10");
    add_node(*record, "245a", utf8_text.c_str());
    HeadlessPlatform platform;
    ViewScroll scroll;
    show_fields_view(platform, *record, ViewerCharset::Unicode, scroll, fold_query(query));
    std::string marks;
    for (std::size_t i = 0; i < cells; ++i) {
        marks += attr_at(platform.screen(), TEXT_ROW, TEXT_COLUMN + static_cast<int>(i)) == MATCH_ATTRIBUTE ? '^' : '.';
    }
    return marks;
}

TEST(FoldedMarks, AMatchMarksTheCellsItWasFoldedFrom) {
    struct Row {
        const char* name;
        std::string text;  // UTF-8
        std::u32string query;
        std::string marks;
    };
    const Row rows[] = {
        {"the whole of a word with a sharp s", "Stra\xC3\x9F" "e 1", U"strasse", "^^^^^^.."},
        {"both halves of a sharp s mark its one cell", "Stra\xC3\x9F" "e 1", U"ss", "....^..."},
        {"half of a sharp s marks its cell", "Stra\xC3\x9F" "e 1", U"se", "....^^.."},
        {"a sharp s typed matches the one stored", "Stra\xC3\x9F" "e 1", U"STRAẞE", "^^^^^^.."},
        {"a ligature and the letters after it", "\xEF\xAC\x81sh and", U"fish", "^^^....."},
        {"half of a ligature marks its cell", "\xEF\xAC\x81sh and", U"i", "^......."},
        {"letters that do not decompose, and marks", "\xC5\x81\xC3\xB3" "d\xC5\xBA" " town", U"lodz", "^^^^...."},
        {"a thorn is two letters", "\xC3\x9Eórr x", U"thorr", "^^^^.."},
        {"the first letter of a thorn's two", "\xC3\x9Eórr x", U"th", "^....."},
        {"a mark that does not compose stays with its letter", "q\xCC\x84x y", U"qx", "^^..."},
        {"the same letters in another case", "\xC5\x92UVRES", U"oeuvres", "^^^^^^."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(marked_cells(row.text, row.marks.size(), row.query), row.marks);
    }
}

}  // namespace
}  // namespace vellumin
