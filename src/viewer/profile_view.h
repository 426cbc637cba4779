// s: the profile window over the whole file, or over the filter's records
// while a filter is on. The profile is counted on all cores with the progress
// window (Esc gives up) by the filter's pass over the file, and kept until
// the filter or the conversion changes; the values of a subfield are counted
// by a pass of their own when first opened, and kept as long. Once the rule
// checks are on (w), the pass also counts the records' warnings per kind and
// tag, for a line of their own. Enter on a value
// sets the filter to the records holding it (within the filter's, while one is
// on) and shows the first of them.
#pragma once

#include "viewer/session.h"

namespace vellumin {

// The profile and the values counted for it, and what they were counted over.
struct ProfileCache;

// Shows the window; true when a value was chosen and the filter set, so that
// the first of its records is to be shown.
bool show_profile(Session& session);

}  // namespace vellumin
