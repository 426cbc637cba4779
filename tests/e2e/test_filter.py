"""The filter in a real terminal, on a generated file of a million records
(made in a scratch directory) with matches planted at its start, middle and
end: F3 shows only them with the counter of the matches, PgDn, End and F5
move among them, F2 saves them into out.mrc byte for byte, and F3 again
shows every record from the one shown. Keys typed while the filter's pass runs
are dropped, not taken once it is over.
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
PLANTED = (1, 500000, RECORDS)
FIELD = slice(25, 65)  # columns 26 to 65 of row 13
# A scan or a filter through the million records may take minutes on a loaded machine.
LONG_TIMEOUT = 5 * HANG_TIMEOUT


def record(control, title):
    return iso2709_record([("001", control), ("245", b"10\x1fa" + title.encode())])


def image(n):
    return record("ocm%08d" % n, "Needlework %d" % n if n in PLANTED else "Title %d" % n)


def make_file(path):
    with open(path, "wb") as out:
        chunk = []
        for n in range(1, RECORDS + 1):
            chunk.append(image(n))
            if len(chunk) == 10000:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))


def type_text(terminal, text):
    """One character at a time, each once the one before shows, as a user
    types who watches the field."""
    for i in range(len(text)):
        terminal.send_literal(text[i])
        terminal.wait_until(
            lambda lines: lines[12][FIELD].rstrip() == text[: i + 1].rstrip() and terminal.cursor()[0] == 26 + i + 1,
            "%r typed" % text[: i + 1],
        )


def counter(lines):
    """The counter as the title row ends: (shown, matches) with the filter on,
    (shown, None) without."""
    if not lines:
        return None
    match = re.search(r"([\d,]+) / ([\d,]+) of 1,000,000$", lines[0])
    if match:
        return (int(match.group(1).replace(",", "")), int(match.group(2).replace(",", "")))
    match = re.search(r"(\d+) / 1000000$", lines[0])
    return (int(match.group(1)), None) if match else None


def filters(checks, binary, workdir, path):
    with TmuxTerminal() as terminal:
        terminal.start([binary, path], workdir)
        terminal.wait_until(lambda lines: counter(lines) == (1, None), "record 1 of the million", timeout=LONG_TIMEOUT)
        terminal.send_keys("PgDn")
        terminal.wait_until(lambda lines: counter(lines) == (2, None), "record 2")

        terminal.send_keys("F3")
        terminal.wait_for_text("Filter by:")
        type_text(terminal, "245$a:needlework")
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: counter(lines) == (1, 3), "the first of the three matches",
                            timeout=LONG_TIMEOUT)
        lines = terminal.wait_drawn("the first match drawn")
        checks.expect("ocm00000001" in "\n".join(lines), "record 1 shown")
        checks.expect("Filter: 245$a:" in lines[0], "the query on the title row: %r" % lines[0])

        terminal.send_keys("PgDn")
        terminal.wait_until(lambda lines: counter(lines) == (2, 3), "PgDn: the match in the middle")
        checks.expect("ocm00500000" in terminal.screen_text(), "record 500000 shown")
        terminal.send_keys("End")
        terminal.wait_until(lambda lines: counter(lines) == (3, 3), "End: the last match")
        checks.expect("ocm01000000" in terminal.screen_text(), "record 1000000 shown")
        terminal.send_keys("F5")
        terminal.wait_for_text("Enter match number to go to:")
        terminal.send_literal("2")
        terminal.wait_until(lambda lines: "2" in lines[12][52:58], "2 typed")
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: counter(lines) == (2, 3), "F5: the second match")

        terminal.send_keys("F2")
        terminal.wait_for_text("Save the 3 matches of the filter to out.mrc?")
        terminal.send_keys("Enter")
        terminal.wait_for_text("3 matches saved in the new file out.mrc (3 records)", timeout=LONG_TIMEOUT)
        with open(os.path.join(workdir, "out.mrc"), "rb") as saved:
            checks.expect(saved.read() == b"".join(image(n) for n in PLANTED), "out.mrc holds the three matches")

        terminal.send_keys("F3")
        terminal.wait_until(lambda lines: counter(lines) == (500000, None), "F3 again: record 500000 in the file")
        terminal.send_keys("PgDn")
        terminal.wait_until(lambda lines: counter(lines) == (500001, None), "PgDn: the next record of the file")

        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")


def bar(lines):
    """The progress bar of the window shown while the pass runs: (cells done,
    cells in all), or None while no bar shows."""
    for line in lines:
        if "\u2591" in line:
            cells = [c for c in line if c in "\u2588\u2591"]
            return (cells.count("\u2588"), len(cells))
    return None


def keys_during_the_pass(checks, binary, workdir, path):
    # On one processor the pass takes long enough to type into on any machine.
    one = ["taskset", "-c", str(min(os.sched_getaffinity(0)))] if shutil.which("taskset") else []
    with TmuxTerminal() as terminal:
        terminal.start(one + [binary, path], workdir, program=binary)
        terminal.wait_until(lambda lines: counter(lines) == (1, None), "record 1 of the million", timeout=LONG_TIMEOUT)
        terminal.send_keys("F3")
        terminal.wait_for_text("Filter by:")
        terminal.send_literal("245$a:needlework")
        terminal.wait_until(lambda lines: lines[12][FIELD].rstrip() == "245$a:needlework", "the query typed")
        terminal.send_keys("Enter")

        # End while the bar shows less than half done: the pass then runs on
        # for as long again at least, so End comes while it runs.
        def early_or_done(lines):
            shown = bar(lines)
            return (shown is not None and 2 * shown[0] < shown[1]) or counter(lines) == (1, 3)

        lines = terminal.wait_until(early_or_done, "the pass's bar less than half full", timeout=LONG_TIMEOUT)
        if counter(lines) == (1, 3):
            print("    (the pass ended before its bar could be seen less than half full: nothing typed into it)")
        else:
            terminal.send_keys("End")
        terminal.wait_until(lambda lines: counter(lines) == (1, 3), "the first of the three matches", timeout=LONG_TIMEOUT)
        lines = terminal.wait_drawn("the first match drawn")
        checks.expect_equal(counter(lines), (1, 3), "End typed during the pass dropped")
        terminal.send_keys("PgDn")
        terminal.wait_until(lambda lines: counter(lines) == (2, 3), "PgDn after the pass: the next match")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-filter-")
    path = os.path.join(workdir, "million.mrc")
    make_file(path)
    checks.run("the filter on a million records", filters, binary, workdir, path)
    checks.run("keys typed during the filter's pass", keys_during_the_pass, binary, workdir, path)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
