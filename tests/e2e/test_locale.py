"""A terminal whose locale is not UTF-8: frames come from the terminal's
line-drawing set, glyphs the encoding lacks show as "?", and no byte of the
encoding it does not have reaches the terminal. The locale is a plain ASCII one
made with localedef in a scratch directory (LOCPATH), so the test needs nothing
installed; it is skipped when localedef or its sources are missing.

The file name is UTF-8 text and carries an e acute, which an ASCII terminal
cannot show, and a box-drawing tee, which its line-drawing set has."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import SKIP, Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

LOCALE = "en_US.ascii"
NAME = "caf\u00e9\u251c.txt".encode()


def make_locale(directory):
    if shutil.which("localedef") is None:
        return False
    made = subprocess.run(
        ["localedef", "-i", "en_US", "-f", "ANSI_X3.4-1968", os.path.join(directory, LOCALE)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    # Without its sources localedef fails but may leave an empty directory, and a
    # locale that cannot be loaded would send the viewer to its UTF-8 fallback.
    return made.returncode == 0 and os.path.isfile(os.path.join(directory, LOCALE, "LC_CTYPE"))


def ascii_terminal(checks, binary, workdir, locales):
    with TmuxTerminal() as terminal:
        terminal.start([binary, os.fsdecode(NAME)], workdir, env={"LANG": LOCALE, "LOCPATH": locales})
        terminal.wait_for_text("doesn't appear to be a MARC file")
        lines = terminal.wait_drawn("the whole screen with the message")
        for number, line in enumerate(lines, 1):
            checks.expect(all(ord(c) < 128 for c in line), "row %d holds only ASCII: %r" % (number, line))

        cells = terminal.cells()
        message_row = next(i for i, line in enumerate(lines) if "doesn't appear" in line)
        frame_top = cells[message_row - 1]
        drawn = [c for c in frame_top if c.line_drawing]
        checks.expect(len(drawn) > 10, "the frame's top border comes from the line-drawing set")
        checks.expect_equal(drawn[0].char if drawn else None, "l", "the top left corner (╔ as ┌)")
        checks.expect_equal(drawn[-1].char if drawn else None, "k", "the top right corner (╗ as ┐)")
        checks.expect(all(c.char == "q" for c in drawn[1:-1]), "the border between them (═ as ─)")
        drawn_on_row = [c.char for c in cells[message_row] if c.line_drawing]
        checks.expect_equal(drawn_on_row, ["x", "t", "x"], "the frame's sides (║ as │) and the tee in the name")

        text = "".join(c.char for c in cells[message_row])
        start = text.index("caf")
        name_cells = cells[message_row][start : start + 8]
        # In the line-drawing set the tee is the letter t.
        checks.expect_equal("".join(c.char for c in name_cells), "caf?t.tx", "the name's cells")
        checks.expect(not name_cells[3].line_drawing, "the e acute as a plain ?")
        checks.expect(name_cells[4].line_drawing, "the tee (├) from the line-drawing set")

        terminal.send_keys("Enter")
        checks.expect_equal(terminal.wait_exit(), 1, "exit code after the key")
        expect_terminal_restored(checks, terminal)


def main():
    binary = binary_from_argv()
    locales = tempfile.mkdtemp(prefix="vellumin-locale-")
    if not make_locale(locales):
        shutil.rmtree(locales, ignore_errors=True)
        print("localedef cannot make an ASCII locale here: skipped")
        return SKIP
    workdir = tempfile.mkdtemp(prefix="vellumin-ascii-")
    with open(os.path.join(os.fsencode(workdir), NAME), "w") as f:
        f.write("no records here\n")
    checks = Checks()
    checks.run("an ASCII terminal", ascii_terminal, binary, workdir, locales)
    shutil.rmtree(workdir, ignore_errors=True)
    shutil.rmtree(locales, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
