"""The profile window on a real terminal: evergreen/jazz_1k.mrc, a thousand
MARC 21 sound recordings, with the MARC 21 schema of libmarc-schema-perl. s
shows a line per tag with its records, % and bar; / finds 650 and Enter opens
its subfields; back on the tags, the leader's positions, then 06's values,
the most frequent first with their meanings; Enter on the first sets the
filter to LDR/06=j and shows its first record. Skipped when the shared corpus
or the schema is not there."""

import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS_DIR = os.environ.get("VELLUMIN_CORPUS_DIR") or os.path.join(SOURCE_DIR, "..", "shared", "corpus")
FILE = os.path.join(CORPUS_DIR, "evergreen", "jazz_1k.mrc")
SCHEMA = "/usr/share/perl5/auto/share/dist/MARC-Schema/marc-schema.json"
SKIP = 77


def holds(lines, text):
    return any(text in line for line in lines)


def profile_window(checks, binary, workdir):
    with TmuxTerminal() as terminal:
        terminal.start([binary, FILE], workdir)
        terminal.wait_until(lambda lines: holds(lines, " 001      03-0018137"), "record 1")
        terminal.send_keys("s")
        lines = terminal.wait_until(lambda lines: holds(lines, "Profile of the whole file: 1000 records"), "the tags")
        checks.expect(holds(lines, "005 Date and Time of Lates..     1000 100.0% ████████   1000    1"),
                      "the 005 line with its bar: %r" % lines)
        terminal.send_keys("/")
        terminal.wait_until(lambda lines: holds(lines, "Search for:"), "the find field")
        terminal.send_literal("650")
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: holds(lines, "Profile of the whole file") and not holds(lines, "Search for:"),
                            "found")
        terminal.send_keys("Enter")
        lines = terminal.wait_until(lambda lines: holds(lines, "$a Topical term or geograp.."), "650's page")
        checks.expect(holds(lines, "$x General subdivision            143  14.3% █▏          231    3"),
                      "650 $x with its counts: %r" % lines)
        terminal.send_keys("Escape")
        terminal.wait_until(lambda lines: holds(lines, "Profile of the whole file"), "back on the tags")
        terminal.send_keys("Home")
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: holds(lines, "Leader in the whole file"), "the leader's positions")
        terminal.send_keys("Down")
        terminal.send_keys("Enter")
        lines = terminal.wait_until(lambda lines: holds(lines, "LDR/06 Type of record: 5 values"), "06's values")
        checks.expect(holds(lines, "j Musical sound recording") and holds(lines, " 584  58.4% "),
                      "j first, with its meaning and count: %r" % lines)
        terminal.send_keys("Enter")
        lines = terminal.wait_until(lambda lines: "Filter: LDR/06=j" in lines[0], "the filter set")
        checks.expect("1 / 584 of 1,000" in lines[0], "its first record of 584: %r" % lines[0])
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
    workdir = tempfile.mkdtemp(prefix="vellumin-profile-")
    checks.run("evergreen/jazz_1k.mrc: s, /, the values, Enter on one", profile_window, binary, workdir)
    os.rmdir(workdir)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
