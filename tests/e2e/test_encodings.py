"""The full conversions in a real terminal: a MARC-8 record and a UTF-8 record of
our own, read under Auto and under their own conversion, show their accented
letters as single characters, and the title row names the conversion in force;
two corpus files, one MARC-8 Latin and one MARC-8 Cyrillic, read under Auto."""

import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import EARLIER_START, CYAN, Checks, TmuxTerminal, binary_from_argv  # noqa: E402
from marc_support import iso2709_record  # noqa: E402

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "corpus")
CHOICES = ["DOS", "Win", "UTF-8", "Auto", "Unicode", "MARC-8", "ISO 5426", "Win-1251 full", "Latin-1", "KOI8-R"]
AUTO, UNICODE, MARC8 = 3, 4, 5
LABEL = slice(42, 61)  # columns 43-61 of the title row
SELECT_TITLE = " Select Viewer "


def iso2709(fields, coding=b" "):
    """One record: fields are (tag, data) with data as stored; coding is leader/09."""
    return iso2709_record(fields, b"nam " + coding)


def highlighted(terminal):
    """The index of the highlighted choice; the window is placed by the screen's size."""
    lines = terminal.text()
    top = next((r for r, line in enumerate(lines) if SELECT_TITLE in line), None)
    if top is None:
        return None
    column = lines[top].index(SELECT_TITLE)
    cells = terminal.cells()
    rows = [i for i in range(len(CHOICES)) if cells[top + 1 + i][column].bg == CYAN]
    return rows[0] if len(rows) == 1 else None


def choose(terminal, index):
    """F8, Home, then Down to the choice, each key's effect awaited; Enter."""
    terminal.send_keys("F8")
    terminal.wait_for_text(SELECT_TITLE)
    # Home on the first choice changes nothing that shows: it is awaited as taken.
    terminal.send_keys_taken("Home")
    terminal.wait_until(lambda lines: highlighted(terminal) == 0, "the first choice highlighted")
    for i in range(1, index + 1):
        terminal.send_keys("Down")
        terminal.wait_until(lambda lines, i=i: highlighted(terminal) == i, "%s highlighted" % CHOICES[i])
    terminal.send_keys("Enter")
    terminal.wait_until(lambda lines: SELECT_TITLE not in "\n".join(lines), "the selection closed")


def shows(checks, terminal, text, label, what):
    try:
        lines = terminal.wait_until(lambda lines: any(text in line for line in lines) and
                                    lines[0][LABEL].rstrip() == label, what)
    except AssertionError as error:
        checks.expect(False, str(error))
        return
    checks.expect_equal(lines[0][LABEL].rstrip(), label, "the conversion named on the title row")


def own_fixture(checks, binary, workdir, name, record, text, own_choice):
    path = os.path.join(workdir, name)
    with open(path, "wb") as f:
        f.write(record)
    with TmuxTerminal() as terminal:
        terminal.start([binary] + EARLIER_START + [name], workdir)
        terminal.wait_until(lambda lines: lines[0][LABEL].rstrip() == "DOS", "the viewer, DOS in force")
        choose(terminal, AUTO)
        shows(checks, terminal, "245 10 a " + text, "Auto: " + CHOICES[own_choice], "%r under Auto" % text)
        choose(terminal, own_choice)
        shows(checks, terminal, "245 10 a " + text, CHOICES[own_choice], "%r under %s" % (text, CHOICES[own_choice]))
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code")


def corpus_file(checks, binary, relative, texts, label, height=25):
    path = os.path.join(CORPUS, relative)
    if not os.path.exists(path):
        print("%s not found: skipped" % path)
        return
    with TmuxTerminal(80, height) as terminal:
        terminal.start([binary] + EARLIER_START + [os.path.abspath(path)], os.path.dirname(os.path.abspath(path)))
        terminal.wait_until(lambda lines: lines[0][LABEL].rstrip() == "DOS", "the viewer, DOS in force")
        choose(terminal, AUTO)
        for text in texts:
            shows(checks, terminal, text, label, "%r under Auto" % text)
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-encodings-")
    marc8 = iso2709([(b"001", b"m8"), (b"245", b"10\x1fa\xe1a la communaut\xe2e")])
    utf8 = iso2709([(b"001", b"u8"), (b"245", b"10\x1faimprim\xc3\xa9")], coding=b"a")
    checks.run("a MARC-8 record of our own", own_fixture, binary, workdir, "marc8.mrc", marc8,
               "\u00e0 la communaut\u00e9", MARC8)
    checks.run("a UTF-8 record of our own", own_fixture, binary, workdir, "utf8.mrc", utf8, "imprim\u00e9", UNICODE)
    checks.run("pymarc/marc8.dat", corpus_file, binary, "pymarc/marc8.dat",
               ["240 10 a De la solitude \u00e0 la communaut\u00e9."], "Auto: MARC-8", 40)
    checks.run("marc-perl/cyrillic.marc", corpus_file, binary, "marc-perl/cyrillic.marc",
               ["\u0421\u0430\u0432\u0435\u0437\u043d\u0438 \u0443\u0441\u0442\u0430\u0432\u043d\u0438 \u0441\u0443\u0434",
                "a \u041e\u0434\u043b\u0443\u043a\u0435 \u0438 \u0440\u0435\u0448\u0435\u045a\u0430"],
               "Auto: MARC-8", 60)
    sys.exit(checks.finish())


if __name__ == "__main__":
    main()
