"""--find as a program among others: no terminal, no TERM and no controlling
terminal; the records from a file, from standard input through a pipe or a
redirection, and gzip-compressed either way, written byte for byte; standard
output that refuses them (a closed pipe, a full disk) told with status 2;
several files in turn, as grep takes them, and a closed standard output; and,
on files of the corpus, the records written compared with what a small
reference reader of ISO 2709 in this file selects.

Usage: test_find.py <vellumin> [<corpus directory>]
"""

import gzip
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from marc_support import Checks, iso2709_record  # noqa: E402

LEADER = 24
RECORD_TERMINATOR = b"\x1d"
FIELD_TERMINATOR = 0x1E


def environment():
    """No TERM, and nothing else that names a terminal."""
    env = {key: value for key, value in os.environ.items() if key not in ("TERM", "COLUMNS", "LINES")}
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    return env


def run(binary, args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, input_bytes=None):
    """The program without a controlling terminal; (status, stdout, stderr)."""
    done = subprocess.run([binary] + args, stdin=stdin if input_bytes is None else None, input=input_bytes,
                          stdout=stdout, stderr=subprocess.PIPE, env=environment(), start_new_session=True,
                          timeout=300)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def check_sources(checks, binary, work):
    """A file, standard input from a pipe and from a redirected file, and gzip
    data in both: the same records come out, whole."""
    records = [iso2709_record([(b"001", b"%d" % n), (b"245", b"10\x1faTitle %d" % n)] +
                      ([(b"856", b"40\x1fuhttp://example.org/%d" % n)] if n % 4 == 0 else []))
               for n in range(1, 3001)]
    whole = b"".join(records)
    plain = os.path.join(work, "records.mrc")
    packed = os.path.join(work, "records.mrc.gz")
    with open(plain, "wb") as f:
        f.write(whole)
    with gzip.open(packed, "wb") as f:
        f.write(whole)
    with_856 = b"".join(r for n, r in enumerate(records, 1) if n % 4 == 0)
    without = b"".join(r for n, r in enumerate(records, 1) if n % 4 != 0)
    rows = [
        ("a file", ["--find", "856", plain], None, None),
        ("a gzip file", ["--find", "856", packed], None, None),
        ("- from a pipe", ["--find", "856", "-"], None, whole),
        ("- from gzip data in a pipe", ["--find", "856", "-"], None, gzip.compress(whole)),
        ("- redirected from a file", ["--find", "856", "-"], plain, None),
    ]
    for name, args, stdin_path, piped in rows:
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        try:
            status, out, err = run(binary, args, stdin=stdin, input_bytes=piped)
        finally:
            if stdin_path:
                stdin.close()
        checks.expect(status == 0, "%s: status %d (%s)" % (name, status, err.strip()))
        checks.expect(out == with_856, "%s: %d bytes out, not the %d of the records with 856" %
                      (name, len(out), len(with_856)))
        checks.expect(err == "", "%s: standard error %r" % (name, err))
    status, out, err = run(binary, ["--find", "not 856", packed])
    checks.expect((status, out) == (0, without), "not 856 on gzip: status %d, %d bytes" % (status, len(out)))
    status, out, err = run(binary, ["--count", "--find", "LDR/06=a", "-"], input_bytes=gzip.compress(whole))
    checks.expect((status, out) == (0, b"3000\n"), "--count from a gzip pipe: %d %r %r" % (status, out, err))
    status, out, err = run(binary, ["--find", "245$a:nowhere", "-"], input_bytes=b"")
    checks.expect((status, out, err) == (1, b"", ""), "an empty pipe: %d %r %r" % (status, out, err))
    return plain


def check_refusing_output(checks, binary, plain):
    """A reader that went away and a full disk: status 2 and the reason told."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        status, _, err = run(binary, ["--find", "245", plain], stdout=write_end)
    finally:
        os.close(write_end)
    checks.expect(status == 2, "a closed pipe: status %d, not 2" % status)
    checks.expect(err == "vellumin: can't write to standard output: Broken pipe\n", "a closed pipe: %r" % err)
    if os.path.exists("/dev/full"):
        for args in (["--find", "245", plain], ["--count", "--find", "245", plain]):
            with open("/dev/full", "wb") as full:
                status, _, err = run(binary, args, stdout=full)
            checks.expect(status == 2, "%s to /dev/full: status %d, not 2" % (args[0], status))
            checks.expect(err == "vellumin: can't write to standard output: No space left on device\n",
                          "%s to /dev/full: %r" % (args[0], err))
    else:
        print("/dev/full is not there: the full disk is not tried")


def check_several_files(checks, binary, work, plain):
    """Several files in turn, as grep takes them: the matches of each in the
    order named, --count as FILE:N, a missing file told with status 2 while
    the others still run; and a closed standard output told as such."""
    first = os.path.join(work, "first.mrc")
    second = os.path.join(work, "second.mrc.gz")
    with open(first, "wb") as f:
        f.write(iso2709_record([(b"001", b"f1"), (b"856", b"40\x1fuhttp://example.org/f1")]) +
                iso2709_record([(b"001", b"f2"), (b"245", b"10\x1faNo link")]))
    with gzip.open(second, "wb") as f:
        f.write(iso2709_record([(b"001", b"s1"), (b"856", b"40\x1fuhttp://example.org/s1")]))
    with open(first, "rb") as f:
        first_856 = split_records(f.read())[0]
    with gzip.open(second, "rb") as f:
        second_856 = f.read()
    status, out, err = run(binary, ["--find", "856", second, first])
    checks.expect((status, out, err) == (0, second_856 + first_856, ""),
                  "two files: %d, %d bytes, %r" % (status, len(out), err))
    status, out, err = run(binary, ["--count", "--find", "856", first, second, "-"], input_bytes=b"")
    wanted = ("%s:1\n%s:1\nstandard input:0\n" % (first, second)).encode()
    checks.expect((status, out, err) == (0, wanted, ""), "--count of three: %d %r %r" % (status, out, err))
    missing = os.path.join(work, "missing.mrc")
    status, out, err = run(binary, ["--find", "856", first, missing, second])
    checks.expect((status, out) == (2, first_856 + second_856), "a missing file among them: %d, %d bytes" %
                  (status, len(out)))
    checks.expect(err == "vellumin: Can't find the file %s\n" % missing, "a missing file among them: %r" % err)
    # Standard output closed by the shell: no file is read, nothing is mistaken for the output.
    for args in (["--find", "856", first], ["--count", "--find", "856", first], ["--to", "json", first],
                 ["--check", first]):
        done = subprocess.run(["sh", "-c", 'exec "$0" "$@" >&-', binary] + args, stdin=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, env=environment(), start_new_session=True, timeout=300)
        err = done.stderr.decode("utf-8", "replace")
        checks.expect((done.returncode, err) == (2, "vellumin: standard output is not open: nothing can be written\n"),
                      "%s with standard output closed: %d %r" % (args[0], done.returncode, err))
    with open(first, "rb") as f:
        checks.expect(f.read().startswith(first_856), "the input was written to")


# The reference: records cut at their terminators, a sound one being one whose
# leader and directory are digits where they must be and whose fields end
# where the directory says. It selects by the leader's position 6 and by the
# presence of a tag, two queries that need no text conversion.
def split_records(data):
    records = []
    start = 0
    while start < len(data):
        end = data.find(RECORD_TERMINATOR, start)
        end = len(data) if end < 0 else end + 1
        records.append(data[start:end])
        start = end
    while records and all(c in b" \r\n\x00\x1a" for c in records[-1]):
        records.pop()
    return records


def tags_of(image):
    """The directory's tags, or None when the record is not sound."""
    if len(image) < LEADER + 2 or not image[:5].isdigit() or int(image[:5]) != len(image):
        return None
    if not image[12:17].isdigit() or image[-1:] != RECORD_TERMINATOR:
        return None
    base = int(image[12:17])
    if base <= LEADER or base > len(image) or image[base - 1] != FIELD_TERMINATOR:
        return None
    directory = image[LEADER:base - 1]
    if len(directory) % 12 != 0:
        return None
    tags = []
    for at in range(0, len(directory), 12):
        entry = directory[at:at + 12]
        if not entry[3:].isdigit():
            return None
        length, offset = int(entry[3:7]), int(entry[7:12])
        end = base + offset + length
        if length == 0 or end > len(image) or image[end - 1] != FIELD_TERMINATOR:
            return None
        tags.append(entry[:3])
    return tags


def check_corpus(checks, binary, corpus):
    names = ["pymarc/marc.dat", "pymarc/test.dat", "marc4j/pride-and-prejudice-fixed.mrc",
             "marc4j/065001035.mrc", "marc4j/008008027.mrc", "marc-perl/camel.usmarc"]
    present = [n for n in names if os.path.exists(os.path.join(corpus, n))]
    if not present:
        print("the corpus is not at %s: the comparison with the reference is skipped" % corpus)
        return
    compared = 0
    for name in present:
        path = os.path.join(corpus, name)
        with open(path, "rb") as f:
            data = f.read()
        images = split_records(data)
        parsed = [(image, tags_of(image)) for image in images]
        if any(tags is None for _, tags in parsed):
            print("%s: the reference finds a record it does not read: not compared" % name)
            continue
        for query, wanted in (("856", lambda image, tags: b"856" in tags),
                              ("not 856", lambda image, tags: b"856" not in tags),
                              ("LDR/06=a", lambda image, tags: image[6:7] == b"a"),
                              ("(LDR/06=a or 650) and not 700", lambda image, tags: (image[6:7] == b"a" or b"650" in tags)
                               and b"700" not in tags)):
            expected = b"".join(image for image, tags in parsed if wanted(image, tags))
            status, out, err = run(binary, ["--find", query, path])
            checks.expect(out == expected, "%s, %s: %d bytes, the reference %d" % (name, query, len(out), len(expected)))
            checks.expect(status == (0 if expected else 1), "%s, %s: status %d" % (name, query, status))
            checks.expect(err == "", "%s, %s: %r" % (name, query, err))
            compared += 1
    print("%d queries on %d corpus files compared with the reference" % (compared, len(present)))
    checks.expect(compared > 0, "no corpus file could be compared")


def main():
    binary = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "..",
                                                                  "shared", "corpus")
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="vellumin-find-") as work:
        plain = check_sources(checks, binary, work)
        check_refusing_output(checks, binary, plain)
        check_several_files(checks, binary, work, plain)
    check_corpus(checks, binary, corpus)
    print("%d failures" % len(checks.failures))
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
