// Work over a file that may run long (the index scan, a search, a copy, a
// conversion) runs in steps handed to a progress sink, which says whether the
// work goes on and hears how far it has come. The sink is the caller's: the
// viewer's draws a window and gives the work up on Esc (viewer/scan_progress.h);
// a batch run's is empty, with nobody to ask and nothing to draw.
#pragma once

#include <cstdint>
#include <functional>

namespace vellumin {

// How work that can be given up ended: all of it done, given up (Esc in the
// viewer), or stopped by a read that failed.
enum class WorkEnd { Done, Escaped, ReadFailed };

// A wait for a step with no limit: the step waits and works as long as it needs.
inline constexpr std::int32_t NO_WAIT_LIMIT = -1;

// One step of work: waits at most wait_ms for something to do, and works
// about that long at the most (NO_WAIT_LIMIT: as long as it needs); returns
// whether there is more to do.
using WorkStep = std::function<bool(std::int32_t wait_ms)>;

struct ProgressSink {
    // Runs step until it returns false, and then returns true; returns false
    // as soon as the work is given up. Empty: every step runs, NO_WAIT_LIMIT.
    std::function<bool(const WorkStep& step)> run;
    // How far the work has come: done of total, in the work's own units
    // (bytes, records); total is 0 where it is not known.
    std::function<void(std::int64_t done, std::int64_t total)> moved;
    // The millisecond clock a step with a wait limit is timed by.
    std::function<std::int32_t()> clock_ms;
};

// The sink's run of step; false when the work was given up.
bool run_steps(const ProgressSink& sink, const WorkStep& step);
// Tells the sink how far the work has come, when it listens.
void report_progress(const ProgressSink& sink, std::int64_t done, std::int64_t total = 0);

}  // namespace vellumin
