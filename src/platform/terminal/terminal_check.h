// Which terminal the viewer runs on, and whether it can: the checks made before
// the input is opened, so that a run that cannot show anything ends with one
// line for the user and nothing read.
#pragma once

#include <cstdio>
#include <string>

namespace vellumin {

// Keys and screen go through standard input and output when both are the
// terminal; otherwise, as with a pipe in or a file out, through /dev/tty.
bool standard_streams_are_terminal();
// /dev/tty opened for reading and writing; nullptr without a controlling terminal.
std::FILE* open_controlling_terminal();

// The line for a TERM that terminfo does not know (or no TERM at all).
std::string unknown_type_message(const char* type);
// Why the viewer cannot run (no terminal, an unknown TERM, a terminal without
// cursor addressing); empty when it can.
std::string terminal_check_problem();

}  // namespace vellumin
