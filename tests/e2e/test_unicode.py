"""Unicode on a real terminal: a file named in Cyrillic and Chinese shows its
name as those letters on the title row, and a record in UTF-8 read with the
Unicode conversion shows its Chinese text two columns a character, with what
follows it in the right columns. That the record counter still ends in column
79 and the lines end where they should shows that the terminal and the cells
agree on every character's width. Devanagari, Bengali, Tamil and Thai show
every vowel sign, in the Fields view and typed into the search field."""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import EARLIER_START, CYAN, Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402
from marc_support import iso2709_record  # noqa: E402

NAME = "каталог-目录.mrc"
TITLE = "中文标题 Ёлка"


def marc_record(fields):
    """An ISO 2709 record of (tag, data) fields, data as bytes."""
    return iso2709_record(fields, b"nam a")


def row(lines, number):
    return lines[number - 1] if len(lines) >= number else ""


def unicode_name_and_text(checks, binary, workdir):
    with TmuxTerminal() as terminal:
        terminal.start([binary] + EARLIER_START + [NAME], workdir)
        terminal.wait_until(lambda lines: row(lines, 1).rstrip().endswith("1 / 1"), "the first record")
        title = row(terminal.text(), 1)
        checks.expect(NAME in title, "the name as text on the title row: %r" % title)
        # 2 columns for each of the two Chinese characters: the counter still ends in column 79.
        checks.expect_equal(len(title.rstrip()) + title.count("目") + title.count("录"), 79,
                            "the counter's last column, counting wide characters as two")

        choose_unicode(terminal)
        terminal.wait_until(lambda lines: any(TITLE in line for line in lines), "the Chinese title in the Fields view")
        line = next(line for line in terminal.text() if TITLE in line)
        checks.expect(line.startswith(" 245 10 a " + TITLE), "the 245 line: %r" % line)
        cells = terminal.cells()
        at = next(i for i, text in enumerate(terminal.text()) if TITLE in text)
        # Columns 11 to 18 hold the four Chinese characters, 20 to 23 the Cyrillic word.
        checks.expect_equal("".join(c.char for c in cells[at][10:24]).replace(" ", "").replace("\x00", ""),
                            TITLE.replace(" ", ""), "the characters' cells")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)


INDIC = "बिहानी टुसा"  # Devanagari, with the spacing vowel signs i, aa and ii
INDIC_LINES = [
    ("245", "बिहानी टुसा"),
    ("246", "কাঠমাডৌং বাংলা"),  # Bengali
    ("247", "தமிழ் நாடு"),  # Tamil, with a spacing vowel sign and a virama
    ("250", "ภาษาไทย ที่นี่"),  # Thai, with vowels and a tone mark over their letters
]


def choose_unicode(terminal):
    """F8, Down to "Unicode" (the fifth choice), Enter."""
    terminal.send_keys("F8")
    terminal.wait_for_text(" Select Viewer ")
    for choice in range(1, 5):
        terminal.send_keys("Down")
        # The highlight (cyan) on the choice's row, column 33, before the next key.
        terminal.wait_until(lambda lines: terminal.cells()[11 + choice][32].bg == CYAN, "choice %d lit" % choice)
    terminal.send_keys("Enter")


def indic_vowel_signs(checks, binary, workdir):
    """Every vowel sign reaches the terminal: curses keeps over a character
    only the marks that take no column, so a spacing vowel sign must come as a
    cell of its own, and the search field must show typed ones too."""
    with TmuxTerminal() as terminal:
        terminal.start([binary] + EARLIER_START + ["indic.mrc"], workdir)
        terminal.wait_until(lambda lines: row(lines, 1).rstrip().endswith("1 / 1"), "the first record")
        choose_unicode(terminal)
        terminal.wait_until(lambda lines: any(INDIC in line for line in lines), "the Devanagari title")
        lines = terminal.text()
        for tag, text in INDIC_LINES:
            line = next((line for line in lines if line.startswith(" %s " % tag)), "")
            checks.expect(line.rstrip().endswith(text + " |"), "the %s line, every sign in it: %r" % (tag, line))
        # F7 and the Devanagari typed into the search field.
        terminal.send_keys("F7")
        terminal.wait_for_text("Search for:")
        # One character at a time, each once the one before shows: the viewer
        # drops keys that come during long work before its next question.
        for i in range(len(INDIC)):
            terminal.send_keys_taken(INDIC[i], literal=True)
            typed = "Search for:  " + INDIC[: i + 1].rstrip()
            terminal.wait_until(lambda lines: any(typed in line for line in lines), "%r typed" % INDIC[: i + 1])
        field = next(line for line in terminal.text() if "Search for:" in line)
        checks.expect(("Search for:  " + INDIC + " ") in field, "the typed text in the search field: %r" % field)
        terminal.send_keys("Escape")
        terminal.wait_until(lambda lines: not any("Search for:" in line for line in lines), "the search field gone")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-unicode-")
    with open(os.path.join(workdir, NAME), "wb") as f:
        f.write(marc_record([("001", b"u1"), ("245", b"10\x1fa" + TITLE.encode())]))
    checks.run("a Unicode file name and a UTF-8 record", unicode_name_and_text, binary, workdir)
    with open(os.path.join(workdir, "indic.mrc"), "wb") as f:
        f.write(marc_record([("001", b"i1")] + [(tag, b"10\x1fa" + (text + " |").encode()) for tag, text in INDIC_LINES]))
    checks.run("Indic and Thai vowel signs, shown and typed", indic_vowel_signs, binary, workdir)
    shutil.rmtree(workdir, ignore_errors=True)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
