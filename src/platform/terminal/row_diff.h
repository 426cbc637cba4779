// Which cells of a screen row must go to the terminal again: the runs where the
// row differs from the frame last sent. Runs close together are joined, since
// moving the terminal's cursor costs about as much as sending a few cells, and a
// run never starts or ends inside a wide character, which the terminal draws
// over both its cells. Pure, so it is tested without a terminal.
#pragma once

#include <span>
#include <vector>

#include "platform/text_screen.h"

namespace vellumin {

struct CellRun {
    int first, last;  // columns counted from 0, inclusive
    bool operator==(const CellRun&) const = default;
};

// Runs separated by fewer unchanged cells than this are sent as one.
inline constexpr int RUN_JOIN_GAP = 4;

// The runs of after that differ from before, left to right. Rows of different
// lengths differ as a whole.
std::vector<CellRun> changed_runs(std::span<const Cell> before, std::span<const Cell> after);

}  // namespace vellumin
