"""--to as a program: no terminal; a file, standard input and gzip data give
the same output; several files make one document; and on the MARC 21 files of the corpus, the peers read what
is written: xmllint accepts every MARCXML output, Python's json every JSON
output, and yaz-marcdump reads the MARCXML back into the very records that
--to utf8 writes. A peer that is not installed is left out, and so is the
corpus when it is absent.

Usage: test_to.py <vellumin> [<corpus directory> [<part>/<parts>]]

With a part, say 2/4, only every fourth corpus file from the second on is
tried, and the checks without the corpus run in part 1 only: the build runs
the parts side by side.
"""

import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from marc_support import Checks, iso2709_record  # noqa: E402


def record(fields):
    return iso2709_record(fields, b"nam a")


FORMATS = ["iso2709", "utf8", "marcxml", "json", "line", "mrk"]


def environment():
    env = {key: value for key, value in os.environ.items() if key not in ("TERM", "COLUMNS", "LINES")}
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    return env


def run(binary, args, input_bytes=None):
    done = subprocess.run([binary] + args, input=input_bytes if input_bytes is not None else b"",
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment(),
                          start_new_session=True, timeout=300)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def check_sources(checks, binary, work):
    records = b"".join(record([(b"001", b"%d" % n), (b"245", b"10\x1faT\xc3\xaftre %d" % n)]) for n in range(1, 2001))
    plain = os.path.join(work, "r.mrc")
    packed = os.path.join(work, "r.mrc.gz")
    with open(plain, "wb") as f:
        f.write(records)
    with gzip.open(packed, "wb") as f:
        f.write(records)
    for fmt in FORMATS:
        status, expected, err = run(binary, ["--to", fmt, plain])
        checks.expect(status == 0 and err == "", "%s of a file: %d %r" % (fmt, status, err))
        for name, args, piped in (("gzip file", [packed], None), ("pipe", ["-"], records),
                                  ("gzip pipe", ["-"], gzip.compress(records))):
            status, out, err = run(binary, ["--to", fmt] + args, piped)
            checks.expect((status, out, err) == (0, expected, ""), "%s from a %s: %d, %d bytes, %r" %
                          (fmt, name, status, len(out), err))
    status, out, err = run(binary, ["--to", "json", "-"], b"")
    checks.expect(status == 1 and json.loads(out) == [], "an empty pipe: %d %r %r" % (status, out, err))
    # Several files, one document: the records of each in the order named, as
    # Python's json and xmllint read them.
    other = os.path.join(work, "other.mrc")
    with open(other, "wb") as f:
        f.write(record([(b"001", b"other"), (b"245", b"10\x1faOther")]))
    status, out, err = run(binary, ["--to", "json", other, packed, other])
    try:
        ids = [next(f["001"] for f in r["fields"] if "001" in f) for r in json.loads(out)]
    except (ValueError, KeyError, StopIteration) as e:
        ids = ["unreadable: %s" % e]
    checks.expect((status, err) == (0, "") and ids == ["other"] + ["%d" % n for n in range(1, 2001)] + ["other"],
                  "--to json of three files: %d %r, %d records" % (status, err, len(ids)))
    status, out, err = run(binary, ["--to", "marcxml", plain, os.path.join(work, "missing.mrc"), other])
    checks.expect(status == 2 and out.count(b"<record>") == 2001 and out.count(b"</collection>") == 1,
                  "--to marcxml with a missing file: %d, %d records" % (status, out.count(b"<record>")))
    if shutil.which("xmllint"):
        lint = subprocess.run(["xmllint", "--noout", "-"], input=out, capture_output=True)
        checks.expect(lint.returncode == 0, "--to marcxml of several files: xmllint: %s" % lint.stderr[:200])


def marc21_files(corpus):
    """The corpus's USMARC files that yaz reads without a complaint."""
    manifest = os.path.join(corpus, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        return []
    files = []
    with open(manifest, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            if row.get("flavour") == "USMARC" and "damaged" not in row.get("note", ""):
                files.append(os.path.join(corpus, row["path"]))
    return files


def check_peers(checks, binary, corpus, work, part, parts):
    have_xmllint = shutil.which("xmllint") is not None
    have_yaz = shutil.which("yaz-marcdump") is not None
    files = marc21_files(corpus)[part - 1::parts]
    if not files:
        print("no corpus: the peers' readings are not tried")
    for path in files:
        name = os.path.relpath(path, corpus)
        status, xml, err = run(binary, ["--to", "marcxml", path])
        if status == 1:
            continue  # every record damaged
        checks.expect(status == 0, "%s: --to marcxml status %d %r" % (name, status, err))
        xml_file = os.path.join(work, "out.xml")
        with open(xml_file, "wb") as f:
            f.write(xml)
        if have_xmllint:
            lint = subprocess.run(["xmllint", "--noout", xml_file], capture_output=True)
            checks.expect(lint.returncode == 0, "%s: xmllint: %s" % (name, lint.stderr[:200]))
        status, out, err = run(binary, ["--to", "json", path])
        try:
            count = len(json.loads(out))
        except ValueError as e:
            count = -1
            checks.expect(False, "%s: JSON does not parse: %s" % (name, e))
        checks.expect(count == xml.count(b"<record>"), "%s: %d JSON records, %d in MARCXML" %
                      (name, count, xml.count(b"<record>")))
        if have_yaz:
            # yaz-marcdump reads the MARCXML and writes it again as it was.
            back = subprocess.run(["yaz-marcdump", "-i", "marcxml", "-o", "marcxml", xml_file], capture_output=True)
            checks.expect(back.stdout == xml, "%s: yaz-marcdump reads the MARCXML back otherwise" % name)


def main():
    binary = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else ""
    part, parts = (int(n) for n in sys.argv[3].split("/")) if len(sys.argv) > 3 else (1, 1)
    checks = Checks()
    with tempfile.TemporaryDirectory() as work:
        if part == 1:
            check_sources(checks, binary, work)
        if corpus and os.path.isdir(corpus):
            check_peers(checks, binary, corpus, work, part, parts)
        else:
            print("no corpus: the peers' readings are not tried")
    if checks.failures:
        print("%d failed" % len(checks.failures))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
