"""Export (F9) on a real terminal: a filter (F3) picks two records of six, F9
offers the filter's records with their count, and MARCXML of those two is
written to out.xml, which xmllint accepts; the summary says so.

SIGTERM while F9 writes a large file, into a new file, an append and an
overwrite: the program dies of it, the file is as it was and nothing is left
beside it. The signal is sent once the export has begun to write: the
program holds a nameless file of the folder open, a hidden file stands beside
the target, or the target has changed."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import HANG_TIMEOUT, Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402
from marc_support import iso2709_record  # noqa: E402


def record(number):
    return iso2709_record([(b"001", b"r%d" % number), (b"245", b"10\x1faTitle %d" % number)])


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


def writing(pid, workdir, name, old):
    """Whether the export has begun writing: the program holds open a file of
    workdir that has no name there yet, a hidden file has appeared beside the
    target, or the target itself has changed."""
    if any(entry.startswith(".") for entry in os.listdir(workdir)):
        return True
    target = os.path.join(workdir, name)
    if os.path.exists(target) != (old is not None) or (old is not None and os.path.getsize(target) != len(old)):
        return True
    fd_dir = "/proc/%d/fd" % pid
    try:
        links = [os.readlink(os.path.join(fd_dir, fd)) for fd in os.listdir(fd_dir)]
    except OSError:
        return False
    return any(link.startswith(workdir + "/") and link.endswith("(deleted)") for link in links)


def killed_while_exporting(checks, binary, workdir, name, old, answer):
    for entry in os.listdir(workdir):
        if entry != "big.mrc":
            os.remove(os.path.join(workdir, entry))
    if old is not None:
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(old)
    with TmuxTerminal() as terminal:
        terminal.start([binary, "big.mrc"], workdir)
        terminal.wait_for_text("1 / %d" % BIG)
        terminal.send_keys("F9")
        terminal.wait_for_text("(*) The record shown")
        terminal.send_keys("Down")
        terminal.wait_for_text("(*) The whole file")
        terminal.send_keys_taken("Tab")
        downs = 5 if name.endswith(".mrk") else 2
        for _ in range(downs):
            terminal.send_keys_taken("Down")
        terminal.wait_for_text(name)
        terminal.send_keys("Enter")
        if answer:
            terminal.wait_for_text("already exists")
            for key in answer[:-1]:
                terminal.send_keys_taken(key)
            terminal.send_keys(answer[-1])
        pid = terminal.program_pid()
        deadline = time.monotonic() + HANG_TIMEOUT
        while not writing(pid, workdir, name, old):
            if time.monotonic() > deadline:
                raise AssertionError("the export did not begin; the screen shows:\n%s" % terminal.screen_text())
            time.sleep(0.01)
        os.kill(pid, signal.SIGTERM)
        checks.expect_equal(terminal.wait_exit(), 128 + signal.SIGTERM, "exit status: death by SIGTERM")
        expect_terminal_restored(checks, terminal)
    left = sorted(os.listdir(workdir))
    checks.expect_equal(left, sorted(["big.mrc"] + ([name] if old is not None else [])), "the files left")
    if old is not None:
        with open(os.path.join(workdir, name), "rb") as f:
            checks.expect(f.read() == old, "%s is as it was" % name)


BIG = 200000  # records: an export of them takes long enough to be caught in


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-export-")
    checks.run("the filter's records exported as MARCXML", filtered_export, binary, workdir)
    with open(os.path.join(workdir, "big.mrc"), "wb") as f:
        f.write(b"".join(record(n) for n in range(1, BIG + 1)))
    old_mrk = b"=LDR  00000nam  2200000   4500\r\n=001  old\r\n\r\n"
    old_xml = b"<collection/>\n"
    checks.run("SIGTERM during an export to a new file", killed_while_exporting, binary, workdir, "out.xml",
               None, None)
    checks.run("SIGTERM during an append", killed_while_exporting, binary, workdir, "out.mrk", old_mrk,
               ["Enter"])
    checks.run("SIGTERM during an overwrite", killed_while_exporting, binary, workdir, "out.xml", old_xml,
               ["Left", "Enter"])
    shutil.rmtree(workdir)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
