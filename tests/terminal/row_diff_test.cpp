// The row diff of the terminal output: which runs of a row go out again.
#include "platform/terminal/row_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumin {
namespace {

// A row from a picture: each character one cell, '>' the right half of the wide
// character before it.
std::vector<Cell> row_of(const std::u32string& picture) {
    std::vector<Cell> row;
    for (char32_t c : picture) {
        Cell cell;
        cell.ch = c == U'>' ? CONTINUATION : c;
        cell.attr = 0x17;
        row.push_back(cell);
    }
    return row;
}

TEST(RowDiff, RunsOfChangedCells) {
    struct Row {
        const char* name;
        std::u32string before, after;
        std::vector<CellRun> runs;
    };
    const Row rows[] = {
        {"unchanged", U"abcdefgh", U"abcdefgh", {}},
        {"one cell", U"abcdefgh", U"abcXefgh", {{3, 3}}},
        {"first and last cells, far apart", U"abcdefghijkl", U"Xbcdefghijk!", {{0, 0}, {11, 11}}},
        {"runs close together are one", U"abcdefgh", U"aXcXefgh", {{1, 3}}},
        {"three unchanged cells between: one run", U"abcdefgh", U"aXcdeXgh", {{1, 5}}},
        {"four unchanged cells between: two runs", U"abcdefgh", U"aXcdefXh", {{1, 1}, {6, 6}}},
        {"a wide character drawn where there was text", U"abcdef", U"a中>def", {{1, 2}}},
        {"text after a wide character", U"a中>def", U"a中>Xef", {{3, 3}}},
        {"text where a wide character was", U"a中>def", U"aXYdef", {{1, 2}}},
        {"a wide character replacing another", U"a中>def", U"a字>def", {{1, 2}}},
        {"different lengths: the whole row", U"abc", U"abcd", {{0, 3}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Cell> before = row_of(row.before), after = row_of(row.after);
        EXPECT_EQ(changed_runs(before, after), row.runs);
    }
}

TEST(RowDiff, AHalfChangedAloneWidensToTheWholeCharacter) {
    std::vector<Cell> before = row_of(U"ab中>ef");
    std::vector<Cell> after = before;
    after[3].attr = 0x70;  // the right half only
    EXPECT_EQ(changed_runs(before, after), (std::vector<CellRun>{{2, 3}}));
    after = before;
    after[2].marks[0] = 0x0301;  // the left half only
    EXPECT_EQ(changed_runs(before, after), (std::vector<CellRun>{{2, 3}}));
}

}  // namespace
}  // namespace vellumin
