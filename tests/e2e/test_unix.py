"""The viewer among other programs, in a real terminal: keys and screen come
from the terminal when standard input or output is something else (a file,
/dev/null, a pipe); records can come through a pipe or gzip-compressed; a
terminal that cannot move its cursor is refused with one line; the settings
file and VELLUMIN are read by the program itself; --help and
--version print and end; and with no terminal at all the program says so and
ends with exit code 1 before it opens the input.

Each shell command starts the binary as "$0", so redirections and pipes are
the shell's own, as a user would type them.
"""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import EARLIER_START, AFTER_MARKER, Checks, TmuxTerminal, binary_from_argv  # noqa: E402
from test_viewer_walk import DATA_DIR, MarcFile, Viewer, sanitizer_env  # noqa: E402
from test_viewer_save import out_bytes, save  # noqa: E402

NEEDS_A_TERMINAL = "vellumin needs a terminal"


class ShellViewer(Viewer):
    """The viewer started by a shell command line instead of directly."""

    def __init__(self, checks, binary, marc, command, cwd, env=None):
        super().__init__(checks, binary, marc, None, cwd)
        self.command = command
        self.env = env or {}

    def __enter__(self):
        try:
            env = sanitizer_env(self.terminal.workdir)
            env["VELLUMIN"] = " ".join(EARLIER_START)  # the model is of the DOS start in tag order
            env.update(self.env)
            self.terminal.start(["sh", "-c", self.command, self.binary], self.cwd, env=env, program=self.binary)
            self.wait_shown("the first record after the scan")
        except BaseException:
            self.__exit__()
            raise
        return self


def walk_and_save(checks, viewer, cwd, marc):
    """The first record on the screen, End to the last, Home back, and F2's bytes."""
    viewer.moved(marc.count)
    viewer.key("End", "End")
    viewer.moved(1)
    viewer.key("Home", "Home")
    save(viewer, cwd, marc.raw(1), "F2 on record 1")


def quit_with_f10(checks, viewer):
    viewer.terminal.send_keys("F10")
    viewer.quit = True
    checks.expect_equal(viewer.terminal.wait_exit(), 0, "exit code after F10")


def stdin_from_dev_null(checks, binary):
    marc = MarcFile(os.path.join(DATA_DIR, "usmarc.mrc"))
    with tempfile.TemporaryDirectory(prefix="vellumin-unix-") as cwd:
        with ShellViewer(checks, binary, marc, '"$0" %s < /dev/null' % marc.path, cwd) as viewer:
            viewer.moved(2)
            viewer.key("PgDn", "PgDn with standard input from /dev/null")
            quit_with_f10(checks, viewer)


def stdout_to_a_file(checks, binary):
    marc = MarcFile(os.path.join(DATA_DIR, "usmarc.mrc"))
    with tempfile.TemporaryDirectory(prefix="vellumin-unix-") as cwd:
        captured = os.path.join(cwd, "captured.txt")
        with ShellViewer(checks, binary, marc, '"$0" %s > %s' % (marc.path, captured), cwd) as viewer:
            checks.expect_equal(viewer.terminal.mode("alternate_on"), "1", "the screen is on the terminal")
            viewer.moved(2)
            viewer.key("PgDn", "PgDn with standard output in a file")
            quit_with_f10(checks, viewer)
        checks.expect_equal(os.path.getsize(captured), 0, "bytes written into the file")


def piped_in(checks, binary, command, title):
    """The records of a pipe: the counter, the records, F2's bytes, F1's size,
    and nothing left in TMPDIR afterwards."""
    marc = MarcFile(os.path.join(DATA_DIR, "usmarc.mrc"))
    with tempfile.TemporaryDirectory(prefix="vellumin-unix-") as cwd:
        tmp = os.path.join(cwd, "tmp")
        os.mkdir(tmp)
        with ShellViewer(checks, binary, marc, command % marc.path, cwd, env={"TMPDIR": tmp}) as viewer:
            first_row = viewer.lines()[0]
            checks.expect(first_row.startswith(" Vellumine: " + title), "title row: %r" % first_row)
            walk_and_save(checks, viewer, cwd, marc)
            viewer.terminal.send_keys("F1")
            lines = viewer.settled(lambda lines: " File Info " in lines[6], "the file information")
            checks.expect("Size of file: %d " % len(marc.data) in lines[12], "F1's size: %r" % lines[12])
            viewer.terminal.send_keys("Escape")
            viewer.wait_shown("the record after F1")
            quit_with_f10(checks, viewer)
        checks.expect_equal(os.listdir(tmp), [], "files left in TMPDIR")


def silent_pipe(checks, binary):
    """A pipe that sends nothing: the screen is up, counting no bytes, and Esc
    ends the program with exit code 0. The pipe is a FIFO opened for reading and
    writing as standard input, so it never ends and never delivers."""
    with tempfile.TemporaryDirectory(prefix="vellumin-unix-") as cwd:
        os.mkfifo(os.path.join(cwd, "silent.fifo"))
        with TmuxTerminal() as terminal:
            terminal.start(["sh", "-c", 'exec "$0" - <> silent.fifo', binary], cwd, program=binary)
            terminal.wait_for_text("0 bytes read")
            terminal.send_keys("Escape")
            checks.expect_equal(terminal.wait_exit(), 0, "exit code after Esc")


def gzip_file(checks, binary):
    marc = MarcFile(os.path.join(DATA_DIR, "usmarc.mrc"))
    with tempfile.TemporaryDirectory(prefix="vellumin-unix-") as cwd:
        packed = os.path.join(cwd, "usmarc.mrc.gz")
        with open(packed, "wb") as f:
            f.write(gzip.compress(marc.data))
        with ShellViewer(checks, binary, marc, '"$0" usmarc.mrc.gz', cwd) as viewer:
            walk_and_save(checks, viewer, cwd, marc)
            quit_with_f10(checks, viewer)
        checks.expect_equal(out_bytes(cwd), marc.raw(1), "out.mrc after F2")


def refused_terminal(checks, binary, term, expected):
    with tempfile.TemporaryDirectory(prefix="vellumin-unix-") as cwd:
        with TmuxTerminal() as terminal:
            terminal.start([binary, os.path.join(DATA_DIR, "usmarc.mrc")], cwd, term=term)
            checks.expect_equal(terminal.wait_exit(), 1, "exit code")
            joined = "".join(line for line in terminal.text() if line not in ("",) and AFTER_MARKER not in line)
            checks.expect(expected in joined, "the message %r on the screen:\n%s" % (expected, terminal.screen_text()))
            checks.expect_equal(terminal.mode("alternate_on"), "0", "no screen was set up")


def options(checks, binary):
    for argument in ("--version", "-V"):
        with tempfile.TemporaryDirectory(prefix="vellumin-unix-") as cwd:
            with TmuxTerminal() as terminal:
                terminal.start([binary, argument], cwd)
                checks.expect_equal(terminal.wait_exit(), 0, "%s: exit code" % argument)
                lines = terminal.text()
                checks.expect(lines[1].startswith("vellumin "), "%s: first line %r" % (argument, lines[1]))
                checks.expect_equal(terminal.mode("alternate_on"), "0", "%s: no screen was set up" % argument)
    # Without a terminal, too, and on standard output.
    result = subprocess.run([binary, "--version"], stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True)
    checks.expect_equal(result.returncode, 0, "--version without a terminal: exit code")
    checks.expect(result.stdout.decode().startswith("vellumin ") and result.stdout.decode().count("\n") == 1,
                  "--version prints one line: %r" % result.stdout)
    helps = []
    for argument in ("--help", "-h"):
        result = subprocess.run([binary, argument], stdin=subprocess.DEVNULL, capture_output=True,
                                start_new_session=True)
        checks.expect_equal(result.returncode, 0, "%s: exit code" % argument)
        helps.append(result.stdout.decode())
    checks.expect(helps[0].startswith("Usage: vellumin [OPTIONS] FILE\n"), "--help: %r" % helps[0][:80])
    checks.expect_equal(helps[1], helps[0], "-h prints what --help prints")


def settings(checks, binary):
    """The settings file, under XDG_CONFIG_HOME or else ~/.config, and VELLUMIN
    over it, and the command line over both; a bad line is told on standard
    error with the file and line, and the run ends with status 2 before any
    screen."""
    sample = os.path.join(DATA_DIR, "unimarc.mrc")
    with tempfile.TemporaryDirectory(prefix="vellumin-unix-") as cwd:
        for place, env in (("XDG_CONFIG_HOME", {"XDG_CONFIG_HOME": os.path.join(cwd, "conf")}),
                           ("the home", {"XDG_CONFIG_HOME": None, "HOME": cwd})):
            config = os.path.join(env["XDG_CONFIG_HOME"] or os.path.join(cwd, ".config"), "vellumin", "config")
            os.makedirs(os.path.dirname(config), exist_ok=True)
            with open(config, "w") as f:
                f.write("# the samples are in Windows-1251\ncharset = auto\nrecord = 2\n")
            for what, variable, args, conversion, record in (
                ("the file", None, [], "Auto: Win-1251 full", 2),
                ("VELLUMIN over the file", "+3", [], "Auto: Win-1251 full", 3),
                ("the command line over both", "+3 --charset dos", ["--record", "5"], "DOS", 5),
            ):
                # Row 1 from column 43: the conversion in 19 cells, the counter ending in column 79.
                title = conversion.ljust(19) + ("%6d / 8" % record).rjust(18)
                with TmuxTerminal() as terminal:
                    terminal.start([binary] + args + [sample], cwd, env=dict(env, VELLUMIN=variable))
                    terminal.wait_for_text(title)
                    terminal.send_keys("F10")
                    checks.expect_equal(terminal.wait_exit(), 0, "%s, %s: exit code" % (place, what))
            os.remove(config)
        config = os.path.join(cwd, "conf", "vellumin", "config")
        with open(config, "w") as f:
            f.write("charset = auto\nrecord = last\n")
        result = subprocess.run([binary, sample], stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                                env=dict(os.environ, XDG_CONFIG_HOME=os.path.join(cwd, "conf")), timeout=30)
        checks.expect_equal(result.returncode, 2, "a bad line: exit code")
        checks.expect_equal(result.stderr.decode(),
                            'vellumin: %s line 2: "last" is not a record number (1 or more)\n' % config,
                            "a bad line: standard error")
        checks.expect_equal(result.stdout, b"", "a bad line: standard output")


def no_terminal(checks, binary):
    """setsid: a new session without a controlling terminal. A FIFO as the
    input would hang an open() that was made: the program must not open it."""
    with tempfile.TemporaryDirectory(prefix="vellumin-unix-") as cwd:
        fifo = os.path.join(cwd, "records.fifo")
        os.mkfifo(fifo)
        for name, args in (("a file", [os.path.join(DATA_DIR, "usmarc.mrc")]), ("a FIFO", [fifo])):
            result = subprocess.run([binary] + args, stdin=subprocess.DEVNULL, capture_output=True,
                                    start_new_session=True, timeout=30)
            checks.expect_equal(result.returncode, 1, "%s: exit code" % name)
            checks.expect_equal(result.stderr.decode(), NEEDS_A_TERMINAL + "\n", "%s: standard error" % name)
            checks.expect_equal(result.stdout, b"", "%s: standard output" % name)


def main():
    binary = binary_from_argv()
    checks = Checks()
    checks.run("no terminal at all", no_terminal, binary)
    checks.run("--help and --version", options, binary)
    checks.run("the settings file and VELLUMIN", settings, binary)
    checks.run("standard input from /dev/null", stdin_from_dev_null, binary)
    checks.run("standard output into a file", stdout_to_a_file, binary)
    for label, command, title in (
        ("a pipe from cat into -", 'cat %s | "$0" -', "standard input "),
        ("a pipe from cat into /dev/stdin", 'cat %s | "$0" /dev/stdin', "/"),
        ("process substitution", 'exec bash -c \'exec "$0" <(cat "$1")\' "$0" %s', "/"),
    ):
        checks.run(label, piped_in, binary, command, title)
    checks.run("a pipe that sends nothing", silent_pipe, binary)
    checks.run("a gzip file", gzip_file, binary)
    checks.run("TERM=dumb", refused_terminal, binary, "dumb", 'vellumin: terminal type "dumb" cannot move the cursor')
    checks.run("an unknown TERM", refused_terminal, binary, "no-such-terminal",
               'vellumin: unknown terminal type "no-such-terminal"')
    # Raw, its ESC [ 2 J would clear the terminal the refusal is shown on.
    checks.run("a TERM with a terminal sequence in it", refused_terminal, binary, "no-such\x1b[2J",
               'vellumin: unknown terminal type "no-such\\x1b[2J"')
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
