"""Start-up in a real terminal: the failures told as plain text on the console
(usage, a missing file, a file that cannot be opened) leave the screen as it
was; a file that is no MARC file gets its message box over the main screen in
the PC colours, any key ends the program with exit code 1, and the terminal is
given back."""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import (  # noqa: E402
    AFTER_MARKER,
    BEFORE_MARKER,
    BLACK,
    BLUE,
    BRIGHT_WHITE,
    CYAN,
    LIGHT_GREY,
    RED,
    Checks,
    TmuxTerminal,
    binary_from_argv,
    expect_terminal_restored,
)

BAR_TEXT = "1Info   2Save   3Filter 4MARC   5Go to  6Damage 7Search 8Viewer 9Export 10Quit"
# Columns (1-based) of the key numbers on row 25; the rest of the bar is labels.
BAR_NUMBER_COLUMNS = {1} | {c for k in range(2, 10) for c in (8 * k - 8, 8 * k - 7)} | {72, 73, 74}


def console_failure(checks, binary, workdir, args, expected_line):
    with TmuxTerminal() as terminal:
        terminal.start([binary] + args, workdir)
        status = terminal.wait_exit()
        checks.expect_equal(status, 1, "exit code")
        # The text comes on the console after the shell's own line, with the
        # empty line the message starts with, and nothing else on the screen.
        checks.expect_equal(
            [line for line in terminal.text() if line], [BEFORE_MARKER, expected_line, AFTER_MARKER], "screen lines"
        )
        lines = terminal.text()
        checks.expect_equal(lines[:4], [BEFORE_MARKER, "", expected_line, AFTER_MARKER], "the first four rows")
        expect_terminal_restored(checks, terminal)


def expect_colour(checks, cell, fg, bg, where):
    checks.expect(cell.fg == fg and cell.bg == bg, "%s: expected colours %s on %s, got %r" % (where, fg, bg, cell))


def not_marc_file(checks, binary, workdir, name, content, term, key, env=None):
    path = os.path.join(workdir, name)
    with open(path, "wb") as f:
        f.write(content)
    message = "%s doesn't appear to be a MARC file" % name
    with TmuxTerminal() as terminal:
        terminal.start([binary, name], workdir, term=term, env=env)
        terminal.wait_for_text(message)
        terminal.wait_drawn("the whole screen with the message")
        checks.expect_equal(terminal.mode("alternate_on"), "1", "the screen is drawn on the alternate screen")
        checks.expect_equal(terminal.mode("cursor_flag"), "0", "cursor hidden")
        lines = terminal.text()
        checks.expect(lines[0].startswith(" Vellumine: /") and lines[0].endswith(name), "title row: %r" % lines[0])
        checks.expect_equal(lines[24], BAR_TEXT, "function-key bar")
        cells = terminal.cells()
        # Where the terminal erases with the background colour (xterm's bce),
        # ncurses clears runs of blanks instead of writing them, and tmux's
        # capture does not report the colour of erased cells: only cells with
        # text can be checked there.
        every_cell = not term.startswith("xterm")

        def seen(cell):
            return every_cell or cell.char != " "

        for column in range(80):
            if seen(cells[0][column]):
                expect_colour(checks, cells[0][column], BLACK, CYAN, "title row, column %d" % (column + 1))
        for column in range(1, 81):
            cell = cells[24][column - 1]
            if not seen(cell):
                continue
            if column in BAR_NUMBER_COLUMNS:
                expect_colour(checks, cell, LIGHT_GREY, BLACK, "bar number, column %d" % column)
            else:
                expect_colour(checks, cell, BLACK, CYAN, "bar label, column %d" % column)
        if every_cell:
            for column in (1, 40, 80):
                checks.expect(cells[4][column - 1].bg == BLUE, "work area, row 5: %r" % cells[4][column - 1])

        # The box: its text on row 12, the button on row 13, the frame around.
        n = len(message)
        left = (68 - n) // 2
        checks.expect_equal(lines[11][left + 5 : left + 5 + n], message, "message text at its column")
        checks.expect_equal(lines[12][left + 3 + n // 2 : left + 7 + n // 2], " Ok ", "button at its column")
        checks.expect_equal(cells[10][left + 2].char, "\u2554", "the frame's top left corner")
        expect_colour(checks, cells[11][left + 5], BRIGHT_WHITE, RED, "message text")
        expect_colour(checks, cells[12][left + 3 + n // 2], BLACK, LIGHT_GREY, "button")
        expect_colour(checks, cells[11][left + n + 12], LIGHT_GREY, BLACK, "shadow right of the box")
        checks.expect_equal(terminal.exit_status(), None, "the program waits for a key")

        terminal.send_keys(key)
        checks.expect_equal(terminal.wait_exit(), 1, "exit code")
        expect_terminal_restored(checks, terminal)
        checks.expect(message not in terminal.screen_text(), "the message box is gone with the program")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-startup-")

    checks.run("no argument: the usage text", console_failure, binary, workdir, [], "Usage: vellumin <filename>")
    checks.run(
        "a missing file", console_failure, binary, workdir, ["nosuch.mrc"], "Can't find the file nosuch.mrc"
    )
    checks.run(
        "a missing directory on the path",
        console_failure,
        binary,
        workdir,
        ["nodir/books.mrc"],
        "Can't find the file nodir/books.mrc",
    )
    os.mkdir(os.path.join(workdir, "folder.mrc"))
    checks.run(
        "a directory of that name", console_failure, binary, workdir, ["folder.mrc"], "Can't open the file folder.mrc"
    )
    if os.geteuid() == 0:
        print("--- a file without read permission: skipped, root reads every file")
    else:
        locked = os.path.join(workdir, "locked.mrc")
        with open(locked, "wb") as f:
            f.write(b"00026nam  2200025   4500\x1e\x1d")
        os.chmod(locked, 0)
        checks.run(
            "a file without read permission",
            console_failure,
            binary,
            workdir,
            ["locked.mrc"],
            "Can't open the file locked.mrc",
        )

    cases = [
        # name, file, content, TERM inside, key that closes the box, environment
        ("an empty file, tmux-256color, Space", "empty.mrc", b"", "tmux-256color", "Space", None),
        ("a text file, xterm-256color, F10", "notes.txt", b"no records here\n", "xterm-256color", "F10", None),
        ("a text file, Escape", "plain.dat", b"hello\n" * 10, "tmux-256color", "Escape", None),
        (
            "no locale set: taken for UTF-8, Enter",
            "bare.mrc",
            b"   \n",
            "tmux-256color",
            "Enter",
            {"LANG": None},
        ),
    ]
    for label, name, content, term, key, env in cases:
        checks.run(label, not_marc_file, binary, workdir, name, content, term, key, env)

    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
