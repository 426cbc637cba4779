// The row diff of the terminal output.
#include "platform/terminal/row_diff.h"

namespace vellumin {

namespace {

// The last column has no cell to its right and so is never a head.
bool is_wide_head(std::span<const Cell> row, int column) {
    return static_cast<std::size_t>(column + 1) < row.size() && row[static_cast<std::size_t>(column + 1)].ch == CONTINUATION;
}

// Both halves of a wide character go out together, whichever of them changed.
CellRun whole_characters(std::span<const Cell> row, CellRun run) {
    // Both tests read the row passed in, here the new one: with a head at 4 and its CONTINUATION
    // at 5, a change in 5 alone gives 4 to 5.
    if (run.first > 0 && row[static_cast<std::size_t>(run.first)].ch == CONTINUATION) --run.first;
    if (is_wide_head(row, run.last)) ++run.last;
    return run;
}

}  // namespace

std::vector<CellRun> changed_runs(std::span<const Cell> before, std::span<const Cell> after) {
    std::vector<CellRun> runs;
    const int columns = static_cast<int>(after.size());
    if (columns == 0) return runs;
    if (before.size() != after.size()) {
        runs.push_back({0, columns - 1});
        return runs;
    }
    int column = 0;
    while (column < columns) {
        if (before[static_cast<std::size_t>(column)] == after[static_cast<std::size_t>(column)]) {
            ++column;
            continue;
        }
        int first = column;
        while (column < columns && !(before[static_cast<std::size_t>(column)] == after[static_cast<std::size_t>(column)])) {
            ++column;
        }
        CellRun run = whole_characters(after, {first, column - 1});
        // The unchanged cells between two runs are counted: after a run ending at 4, one starting
        // at 8 leaves 3 and is joined, one starting at 9 leaves 4 and stands alone.
        if (!runs.empty() && run.first - runs.back().last - 1 < RUN_JOIN_GAP) {
            runs.back().last = run.last;
        } else {
            runs.push_back(run);
        }
        // The widened run ends at column - 1 or column, so the scan never moves back.
        column = run.last + 1;
    }
    return runs;
}

}  // namespace vellumin
