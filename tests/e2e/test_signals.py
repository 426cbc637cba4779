"""The terminal comes back after the program is killed while it waits for a key,
by any signal whose default action ends a process: SIGTERM, SIGINT (from kill
and from Ctrl-C typed in the terminal), SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
SIGALRM, SIGABRT, SIGSEGV and a real-time signal. The program dies of the
signal itself (the shell sees 128 + its number), after the screen, the cursor,
the keypad and mouse modes and the terminal's own modes (stty) are restored.

In a pipeline (vellumin f.mrc | head -c 100) the screen is on the terminal and
the program ends as usual, not of SIGPIPE.

Ctrl-Z stops the program with the terminal given back; when it continues, the
screen is drawn again and the cursor keys are in keypad mode again."""

import os
import shutil
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import HANG_TIMEOUT, Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

MESSAGE = "notes.txt doesn't appear to be a MARC file"
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLE = os.path.join(SOURCE_DIR, "data", "usmarc.mrc")


def killed_while_waiting(checks, binary, workdir, signal_number, keys):
    with TmuxTerminal() as terminal:
        terminal.start([binary, "notes.txt"], workdir)
        terminal.wait_for_text(MESSAGE)
        checks.expect_equal(terminal.mode("alternate_on"), "1", "the program has the alternate screen")
        checks.expect_equal(terminal.mode("keypad_cursor_flag"), "1", "the cursor keys in keypad mode")
        if keys:
            terminal.send_keys(keys)
        else:
            os.kill(terminal.program_pid(), signal_number)
        checks.expect_equal(terminal.wait_exit(), 128 + signal_number, "exit status: death by the signal")
        expect_terminal_restored(checks, terminal)
        checks.expect(MESSAGE not in terminal.screen_text(), "the program's screen is gone")


def wait_for(condition, what, timeout=HANG_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s" % what)
        time.sleep(0.05)


def output_into_pipe(checks, binary, workdir):
    """vellumin f.mrc | head -c 100: the screen is on the terminal, the program
    ends by F10 like any other time and the terminal gets its modes back."""
    # pipefail: the pipeline's status is the viewer's.
    script = 'set -o pipefail; "$0" "$1" | head -c 100 > /dev/null'
    with TmuxTerminal() as terminal:
        terminal.start(["bash", "-c", script, binary, SAMPLE], workdir, program=binary)
        terminal.wait_for_text("1 / 8")
        terminal.send_keys("PageDown")
        terminal.wait_for_text("2 / 8")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit status after F10")
        expect_terminal_restored(checks, terminal)


def child_of(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
        children = f.read().split()
    return int(children[0]) if children else None


def stopped_and_continued(checks, binary, workdir):
    stopped = os.path.join(workdir, "stopped")
    go_on = os.path.join(workdir, "go-on")
    for path in (stopped, go_on):
        if os.path.exists(path):
            os.remove(path)
    # A shell with job control, as a user has: Ctrl-Z stops the program (in an
    # orphaned process group the stop would be dropped), fg continues it.
    script = (
        'set -m; "$0" "$1"; status=$?\n'
        'if [ "$status" -eq 148 ]; then\n'
        '  : > "$2"; while [ ! -e "$3" ]; do sleep 0.05; done\n'
        '  fg %1 > /dev/null; status=$?\n'
        "fi\n"
        'exit "$status"\n'
    )
    with TmuxTerminal() as terminal:
        terminal.start(["bash", "-c", script, binary, SAMPLE, stopped, go_on], workdir, program=binary)
        terminal.wait_for_text("1 / 8")
        checks.expect_equal(terminal.mode("keypad_cursor_flag"), "1", "the cursor keys in keypad mode")
        terminal.send_keys("C-z")
        wait_for(lambda: os.path.exists(stopped), "the program to stop")
        checks.expect_equal(terminal.mode("alternate_on"), "0", "alternate screen left while stopped")
        checks.expect_equal(terminal.mode("keypad_cursor_flag"), "0", "cursor keys in normal mode while stopped")
        checks.expect_equal(terminal.mode("cursor_flag"), "1", "cursor visible while stopped")
        with open(go_on, "w"):
            pass
        terminal.wait_for_text("1 / 8")
        checks.expect_equal(terminal.mode("alternate_on"), "1", "the alternate screen again")
        wait_for(lambda: terminal.mode("keypad_cursor_flag") == "1", "keypad mode again")
        lines = terminal.wait_drawn("the screen drawn again")
        checks.expect(lines[0].startswith(" Vellumine: "), "the title drawn again: %r" % lines[0])
        checks.expect(lines[24].startswith("1Info"), "the bar drawn again: %r" % lines[24])
        # The keys work as before.
        terminal.send_keys("PageDown")
        terminal.wait_for_text("2 / 8")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit status after F10")
        expect_terminal_restored(checks, terminal)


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
        ("SIGUSR1", signal.SIGUSR1, None),
        ("SIGUSR2", signal.SIGUSR2, None),
        ("SIGALRM", signal.SIGALRM, None),
        ("SIGABRT", signal.SIGABRT, None),
        ("SIGSEGV", signal.SIGSEGV, None),
        ("a real-time signal", signal.SIGRTMIN + 2, None),
    ]
    for name, number, keys in cases:
        checks.run(name, killed_while_waiting, binary, workdir, int(number), keys)
    if shutil.which("bash") is None:
        print("--- output into a pipe, Ctrl-Z: skipped, no bash")
    else:
        checks.run("output into a pipe", output_into_pipe, binary, workdir)
        checks.run("Ctrl-Z, then continued", stopped_and_continued, binary, workdir)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
