"""Runs the viewer in a real terminal: a private tmux server, one detached session
of a chosen size, keys sent with send-keys, the screen read with capture-pane
(text, and with -e the colours of every cell), and the exit status of the program
written to a file by the small shell wrapper that starts it.

The wrapper prints a marker line before the program starts and one after it
ends, then stays alive, so a test can see what the program left on the screen
and in the terminal's modes (alternate screen, cursor, keypad, mouse).

Each test script takes the path of the built binary as its first argument and
exits 0 when it passes, 1 when it fails and 77 when it cannot run (no tmux).
"""

import os
import platform
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from marc_support import Checks  # noqa: E402,F401  (the tests import it from here)

SKIP = 77
# How long a wait may go on before the test is taken to hang. Waits end as soon
# as what they wait for shows; this only bounds a program that never gets there,
# and is long because a loaded machine may hold a program up for seconds.
HANG_TIMEOUT = 60.0
# The number of read(2) in /proc/PID/syscall, by machine.
READ_SYSCALL = {"x86_64": 0, "aarch64": 63, "riscv64": 63, "i686": 3, "i386": 3, "armv7l": 3, "ppc64le": 3, "s390x": 3}
# The options of the DOS start in tag order, for the tests that start there.
EARLIER_START = ["--charset", "dos", "--order", "sorted"]
BEFORE_MARKER = "vellumin-e2e: before the program"
AFTER_MARKER = "vellumin-e2e: after the program"

# Colours as the terminal numbers them (curses order), for readable assertions.
BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, LIGHT_GREY = range(8)
BRIGHT_WHITE = 15


@dataclass
class Cell:
    char: str
    fg: object  # colour number 0..255, or None for the terminal's default
    bg: object
    bold: bool
    line_drawing: bool = False  # from the terminal's line-drawing set (the letter is its acsc key)
    reverse: bool = False


class SgrState:
    """The colours in force while reading capture-pane -e output; capture-pane
    writes only the changes, so the state runs on from one line to the next."""

    def __init__(self):
        self.fg = self.bg = None
        self.bold = False
        self.line_drawing = False
        self.reverse = False

    def apply(self, params):
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                self.fg = self.bg = None
                self.bold = False
                self.reverse = False
            elif p == 7:
                self.reverse = True
            elif p == 27:
                self.reverse = False
            elif p == 1:
                self.bold = True
            elif p == 22:
                self.bold = False
            elif 30 <= p <= 37:
                self.fg = p - 30
            elif 90 <= p <= 97:
                self.fg = p - 90 + 8
            elif p == 39:
                self.fg = None
            elif 40 <= p <= 47:
                self.bg = p - 40
            elif 100 <= p <= 107:
                self.bg = p - 100 + 8
            elif p == 49:
                self.bg = None
            elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                if p == 38:
                    self.fg = params[i + 2]
                else:
                    self.bg = params[i + 2]
                i += 2
            elif p in (38, 48) and i + 4 < len(params) and params[i + 1] == 2:
                i += 4
            i += 1


def parse_sgr_line(line, width, state):
    """Cells of one line of `capture-pane -e -N` output."""
    cells = []
    pos = 0
    while pos < len(line):
        if line[pos] in "\x0e\x0f":  # capture-pane marks line-drawing cells with SO and SI
            state.line_drawing = line[pos] == "\x0e"
            pos += 1
            continue
        if line[pos] == "\x1b":
            match = re.match(r"\x1b\[([0-9;:]*)m", line[pos:])
            if not match:
                pos += 1
                continue
            state.apply([int(p) if p else 0 for p in re.split("[;:]", match.group(1))])
            pos += match.end()
            continue
        cells.append(Cell(line[pos], state.fg, state.bg, state.bold, state.line_drawing, state.reverse))
        pos += 1
    while len(cells) < width:
        cells.append(Cell(" ", None, None, False))
    return cells


class TmuxTerminal:
    """One private tmux server with one session running one program."""

    def __init__(self, width=80, height=25):
        self.width = width
        self.height = height
        self.socket = "vellumin-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self.workdir = tempfile.mkdtemp(prefix="vellumin-e2e-")
        self.exit_file = os.path.join(self.workdir, "exit-status")
        self.pid_file = os.path.join(self.workdir, "pid")
        # The terminal's modes (stty -g) before and after the program.
        self.modes_before_file = os.path.join(self.workdir, "modes-before")
        self.modes_after_file = os.path.join(self.workdir, "modes-after")
        self.bell_file = os.path.join(self.workdir, "bells")
        self.started = False
        self.program = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def tmux(self, *args, check=True):
        result = subprocess.run(
            ["tmux", "-u", "-L", self.socket, "-f", "/dev/null"] + list(args),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            check=False,
        )
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", errors="replace")

    def start(self, argv, cwd, term="tmux-256color", env=None, program=None):
        """Starts argv in cwd under a wrapper shell. env: variables to set (a value
        of None removes the variable); LANG is C.UTF-8 unless given, VELLUMIN unset
        and XDG_CONFIG_HOME a directory without settings. program: the
        executable whose reads wait_taken watches, when argv is a shell that
        starts it (argv[0] otherwise)."""
        self.program = os.path.realpath(shutil.which(program or argv[0]) or program or argv[0])
        # The user's own settings stay out: no VELLUMIN, and a configuration
        # directory that holds no settings file.
        settings = {"TERM": term, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
                    "VELLUMIN": None, "XDG_CONFIG_HOME": self.workdir}
        settings.update(env or {})
        # env takes its -u options before the assignments.
        env_args = ["-u" + name for name, value in settings.items() if value is None]
        env_args += ["%s=%s" % (name, value) for name, value in settings.items() if value is not None]
        wrapper = os.path.join(self.workdir, "wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(
                "# The shell outlives the signals sent to the program it waits for.\n"
                "trap ':' INT TERM HUP QUIT\n"
                "printf '%%s\\n' %s\n"
                "stty -g > %s\n"
                "sh -c 'echo $$ > \"$0\"; exec \"$@\"' %s %s\n"
                "status=$?\n"
                "stty -g > %s\n"
                "echo $status > %s\n"
                "printf '%%s\\n' %s\n"
                "exec sleep 86400\n"
                % (
                    shlex.quote(BEFORE_MARKER),
                    shlex.quote(self.modes_before_file),
                    shlex.quote(self.pid_file),
                    " ".join(shlex.quote(a) for a in argv),
                    shlex.quote(self.modes_after_file),
                    shlex.quote(self.exit_file),
                    shlex.quote(AFTER_MARKER),
                )
            )
        command = " ".join(shlex.quote(a) for a in ["env"] + env_args + ["sh", wrapper])
        # No status line: the pane is the whole window, of exactly the size asked.
        # Each bell the program rings appends a line to the bell file.
        self.tmux("new-session", "-d", "-s", "e2e", "-x", str(self.width), "-y", str(self.height), "-c", cwd,
                  command, ";", "set-option", "-t", "e2e", "status", "off",
                  ";", "set-hook", "-g", "alert-bell", "run-shell %s" % shlex.quote("echo bell >> " + shlex.quote(self.bell_file)))
        self.started = True

    def close(self):
        if self.started:
            socket_path = self.tmux("display-message", "-p", "#{socket_path}", check=False).strip()
            self.tmux("kill-server", check=False)
            self.started = False
            # The server leaves its socket behind when it is killed.
            if socket_path.endswith(self.socket) and os.path.exists(socket_path):
                os.remove(socket_path)
        shutil.rmtree(self.workdir, ignore_errors=True)

    # Reading the screen.
    def text(self):
        """The visible lines, trailing blanks removed."""
        out = self.tmux("capture-pane", "-p", "-t", "e2e")
        lines = out.split("\n")[: self.height]
        return [line.rstrip() for line in lines]

    def cells(self):
        """Every cell of the visible screen with its colours, rows from 0."""
        out = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e")
        lines = out.split("\n")[: self.height]
        state = SgrState()
        return [parse_sgr_line(line, self.width, state) for line in lines]

    def screen_text(self):
        return "\n".join(self.text())

    def wait_for_text(self, needle, timeout=HANG_TIMEOUT):
        """Waits until needle (a string or compiled regex) is on the screen."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen_text()
            found = needle.search(screen) if hasattr(needle, "search") else needle in screen
            if found:
                return screen
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %r; the screen shows:\n%s" % (needle, screen))
            time.sleep(0.05)

    def wait_until(self, condition, what, timeout=HANG_TIMEOUT):
        """Waits until condition(lines of the screen) holds; returns the lines."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.text()
            if condition(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the screen shows:\n%s" % (what, "\n".join(lines)))
            time.sleep(0.05)

    def mode(self, name):
        """A pane format variable such as alternate_on or cursor_flag."""
        return self.tmux("display-message", "-p", "-t", "e2e", "#{%s}" % name).strip()

    # Driving it.
    def send_keys(self, *keys):
        self.tmux("send-keys", "-t", "e2e", *keys)

    def send_literal(self, text):
        self.tmux("send-keys", "-t", "e2e", "-l", text)

    def mouse(self, column, row, button=0, release=True):
        """A mouse report as the terminal would send it for a press of button
        (0 the left button, 64 and 65 the wheel up and down) at a 1-based cell,
        in the encoding the program asked for, and the release after it (not
        for the wheel, nor when the press ends the program: a terminal sends
        no release once mouse reporting is off)."""
        release = release and button < 64
        if self.mode("mouse_sgr_flag") == "1":
            self.send_literal("\x1b[<%d;%d;%dM" % (button, column, row))
            if release:
                self.send_literal("\x1b[<%d;%d;%dm" % (button, column, row))
        else:
            self.send_literal("\x1b[M" + chr(32 + button) + chr(32 + column) + chr(32 + row))
            if release:
                self.send_literal("\x1b[M" + chr(32 + 3) + chr(32 + column) + chr(32 + row))

    def cursor(self):
        """The terminal cursor's (column, row), 1-based."""
        x, y = self.tmux("display-message", "-p", "-t", "e2e", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def bells(self):
        """How many times the terminal bell has rung so far."""
        try:
            with open(self.bell_file) as f:
                return len(f.read().split())
        except OSError:
            return 0

    def wait_bells(self, count, timeout=HANG_TIMEOUT):
        """Waits until the bell has rung count times in all."""
        deadline = time.monotonic() + timeout
        while self.bells() < count:
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for bell %d; %d rang" % (count, self.bells()))
            time.sleep(0.02)

    def program_pid(self, timeout=HANG_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(self.pid_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            except OSError:
                pass
            time.sleep(0.02)
        raise AssertionError("the program did not start")

    def watched_pid(self):
        """The process of the program: the one started, or the first of its
        descendants that runs `program`; None while there is none."""
        queue = [self.program_pid()]
        while queue:
            pid = queue.pop(0)
            try:
                if os.path.realpath("/proc/%d/exe" % pid) == self.program:
                    return pid
                with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                    queue += [int(child) for child in f.read().split()]
            except (OSError, ValueError):
                continue
        return None

    def bytes_read(self):
        """How many bytes the program has read so far, from any file (rchar of
        /proc/PID/io); None where that cannot be seen."""
        pid = self.watched_pid()
        if pid is None:
            return None
        try:
            with open("/proc/%d/io" % pid) as f:
                for line in f:
                    if line.startswith("rchar:"):
                        return int(line.split()[1])
        except (OSError, ValueError):
            pass
        return None

    def reading_terminal(self):
        """True when the program's main thread sleeps in a read of its terminal:
        it waits for a key, with nothing typed left unread. None where that
        cannot be seen (no /proc, or a kernel that hides the system call)."""
        pid = self.watched_pid()
        if pid is None:
            return None
        number = READ_SYSCALL.get(platform.machine())
        try:
            with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open("/proc/%d/task/%d/syscall" % (pid, pid)) as f:
                fields = f.read().split()
        except (OSError, IndexError):
            return None
        if number is None or not fields:
            return None
        if state != "S" or fields[0] != str(number) or len(fields) < 2:
            return False
        try:
            target = os.readlink("/proc/%d/fd/%d" % (pid, int(fields[1], 16)))
        except (OSError, ValueError):
            return False
        return target == "/dev/tty" or target.startswith("/dev/pts/")

    def wait_taken(self, before, what, timeout=HANG_TIMEOUT):
        """After keys whose effect does not show: waits until the program has
        read past `before` (a bytes_read() taken before the keys were sent) and
        waits for a key again, so that the next key is not typed ahead of its
        question. Where the program's state cannot be seen, it pauses instead
        (and says so), which only a quiet machine makes enough."""
        deadline = time.monotonic() + timeout
        while True:
            now = self.bytes_read()
            reading = self.reading_terminal()
            if before is None or now is None or reading is None:
                print("    (the program's reads cannot be seen here: a pause stands in for %s)" % what)
                time.sleep(0.5)
                return
            if now > before and reading:
                return
            if self.exit_status() is not None:
                raise AssertionError("the program ended instead of %s" % what)
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the screen shows:\n%s" % (what, self.screen_text()))
            time.sleep(0.02)

    def wait_drawn(self, what, timeout=HANG_TIMEOUT):
        """Waits until the program sleeps reading its terminal, so that it has
        written all of its screen, and the screen reads the same twice (tmux
        may still be taking in the last of it); returns the lines. A screen
        comes out in several writes, and one can be caught half drawn."""
        deadline = time.monotonic() + timeout
        previous = None
        while True:
            reading = self.reading_terminal()
            lines = self.text()
            if reading is not False and lines == previous:
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the screen shows:\n%s" % (what, "\n".join(lines)))
            previous = lines
            time.sleep(0.05)

    def send_keys_taken(self, *keys, literal=False, what=None):
        """Sends keys (a literal text with literal=True) and waits until the
        program has taken them and waits for the next key."""
        before = self.bytes_read()
        if literal:
            self.send_literal(*keys)
        else:
            self.send_keys(*keys)
        self.wait_taken(before, what or "the program to take %s" % " ".join(keys))

    def tty_modes(self):
        """The terminal's modes (stty -g) before the program and after it."""
        found = []
        for path in (self.modes_before_file, self.modes_after_file):
            try:
                with open(path) as f:
                    found.append(f.read().strip())
            except OSError:
                found.append(None)
        return tuple(found)

    def exit_status(self):
        """The program's exit status, or None while it runs."""
        try:
            with open(self.exit_file) as f:
                text = f.read().strip()
            return int(text) if text else None
        except OSError:
            return None

    def wait_exit(self, timeout=HANG_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            status = self.exit_status()
            if status is not None:
                # The wrapper prints its marker right after; let it land.
                self.wait_for_text(AFTER_MARKER)
                return status
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; the screen shows:\n%s" % self.screen_text())
            time.sleep(0.05)


def binary_from_argv():
    """The binary under test, or exits with SKIP when the test cannot run."""
    if len(sys.argv) < 2:
        print("usage: %s <path of the vellumin binary>" % sys.argv[0])
        sys.exit(1)
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        sys.exit(SKIP)
    binary = os.path.abspath(sys.argv[1])
    if not os.access(binary, os.X_OK):
        print("%s is not an executable" % binary)
        sys.exit(1)
    return binary


def expect_terminal_restored(checks, terminal, former_screen=True):
    """After the program: the user's screen is back, with cursor, colours and
    modes as a shell expects them. former_screen=False skips the check of the
    screen from before the program, for runs in which the window was resized:
    tmux 3.3 then shows parts of the alternate screen on the normal one after
    it is left (seen with every ncurses program, not with plain escapes)."""
    text = terminal.text()
    if former_screen:
        checks.expect(BEFORE_MARKER in text, "the screen from before the program is back (marker line)")
    checks.expect(AFTER_MARKER in text, "the shell's output after the program shows")
    checks.expect_equal(terminal.mode("alternate_on"), "0", "alternate screen after the end")
    checks.expect_equal(terminal.mode("cursor_flag"), "1", "cursor visible after the end")
    checks.expect_equal(terminal.mode("keypad_cursor_flag"), "0", "cursor keys back in normal mode")
    checks.expect_equal(terminal.mode("mouse_any_flag"), "0", "mouse reporting off")
    checks.expect_equal(terminal.mode("mouse_standard_flag"), "0", "mouse click reporting off")
    before, after = terminal.tty_modes()
    checks.expect(before is not None and before == after,
                  "the terminal's modes as before (stty -g %s, then %s)" % (before, after))
    for row in terminal.cells() if former_screen else []:
        for cell in row:
            if cell.bg is not None or (cell.char != " " and cell.fg is not None):
                checks.expect(False, "a cell left in colour after the end: %r" % cell)
                return
