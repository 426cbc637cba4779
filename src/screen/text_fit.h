// Fitting names into the columns a window has for them. Names are UTF-8 and
// measured in display cells.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vellumin {

// text itself when it fits in width cells, otherwise its head and tail around
// "..." so that the result takes width cells (one less where a wide character
// would not fit; width below 3 keeps the head).
std::string shorten_middle(const std::string& text, std::size_t width);
// text itself when it fits in width cells, otherwise as much of its head as
// fits before "..", which ends it (width below 2 keeps the head alone).
std::string shorten_end(const std::string& text, std::size_t width);
// The last characters of text that fit in width cells.
std::string tail_cells(const std::string& text, std::size_t width);
// text in lines of at most width cells (at least 1), broken at blanks, which
// the breaks take; a word longer than a line is cut where the line ends.
std::vector<std::string> wrap_words(const std::string& text, std::size_t width);

}  // namespace vellumin
