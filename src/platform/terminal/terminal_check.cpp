// The terminal checks through terminfo alone: the entry for TERM is loaded,
// looked at and let go again, and nothing is sent to the terminal.
#include "platform/terminal/terminal_check.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/unicode_text.h"

namespace vellumin {

namespace {

bool has_string_capability(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1) && *value != '\0';
}

}  // namespace

bool standard_streams_are_terminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

std::FILE* open_controlling_terminal() { return std::fopen("/dev/tty", "r+e"); }

std::string unknown_type_message(const char* type) {
    if (type == nullptr || *type == '\0') {
        return "vellumin: TERM is not set; set it to your terminal's type, such as xterm-256color";
    }
    return std::string("vellumin: unknown terminal type \"") + visible_text(type) + "\"; set TERM to your terminal's type";
}

std::string terminal_check_problem() {
    std::FILE* tty = nullptr;
    int fd = STDOUT_FILENO;
    if (!standard_streams_are_terminal()) {
        tty = open_controlling_terminal();
        if (tty == nullptr) return "vellumin needs a terminal";
        fd = fileno(tty);
    }
    const char* type = std::getenv("TERM");
    std::string problem;
    int status = 0;
    if (type == nullptr || *type == '\0' || setupterm(type, fd, &status) != OK) {
        problem = unknown_type_message(type);
    } else {
        // The screen is drawn by moving the cursor; on a terminal that cannot,
        // every row would print over the one before.
        if (!has_string_capability("cup") || tigetflag("hc") > 0) {
            problem = std::string("vellumin: terminal type \"") + visible_text(type) +
                      "\" cannot move the cursor; use a full-screen terminal";
        }
        del_curterm(cur_term);
    }
    if (tty != nullptr) std::fclose(tty);
    return problem;
}

}  // namespace vellumin
