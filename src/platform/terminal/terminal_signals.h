// Signals while the program has the terminal. Every signal whose default action
// ends the process gives the terminal back first and then ends the process by
// that default action, as it would have without the handler. The handler calls
// nothing but write() and tcsetattr(): the bytes that undo the program's
// terminal modes are prepared beforehand. SIGPIPE is ignored instead: a write
// into a closed pipe fails with EPIPE and the writer decides. Ctrl-Z (SIGTSTP)
// only takes note; the platform stops at its next look at the keyboard, where
// curses can give the terminal back and take it again properly.
//
// The state the handlers read is process-wide, as signal dispositions are.
#pragma once

#include <termios.h>

#include <csignal>
#include <string>

namespace vellumin {

// What a handler needs to give the terminal back without curses.
struct TerminalReset {
    int output_fd = -1;
    int input_fd = -1;
    std::string bytes;          // leave the alternate screen, cursor, keypad and mouse modes
    termios shell_modes{};      // the terminal's modes before the program changed them
    bool have_shell_modes = false;
};

// Installs the handlers; reset must stay unchanged and alive until
// remove_signal_handlers(). A signal the program was started with ignored
// stays ignored.
void install_signal_handlers(const TerminalReset& reset);
// Puts back the dispositions found at install time.
void remove_signal_handlers();

// Blocks every signal the handlers act on for its lifetime, so that giving the
// terminal back in the normal way cannot be cut in half.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t before_{};
};

// Ends the process by the default action of signal_number (the terminal must
// have been given back already).
[[noreturn]] void die_of_signal(int signal_number);

// True once for each Ctrl-Z (SIGTSTP) since the last call.
bool take_stop_request();
// Stops the process as SIGTSTP's default action does and returns once it is
// continued, with the Ctrl-Z handler in place again.
void stop_process();

}  // namespace vellumin
