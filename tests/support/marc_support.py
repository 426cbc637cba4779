"""What the Python tests share: ISO 2709 records built from (tag, data) pairs,
and Checks, which collects failed expectations so one run reports all of them.

The tests put tests/support/ on their path and import from here."""

RECORD_TERMINATOR = b"\x1d"
FIELD_TERMINATOR = b"\x1e"
SUBFIELD_DELIMITER = b"\x1f"
LEADER_LENGTH = 24


def iso2709_record(fields, status_and_type=b"nam  "):
    """A record of (tag, data) pairs, each a bytes or str (UTF-8); its leader
    holds the length and base address, status_and_type at 05-09, 22 and 4500."""
    directory = b""
    data = b""
    for tag, text in fields:
        tag = tag.encode() if isinstance(tag, str) else tag
        text = text.encode() if isinstance(text, str) else text
        stored = text + FIELD_TERMINATOR
        directory += tag + b"%04d%05d" % (len(stored), len(data))
        data += stored
    base = LEADER_LENGTH + len(directory) + 1
    length = base + len(data) + 1
    leader = b"%05d%s22%05d   4500" % (length, status_and_type, base)
    return leader + directory + FIELD_TERMINATOR + data + RECORD_TERMINATOR


class Checks:
    """Collects failed expectations so one run reports all of them."""

    def __init__(self):
        self.failures = []
        self.current = ""

    def case(self, name):
        self.current = name
        print("--- %s" % name)

    def expect(self, condition, message):
        if not condition:
            self.failures.append("%s: %s" % (self.current, message) if self.current else message)
            print("FAIL: %s" % message)
        return condition

    def expect_equal(self, actual, expected, what):
        return self.expect(actual == expected, "%s: expected %r, got %r" % (what, expected, actual))

    def run(self, name, function, *args):
        self.case(name)
        try:
            function(self, *args)
        except AssertionError as error:
            self.expect(False, str(error))

    def finish(self):
        if self.failures:
            print("\n%d failure(s):" % len(self.failures))
            for failure in self.failures:
                print("  " + failure)
            return 1
        print("all passed")
        return 0
