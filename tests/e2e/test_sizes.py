"""The viewer on terminals of 80 x 24 and 132 x 43: it walks the records,
switches the view with F4, opens the record number entry and the viewer
selection where the size puts them, and saves with F2. In the middle of a
record number entry the window is resized to the other size: the entry moves
with its digits, and a number typed then with Enter still goes to its record.

The viewer runs on data/usmarc.mrc (8 records) in a scratch directory, so that
F2 saves there; out.mrc must hold the bytes of the record shown."""

import os
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import CYAN, Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "usmarc.mrc")
RECORDS = 8
PROMPT = "Enter record number to go to:"
BAR_START = "1Info   2Save"


def offsets(width, height):
    """Where the dialogs of the 80 x 25 design stand: rows down, columns right."""
    return max(0, (height - 25) // 2), (width - 80) // 2


def counter(lines):
    match = re.search(r"(\d+) / (\d+) ?$", lines[0]) if lines else None
    return int(match.group(1)) if match else None


def row(lines, number):
    return lines[number - 1] if len(lines) >= number else ""


def records_of(path):
    with open(path, "rb") as f:
        data = f.read()
    return [piece + b"\x1d" for piece in data.split(b"\x1d") if piece.strip()]


def expect_counter(checks, terminal, key, wanted):
    # A key that leaves the counter as it was (Home on the first record)
    # shows nothing: it is taken before the next key, which would otherwise
    # come during its work and might be dropped.
    terminal.send_keys_taken(key)
    try:
        terminal.wait_until(lambda lines: counter(lines) == wanted, "record %d after %s" % (wanted, key))
    except AssertionError as error:
        checks.expect(False, str(error))


def expect_layout(checks, terminal, width, height):
    terminal.wait_until(
        lambda lines: len(lines) >= height and row(lines, height).startswith(BAR_START) and counter(lines) is not None,
        "the screen laid out for %d x %d" % (width, height),
    )
    lines = terminal.text()
    cells = terminal.cells()
    checks.expect(all(c.bg == CYAN for c in cells[0]), "the title row is cyan across all %d columns" % width)
    checks.expect(all(c.bg == CYAN for c in cells[height - 1][79:]), "the bar is cyan past column 80")
    checks.expect(lines[0].rstrip().endswith("/ %d" % RECORDS), "the counter at the right end: %r" % lines[0])
    checks.expect_equal(len(lines[0].rstrip()), width - 1, "the counter ends in the last column but one")
    checks.expect(row(lines, 2).startswith(" ldr "), "the Fields view from row 2: %r" % row(lines, 2))


def open_entry(checks, terminal, width, height):
    terminal.send_keys("F5")
    down, right = offsets(width, height)
    terminal.wait_until(
        lambda lines: row(lines, 13 + down)[22 + right : 22 + right + len(PROMPT)] == PROMPT,
        "the record number entry at row %d, column %d" % (13 + down, 23 + right),
    )


def walk_at(checks, binary, workdir, width, height, other):
    with TmuxTerminal(width, height) as terminal:
        terminal.start([binary, os.path.abspath(SAMPLE)], workdir)
        expect_layout(checks, terminal, width, height)
        for key, wanted in [("PgDn", 2), ("End", RECORDS), ("Home", 1)]:
            expect_counter(checks, terminal, key, wanted)

        lines = terminal.wait_drawn("the first record's screen drawn")
        second = row(lines, 3)
        terminal.send_keys("Down")
        terminal.wait_until(lambda lines: row(lines, 2) == second, "the view one line down after Down")

        label = slice(25, 31)
        terminal.send_keys("F4")
        terminal.wait_until(lambda lines: row(lines, height).ljust(80)[label] == "Fields", "the label Fields on the bar")
        terminal.send_keys("F4")
        terminal.wait_until(lambda lines: row(lines, height).ljust(80)[label] == "MARC  ", "the label MARC again")

        # The viewer selection would reach the bar at 80 x 24: it stands a row higher.
        down, right = offsets(width, height)
        title_row = 11 + down - (1 if height == 24 else 0)
        terminal.send_keys("F8")
        terminal.wait_until(
            lambda lines: row(lines, title_row)[32 + right : 47 + right] == " Select Viewer ",
            "the viewer selection's title at row %d" % title_row,
        )
        terminal.send_keys("Escape")
        terminal.wait_until(lambda lines: " Select Viewer " not in "\n".join(lines), "the viewer selection closed")

        # The record number entry, moved by a resize before the number is typed.
        open_entry(checks, terminal, width, height)
        terminal.resize(*other)
        new_down, new_right = offsets(*other)
        terminal.wait_until(
            lambda lines: row(lines, 13 + new_down)[22 + new_right : 22 + new_right + len(PROMPT)] == PROMPT
            and len(lines) >= other[1]
            and row(lines, other[1]).startswith(BAR_START),
            "the entry moved for %d x %d" % other,
        )
        checks.expect_equal(terminal.cursor(), (53 + new_right, 13 + new_down), "the cursor in the moved field")
        terminal.send_keys("7")
        terminal.wait_until(
            lambda lines: row(lines, 13 + new_down)[52 + new_right : 58 + new_right] == "7     ",
            "the digit in the moved field",
        )
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: counter(lines) == 7, "record 7 after Enter")

        # A save shows nothing when it is done: the program waiting for a key
        # again says it is over.
        out = os.path.join(workdir, "out.mrc")
        terminal.send_keys_taken("F2")
        checks.expect(os.path.exists(out) and os.path.getsize(out) > 0, "out.mrc written")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        with open(out, "rb") as f:
            checks.expect_equal(f.read(), records_of(SAMPLE)[6], "out.mrc holds record 7 as read")
        os.remove(out)
        expect_terminal_restored(checks, terminal, former_screen=False)


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-sizes-")
    checks.run("80 x 24, resized to 132 x 43 in the entry", walk_at, binary, workdir, 80, 24, (132, 43))
    checks.run("132 x 43, resized to 80 x 24 in the entry", walk_at, binary, workdir, 132, 43, (80, 24))
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
