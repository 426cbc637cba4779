"""Rule warnings on a real terminal: pymarc/test.dat, ten MARC 21 books whose
tenth has a 100 with an undefined first indicator, with the MARC 21 schema of
libmarc-schema-perl. w on the first record says it has none; Shift-F6 goes to
the tenth, whose title row counts its warning and whose 100 line is marked;
w lists the warning with its place. Skipped when the shared corpus or the
schema is not there."""

import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS_DIR = os.environ.get("VELLUMIN_CORPUS_DIR") or os.path.join(SOURCE_DIR, "..", "shared", "corpus")
FILE = os.path.join(CORPUS_DIR, "pymarc", "test.dat")
SCHEMA = "/usr/share/perl5/auto/share/dist/MARC-Schema/marc-schema.json"
SKIP = 77


def has_line(lines, start):
    return any(line.startswith(start) for line in lines)


def holds(lines, text):
    return any(text in line for line in lines)


def warnings_window(checks, binary, workdir):
    with TmuxTerminal() as terminal:
        terminal.start([binary, FILE], workdir)
        terminal.wait_until(lambda lines: has_line(lines, " 001      fol05731351"), "record 1")
        terminal.send_keys("w")
        terminal.wait_until(lambda lines: holds(lines, "No rule warnings: the record keeps every rule of its schema."),
                            "record 1 has no warnings")
        terminal.send_keys("Escape")
        terminal.wait_until(lambda lines: not holds(lines, "No rule warnings"), "the window closed")
        terminal.send_keys("S-F6")
        terminal.wait_until(lambda lines: "1 rule warning (w)" in lines[0], "Shift-F6: record 10, its warning counted")
        lines = terminal.text()
        checks.expect(has_line(lines, " 001      fol05882032"), "record 10 is shown")
        checks.expect(has_line(lines, " 100!2  a "), "the 100 line is marked: %r" % [l for l in lines if "100" in l])
        terminal.send_keys("w")
        terminal.wait_until(lambda lines: holds(lines, "Rule warnings of record 10"), "the window of record 10")
        checks.expect(holds(terminal.text(), '100 ind1        indicator value "2" is not defined'),
                      "the warning with its place")
        terminal.send_keys("Escape")
        terminal.wait_until(lambda lines: not holds(lines, "Rule warnings of record"), "the window closed")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)


def main():
    binary = binary_from_argv()
    for needed in (FILE, SCHEMA):
        if not os.path.isfile(needed):
            print("skipped: %s is not there" % needed)
            return SKIP
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-warnings-")
    checks.run("pymarc/test.dat: w, Shift-F6 and the marks", warnings_window, binary, workdir)
    os.rmdir(workdir)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
