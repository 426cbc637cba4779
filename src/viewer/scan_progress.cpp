// The viewer's sinks, and the record services run on them with their windows:
// the index scan's bar, the finders' late progress window.
#include "viewer/scan_progress.h"

#include <algorithm>
#include <memory>

#include "dialogs/modal.h"
#include "dialogs/progress.h"
#include "records/record_index.h"
#include "viewer/session.h"

namespace vellumin {

ProgressSink key_sink(Platform& platform, std::function<void()> redraw_window) {
    ProgressSink sink;
    sink.run = [&platform, redraw_window = std::move(redraw_window)](const WorkStep& step) {
        return run_work(platform, redraw_window, step) == WorkOutcome::Done;
    };
    sink.clock_ms = [&platform] { return platform.clock_ms(); };
    return sink;
}

namespace {

// A sink whose window counts what the work has done: draw puts the window up
// with a count, show writes the count alone again.
ProgressSink counting_sink(Platform& platform, void (*draw)(TextScreen&, std::int64_t),
                           void (*show)(TextScreen&, std::int64_t)) {
    auto count = std::make_shared<std::int64_t>(-1);  // -1: the window is not up yet
    ProgressSink sink = key_sink(platform, [&platform, draw, count] {
        if (*count >= 0) draw(platform.screen(), *count);
    });
    sink.moved = [&platform, draw, show, count](std::int64_t done, std::int64_t) {
        if (*count < 0) {
            draw(platform.screen(), done);
        } else {
            show(platform.screen(), done);
        }
        *count = done;
    };
    return sink;
}

}  // namespace

ProgressSink copy_window_sink(Platform& platform) {
    return counting_sink(platform, draw_copy_window, show_copy_count);
}

ProgressSink convert_window_sink(Platform& platform) {
    return counting_sink(platform, draw_convert_window, show_convert_count);
}

WorkEnd build_index(Session& session) {
    // A 20-cell bar fills as the pieces are taken, from the first record on.
    ProgressBar bar(session.platform.screen());
    bar.draw();
    const std::int64_t progress_step = session.file.size / PROGRESS_CELLS;
    std::int64_t progress_next = progress_step;
    int cells = 0;
    ProgressSink sink = key_sink(session.platform, [&bar] { bar.redraw(); });
    sink.moved = [&](std::int64_t done, std::int64_t) {
        while (done >= progress_next && cells != PROGRESS_CELLS) {
            ++cells;
            progress_next += progress_step;
        }
        bar.fill_to(cells);
    };
    return build_index(session.file, sink);
}

namespace {

// The finders' window: shown once they have run PROGRESS_AFTER_MS, filled as
// the bytes tested grow towards all they test.
struct LateWindow {
    explicit LateWindow(Platform& platform) : window(platform, PROGRESS_AFTER_MS, 1) {
        sink = key_sink(platform, [this] { window.redraw(); });
        sink.moved = [this](std::int64_t done, std::int64_t total) {
            window.total = std::max<std::int64_t>(total, 1);
            window.done = done;
            window.tick();
        };
    }
    LateProgress window;
    ProgressSink sink;
};

}  // namespace

FindResult find_record(Session& session, const RecordTestMaker& make_test, SearchDirection direction,
                       const RecordSet* within) {
    LateWindow late(session.platform);
    return find_record(session.file, session.record_no, make_test, direction, within, late.sink);
}

FilterScan filter_records(Session& session, const RecordTestMaker& make_test, RecordSet& matches) {
    LateWindow late(session.platform);
    return filter_records(session.file, make_test, matches, late.sink);
}

}  // namespace vellumin
