"""Terminal sizes: a terminal smaller than 80 x 20 shows a plain notice of the
size needed, and the screen as soon as it is large enough; a larger one is
filled: the title row and the key bar run across the full width, and the
message box stands in the middle. A resize lays the screen out again and never
counts as a key: the message box, which any key closes, stays open through all
of it. Keys typed while the notice shows are dropped, but for F10, Esc, q and
Ctrl-C: they end the program, from the main screen or from inside a window."""

import os
import shutil
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import BLACK, CYAN, HANG_TIMEOUT, RED, Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

MESSAGE = "notes.txt doesn't appear to be a MARC file"
BAR_START = "1Info   2Save"
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "usmarc.mrc")


def notice(width, height):
    return "vellumin needs a terminal of at least 80 x 20; this one is %d x %d" % (width, height)


def expect_notice(checks, terminal, width, height):
    wanted = notice(width, height)
    # The notice wraps at the terminal's width: read it with the lines joined.
    deadline = time.monotonic() + HANG_TIMEOUT
    while True:
        joined = "".join(line.ljust(width) for line in terminal.text())
        if wanted in joined or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    checks.expect(wanted in joined, "notice %r; the screen shows %r" % (wanted, joined.strip()))
    checks.expect(MESSAGE not in terminal.screen_text(), "no part of the screen beside the notice")
    checks.expect_equal(terminal.exit_status(), None, "still waiting for a key")


def expect_screen(checks, terminal, width, height):
    """The screen laid out for width x height, the message box open in its middle."""
    # The message box: rows 10 to 15 of the 80 x 25 design, moved down by
    # (height - 25) / 2 and right by (width - 80) / 2. Waiting for it on its row
    # and the title on the first: when tmux makes a window lower it keeps the
    # bottom rows, so the bar of the former size already stands on the last row.
    message_row = 12 + max(0, (height - 25) // 2)
    terminal.wait_until(
        lambda lines: len(lines) >= height
        and lines[height - 1].startswith(BAR_START)
        and lines[0].startswith(" Vellumine: ")
        and MESSAGE in lines[message_row - 1],
        "the screen at %d x %d" % (width, height),
    )
    lines = terminal.text()
    checks.expect(lines[0].startswith(" Vellumine: "), "title on the first row: %r" % lines[0])
    checks.expect("vellumin needs" not in terminal.screen_text(), "the notice is gone")
    cells = terminal.cells()
    title, bar = cells[0], cells[height - 1]
    checks.expect(all(c.bg == CYAN and c.fg in (BLACK, None) for c in title), "the title row is cyan across %d" % width)
    checks.expect(all(c.bg == CYAN for c in bar[79:]), "the bar's columns past 80 are cyan")
    left = lines[message_row - 1].index("notes.txt")
    checks.expect_equal(left + 1, 7 + (80 - len(MESSAGE) - 14) // 2 + (width - 80) // 2, "the message's column")
    checks.expect_equal(cells[message_row - 1][left].bg, RED, "the message box's colour")
    checks.expect_equal(terminal.exit_status(), None, "still waiting for a key")


def small_then_large(checks, binary, workdir):
    with TmuxTerminal(60, 20) as terminal:
        terminal.start([binary, "notes.txt"], workdir)
        expect_notice(checks, terminal, 60, 20)

        terminal.resize(80, 24)
        expect_screen(checks, terminal, 80, 24)

        terminal.resize(79, 24)
        expect_notice(checks, terminal, 79, 24)
        terminal.resize(80, 19)
        expect_notice(checks, terminal, 80, 19)
        # What an 80 x 24 terminal gives inside tmux with its status line, and the smallest.
        terminal.resize(80, 23)
        expect_screen(checks, terminal, 80, 23)
        terminal.resize(80, 20)
        expect_screen(checks, terminal, 80, 20)

        terminal.resize(100, 30)
        expect_screen(checks, terminal, 100, 30)
        terminal.resize(132, 43)
        expect_screen(checks, terminal, 132, 43)
        terminal.resize(80, 25)
        expect_screen(checks, terminal, 80, 25)

        terminal.send_keys("Enter")
        checks.expect_equal(terminal.wait_exit(), 1, "exit code after the key")
        expect_terminal_restored(checks, terminal, former_screen=False)


def keys_while_too_small(checks, binary, workdir):
    # A key typed while the notice hides the screen would act blind: it is dropped.
    with TmuxTerminal(40, 10) as terminal:
        terminal.start([binary, "notes.txt"], workdir)
        expect_notice(checks, terminal, 40, 10)
        # Each key is read under the notice before the next is sent, and before the resize.
        terminal.send_keys_taken("Enter")
        terminal.send_keys_taken("x")
        checks.expect_equal(terminal.exit_status(), None, "still running after the keys typed under the notice")
        terminal.resize(80, 24)
        expect_screen(checks, terminal, 80, 24)
        checks.expect_equal(terminal.exit_status(), None, "the keys typed under the notice were dropped")
        terminal.send_keys("Enter")
        checks.expect_equal(terminal.wait_exit(), 1, "exit code after the key")
        expect_terminal_restored(checks, terminal, former_screen=False)


def quit_under_notice(checks, binary, workdir, key, window_key, window_text, status):
    """The viewer on the sample, a window opened (or none), the terminal made
    too small: a key no window would take is dropped, then key ends the program."""
    with TmuxTerminal(80, 25) as terminal:
        terminal.start([binary, os.path.abspath(SAMPLE)], workdir)
        terminal.wait_for_text("1 / 8")
        if window_key:
            terminal.send_keys(window_key)
            terminal.wait_for_text(window_text)
        terminal.resize(60, 15)
        expect_notice(checks, terminal, 60, 15)
        terminal.send_keys_taken("Enter")
        checks.expect_equal(terminal.exit_status(), None, "Enter under the notice is dropped")
        terminal.send_keys(key)
        checks.expect_equal(terminal.wait_exit(), status, "exit status after %s under the notice" % key)
        expect_terminal_restored(checks, terminal, former_screen=False)
    checks.expect(not os.path.exists(os.path.join(workdir, "out.mrc")), "nothing saved")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-resize-")
    with open(os.path.join(workdir, "notes.txt"), "w") as f:
        f.write("no records here\n")
    checks.run("too small, then large enough, then larger", small_then_large, binary, workdir)
    checks.run("keys while the notice shows", keys_while_too_small, binary, workdir)
    sigint = 128 + int(signal.SIGINT)
    cases = [
        ("F10 on the main screen", "F10", None, None, 0),
        ("Esc in the record number entry", "Escape", "F5", "Enter record number to go to:", 0),
        ("q in the search field", "q", "F7", "Search for:", 0),
        ("q in the help screen", "q", "h", "Esc: close", 0),
        ("Ctrl-C in the viewer selection", "C-c", "F8", "Select Viewer", sigint),
    ]
    for name, key, window_key, window_text, status in cases:
        checks.run("under the notice: " + name, quit_under_notice, binary, workdir, key, window_key, window_text, status)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
