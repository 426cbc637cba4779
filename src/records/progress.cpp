// Running work on a progress sink, or with none.
#include "records/progress.h"

namespace vellumin {

bool run_steps(const ProgressSink& sink, const WorkStep& step) {
    if (sink.run) return sink.run(step);
    while (step(NO_WAIT_LIMIT)) {
    }
    return true;
}

void report_progress(const ProgressSink& sink, std::int64_t done, std::int64_t total) {
    if (sink.moved) sink.moved(done, total);
}

}  // namespace vellumin
