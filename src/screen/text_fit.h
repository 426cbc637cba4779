// Fitting names into the columns a window has for them.
#pragma once

#include <cstddef>
#include <string>

namespace vellumin {

// text itself when it fits in width columns, otherwise its head and tail around
// "..." so that the result is exactly width long (width below 3 keeps the head).
std::string shorten_middle(const std::string& text, std::size_t width);

}  // namespace vellumin
