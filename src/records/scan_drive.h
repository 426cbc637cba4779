// A PieceScan driven on a progress sink: the outcomes taken in piece order
// between the sink's steps, so that a sink that looks at the keys between them
// can end the scan however long a piece takes.
#pragma once

#include <functional>

#include "records/progress.h"
#include "scan/piece_scan.h"

namespace vellumin {

// Takes the outcomes of scan in piece order, giving each to take (which returns
// false to end the scan there), and calls tick after each round of taking.
// Returns Done, or Escaped when the sink gave the work up; the scan is stopped
// when it ends early either way.
WorkEnd drive_scan(PieceScan& scan, const std::function<bool(PieceOutcome&, const PieceView&)>& take,
                   const std::function<void()>& tick, const ProgressSink& sink);

}  // namespace vellumin
