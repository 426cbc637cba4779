"""Walking through real files in a real terminal: each sample file of data/ and
a handful of files of the shared corpus are opened under tmux and driven one
key at a time: PgDn, PgUp, Home, End, F5 with a typed number, F4 between the
two views, F8 for the display conversion, Up and Down in a long record, F1 for
the file information, and F10 or Esc at the end.

What the screen must show is worked out here from the file itself, not from
the program: the records are split the way the scan counts them (each ends at
a record terminator, the first one starts after the leading blanks, and bytes
after the last terminator that are more than padding are one more), read the
way the loader reads them (the length field gives the bytes, at most 99999),
and checked with the structure rules, so the counter, the F4 label, every row
of the raw view and the leader line of the Fields view are known in advance.

The viewer drops keys that come while it works on one for long, so each key is
sent only once the screen shows that the one before has been carried out; a key
whose effect cannot be seen is followed by F8 and Esc, which open and close the
viewer selection and so prove that the program is waiting again.

The save tests (test_viewer_save.py) drive the viewer with the same model and
driver and import them from here.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import (  # noqa: E402
    EARLIER_START,
    BLACK,
    BLUE,
    CYAN,
    HANG_TIMEOUT,
    SKIP,
    Checks,
    TmuxTerminal,
    binary_from_argv,
    expect_terminal_restored,
)

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA_DIR = os.path.join(SOURCE_DIR, "data")
CORPUS_DIR = os.environ.get("VELLUMIN_CORPUS_DIR") or os.path.join(SOURCE_DIR, "..", "shared", "corpus")

LIGHT_CYAN = 14  # PC colour 11 as the terminal numbers it
RECORD_TERMINATOR = 0x1D
FIELD_TERMINATOR = 0x1E
MAX_RECORD_LENGTH = 99999  # the most five length digits can state
PADDING = b" \r\n\x00\x1a"  # what may follow the last terminator without being a record
SCREEN_ROWS = 25
WORK_ROWS = 23  # rows 2 to 24
LINE_WIDTH = 78  # columns 2 to 79
FIELDS_LABEL, RAW_LABEL, ERROR_LABEL = "MARC  ", "Fields", "Error!"
LABEL_COLUMN = 26
DOS, WIN, UTF8 = 0, 1, 2
CHARSET_NAMES = ("DOS", "Win", "UTF-8", "Auto", "Unicode", "MARC-8", "ISO 5426", "Win-1251 full", "Latin-1", "KOI8-R")
CHARSET_LABEL = slice(42, 61)  # columns 43-61 of the title row: the conversion in force
SELECT_TITLE = " Select Viewer "
GO_TO_PROMPT = "Enter record number to go to:"
FLAVOURS = {b"4500": "USMARC", b"45  ": "UNIMARC", b"450 ": "RUSMARC"}

# The code page 866 pictures of the control bytes 0x00-0x1F (0x00 never shows:
# a zero byte ends the raw view's text) and of 0x7F; 0x80-0xFF are the codec's.
CONTROL_GLYPHS = (
    " \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
    "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
)
DEL_GLYPH = "\u2302"


def glyphs(data):
    """What the screen shows for bytes written as code page 866 characters."""
    out = []
    for byte in data:
        if byte < 0x20:
            out.append(CONTROL_GLYPHS[byte])
        elif byte == 0x7F:
            out.append(DEL_GLYPH)
        else:
            out.append(bytes([byte]).decode("cp866"))
    return "".join(out)


# The file as the viewer sees it.
UNREADABLE_SHOWN = 100000  # bytes of an unreadable record the raw view shows at most


def _number(raw, offset, count):
    text = raw[offset : offset + count]
    if len(text) < count or not text.isdigit():
        return None
    value = int(text)
    return 0xFFFF if value > MAX_RECORD_LENGTH else value


def passes_check(raw):
    """Whether a record image has the structure the parser needs: length and
    base address digits, the record terminator at the end the length gives,
    the directory terminator, a directory of entries of a tag of letters or
    digits and nine digits, and each
    field's last byte a field terminator. A position outside the image fails."""
    if raw is None:
        return False
    length = _number(raw, 0, 5)
    if length is None or length == 0xFFFF:
        return False
    base = _number(raw, 12, 5)
    if base is None or length < 1 or raw[length - 1] != RECORD_TERMINATOR:
        return False
    if base < 1 or base > len(raw) or raw[base - 1] != FIELD_TERMINATOR:
        return False
    directory = base - 25
    if directory < 12 or directory % 12 != 0:
        return False
    entries = raw[24 : 24 + directory]
    if len(entries) < directory:
        return False
    for entry in range(0, directory, 12):
        tag, numbers = entries[entry : entry + 3], entries[entry + 3 : entry + 12]
        if not (tag.isascii() and tag.isalnum()) or not (numbers.isascii() and numbers.isdigit()):
            return False
    for entry in range(24, 24 + directory, 12):
        last = base + _number(raw, entry + 7, 5) + _number(raw, entry + 3, 4) - 1
        if last >= len(raw) or raw[last] != FIELD_TERMINATOR:
            return False
    return True


def record_flavour(image, leader):
    """The flavour F1 gives a sound record, as marc/flavour.h decides it: a 245
    is USMARC; a 200 and a 100 $a opening with eight digits UNIMARC, or RUSMARC
    when that $a has "rus" at 22-24 and the entry map is not "45  "; else a
    40-character 008 USMARC; else "450 " or "45  " UNIMARC, anything else USMARC."""
    try:
        base = int(image[12:17])
    except ValueError:
        return FLAVOURS.get(leader[20:24], "Unknown")
    fields = {}
    for at in range(24, base - 1 - 11, 12):
        entry = image[at : at + 12]
        try:
            length, start = int(entry[3:7]), int(entry[7:12])
        except ValueError:
            continue
        fields.setdefault(entry[:3], []).append(image[base + start : base + start + length].rstrip(b"\x1e"))
    if b"245" in fields:
        return "USMARC"
    coded = [f.split(b"\x1fa", 1)[1].split(b"\x1f")[0] for f in fields.get(b"100", []) if b"\x1fa" in f]
    if b"200" in fields and coded and coded[0][:8].isdigit():
        if coded[0][22:25].lower() == b"rus" and leader[20:24] != b"45  ":
            return "RUSMARC"
        return "UNIMARC"
    if any(len(f) == 40 for f in fields.get(b"008", [])):
        return "USMARC"
    return "UNIMARC" if leader[20:24] in (b"450 ", b"45  ") else "USMARC"


class MarcFile:
    """Records as the scan counts them and the loader reads them (numbers from 1)."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        start = 0
        while start < len(self.data) and self.data[start] == 0x20:
            start += 1
        self.leader = self.data[start : start + 24]
        self.flavour = record_flavour(self.data[start:], self.leader)
        self.starts = []
        while True:
            end = self.data.find(bytes([RECORD_TERMINATOR]), start)
            if end < 0:
                break
            self.starts.append(start)
            start = end + 1
        # The file may end inside a last record: more than padding after the
        # last terminator.
        self.unterminated = len(self.data) - start if self.data[start:].strip(PADDING) else 0
        if self.unterminated:
            self.starts.append(start)
        self.count = len(self.starts)
        self._damaged = {}  # asked at every look at the screen

    def span(self, n):
        """The bytes from the record's start through its terminator."""
        start = self.starts[n - 1]
        end = self.data.find(bytes([RECORD_TERMINATOR]), start)
        return self.data[start : end + 1 if end >= 0 else len(self.data)]

    def raw(self, n):
        """The image the loader reads for record n, or None when it reads nothing:
        as many bytes as the length field says, from the start."""
        start = self.starts[n - 1]
        digits = self.data[start : start + 5]
        if len(digits) < 5 or not digits.isdigit():
            return None
        length = min(int(digits), MAX_RECORD_LENGTH)
        if length == 0 or start + length > len(self.data):
            return None
        return self.data[start : start + length]

    def damaged(self, n):
        if n not in self._damaged:
            self._damaged[n] = not passes_check(self.raw(n))
        return self._damaged[n]

    def damaged_records(self):
        return [n for n in range(1, self.count + 1) if self.damaged(n)]

    def raw_lines(self, n):
        """The raw view's lines of record n: 78 bytes each, up to a zero byte. A
        record the loader could not read shows its bytes through its terminator."""
        raw = self.raw(n)
        if raw is None:
            raw = self.span(n)[:UNREADABLE_SHOWN]
        zero = raw.find(b"\0")
        if zero >= 0:
            raw = raw[:zero]
        return [raw[i : i + LINE_WIDTH] for i in range(0, max(len(raw), 1), LINE_WIDTH)]

    def raw_rows(self, n, scroll):
        shown = [glyphs(line).ljust(LINE_WIDTH) for line in self.raw_lines(n)[scroll : scroll + WORK_ROWS]]
        return shown + [" " * LINE_WIDTH] * (WORK_ROWS - len(shown))

    def leader_row(self, n):
        return ("ldr      " + glyphs(self.raw(n)[:24])).ljust(LINE_WIDTH)


# Sanitizer reports go to files, not over the screen.
def sanitizer_env(directory):
    env = {}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        prefix = name.split("_")[0].lower()
        earlier = os.environ.get(name, "")
        env[name] = (earlier + ":" if earlier else "") + "log_path=" + os.path.join(directory, prefix)
    return env


def sanitizer_reports(directory):
    texts = []
    for name in sorted(os.listdir(directory)):
        if name.startswith("asan.") or name.startswith("ubsan."):
            with open(os.path.join(directory, name), errors="replace") as f:
                texts.append(f.read())
    return texts


def work_rows(lines):
    """Columns 2 to 79 of rows 2 to 24."""
    return [line[1:79] for line in lines[1:24]]


class Viewer:
    """The viewer running in tmux on one file, with what it should be showing:
    the record number, the view chosen, the conversion and both scroll positions.
    Each move sends one key and waits until the screen shows its result."""

    def __init__(self, checks, binary, marc, argument, cwd, timeout=HANG_TIMEOUT):
        self.checks = checks
        self.binary = binary
        self.marc = marc
        self.argument = argument
        self.cwd = cwd
        self.timeout = timeout
        self.terminal = TmuxTerminal()
        self.record_no = 1
        self.raw_selected = False
        self.charset = DOS
        self.raw_scroll = 0
        self.fields_scroll = 0
        # Rows of the Fields view known beyond its leader line, {index: text} with
        # index 0 for row 2: taken from the screen when the view scrolls or is
        # left, or None.
        self.fields_rows = None
        self.quit = False

    def __enter__(self):
        try:
            # The model is of the DOS start in tag order.
            self.terminal.start([self.binary] + EARLIER_START + [self.argument], self.cwd,
                                env=sanitizer_env(self.terminal.workdir))
            self.wait_shown("the first record after the scan")
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        try:
            if not self.quit and self.terminal.exit_status() is None:
                self.terminal.send_keys("F10")
                try:
                    self.terminal.wait_exit()
                except AssertionError:
                    pass
            for report in sanitizer_reports(self.terminal.workdir):
                self.checks.expect(False, "sanitizer report:\n" + report)
        finally:
            self.terminal.close()
        return False

    # Reading the screen.
    def lines(self):
        out = self.terminal.tmux("capture-pane", "-p", "-N", "-t", "e2e")
        lines = out.split("\n")[:SCREEN_ROWS]
        lines += [""] * (SCREEN_ROWS - len(lines))
        return [line.ljust(80) for line in lines]

    def settled(self, condition, what, timeout=None):
        """The screen once it holds the condition on two captures in a row that
        are the same, taken while the viewer sleeps reading its terminal (a
        frame goes out in several writes and can be caught half drawn, with
        rows not held here still to come)."""
        deadline = time.monotonic() + (timeout or self.timeout)
        previous = None
        while True:
            reading = self.terminal.reading_terminal()
            lines = self.lines()
            if lines == previous and reading is not False and condition(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the screen shows:\n%s" % (what, "\n".join(lines)))
            previous = lines
            time.sleep(0.03)

    def raw_on_screen(self):
        return self.raw_selected or self.marc.damaged(self.record_no)

    def label(self):
        if self.marc.damaged(self.record_no):
            return ERROR_LABEL
        return RAW_LABEL if self.raw_selected else FIELDS_LABEL

    def counter(self):
        return "%6d / %d" % (self.record_no, self.marc.count)

    def expected_rows(self):
        """Work-area rows (index 0 = row 2) that are known, as a dict."""
        if self.raw_on_screen():
            return dict(enumerate(self.marc.raw_rows(self.record_no, self.raw_scroll)))
        rows = dict(self.fields_rows or {})
        if self.fields_scroll == 0:
            rows[0] = self.marc.leader_row(self.record_no)
        return rows

    def mismatches(self, lines, needle=None, absent=()):
        found = []
        counter = self.counter()
        if lines[0][79 - len(counter) : 80] != counter + " ":
            found.append("counter: expected %r ending in column 79, row 1 is %r" % (counter, lines[0].rstrip()))
        if self.marc.damaged(self.record_no):
            # A damaged record says what is wrong with it there instead.
            if not lines[0][CHARSET_LABEL].startswith("Error "):
                found.append("what is wrong on the title row: expected 'Error ...', row 1 is %r" % lines[0].rstrip())
        elif self.charset != 3 and lines[0][CHARSET_LABEL].rstrip() != CHARSET_NAMES[self.charset]:
            found.append(
                "conversion on the title row: expected %r, row 1 is %r" % (CHARSET_NAMES[self.charset], lines[0].rstrip())
            )
        label = lines[24][LABEL_COLUMN - 1 : LABEL_COLUMN + 5]
        if label != self.label():
            found.append("F4 label: expected %r, got %r" % (self.label(), label))
        rows = work_rows(lines)
        for index, text in sorted(self.expected_rows().items()):
            if rows[index] != text:
                found.append("row %d:\n  expected %r\n  got      %r" % (index + 2, text, rows[index]))
        screen = "\n".join(lines)
        if needle is not None and needle not in screen:
            found.append("%r is not on the screen" % needle)
        for text in absent:
            if text in screen:
                found.append("%r is still on the screen" % text)
        return found

    def wait_shown(self, what, needle=None, absent=(SELECT_TITLE, GO_TO_PROMPT, " File Info "), timeout=None):
        """Waits for the state held here; raises with the differences on timeout."""
        try:
            return self.settled(lambda lines: not self.mismatches(lines, needle, absent), what, timeout)
        except AssertionError:
            lines = self.lines()
            raise AssertionError(
                "%s: record %d, %s view, %s, raw scroll %d, fields scroll %d:\n%s\nthe screen shows:\n%s"
                % (
                    what,
                    self.record_no,
                    "raw" if self.raw_on_screen() else "Fields",
                    CHARSET_NAMES[self.charset],
                    self.raw_scroll,
                    self.fields_scroll,
                    "\n".join(self.mismatches(lines, needle, absent)),
                    "\n".join(line.rstrip() for line in lines),
                )
            )

    def check_colours(self):
        """The counter and the label in their colours; the raw view's text in
        light cyan on blue."""
        cells = self.terminal.cells()
        counter = self.counter()
        for column in range(80 - len(counter), 80):
            cell = cells[0][column - 1]
            self.checks.expect(cell.fg == BLACK and cell.bg == CYAN, "counter, column %d: %r" % (column, cell))
        foreground = BLUE if self.label() == ERROR_LABEL else BLACK
        for column in range(LABEL_COLUMN, LABEL_COLUMN + 6):
            cell = cells[24][column - 1]
            self.checks.expect(
                cell.fg == foreground and cell.bg == CYAN,
                "label %r, column %d: expected colours %d on %d, got %r"
                % (self.label(), column, foreground, CYAN, cell),
            )
        if self.raw_on_screen() and self.marc.raw_lines(self.record_no):
            cell = cells[1][1]
            self.checks.expect(cell.fg == LIGHT_CYAN and cell.bg == BLUE, "raw view, row 2 column 2: %r" % cell)

    def barrier(self, unchanged, before, what):
        """Proves the program waits for a key again after a key sent when it had
        read `before` bytes: it has read the key and sleeps reading the terminal;
        F8 opens the viewer selection, Esc closes it; then the screen must be
        `unchanged`. Where the program's reads cannot be seen, an F8 may come
        while it is still busy and be dropped, so it is sent again after a wait
        that grows. Returns how many F8 it took."""
        self.terminal.wait_taken(before, what)
        for attempt, wait in enumerate((5.0, 10.0, 20.0, 40.0), 1):
            self.terminal.send_keys("F8")
            try:
                self.settled(lambda lines: SELECT_TITLE in lines[10], "the viewer selection", timeout=wait)
                break
            except AssertionError:
                continue
        else:
            raise AssertionError("the viewer does not answer F8:\n%s" % "\n".join(self.lines()))
        self.terminal.send_keys("Escape")
        self.settled(lambda lines: lines == unchanged, "the screen as it was before the key")
        return attempt

    # Keys.
    def key(self, key, what, needle=None):
        self.terminal.send_keys(key)
        lines = self.wait_shown(what, needle)
        self.check_colours()
        return lines

    def silent_key(self, key, what, beeps=0, unchanged=None):
        """A key that leaves the screen as it is (or as `unchanged`, the screen
        before a dialog that the key closes); `beeps` bells expected."""
        before = unchanged or self.lines()
        bells = self.terminal.bells()
        read = self.terminal.bytes_read()
        self.terminal.send_keys(key)
        if beeps:
            self.terminal.wait_bells(bells + beeps, timeout=self.timeout)
        if self.barrier(before, read, "%s taken" % what) == 1:
            self.checks.expect_equal(self.terminal.bells() - bells, beeps, "bells for %s" % what)
        else:
            # A late F8 may have landed in the open selection, which beeps.
            print("    (bells for %s not counted: F8 had to be sent again)" % what)

    def moved(self, record_no):
        self.record_no = record_no
        self.raw_scroll = self.fields_scroll = 0
        self.fields_rows = None

    def page_down(self):
        if self.record_no == self.marc.count:
            return self.silent_key("NPage", "PgDn on the last record", beeps=1)
        self.moved(self.record_no + 1)
        return self.key("NPage", "PgDn to record %d" % self.record_no)

    def page_up(self):
        if self.record_no == 1:
            return self.silent_key("PPage", "PgUp on the first record", beeps=1)
        self.moved(self.record_no - 1)
        return self.key("PPage", "PgUp to record %d" % self.record_no)

    def reload(self, key, record_no, what, unchanged=None):
        """A key that loads record_no: both scroll positions back to 0. The same
        record at the top of the view on screen looks the same after it."""
        scroll = self.raw_scroll if self.raw_on_screen() else self.fields_scroll
        if record_no == self.record_no and scroll == 0:
            self.silent_key(key, what, unchanged=unchanged)
            self.moved(record_no)
            return None
        self.moved(record_no)
        return self.key(key, what)

    def home(self):
        return self.reload("Home", 1, "Home")

    def end(self):
        return self.reload("End", self.marc.count, "End")

    def go_to(self, record_no, digits=None):
        """F5, the number typed digit by digit, Enter."""
        digits = digits or str(record_no)
        before = self.lines()
        self.terminal.send_keys("F5")
        self.settled(lambda lines: GO_TO_PROMPT in lines[12], "the record number entry")
        for i in range(len(digits)):
            typed = digits[: i + 1].ljust(6)
            self.terminal.send_keys(digits[i])
            self.settled(lambda lines: lines[12][52:58] == typed, "the field showing %r" % typed)
        return self.reload("Enter", record_no, "F5 %s Enter" % digits, unchanged=before)

    def toggle_view(self):
        """F4: between the views; nothing and silent on a damaged record."""
        if self.marc.damaged(self.record_no):
            return self.silent_key("F4", "F4 on a damaged record")
        if not self.raw_selected:
            self.fields_rows = dict(enumerate(work_rows(self.lines())))
        self.raw_selected = not self.raw_selected
        return self.key("F4", "F4 to the %s view" % ("raw" if self.raw_selected else "Fields"))

    def raw_more(self):
        return len(self.marc.raw_lines(self.record_no)) - self.raw_scroll > WORK_ROWS

    def down(self):
        """Down in the raw view, or in a Fields view known to have more below."""
        if self.raw_on_screen():
            if not self.raw_more():
                return self.silent_key("Down", "Down at the bottom of the raw view")
            self.raw_scroll += 1
            return self.key("Down", "Down to raw line %d" % self.raw_scroll)
        rows = work_rows(self.lines())
        self.fields_scroll += 1
        self.fields_rows = {i: rows[i + 1] for i in range(WORK_ROWS - 1)}  # one row up; the last row is new
        return self.key("Down", "Down to Fields line %d" % self.fields_scroll)

    def up(self):
        if self.raw_on_screen():
            if self.raw_scroll == 0:
                return self.silent_key("Up", "Up at the top of the raw view")
            self.raw_scroll -= 1
            return self.key("Up", "Up to raw line %d" % self.raw_scroll)
        if self.fields_scroll == 0:
            return self.silent_key("Up", "Up at the top of the Fields view")
        rows = work_rows(self.lines())
        self.fields_scroll -= 1
        self.fields_rows = {i + 1: rows[i] for i in range(WORK_ROWS - 1)}  # one row down; the first is new
        return self.key("Up", "Up to Fields line %d" % self.fields_scroll)

    def select_charset(self, charset, needle=None):
        """F8, Down until the choice is highlighted, Enter."""
        def highlighted(index):
            cells = self.terminal.cells()
            return [i for i in range(len(CHARSET_NAMES)) if cells[11 + i][32].bg == CYAN] == [index]

        before = self.lines()
        self.terminal.send_keys("F8")
        self.settled(lambda lines: SELECT_TITLE in lines[10], "the viewer selection")
        current = self.charset
        self.checks.expect(highlighted(current), "the selection opens on %s" % CHARSET_NAMES[current])
        while current != charset:
            current = (current + 1) % len(CHARSET_NAMES)
            self.terminal.send_keys("Down")
            deadline = time.monotonic() + self.timeout
            while not highlighted(current):
                if time.monotonic() > deadline:
                    raise AssertionError("Down does not highlight %s" % CHARSET_NAMES[current])
                time.sleep(0.03)
        self.charset = charset
        self.fields_rows = None
        self.terminal.send_keys("Enter")
        if self.raw_on_screen():
            # Only stored: nothing is redrawn under the raw view; the title row names the new choice.
            return self.settled(
                lambda lines: lines[1:] == before[1:] and lines[0][CHARSET_LABEL].rstrip() == CHARSET_NAMES[charset],
                "the raw view untouched after F8")
        return self.wait_shown("the Fields view in %s" % CHARSET_NAMES[charset], needle)

    def file_info(self):
        """F1: type, size and count as the file gives them; Enter closes it."""
        before = self.lines()
        self.terminal.send_keys("F1")
        lines = self.settled(lambda lines: " File Info " in lines[6], "the file information")
        # The lines begin in column 24; the window's inside ends in column 59.
        self.checks.expect_equal(lines[9][23:59].rstrip(), "     Type of file: %s" % self.marc.flavour, "F1 type")
        self.checks.expect_equal(lines[12][23:59].rstrip(), "     Size of file: %d" % len(self.marc.data), "F1 size")
        self.checks.expect_equal(lines[13][23:59].rstrip(), "Number of Records: %d" % self.marc.count, "F1 count")
        if self.marc.unterminated:
            # Two more lines say where the file ends.
            told = "%s %s" % (lines[16][23:59].strip(), lines[17][23:59].strip())
            expected = "The file ends inside record %d (%d bytes of it are there)" % (self.marc.count, self.marc.unterminated)
            if self.marc.unterminated == 1:
                expected = "The file ends inside record %d (1 byte of it is there)" % self.marc.count
            self.checks.expect_equal(told, expected, "F1 on the last record")
        self.terminal.send_keys("Enter")
        self.settled(lambda lines: lines == before, "the screen back after F1")

    def finish(self, key="F10"):
        """Quits with key: exit code 0 and the terminal given back."""
        self.terminal.send_keys(key)
        self.quit = True
        self.checks.expect_equal(self.terminal.wait_exit(), 0, "exit code after %s" % key)
        expect_terminal_restored(self.checks, self.terminal)
        self.checks.expect("Vellumine:" not in self.terminal.screen_text(), "the viewer's title row is gone")


# The sample files: the damaged and the long record as data/README.md gives
# them, and a text that the conversion brings out.
SAMPLES = [
    # file, damaged, long record, (record, conversion, text it shows), key to quit
    ("usmarc.mrc", 4, 3, None, "F10"),
    ("unimarc.mrc", 4, 3, (3, WIN, "Гидрология малых рек"), "Escape"),
    ("rusmarc.mrc", 3, 4, (4, UTF8, "Приозёрье"), "F10"),
]


def walk_sample(checks, binary, cwd, name, damaged, long_record, conversion, quit_key):
    marc = MarcFile(os.path.join(DATA_DIR, name))
    checks.expect_equal(marc.count, 8, "records in %s" % name)
    checks.expect_equal(marc.damaged_records(), [damaged], "damaged records of %s by the check rules" % name)
    long_lines = len(marc.raw_lines(long_record))
    checks.expect(long_lines > WORK_ROWS, "record %d is longer than one screen (%d lines)" % (long_record, long_lines))

    with Viewer(checks, binary, marc, marc.path, cwd) as viewer:
        viewer.check_colours()
        viewer.file_info()
        viewer.page_up()  # beeps on the first record
        for _ in range(marc.count - 1):
            viewer.page_down()
            if viewer.record_no == damaged:
                lines = viewer.lines()
                last = len(marc.raw(damaged)) - 1
                row, column = 2 + last // LINE_WIDTH, 2 + last % LINE_WIDTH
                checks.expect_equal(lines[row - 1][column - 1], "\u2194", "the damaged record's terminator glyph")
                checks.expect("\u25b2" in lines[1] + lines[2] + lines[3], "field terminators shown as \u25b2")
                checks.expect("\u25bc" in "".join(lines[1:24]), "subfield delimiters shown as \u25bc")
                viewer.toggle_view()  # silent, changes nothing
                viewer.down()
                viewer.up()
        viewer.page_down()  # beeps on the last record
        viewer.page_up()
        viewer.home()
        viewer.home()  # already there: reloads, nothing to see
        viewer.end()
        viewer.go_to(long_record)

        # The long record: the raw view to its bottom and one Down more, then the
        # Fields view scrolled on its own; F4 returns to where each view was left.
        viewer.toggle_view()
        for _ in range(long_lines - WORK_ROWS):
            viewer.down()
        viewer.down()  # at the bottom: silent
        last_row = viewer.lines()[23][1:79].rstrip()
        checks.expect_equal(last_row[-1:], "\u2194", "the last raw row ends with the record terminator")
        viewer.toggle_view()
        viewer.up()  # at the top: silent
        viewer.down()
        viewer.down()
        viewer.toggle_view()
        viewer.up()
        viewer.toggle_view()
        viewer.up()
        viewer.up()
        viewer.go_to(long_record)  # the same number: reloads at the top
        viewer.toggle_view()
        viewer.down()
        viewer.go_to(long_record, digits="00" + str(long_record))
        viewer.toggle_view()

        # F5 onto the damaged record from the Fields view, and on: the next sound
        # record comes back in the Fields view.
        viewer.go_to(damaged)
        viewer.page_down()
        viewer.go_to(damaged)
        viewer.page_up()

        if conversion:
            record_no, charset, text = conversion
            viewer.go_to(record_no)
            checks.expect(text not in "\n".join(viewer.lines()), "%r shows only after the conversion" % text)
            viewer.select_charset(charset, needle=text)
            viewer.page_down()
            viewer.go_to(record_no)
            checks.expect(text in "\n".join(viewer.lines()), "the conversion is kept across records")
            # Chosen while the raw view is on screen: stored, applied at the next
            # drawing of the Fields view.
            viewer.toggle_view()
            viewer.select_charset(DOS)
            viewer.toggle_view()
            checks.expect(text not in "\n".join(viewer.lines()), "%r gone with DOS chosen in the raw view" % text)
            viewer.toggle_view()
            viewer.select_charset(charset)
            viewer.toggle_view()
            checks.expect(text in "\n".join(viewer.lines()), "%r back, the conversion chosen in the raw view" % text)
        viewer.finish(quit_key)


# Corpus files of different kinds, walked more briefly.
CORPUS = [
    # path, (record, conversion, text it shows) or None
    ("irbis/TEST1.ISO", (1, WIN, "Вып. 13.")),  # RUSMARC in Windows-1251, 81 records
    ("medialab/periouni.mrc", None),  # 3.4 MiB, 3064 records
    ("neb-catalog/marc-schema-test.mrc", None),  # 30 records with wrong lengths
    ("file_marc/music.mrc", None),  # a line feed after each record: the later ones unreadable
    ("marc4j/008008027.mrc", None),  # cut at 65536 bytes: the last record has no terminator
    ("marc4j/bad_hathi_records.mrc", None),  # one record of 1.1 MB
    ("yaz/marc12.marc", None),  # one record with form feed, 0x1A and Esc bytes in its text
]


def manifest_counts():
    counts = {}
    try:
        with open(os.path.join(CORPUS_DIR, "MANIFEST.tsv"), encoding="utf-8") as f:
            for line in f.read().splitlines()[1:]:
                columns = line.split("\t")
                if len(columns) > 7:
                    counts[columns[0]] = columns[7]
    except OSError:
        pass
    return counts


def walk_corpus(checks, binary, cwd, path, conversion, yaz_counts):
    marc = MarcFile(os.path.join(CORPUS_DIR, path))
    damaged = marc.damaged_records()
    print(
        "    %d records as the scan counts them (yaz-marcdump: %s), %s, damaged by the check rules: %s"
        % (marc.count, yaz_counts.get(path, "?"), marc.flavour, damaged[:10] if damaged else "none")
    )
    with Viewer(checks, binary, marc, marc.path, cwd) as viewer:
        viewer.check_colours()
        viewer.file_info()
        viewer.end()
        viewer.page_up()
        viewer.home()
        viewer.page_down()
        viewer.go_to(max(1, (marc.count + 1) // 2))
        sound = [n for n in range(1, marc.count + 1) if n not in damaged]
        if sound:
            viewer.go_to(sound[-1])
            viewer.toggle_view()
            if len(marc.raw_lines(viewer.record_no)) > WORK_ROWS:
                viewer.down()
            viewer.toggle_view()
        if damaged:
            viewer.go_to(damaged[0])
            viewer.toggle_view()
            if len(marc.raw_lines(viewer.record_no)) > WORK_ROWS:
                viewer.down()
                viewer.up()
            viewer.go_to(damaged[-1])
        if conversion:
            record_no, charset, text = conversion
            viewer.go_to(record_no)
            viewer.select_charset(charset, needle=text)
        viewer.finish("Escape" if damaged else "F10")


def main():
    binary = binary_from_argv()
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="vellumin-walk-") as cwd:
        for name, damaged, long_record, conversion, quit_key in SAMPLES:
            checks.run("data/%s" % name, walk_sample, binary, cwd, name, damaged, long_record, conversion, quit_key)
        checks.expect_equal(sorted(os.listdir(cwd)), [], "files left in the working directory (no F2 was pressed)")
    return checks.finish()


def corpus_main():
    """The walks of the corpus files, a test of their own (test_corpus_walk.py)
    so that it runs beside the walks of the samples."""
    binary = binary_from_argv()
    checks = Checks()
    if not os.path.isdir(CORPUS_DIR):
        print("--- corpus walks: skipped, %s is not there" % CORPUS_DIR)
        return SKIP
    with tempfile.TemporaryDirectory(prefix="vellumin-walk-") as cwd:
        yaz_counts = manifest_counts()
        for path, conversion in CORPUS:
            if not os.path.isfile(os.path.join(CORPUS_DIR, path)):
                print("--- corpus %s: skipped, the file is not there" % path)
                continue
            checks.run("corpus %s" % path, walk_corpus, binary, cwd, path, conversion, yaz_counts)
        checks.expect_equal(sorted(os.listdir(cwd)), [], "files left in the working directory (no F2 was pressed)")
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
