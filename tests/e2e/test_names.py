"""Names on a real terminal: marc4j/summerland.mrc, a MARC 21 book, with the
MARC 21 schema of libmarc-schema-perl. l shows the leader decoded, 001's
label on a head line of its own and 008 decoded as a book; Space reaches
245 with its label, its indicators' meanings and its subfields' names; l
again shows the record as before. Skipped when the shared corpus or the
schema is not there."""

import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS_DIR = os.environ.get("VELLUMIN_CORPUS_DIR") or os.path.join(SOURCE_DIR, "..", "shared", "corpus")
FILE = os.path.join(CORPUS_DIR, "marc4j", "summerland.mrc")
SCHEMA = "/usr/share/perl5/auto/share/dist/MARC-Schema/marc-schema.json"
SKIP = 77


def has_line(lines, start):
    return any(line.startswith(start) for line in lines)


def names_toggle(checks, binary, workdir):
    with TmuxTerminal(80, 43) as terminal:
        terminal.start([binary, FILE], workdir)
        terminal.wait_until(lambda lines: has_line(lines, " 001      12883376"), "the record, names off")
        terminal.send_keys("l")
        terminal.wait_until(lambda lines: has_line(lines, "          06 Type of record: a  Language material"),
                            "the leader decoded")
        lines = terminal.text()
        checks.expect("Names shown" in lines[0], "the title row says so: %r" % lines[0])
        checks.expect(has_line(lines, "          00-04 Record length: 00714"), "the record length decoded")
        # The leader's structure positions take one line each: 008 stands on
        # the first page at 43 rows.
        terminal.wait_until(lambda lines: has_line(lines, " 008      General Information: Books"),
                            "008 read as a book")
        lines = terminal.text()
        checks.expect(has_line(lines, " 001      Control Number"), "001's head line")
        checks.expect(has_line(lines, "          22 Target audience: j  Juvenile"), "008/22 decoded")
        terminal.send_keys("Space")
        terminal.wait_until(lambda lines: has_line(lines, " 245 10   Title Statement"), "245's head line")
        lines = terminal.text()
        checks.expect(has_line(lines, "          Ind 1 Title added entry: 1  Added entry"), "245's first indicator")
        checks.expect(has_line(lines, "        a Title: Summerland /"), "245 $a named")
        terminal.send_keys("l")
        terminal.wait_until(lambda lines: has_line(lines, " 245 10 a Summerland /"), "245 as before, names off")
        checks.expect("Names hidden" in terminal.text()[0], "the title row says names are hidden")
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
    workdir = tempfile.mkdtemp(prefix="vellumin-names-")
    checks.run("marc4j/summerland.mrc with names on and off", names_toggle, binary, workdir)
    os.rmdir(workdir)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
