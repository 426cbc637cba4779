"""Finding records in a real terminal, on a generated file of a million records
(made in a scratch directory): F7 finds the last record by its control number,
F6 finds the one damaged record planted in the middle, and the search field
takes characters typed in UTF-8 that no PC key gives (Greek), and Shift-F7
repeats the search.
"""

import os
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import HANG_TIMEOUT, Checks, TmuxTerminal, binary_from_argv  # noqa: E402
from marc_support import iso2709_record  # noqa: E402

RECORDS = 1000000
DAMAGED = 500000
SEARCH_FIELD = slice(25, 65)  # columns 26 to 65 of row 13
# A scan or a search through the million records may take minutes on a loaded machine.
LONG_TIMEOUT = 5 * HANG_TIMEOUT


def record(control, title):
    return iso2709_record([("001", control), ("245", b"10\x1fa" + title.encode())])


def make_file(path):
    with open(path, "wb") as out:
        chunk = []
        for n in range(1, RECORDS + 1):
            image = record("ocm%08d" % n, "Title %d" % n)
            if n == DAMAGED:
                image = image[:24] + b"#" + image[25:]  # punctuation in a tag
            chunk.append(image)
            if len(chunk) == 10000:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))


def type_text(terminal, text):
    """One character at a time, each once the one before shows: the viewer
    drops keys that come during long work before its next question."""
    for i in range(len(text)):
        terminal.send_literal(text[i])
        terminal.wait_until(
            lambda lines: lines[12][SEARCH_FIELD].rstrip() == text[: i + 1].rstrip() and terminal.cursor()[0] == 26 + i + 1,
            "%r typed" % text[: i + 1],
        )


def clear_field(terminal, text):
    for i in range(len(text), 0, -1):
        terminal.send_keys("BSpace")
        terminal.wait_until(lambda lines: lines[12][SEARCH_FIELD].strip() == text[: i - 1], "Backspace")


def counter(lines):
    match = re.search(r"(\d+) / (\d+)$", lines[0]) if lines else None
    return int(match.group(1)) if match else None


def finds(checks, binary, workdir, path):
    with TmuxTerminal() as terminal:
        terminal.start([binary, path], workdir)
        terminal.wait_until(lambda lines: counter(lines) == 1, "record 1 of the million", timeout=LONG_TIMEOUT)

        terminal.send_keys("F7")
        terminal.wait_for_text("Search for:")
        type_text(terminal, "OCM%08d" % RECORDS)
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: counter(lines) == RECORDS, "the last record found by its number", timeout=LONG_TIMEOUT)
        checks.expect("ocm%08d" % RECORDS in terminal.screen_text(), "the control number shown")

        terminal.send_keys("Home")
        terminal.wait_until(lambda lines: counter(lines) == 1, "record 1 again")
        terminal.send_keys("F6")
        terminal.wait_until(lambda lines: counter(lines) == DAMAGED, "the damaged record found", timeout=LONG_TIMEOUT)
        lines = terminal.wait_drawn("the damaged record's screen drawn")
        checks.expect("Error!" in lines[24], "the damaged record marked on the key bar")
        checks.expect("Error 8" in lines[0], "what is wrong with it on the title row: %r" % lines[0])

        # Greek comes in as UTF-8; no PC key gives it, and the field takes it.
        terminal.send_keys("F7")
        terminal.wait_for_text("Search for:")
        clear_field(terminal, "OCM%08d" % RECORDS)  # the field opened holding the last text
        type_text(terminal, "Οδυσσεύς")
        terminal.send_keys("Enter")
        terminal.wait_for_text("Not found: Οδυσσεύς", timeout=LONG_TIMEOUT)
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: "Not found" not in "\n".join(lines), "the message closed")

        # Shift-F7 repeats a search for a title, from the record shown.
        terminal.send_keys("F7")
        terminal.wait_for_text("Search for:")
        clear_field(terminal, "Οδυσσεύς")
        type_text(terminal, "title 77777")
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: counter(lines) == 777770, "the next record whose title holds it", timeout=LONG_TIMEOUT)
        terminal.send_keys("S-F7")
        terminal.wait_until(lambda lines: counter(lines) == 777771, "Shift-F7: the one after it", timeout=LONG_TIMEOUT)

        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-find-")
    path = os.path.join(workdir, "million.mrc")
    make_file(path)
    checks.run("search and F6 on a million records", finds, binary, workdir, path)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
