"""y on a real terminal: under tmux with set-clipboard on, y in the line view
sends the record shown in the line form as OSC 52, which tmux takes into a
paste buffer; the title row says it was copied. The buffer holds the lines
exactly, a line a field."""

import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from marc_support import iso2709_record  # noqa: E402
from tmux_harness import Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402

RECORD = iso2709_record([
    ("001", "ocm1"),
    ("245", "14\x1faThe lighthouse /\x1fcMirelle Oakhurst."),
    ("650", " 0\x1faLighthouses\x1fzFrance\x1fzBrittany."),
])
EXPECTED = (
    "=LDR  " + RECORD[:24].decode().replace(" ", "\\") + "\n"
    "=001  ocm1\n"
    "=245  14$aThe lighthouse /$cMirelle Oakhurst.\n"
    "=650  \\0$aLighthouses$zFrance$zBrittany.\n"
)


def buffers(terminal):
    return terminal.tmux("list-buffers", "-F", "#{buffer_name}", check=False).split()


def copied(checks, binary, workdir):
    with TmuxTerminal() as terminal:
        terminal.start([binary, "--view", "lines", "lines.mrc"], workdir)
        terminal.tmux("set-option", "-s", "set-clipboard", "on")
        terminal.wait_until(lambda lines: any(line.startswith(" =245  14$aThe lighthouse") for line in lines),
                            "the line view")
        checks.expect_equal(buffers(terminal), [], "no paste buffer before y")
        terminal.send_keys("y")
        terminal.wait_until(lambda lines: "Copied to the clipboard" in lines[0], "y: the title row says so")
        terminal.wait_until(lambda lines: buffers(terminal) != [], "tmux took the OSC 52 copy")
        checks.expect_equal(terminal.tmux("show-buffer"), EXPECTED, "the buffer holds the record's lines")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-copy-")
    path = os.path.join(workdir, "lines.mrc")
    with open(path, "wb") as f:
        f.write(RECORD)
    checks.run("y under tmux: OSC 52 into a paste buffer", copied, binary, workdir)
    os.remove(path)
    os.rmdir(workdir)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
