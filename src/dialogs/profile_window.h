// The profile window (s): pages of lines, each a label, a count with its %
// and a bar of block characters (▏▎▍▌▋▊▉█) for the %, and the further
// figures of the line. Enter on a line opens the page it names (a tag's
// subfields and indicators, a column's values) or, on a value, gives back the
// query that finds the records holding it; Esc, Backspace or Left goes back a
// page, and closes the window on the first. The window scrolls, and `/` finds
// the next line whose label holds a text. What the pages hold is the caller's:
// it makes each when it is opened (and may scan the file to do so, with the
// progress window). The window is of the 80 x 25 design and fits 80 x 20.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vellumin {

struct ProfileLine {
    std::string label;    // UTF-8: "245 Title Statement", "  $a Title", "fre French"
    std::int64_t count = 0;
    double percent = 0;   // 0 to 100: the % shown and the bar's length
    std::string figures;  // what follows the bar: "1003     2"
    bool marked = false;  // repeated where the schema says it is not repeatable: "!"
    std::string opens;    // the key of the page Enter opens; empty: none
    std::string query;    // the query Enter gives back; empty: none
};

struct ProfilePage {
    std::string title;         // UTF-8, on the frame: "Profile of the whole file: 1000 records"
    std::string label_head;    // the heads of the label and the figures columns
    std::string figures_head;
    std::vector<ProfileLine> lines;
};

// The bar of percent (0 to 100) in cells cells of eight steps each.
std::string profile_bar(double percent, int cells);

// Shows the page of key "" and those its lines open, each got from page_of
// when it is opened (nullopt: it cannot be had, and the page shown stays).
// The query of the value chosen, or empty when the window was closed.
std::string profile_window(Platform& platform,
                           const std::function<std::optional<ProfilePage>(const std::string& key)>& page_of);

}  // namespace vellumin
