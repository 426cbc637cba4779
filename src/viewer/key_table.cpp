/*
 * Finds the row of a key in KEY_TABLE and lays the same table out as help text; both go by the
 * table's order.
 */
#include "viewer/key_table.h"

#include <algorithm>

namespace vellumin {

const KeyRow* key_row(KeyCode key) {
    for (const KeyRow& row : KEY_TABLE) {
        for (const KeyName& name : row.keys) {
            // An unused place holds key 0, so without the test of the name a key code of 0 would
            // match it.
            if (name.name != nullptr && name.key == key) return &row;
        }
    }
    return nullptr;
}

std::vector<std::string> key_help_lines() {
    std::vector<std::string> lines;
    std::string group;
    for (const KeyRow& row : KEY_TABLE) {
        if (row.group != group) {
            if (!group.empty()) lines.emplace_back();
            group = row.group;
            lines.push_back(group + ":");
        }
        std::string names = "  ";
        for (const KeyName& name : row.keys) {
            if (name.name == nullptr) continue;
            if (names.size() > 2) names += ", ";
            names += name.name;
        }
        // Pads "  Up, k, Ctrl-P", 15 characters, to 19; names of 19 or more still get one blank
        // after them.
        names.resize(std::max(names.size() + 1, KEY_NAMES_WIDTH), ' ');
        std::string what = row.what;
        for (std::size_t start = 0;;) {
            const std::size_t end = what.find('\n', start);
            lines.push_back(names + what.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) break;
            names.assign(KEY_NAMES_WIDTH, ' ');
            start = end + 1;
        }
    }
    return lines;
}

}  // namespace vellumin
