"""Terminal conventions: NO_COLOR set and not empty draws every colour role in
its monochrome look (reverse video and bold, no colour at all).

Ctrl-S in a real terminal: flow control is off while the viewer holds the
terminal, so Ctrl-S does not freeze the screen (with IXON on, every frame after
it would wait for a Ctrl-Q), and the terminal's own modes, flow control
included, are back once the viewer ends.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "usmarc.mrc")


def counter(lines):
    match = re.search(r"(\d+) / (\d+)$", lines[0]) if lines else None
    return int(match.group(1)) if match else None


def pane_modes(terminal):
    tty = terminal.tmux("display-message", "-p", "#{pane_tty}").strip()
    return subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True).stdout.split()


def ctrl_s_is_a_key(checks, binary, workdir):
    with TmuxTerminal() as terminal:
        terminal.start([binary, os.path.abspath(SAMPLE)], workdir)
        terminal.wait_until(lambda lines: counter(lines) == 1, "record 1")
        checks.expect("-ixon" in pane_modes(terminal), "flow control off while the viewer runs")
        terminal.send_keys_taken("C-s", what="Ctrl-S taken")
        terminal.send_keys("NPage")
        terminal.wait_until(lambda lines: counter(lines) == 2, "record 2 drawn after Ctrl-S")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)


def no_color_is_monochrome(checks, binary, workdir):
    with TmuxTerminal() as terminal:
        terminal.start([binary, os.path.abspath(SAMPLE)], workdir, env={"NO_COLOR": "1"})
        terminal.wait_until(lambda lines: counter(lines) == 1, "record 1")
        cells = terminal.cells()
        coloured = [c for row in cells for c in row if c.fg is not None or c.bg is not None]
        checks.expect(not coloured, "no colour anywhere under NO_COLOR (%d cells coloured)" % len(coloured))
        checks.expect(all(c.reverse for c in cells[0]), "the title row in reverse video")
        checks.expect(not any(c.reverse for c in cells[3]), "the work area in normal video")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-flow-")
    checks.run("Ctrl-S does not freeze the screen", ctrl_s_is_a_key, binary, workdir)
    checks.run("NO_COLOR draws in reverse video and bold", no_color_is_monochrome, binary, workdir)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
