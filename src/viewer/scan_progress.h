// The viewer's progress sinks (records/progress.h): the work runs in the one
// loop of work (dialogs/modal.h run_work), so Esc gives it up within
// ESC_NOTICE_MS however long a step takes, and a new size of the screen has
// the backdrop drawn again and then the window. The windows themselves are in
// dialogs/progress.h.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"
#include "records/progress.h"

namespace vellumin {

// A finder shows its progress window once it has run this long.
inline constexpr std::int32_t PROGRESS_AFTER_MS = 200;

// A sink on the platform's keys and clock that draws nothing; redraw_window,
// when given, puts the caller's window back after a new size of the screen.
ProgressSink key_sink(Platform& platform, std::function<void()> redraw_window = {});
// The sinks of the copy and the conversion of the input: the copy window
// counting the bytes copied, or the records converted, drawn when the work
// first reports.
ProgressSink copy_window_sink(Platform& platform);
ProgressSink convert_window_sink(Platform& platform);

}  // namespace vellumin
