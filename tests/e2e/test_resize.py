"""Terminal sizes: a terminal smaller than 80 x 25 shows a plain notice of the
size needed, and the screen as soon as it is large enough; a larger one shows
the screen at its top left with nothing around it. A resize repaints and never
counts as a key: the message box, which any key closes, stays open through all
of it."""

import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import BLACK, CYAN, Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

MESSAGE = "notes.txt doesn't appear to be a MARC file"
BAR_START = "1Info   2Save"


def notice(width, height):
    return "vellumin needs a terminal of at least 80 x 25; this one is %d x %d" % (width, height)


def expect_notice(checks, terminal, width, height):
    wanted = notice(width, height)
    # The notice wraps at the terminal's width: read it with the lines joined.
    deadline = time.monotonic() + 10
    while True:
        joined = "".join(line.ljust(width) for line in terminal.text())
        if wanted in joined or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    checks.expect(wanted in joined, "notice %r; the screen shows %r" % (wanted, joined.strip()))
    checks.expect(MESSAGE not in terminal.screen_text(), "no part of the screen beside the notice")
    checks.expect_equal(terminal.exit_status(), None, "still waiting for a key")


def expect_screen(checks, terminal):
    screen = terminal.wait_for_text(MESSAGE)
    lines = terminal.text()
    checks.expect(lines[0].startswith(" Vellumine: "), "title on the first row: %r" % lines[0])
    checks.expect(lines[24].startswith(BAR_START), "bar on row 25: %r" % lines[24])
    checks.expect("vellumin needs" not in screen, "the notice is gone")
    checks.expect_equal(terminal.exit_status(), None, "still waiting for a key")


def small_then_large(checks, binary, workdir):
    with TmuxTerminal(60, 20) as terminal:
        terminal.start([binary, "notes.txt"], workdir)
        expect_notice(checks, terminal, 60, 20)

        terminal.resize(80, 25)
        expect_screen(checks, terminal)

        terminal.resize(80, 24)
        expect_notice(checks, terminal, 80, 24)
        terminal.resize(79, 25)
        expect_notice(checks, terminal, 79, 25)

        terminal.resize(100, 30)
        expect_screen(checks, terminal)
        cells = terminal.cells()
        checks.expect(
            cells[0][0].fg == BLACK and cells[0][0].bg == CYAN, "the title row starts at the top left: %r" % cells[0][0]
        )
        for row in range(30):
            for column in range(80 if row < 25 else 0, 100):
                cell = cells[row][column]
                if cell.char != " " or cell.bg is not None:
                    checks.expect(False, "row %d column %d outside the screen holds %r" % (row + 1, column + 1, cell))
                    break

        terminal.send_keys("Enter")
        checks.expect_equal(terminal.wait_exit(), 1, "exit code after the key")
        expect_terminal_restored(checks, terminal, former_screen=False)


def key_while_too_small(checks, binary, workdir):
    # Keys still reach the program while the notice shows.
    with TmuxTerminal(40, 10) as terminal:
        terminal.start([binary, "notes.txt"], workdir)
        expect_notice(checks, terminal, 40, 10)
        terminal.send_keys("Escape")
        checks.expect_equal(terminal.wait_exit(), 1, "exit code after the key")
        expect_terminal_restored(checks, terminal)


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-resize-")
    with open(os.path.join(workdir, "notes.txt"), "w") as f:
        f.write("no records here\n")
    checks.run("too small, then large enough, then larger", small_then_large, binary, workdir)
    checks.run("a key while the notice shows", key_while_too_small, binary, workdir)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
