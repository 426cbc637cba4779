"""Stored order on a real terminal: record 1 of evergreen/oss.marc stores its
245 as $a $h $b $c ("Open Source GIS $h [electronic resource] : $b A GRASS
GIS Approach / $c edited by ..."). With no option the Fields view shows it
as stored, a h b c, and after o sorted, a b c h. Started with --charset dos
--order sorted it shows it sorted, and after o as stored, with the title row
saying so; o again sorts it once more. Skipped when the shared corpus is not
there."""

import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import EARLIER_START, Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS_DIR = os.environ.get("VELLUMIN_CORPUS_DIR") or os.path.join(SOURCE_DIR, "..", "shared", "corpus")
FILE = os.path.join(CORPUS_DIR, "evergreen", "oss.marc")
SKIP = 77
CODE_COLUMN = 8  # 0-based: the subfield code's column of a Fields view line


def codes_of_245(lines):
    """The subfield codes the Fields view shows for the first 245, in order;
    None while it is not on the screen."""
    at = next((i for i, line in enumerate(lines) if line[1:5] == "245 "), None)
    if at is None:
        return None
    codes = [lines[at][CODE_COLUMN]]
    for line in lines[at + 1 :]:
        if line[1:CODE_COLUMN].strip() or len(line) <= CODE_COLUMN:
            break  # another field's tag, or the end of the work area
        if line[CODE_COLUMN] != " ":
            codes.append(line[CODE_COLUMN])
    return "".join(codes)


def order_of_245(checks, binary, workdir):
    with TmuxTerminal() as terminal:
        terminal.start([binary] + EARLIER_START + [FILE], workdir)
        terminal.wait_until(lambda lines: codes_of_245(lines) == "abch", "245 sorted: a b c h")
        terminal.send_keys("o")
        terminal.wait_until(lambda lines: codes_of_245(lines) == "ahbc", "245 as stored: a h b c")
        lines = terminal.text()
        checks.expect("Fields as stored" in lines[0], "the title row says so: %r" % lines[0])
        line = next(line for line in lines if line[1:5] == "245 ")
        checks.expect(line.startswith(" 245 10 a Open Source GIS"), "the 245 line: %r" % line)
        terminal.send_keys("o")
        terminal.wait_until(lambda lines: codes_of_245(lines) == "abch", "245 sorted again")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)


def stored_at_the_start(checks, binary, workdir):
    with TmuxTerminal() as terminal:
        terminal.start([binary, FILE], workdir)
        terminal.wait_until(lambda lines: codes_of_245(lines) == "ahbc", "245 as stored at the start: a h b c")
        terminal.send_keys("o")
        terminal.wait_until(lambda lines: codes_of_245(lines) == "abch", "245 sorted after o: a b c h")
        lines = terminal.text()
        checks.expect("Fields sorted by tag" in lines[0], "the title row says so: %r" % lines[0])
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)


def main():
    binary = binary_from_argv()
    if not os.path.isfile(FILE):
        print("skipped: %s is not there" % FILE)
        return SKIP
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-order-")
    checks.run("evergreen/oss.marc record 1 as stored at the start", stored_at_the_start, binary, workdir)
    checks.run("evergreen/oss.marc record 1 sorted and as stored", order_of_245, binary, workdir)
    os.rmdir(workdir)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
