// Reading the cell memory in tests the way a user reads the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace vellumin::test {

// A last column of 0 means the screen's last column.
inline constexpr int LAST_COLUMN = 0;

// Characters of one row, columns first..last (1-based, inclusive), as code page
// 866 bytes.
std::string row_text(const TextScreen& screen, int row, int first = 1, int last = LAST_COLUMN);
// The same as UTF-8: each cell's character with its marks, the right half of a
// wide character adding nothing.
std::string row_utf8(const TextScreen& screen, int row, int first = 1, int last = LAST_COLUMN);
// One character per attribute of a row span, as hex pairs "30 30 07 ...", handy in diffs.
std::string row_attrs(const TextScreen& screen, int row, int first = 1, int last = LAST_COLUMN);
// The work area's rows from column 2, trailing blanks dropped, until the first
// blank row.
std::vector<std::string> view_rows(const TextScreen& screen);
// True when every cell of the span has the attribute.
bool span_has_attr(const TextScreen& screen, int row, int first, int last, std::uint8_t attr);
// Fills the screen with a pattern of distinct characters and attributes, so that
// a restore that misses a cell shows.
void fill_pattern(TextScreen& screen);

}  // namespace vellumin::test
