"""Pasting in a real terminal, through tmux's paste-buffer -p (bracketed
paste, which the viewer turns on where terminfo has it):

- a text pasted into the Search field arrives whole, though the keys of a
  dialog's field are read one at a time;
- a line break in pasted text ends the paste there;
- a paste into the record number field arrives whole too;
- a paste into the main screen is ignored: "qG" pasted neither quits nor
  goes to the last record, and nothing beeps.
"""

import os
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Checks, TmuxTerminal, binary_from_argv  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "usmarc.mrc")
RECORDS = 8
SEARCH_FIELD = slice(25, 65)  # columns 26 to 65 of row 13
NUMBER_FIELD = slice(52, 58)  # columns 53 to 58 of row 13


def counter(lines):
    match = re.search(r"(\d+) / (\d+)$", lines[0])
    return int(match.group(1)) if match else None


def padded(lines, number):
    return (lines[number - 1] if len(lines) >= number else "").ljust(80)


def paste(terminal, text):
    """Pastes text as the terminal's user would, bracketed where the program
    asked for it, and waits until the program has taken it."""
    before = terminal.bytes_read()
    terminal.tmux("set-buffer", "-b", "e2e-paste", "--", text)
    terminal.tmux("paste-buffer", "-p", "-d", "-b", "e2e-paste", "-t", "e2e")
    terminal.wait_taken(before, "the paste of %r taken" % text)


def pastes(checks, binary, workdir, term):
    with TmuxTerminal() as terminal:
        terminal.start([binary, os.path.abspath(SAMPLE)], workdir, term=term)
        terminal.wait_until(lambda lines: counter(lines) == 1, "record 1 of %d" % RECORDS)

        paste(terminal, "qG")
        lines = terminal.wait_drawn("the screen after a paste into it")
        checks.expect_equal(counter(lines), 1, "the record shown after \"qG\" pasted into the main screen")
        checks.expect(terminal.exit_status() is None, "the program runs on after \"q\" pasted")
        checks.expect_equal(terminal.bells(), 0, "a paste into the main screen beeps not")

        terminal.send_keys("F7")
        terminal.wait_for_text("Search for:")
        paste(terminal, "Dixie Chicks")
        terminal.wait_until(
            lambda lines: padded(lines, 13)[SEARCH_FIELD].rstrip() == "Dixie Chicks",
            "the whole paste in the Search field",
        )
        terminal.send_keys("Escape")
        terminal.wait_until(lambda lines: "Search for:" not in "\n".join(lines), "the Search dialog closed")

        terminal.send_keys("F7")
        terminal.wait_for_text("Search for:")
        paste(terminal, "first line\nsecond line")
        terminal.wait_until(
            lambda lines: padded(lines, 13)[SEARCH_FIELD].rstrip() == "first line",
            "the paste up to its line break in the Search field",
        )
        checks.expect(terminal.exit_status() is None, "the line break of a paste is no Enter")
        terminal.send_keys("Escape")
        terminal.wait_until(lambda lines: "Search for:" not in "\n".join(lines), "the Search dialog closed again")

        terminal.send_keys("F5")
        terminal.wait_for_text("Enter record number to go to:")
        paste(terminal, "7")
        terminal.wait_until(lambda lines: padded(lines, 13)[NUMBER_FIELD] == "7     ", "7 pasted into the number field")
        terminal.send_keys("BSpace")
        terminal.wait_until(lambda lines: padded(lines, 13)[NUMBER_FIELD] == "      ", "the 7 rubbed out")
        paste(terminal, "12")
        terminal.wait_until(lambda lines: padded(lines, 13)[NUMBER_FIELD] == "12    ", "12 pasted whole")
        terminal.send_keys("BSpace")
        # Each key waits for the effect of the one before.
        terminal.wait_until(lambda lines: padded(lines, 13)[NUMBER_FIELD] == "1     ", "the 2 rubbed out")
        terminal.send_keys("Enter")
        terminal.wait_until(
            lambda lines: "Enter record number" not in "\n".join(lines) and counter(lines) == 1,
            "record 1 after the number 1 was kept")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-paste-")
    for term in ["tmux-256color", "xterm-256color"]:
        checks.run("pasting, %s" % term, pastes, binary, workdir, term)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
