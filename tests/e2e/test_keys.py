"""Keys in a real terminal: every key the viewer tests, sent by name with tmux
send-keys, does what it does in the viewer, under both tmux's own terminal type
and xterm's. The viewer runs on data/usmarc.mrc (8 records) in a scratch
directory, so that F2 saves there.

- PgDn/NPage, PgUp/PPage, Home, End: the record counter on row 1.
- Up, Down: the Fields view scrolls by one line.
- F4: the view label on row 25; F1, F5, F8: their dialogs open and close.
- In the record number entry (F5): digits, Left, Right, IC, DC, BSpace, Enter
  and Escape edit the six-cell field as it shows on row 13.
- F2: out.mrc appears. Tab, z and a Cyrillic letter mean nothing: the bell.
- F10 and Escape end the program with exit code 0; a lone Escape is told from
  a key sequence by the program's own short delay, not the terminal library's
  (given here as ten minutes through ESCDELAY).
- The mouse: a click on a label of the bar is that function key, the wheel
  scrolls.
- Keys that arrive together, in one send-keys: five j scroll five lines, F5
  with its number and Enter goes there, and a query sent into the filter's
  field at once is taken whole (a corpus file of 383 records, 4 of them
  audiobooks; skipped when the corpus is absent).
"""

import os
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import EARLIER_START, CYAN, Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402
from marc_support import iso2709_record  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "usmarc.mrc")
CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus")
AUDIOBOOKS = os.path.join(CORPUS, "marc4j", "pride-and-prejudice-fixed.mrc")  # 383 records, 4 with 650 Aanikirjat
FILTER_FIELD = slice(25, 65)  # columns 26 to 65 of row 13: the query field
RECORDS = 8
LABEL = slice(25, 31)  # columns 26 to 31 of row 25: the F4 label
FIELD = slice(52, 58)  # columns 53 to 58 of row 13: the record number field
SELECT_TITLE = " Select Viewer "
# The terminal library's wait for the rest of a key sequence after an Esc, as its
# environment gives it: far longer than any test waits.
LIBRARY_ESC_DELAY_MS = 600000


def counter(lines):
    match = re.search(r"(\d+) / (\d+)$", lines[0])
    return int(match.group(1)) if match else None


def row(lines, number):
    return lines[number - 1] if len(lines) >= number else ""


def padded(lines, number):
    return row(lines, number).ljust(80)


def start(terminal, binary, workdir, term):
    terminal.start([binary] + EARLIER_START + [os.path.abspath(SAMPLE)], workdir, term=term)
    terminal.wait_until(lambda lines: counter(lines) == 1, "record 1 of %d" % RECORDS)


def expect_counter(checks, terminal, key, wanted):
    # A key that leaves the counter as it was (Home on the first record)
    # shows nothing: it is taken before the next key is sent, so that each key
    # is seen doing what it does alone.
    terminal.send_keys_taken(key)
    try:
        terminal.wait_until(lambda lines: counter(lines) == wanted, "record %d after %s" % (wanted, key))
    except AssertionError as error:
        checks.expect(False, str(error))


def highlighted(terminal):
    """The rows of the viewer selection's choices that are lit, from 0."""
    cells = terminal.cells()
    return [i for i in range(10) if cells[11 + i][32].bg == CYAN]


def expect_bell(checks, terminal, what, key, literal=False):
    """A key without meaning: the bell rings, and the program waits for the
    next key once the tone is over."""
    before = terminal.bells()
    try:
        terminal.send_keys_taken(key, literal=literal)
        # The bell reaches the count through a tmux hook, a moment after the tone.
        terminal.wait_bells(before + 1)
    except AssertionError as error:
        checks.expect(False, "%s: %s" % (what, error))
    checks.expect(terminal.bells() > before, "%s rings the bell" % what)


def navigation_and_dialogs(checks, binary, workdir, term):
    with TmuxTerminal() as terminal:
        start(terminal, binary, workdir, term)

        for key, wanted in [
            ("PgDn", 2),
            ("NPage", 3),
            ("PgUp", 2),
            ("PPage", 1),
            ("End", RECORDS),
            ("Home", 1),
        ]:
            expect_counter(checks, terminal, key, wanted)

        lines = terminal.wait_drawn("the record's screen drawn")
        first, second = row(lines, 2), row(lines, 3)
        terminal.send_keys("Down")
        terminal.wait_until(lambda lines: row(lines, 2) == second, "the view one line down after Down")
        terminal.send_keys("Up")
        terminal.wait_until(lambda lines: row(lines, 2) == first, "the view back at its top after Up")

        terminal.send_keys("F4")
        terminal.wait_until(lambda lines: padded(lines, 25)[LABEL] == "Fields", "the label Fields after F4")
        terminal.send_keys("F4")
        terminal.wait_until(lambda lines: padded(lines, 25)[LABEL] == "MARC  ", "the label MARC after F4 again")

        terminal.send_keys("F1")
        terminal.wait_for_text(" File Info ")
        terminal.send_keys("Escape")
        terminal.wait_until(lambda lines: " File Info " not in "\n".join(lines), "the information window closed")

        terminal.send_keys("F8")
        terminal.wait_for_text(SELECT_TITLE)
        terminal.wait_until(lambda lines: highlighted(terminal) == [0], "DOS lit in the viewer selection")
        for key, lit in [("Down", 1), ("Up", 0)]:
            terminal.send_keys(key)
            terminal.wait_until(lambda lines: highlighted(terminal) == [lit], "choice %d lit after %s" % (lit, key))
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: " Select Viewer " not in "\n".join(lines), "the viewer selection closed")
        checks.expect_equal(terminal.bells(), 0, "bells so far (every key had its meaning)")

        record_number_entry(checks, terminal)

        expect_bell(checks, terminal, "Tab", "Tab")
        expect_bell(checks, terminal, "z", "z", literal=True)
        expect_bell(checks, terminal, "the Cyrillic letter er", "р", literal=True)
        checks.expect_equal(counter(terminal.text()), 5, "the record shown after the keys without meaning")

        # F2 shows nothing when it is done: the program waiting for a key again
        # says the save is over.
        out = os.path.join(workdir, "out.mrc")
        terminal.send_keys_taken("F2")
        checks.expect(os.path.exists(out) and os.path.getsize(out) > 0, "F2 saved the record into out.mrc")

        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)
    if os.path.exists(os.path.join(workdir, "out.mrc")):
        os.remove(os.path.join(workdir, "out.mrc"))


def record_number_entry(checks, terminal):
    terminal.send_keys("F5")
    terminal.wait_for_text("Enter record number to go to:")
    checks.expect_equal(terminal.mode("cursor_flag"), "1", "the cursor shows in the number field")
    # Each key, then the field and the cursor's column (the edit position).
    steps = [
        ("1", "1     ", 54),
        ("2", "12    ", 55),
        ("3", "123   ", 56),
        ("Left", "123   ", 55),
        ("Left", "123   ", 54),
        ("DC", "13    ", 54),
        ("Right", "13    ", 55),
        ("BSpace", "1     ", 54),
        ("IC", "1     ", 54),
        ("Left", "1     ", 53),
        ("7", "71    ", 54),  # inserted
        ("BSpace", "1     ", 53),
        ("DC", "      ", 53),
        ("5", "5     ", 54),
    ]
    for key, field, column in steps:
        try:
            # Some keys change nothing that shows (IC): each is taken before the next.
            terminal.send_keys_taken(key)
            terminal.wait_until(
                lambda lines: padded(lines, 13)[FIELD] == field and terminal.cursor() == (column, 13),
                "the field %r, cursor in column %d, after %s" % (field, column, key),
            )
        except AssertionError as error:
            checks.expect(False, "%s (cursor at %s)" % (error, terminal.cursor()))
    terminal.send_keys("Enter")
    terminal.wait_until(lambda lines: counter(lines) == 5, "record 5 after Enter in the number field")
    checks.expect_equal(terminal.mode("cursor_flag"), "0", "the cursor hidden again")

    terminal.send_keys("F5")
    terminal.wait_for_text("Enter record number to go to:")
    terminal.send_keys("Escape")
    terminal.wait_until(
        lambda lines: "Enter record number" not in "\n".join(lines), "the number entry closed by Escape"
    )
    checks.expect_equal(counter(terminal.text()), 5, "the record shown after Escape in the number entry")


def escape_ends_at_once(checks, binary, workdir, term):
    """A lone Escape is a key by the program's own delay: with the terminal
    library told to wait ten minutes for the rest of a sequence, the program
    still ends well within the test's wait. (How fast it ends is no matter for
    a test on a shared machine.)"""
    with TmuxTerminal() as terminal:
        terminal.start([binary, os.path.abspath(SAMPLE)], workdir, term=term,
                       env={"ESCDELAY": str(LIBRARY_ESC_DELAY_MS)})
        terminal.wait_until(lambda lines: counter(lines) == 1, "record 1 of %d" % RECORDS)
        terminal.send_keys("Escape")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after Escape, with ESCDELAY at ten minutes")
        expect_terminal_restored(checks, terminal)


def mouse(checks, binary, workdir, term):
    with TmuxTerminal() as terminal:
        start(terminal, binary, workdir, term)
        terminal.mouse(28, 25)  # on the F4 label
        terminal.wait_until(lambda lines: padded(lines, 25)[LABEL] == "Fields", "the label Fields after a click on F4")
        terminal.mouse(24, 25)  # on the F4 number
        terminal.wait_until(lambda lines: padded(lines, 25)[LABEL] == "MARC  ", "the label MARC after a click on 4")
        lines = terminal.wait_drawn("the record's screen drawn")
        first, second = row(lines, 2), row(lines, 3)
        terminal.mouse(40, 12, 65)  # wheel down
        terminal.wait_until(lambda lines: row(lines, 2) == second, "the view one line down after the wheel")
        terminal.mouse(40, 12, 64)  # wheel up
        terminal.wait_until(lambda lines: row(lines, 2) == first, "the view back at its top after the wheel")
        # A click in the work area means nothing, nor one on the last cell:
        # each is taken before the next is sent.
        for column, row_number in [(10, 12), (80, 25)]:
            before = terminal.bytes_read()
            terminal.mouse(column, row_number)
            terminal.wait_taken(before, "the click at column %d, row %d taken" % (column, row_number))
        checks.expect_equal(terminal.bells(), 0, "clicks off the labels are no keys")
        checks.expect_equal(padded(terminal.text(), 25)[LABEL], "MARC  ", "the view after the clicks off the labels")
        terminal.mouse(76, 25, release=False)  # on the F10 label
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after a click on F10")
        expect_terminal_restored(checks, terminal)


def long_record(lines):
    """An ISO 2709 record whose 245 has `lines` subfields, a display line each."""
    return iso2709_record([(b"001", b"long"), (b"245", b"10" + b"".join(b"\x1faLine %d" % i for i in range(lines)))])


def bursts(checks, binary, workdir, term):
    """Keys sent in one send-keys reach the program in one write; each is taken."""
    path = os.path.join(workdir, "long.mrc")
    with open(path, "wb") as out:
        out.write(long_record(60) * 20)
    with TmuxTerminal() as terminal:
        terminal.start([binary] + EARLIER_START + [path], workdir, term=term)
        terminal.wait_until(lambda lines: counter(lines) == 1, "record 1 of 20")
        lines = terminal.wait_drawn("the record's screen drawn")
        seventh = row(lines, 7)
        terminal.send_literal("jjjjj")
        terminal.wait_until(lambda lines: row(lines, 2) == seventh, "the view five lines down after jjjjj")
        lines = terminal.wait_drawn("the view after jjjjj drawn")
        checks.expect_equal(row(lines, 2), seventh, "five j in one write: five lines, no more")
        terminal.send_keys("F5", "1", "2", "Enter")
        terminal.wait_until(lambda lines: counter(lines) == 12, "record 12 after F5 12 Enter in one write")
        checks.expect_equal(terminal.bells(), 0, "no key of the bursts beeped")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")

    if not os.path.exists(AUDIOBOOKS):
        print("%s not found: the filter's burst skipped" % AUDIOBOOKS)
        return
    with TmuxTerminal() as terminal:
        terminal.start([binary, "--charset", "Auto", os.path.abspath(AUDIOBOOKS)], workdir, term=term)
        terminal.wait_until(lambda lines: counter(lines) == 1, "record 1 of 383")
        terminal.send_keys("F3")
        terminal.wait_for_text("Filter by:")
        query = "650$a:aanikirjat"
        terminal.send_literal(query)
        terminal.wait_until(lambda lines: row(lines, 13)[FILTER_FIELD].rstrip() == query, "the whole query in the field")
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: row(lines, 1).endswith("1 / 4 of 383"), "the first of the 4 matches")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-keys-")
    for term in ["tmux-256color", "xterm-256color"]:
        checks.run("navigation, views and dialogs, %s" % term, navigation_and_dialogs, binary, workdir, term)
        checks.run("Escape ends the program, %s" % term, escape_ends_at_once, binary, workdir, term)
        checks.run("the mouse, %s" % term, mouse, binary, workdir, term)
        checks.run("keys that arrive together, %s" % term, bursts, binary, workdir, term)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
