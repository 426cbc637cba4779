"""--profile on three corpus files (MARC 21 in MARC-8, MARC 21 with many
records, UNIMARC) against libyaz's reading of them: per tag the records
holding it and its occurrences from `yaz-marcdump -o line`, per subfield its
occurrences from `yaz-marcdump -o marcxml`, and the values of 008/35-37 (or
UNIMARC's 100$a/22-24), LDR/06 and 245^1 (or 200^1) counted as `sort | uniq -c`
counts the lines; the file read from standard input gives the same. Skipped
(status 77) without the corpus or yaz-marcdump.

Usage: test_profile.py <vellumin> <corpus directory>
"""

import collections
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from marc_support import Checks  # noqa: E402

SKIPPED = 77
# The files, whether they are UNIMARC, and the places of values each is compared on.
FILES = [
    ("evergreen/jazz_1k.mrc", False, ["008/35-37", "LDR/06", "245^1"]),
    ("solrmarc/uva_001_2000.mrc", False, ["008/35-37", "LDR/06", "245^1"]),
    ("medialab/periouni.mrc", True, ["100$a/22-24", "LDR/06", "200^1"]),
]


def run(binary, args, input_bytes=None):
    env = {key: value for key, value in os.environ.items() if key not in ("TERM", "COLUMNS", "LINES")}
    done = subprocess.run([binary] + args, input=input_bytes, stdin=None if input_bytes is not None else subprocess.DEVNULL,
                          capture_output=True, env=env, timeout=300)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def yaz_records(path):
    """Each record as yaz-marcdump's line format gives it: its leader line and
    its field lines, (tag, rest) each."""
    out = subprocess.run(["yaz-marcdump", "-o", "line", path], capture_output=True, check=False).stdout
    records = []
    for block in out.split(b"\n\n"):
        lines = [line for line in block.split(b"\n") if line]
        if lines:
            records.append((lines[0], [(line[:3], line[4:]) for line in lines[1:]]))
    return records


def yaz_subfields(path, embedded):
    """Occurrences per (tag, code) in yaz-marcdump's MARCXML. With embedded
    (UNIMARC), what follows a linking field's $1 is the embedded fields' and
    not counted: the profile reads it, as the Fields view does, as $1's text."""
    xml = subprocess.run(["yaz-marcdump", "-o", "marcxml", path], capture_output=True, check=False).stdout
    counts = collections.Counter()
    for field in re.finditer(rb'<datafield tag="([^"]*)"[^>]*>(.*?)</datafield>', xml, re.S):
        for code in re.finditer(rb'<subfield code="([^"]*)"', field.group(2)):
            counts[(field.group(1).decode(), code.group(1).decode("latin-1"))] += 1
            if embedded and code.group(1) == b"1":
                break
    return counts


def reference_values(records, place):
    """What `... | sort | uniq -c` counts for the place on the line format."""
    counts = collections.Counter()
    for leader, fields in records:
        if place == "LDR/06":
            counts[leader[6:7]] += 1
            continue
        if "^" in place:
            tag, indicator = place.split("^")
            for field_tag, rest in fields:
                if field_tag == tag.encode():
                    counts[rest[int(indicator) - 1:int(indicator)]] += 1
            continue
        where, positions = place.split("/")
        first, last = (int(n) for n in positions.split("-"))
        tag, _, code = where.partition("$")
        for field_tag, rest in fields:
            if field_tag != tag.encode():
                continue
            # A data field's line: the indicators, then " $" code " " text for each subfield.
            texts = [rest] if not code else [part[2:] for part in (b" " + rest[3:]).split(b" $")[1:]
                                              if part[:1] == code.encode()]
            for text in texts:
                if len(text) > first:
                    counts[text[first:last + 1]] += 1
    return counts


def check_file(checks, binary, path, unimarc, places):
    records = yaz_records(path)
    status, out, err = run(binary, ["--profile", "--json", path])
    checks.expect(status == 0, "%s: status %d (%s)" % (path, status, err))
    profile = json.loads(out)
    checks.expect_equal(profile["records"], len(records), "%s: records" % path)
    holding = collections.Counter()
    occurrences = collections.Counter()
    for _, fields in records:
        tags = [tag.decode("latin-1") for tag, _ in fields]
        occurrences.update(tags)
        holding.update(set(tags))
    ours = {t["tag"]: t for t in profile["tags"]}
    checks.expect_equal(sorted(ours), sorted(occurrences), "%s: tags" % path)
    for tag, count in occurrences.items():
        if tag in ours:
            checks.expect_equal((ours[tag]["records"], ours[tag]["occurrences"]), (holding[tag], count),
                                "%s: %s records and occurrences" % (path, tag))
    subfields = yaz_subfields(path, unimarc)
    our_subfields = collections.Counter()
    for tag in ours.values():
        for sub in tag.get("subfields", []):
            our_subfields[(tag["tag"], sub["code"])] = sub["occurrences"]
    checks.expect_equal(our_subfields, subfields, "%s: subfield occurrences" % path)
    for place in places:
        status, out, err = run(binary, ["--profile", place, path])
        got = collections.Counter()
        for line in out.split(b"\n"):
            if line:
                count, _, value = line.partition(b"\t")
                got[value] = int(count)
        expected = reference_values(records, place)
        checks.expect(got == expected, "%s, %s: %d values, the reference %d; first differing: %r" % (
            path, place, len(got), len(expected),
            sorted(set(got.items()) ^ set(expected.items()))[:3]))
        counts = [int(line.partition(b"\t")[0]) for line in out.split(b"\n") if line]
        checks.expect(counts == sorted(counts, reverse=True), "%s, %s: not most frequent first" % (path, place))
        checks.expect(status == (0 if records else 1), "%s, %s: status %d" % (path, place, status))
    with open(path, "rb") as f:
        piped = run(binary, ["--profile", "-"], f.read())
    checks.expect_equal(piped[1], run(binary, ["--profile", path])[1], "%s: from standard input" % path)


def main():
    binary, corpus = sys.argv[1], sys.argv[2]
    present = [row for row in FILES if os.path.exists(os.path.join(corpus, row[0]))]
    if not present or shutil.which("yaz-marcdump") is None:
        print("the corpus (%s) or yaz-marcdump is missing: the comparison is skipped" % corpus)
        return SKIPPED
    checks = Checks()
    for name, unimarc, places in present:
        checks.case(name)
        check_file(checks, binary, os.path.join(corpus, name), unimarc, places)
    print("%d failures" % len(checks.failures))
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
