#!/usr/bin/env python3
"""Expected figures for the corpus test, computed apart from the C++ library.

For every file listed in MANIFEST.tsv of the corpus directory this script finds
the format from the first leader, splits the file into records the way the
viewer's scan does (blanks skipped once at the start, then one record per record
terminator 0x1D; bytes after the last terminator are one more record unless
they are only padding: blanks, line ends, zero bytes and 0x1A), reads each
record from its start offset the way the record reader does (five length digits,
at most 99999 bytes, the whole length present in the file), runs the structure
check on the bytes read, and, for the records that pass, decides whether their
directory and subfields are already in order and the record is well formed, so
that rebuilding it must give back its bytes.

Usage: corpus_counts.py CORPUS_DIR > corpus_expected.tsv
"""
import sys
from pathlib import Path

RT, FT, SD = 0x1D, 0x1E, 0x1F
PADDING = b" \r\n\x00\x1a"  # what may follow the last terminator without being a record
MAX_RECORD = 99999
ABOVE_LIMIT = 0xFFFFFFFF
ENTRY_MAPS = [(b"4500", 1), (b"45  ", 2), (b"450 ", 3)]


def digits(b):
    return all(0x30 <= c <= 0x39 for c in b)


def capped(b):
    v = int(b.decode("ascii"))
    return ABOVE_LIMIT if v > MAX_RECORD else v


def detect(data):
    start = 0
    while start < len(data) and data[start] == 0x20:
        start += 1
    leader = data[start:start + 24]
    if len(leader) < 24:
        return 0
    fmt = next((f for m, f in ENTRY_MAPS if leader[20:24] == m), 0)
    if fmt == 0 or not digits(leader[0:5]):
        return 0
    last = start + int(leader[0:5].decode()) - 1
    if last < 0 or last >= len(data) or data[last] != RT:
        return 0
    return fmt


def read(data, offset):
    """The bytes the reader keeps for a record starting at offset, or None."""
    head = data[offset:offset + 5]
    if len(head) < 5 or not digits(head):
        return None
    length = min(int(head.decode()), MAX_RECORD)
    if length == 0 or offset + length > len(data):
        return None
    return data[offset:offset + length]


def check(raw):
    """Code of the first failing structure test; positions outside raw fail."""
    size = len(raw)

    def byte_is(i, v):
        return 0 <= i < size and raw[i] == v

    if size < 5 or not digits(raw[0:5]):
        return 2
    length = capped(raw[0:5])
    if length == ABOVE_LIMIT:
        return 3
    if size < 17 or not digits(raw[12:17]):
        return 4
    base = capped(raw[12:17])
    if not byte_is(length - 1, RT):
        return 5
    if not byte_is(base - 1, FT):
        return 6
    d = base - 25
    if d < 12 or d % 12 != 0:
        return 7
    # Each entry: a tag of three letters or digits, then nine digits.
    for e in range(24, 24 + d, 12):
        tag = raw[e:e + 3]
        if not all(is_digit(c) or is_letter(c) for c in tag) or not digits(raw[e + 3:e + 12]):
            return 8
    for e in range(24, 24 + d, 12):
        flen = capped(raw[e + 3:e + 7])
        start = capped(raw[e + 7:e + 12])
        if not byte_is(base + start + flen - 1, FT):
            return 9
    return 0


def is_letter(c):
    return 0x41 <= c <= 0x5A or 0x61 <= c <= 0x7A


def is_digit(c):
    return 0x30 <= c <= 0x39


def code_order(a, b):
    if is_digit(a) and is_letter(b):
        return 1
    if is_letter(a) and is_digit(b):
        return -1
    sa = a - 256 if a >= 128 else a
    sb = b - 256 if b >= 128 else b
    return (sa > sb) - (sa < sb)


def field_in_order(content, fmt):
    if 0 in content:
        return False
    if SD not in content:
        return True  # a control field, or a data field without subfields
    if content[0] == SD:
        return False  # no indicators: the rebuilt field gains two blanks
    previous = None
    i = content.index(SD)
    while i < len(content):
        if i + 1 >= len(content):
            return False  # a lone delimiter before the terminator
        code = content[i + 1]
        if not 0x21 <= code <= 0x7E:
            return False  # blank, zero and control or high codes move about
        if previous is not None and code_order(previous, code) > 0:
            return False
        previous = code
        if code == ord("1") and fmt in (2, 3):
            return True  # embedded fields: the rest of the field is this subfield's text
        nxt = content.find(bytes([SD]), i + 2)
        i = len(content) if nxt < 0 else nxt
    return True


def in_order(raw, fmt):
    """True for a passing record that rebuilding must give back byte for byte."""
    if 0 in raw[0:24]:
        return False
    base = int(raw[12:17].decode())
    position = 0
    previous_tag = None
    for e in range(24, base - 1, 12):
        tag = raw[e:e + 3]
        flen = int(raw[e + 3:e + 7].decode())
        start = int(raw[e + 7:e + 12].decode())
        if start != position or flen == 0:
            return False
        if previous_tag is not None and tag < previous_tag:
            return False
        previous_tag = tag
        end = raw.find(bytes([FT]), base + start)
        if end != base + start + flen - 1:
            return False  # a field terminator inside the field
        if not field_in_order(raw[base + start:end], fmt):
            return False
        position += flen
    return base + position + 1 == len(raw)


def scan(path):
    data = path.read_bytes()
    fmt = detect(data)
    counts = {"records": 0, "passed": 0, "in_order": 0}
    for code in range(1, 10):
        counts[code] = 0
    pos = 0
    while pos < len(data) and data[pos] == 0x20:
        pos += 1
    while True:
        end = data.find(bytes([RT]), pos)
        if end < 0:
            if not data[pos:].strip(PADDING):
                break
            end = len(data)  # the file ends inside this record
        counts["records"] += 1
        raw = read(data, pos)
        code = 1 if raw is None else check(raw)
        if code == 0:
            counts["passed"] += 1
            if in_order(raw, fmt if fmt else 1):
                counts["in_order"] += 1
        else:
            counts[code] += 1
        pos = end + 1
    return fmt, counts


def main():
    corpus = Path(sys.argv[1])
    rows = [line.split("\t")[0] for line in (corpus / "MANIFEST.tsv").read_text().splitlines()[1:] if line]
    columns = ["path", "format", "records", "passed", "in_order"] + [f"code{c}" for c in range(1, 10)]
    print("\t".join(columns))
    for rel in rows:
        fmt, counts = scan(corpus / rel)
        values = [rel, str(fmt), str(counts["records"]), str(counts["passed"]), str(counts["in_order"])]
        values += [str(counts[c]) for c in range(1, 10)]
        print("\t".join(values))


if __name__ == "__main__":
    main()
