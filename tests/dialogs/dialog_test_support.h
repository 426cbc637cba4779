// Shared pieces of the dialog tests: key scripts written as text, the beep count
// of the tone log, and a screen prepared so that a dialog that misses a cell
// when it restores the screen shows.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/text_screen.h"

namespace vellumin::test {

// Characters stand for their keys; <Left>, <Right>, <Up>, <Down>, <Ins>, <Del>,
// <BS>, <Enter>, <Esc>, <Tab>, <Home>, <End>, <PgUp>, <PgDn>, <F1>..<F10> for the
// others.
std::vector<KeyValue> parse_keys(const std::string& script);
void press_script(HeadlessPlatform& platform, const std::string& script);

// Number of error beeps (1000 Hz for 75 ms) in the tone log; any other tone
// counts as a failure of the caller's expectation and is reported by -1.
int beep_count(const HeadlessPlatform& platform);

// A patterned screen, the cursor hidden, snapshots kept at every wait for a key.
void prepare_screen(HeadlessPlatform& platform);

// Cells that differ between two screens, as "row,column" list (empty when equal).
std::string changed_cells(const TextScreen& before, const TextScreen& after);

// The attribute a dialog of fg on bg gives its cells.
constexpr std::uint8_t attribute_of(int fg, int bg) { return static_cast<std::uint8_t>(bg * 16 + fg); }

}  // namespace vellumin::test
