// Opening the input named on the command line, for the viewer and the batch
// runs alike: "-" is standard input, anything else a file. A named file is
// opened without blocking, so that a FIFO with no writer cannot hold the open;
// reads block as usual afterwards. It never says anything itself: a refusal
// comes back as the message of the table that tells it.
#pragma once

#include <string>

namespace vellumin {

inline constexpr const char* STDIN_ARGUMENT = "-";

struct InputOpening {
    int fd = -1;                    // the input, blocking; -1 when refused
    const char* problem = nullptr;  // when refused: the message, its "%s" the input's name
};

// Refuses standard input that is a terminal, a name that cannot be opened or
// is a directory, and a named file that is a terminal (/dev/stdin or /dev/tty
// typed at the terminal would take the keys as records, and its line
// discipline would change the bytes).
InputOpening open_input(const std::string& argument);

}  // namespace vellumin
