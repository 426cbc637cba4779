"""The terminal comes back after the program is killed while it waits for a key:
SIGTERM, SIGINT (from kill and from Ctrl-C typed in the terminal), SIGHUP and
SIGQUIT. The program dies of the signal itself (the shell sees 128 + its
number), after the screen, the cursor and the terminal's modes are restored."""

import os
import shutil
import signal
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

MESSAGE = "notes.txt doesn't appear to be a MARC file"


def killed_while_waiting(checks, binary, workdir, signal_number, keys):
    with TmuxTerminal() as terminal:
        terminal.start([binary, "notes.txt"], workdir)
        terminal.wait_for_text(MESSAGE)
        checks.expect_equal(terminal.mode("alternate_on"), "1", "the program has the alternate screen")
        if keys:
            terminal.send_keys(keys)
        else:
            os.kill(terminal.program_pid(), signal_number)
        checks.expect_equal(terminal.wait_exit(), 128 + signal_number, "exit status: death by the signal")
        expect_terminal_restored(checks, terminal)
        checks.expect(MESSAGE not in terminal.screen_text(), "the program's screen is gone")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-signals-")
    with open(os.path.join(workdir, "notes.txt"), "w") as f:
        f.write("no records here\n")
    cases = [
        ("SIGTERM", signal.SIGTERM, None),
        ("SIGINT from kill", signal.SIGINT, None),
        ("Ctrl-C typed in the terminal", signal.SIGINT, "C-c"),
        ("SIGHUP", signal.SIGHUP, None),
        ("SIGQUIT from Ctrl-\\", signal.SIGQUIT, "C-\\"),
    ]
    for name, number, keys in cases:
        checks.run(name, killed_while_waiting, binary, workdir, int(number), keys)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
