"""Export (F9) on a real terminal: a filter (F3) picks two records of six, F9
offers the filter's records with their count, and MARCXML of those two is
written to out.xml, which xmllint accepts; the summary says so."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402


def record(number):
    fields = [(b"001", b"r%d" % number), (b"245", b"10\x1faTitle %d" % number)]
    directory = b""
    data = b""
    for tag, text in fields:
        stored = text + b"\x1e"
        directory += tag + b"%04d%05d" % (len(stored), len(data))
        data += stored
    base = 24 + len(directory) + 1
    length = base + len(data) + 1
    return b"%05dnam  22%05d   4500" % (length, base) + directory + b"\x1e" + data + b"\x1d"


def filtered_export(checks, binary, workdir):
    with open(os.path.join(workdir, "six.mrc"), "wb") as f:
        f.write(b"".join(record(n) for n in range(1, 7)))
    with TmuxTerminal() as terminal:
        terminal.start([binary, "six.mrc"], workdir)
        terminal.wait_for_text("1 / 6")
        terminal.send_keys("F3")
        terminal.wait_for_text("Filter by:")
        for c in "001=r2 or 001=r5":  # each taken before the next: keys typed ahead are dropped
            terminal.send_keys_taken(c, literal=True)
        terminal.send_keys("Enter")
        terminal.wait_for_text("1 / 2 of 6")
        terminal.send_keys("F9")
        terminal.wait_for_text("The filter's records (2)")
        terminal.send_keys("Down")
        terminal.wait_for_text("(*) The filter's records (2)")
        terminal.send_keys_taken("Tab")
        terminal.send_keys("Down")
        terminal.wait_for_text("(*) ISO 2709 in UTF-8")
        terminal.send_keys("Down")
        terminal.wait_for_text("out.xml")
        terminal.send_keys("Enter")
        terminal.wait_for_text("2 records written to out.xml")
        terminal.send_keys("Enter")
        terminal.wait_until(lambda lines: "records written" not in "\n".join(lines), "the summary closed")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)
    with open(os.path.join(workdir, "out.xml"), "rb") as f:
        written = f.read()
    checks.expect_equal(written.count(b"<record>"), 2, "records in out.xml")
    checks.expect(b">r2<" in written and b">r5<" in written, "out.xml holds r2 and r5")
    if shutil.which("xmllint"):
        lint = subprocess.run(["xmllint", "--noout", os.path.join(workdir, "out.xml")], capture_output=True)
        checks.expect_equal(lint.returncode, 0, "xmllint on out.xml")


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-export-")
    checks.run("the filter's records exported as MARCXML", filtered_export, binary, workdir)
    shutil.rmtree(workdir)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
