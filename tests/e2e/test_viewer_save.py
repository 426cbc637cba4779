"""Saving with F2 in a real terminal: the viewer runs in a temporary directory
with the input given by its absolute path, and out.mrc there must hold exactly
the records chosen, in the order saved, each as its bytes stand in the file: from its first byte through its
terminator, whatever its length field says. Also: F2 twice
on the same record writes it once; an out.mrc that existed at start-up is asked
about (Overwrite, Append, Cancel or Esc; Append is chosen at first) until a
save has succeeded; each save is told on the title row; a record of
which nothing could be read is refused; the input file itself as out.mrc is
refused; and the program ends with exit code 0 after F10 or Esc.

The file model and the key driver are those of the walk (test_viewer_walk.py).
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import LIGHT_GREY, RED, Checks, binary_from_argv  # noqa: E402
from test_viewer_walk import CORPUS_DIR, DATA_DIR, MarcFile, Viewer  # noqa: E402

OUT_NAME = "out.mrc"
QUESTION = "File out.mrc already exists."
# The buttons of the question on row 13: (text, first column).
BUTTONS = ((" Overwrite ", 25), (" Append ", 37), (" Cancel ", 46))
OVERWRITE, APPEND, CANCEL = range(3)


def out_bytes(cwd):
    try:
        with open(os.path.join(cwd, OUT_NAME), "rb") as f:
            return f.read()
    except OSError:
        return None


def wait_out(viewer, cwd, expected, what):
    deadline = time.monotonic() + viewer.timeout
    while out_bytes(cwd) != expected:
        if time.monotonic() > deadline:
            found = out_bytes(cwd)
            raise AssertionError(
                "%s: out.mrc holds %s bytes, expected %d"
                % (what, "no file, no" if found is None else len(found), len(expected))
            )
        time.sleep(0.03)


def save(viewer, cwd, expected, what):
    """F2 with no question: out.mrc becomes `expected`, the screen stays as it
    is. When `expected` is what out.mrc already holds, F2 must do nothing."""
    before = viewer.lines()
    if out_bytes(cwd) == expected:
        viewer.silent_key("F2", what)
    else:
        read = viewer.terminal.bytes_read()
        viewer.terminal.send_keys("F2")
        wait_out(viewer, cwd, expected, what)
        viewer.settled(lambda lines: "Record %d " % viewer.record_no in lines[0], "%s: the notice" % what)
        viewer.barrier(before, read, "%s: F2 taken" % what)
    viewer.checks.expect(out_bytes(cwd) == expected, "%s: out.mrc as expected" % what)


def answer_question(viewer, cwd, moves, final_key, expected, what):
    """F2 into an out.mrc that existed at start-up: the question opens on
    Append; `moves` (Left/Right) shift the choice, `final_key` answers."""
    before = viewer.lines()
    viewer.terminal.send_keys("F2")
    lines = viewer.settled(lambda lines: QUESTION in lines[11], "the overwrite question")
    viewer.checks.expect_equal(lines[11][24:52], QUESTION, "%s: question at row 12, columns 25-52" % what)
    viewer.checks.expect_equal(
        [lines[12][column - 1 : column - 1 + len(text)] for text, column in BUTTONS],
        [text for text, _ in BUTTONS],
        "%s: buttons on row 13" % what,
    )

    def selected():
        cells = viewer.terminal.cells()
        return [i for i, (_, column) in enumerate(BUTTONS) if cells[12][column - 1].bg == LIGHT_GREY]

    choice = APPEND
    viewer.checks.expect_equal(selected(), [APPEND], "%s: the question opens on Append" % what)
    cells = viewer.terminal.cells()
    viewer.checks.expect(cells[11][24].bg == RED, "%s: the question on red: %r" % (what, cells[11][24]))
    for move in moves:
        choice = (choice + (1 if move == "Right" else -1)) % 3
        viewer.terminal.send_keys(move)
        deadline = time.monotonic() + viewer.timeout
        while selected() != [choice]:
            if time.monotonic() > deadline:
                raise AssertionError("%s: %s does not select %r" % (what, move, BUTTONS[choice][0]))
            time.sleep(0.03)
    read = viewer.terminal.bytes_read()
    viewer.terminal.send_keys(final_key)
    # The screen comes back once the program waits for a key again, after the
    # save; a save that was made is told on the title row.
    saved = final_key == "Enter" and choice != CANCEL
    viewer.settled(
        lambda lines: lines[1:] == before[1:] and (("Record %d " % viewer.record_no in lines[0]) == saved),
        "%s: the screen back after the question" % what,
    )
    wait_out(viewer, cwd, expected, what)
    if saved:
        # The next key takes the notice away and brings the title back.
        viewer.barrier(before, read, "%s: the notice gone with the next key" % what)


def expect_message(viewer, text, what):
    """A message box with text; Enter closes it and the record is as it was."""
    before = viewer.lines()
    viewer.terminal.send_keys("F2")
    lines = viewer.settled(lambda lines: text in lines[11], "the message %r" % text)
    viewer.checks.expect(text in lines[11], "%s: message %r" % (what, text))
    viewer.terminal.send_keys("Enter")
    viewer.settled(lambda lines: lines == before, "%s: the screen back after the message" % what)


def new_output(checks, binary):
    """No out.mrc at start-up: saves append without a question, in the order
    made; a record saved again right away is written once, with others between
    it is written again; a damaged record's bytes are copied as read."""
    marc = MarcFile(os.path.join(DATA_DIR, "usmarc.mrc"))
    damaged = marc.damaged_records()
    checks.expect_equal(damaged, [4], "the damaged record of usmarc.mrc")
    with tempfile.TemporaryDirectory(prefix="vellumin-save-") as cwd:
        with Viewer(checks, binary, marc, marc.path, cwd) as viewer:
            expected = marc.span(1)
            save(viewer, cwd, expected, "F2 on record 1 creates out.mrc")
            save(viewer, cwd, expected, "F2 again on record 1")
            viewer.page_down()
            expected += marc.span(2)
            save(viewer, cwd, expected, "F2 on record 2 appends")
            viewer.go_to(4)
            expected += marc.span(4)
            save(viewer, cwd, expected, "F2 on the damaged record 4")
            viewer.go_to(7)
            expected += marc.span(7)
            save(viewer, cwd, expected, "F2 on record 7")
            viewer.page_down()
            expected += marc.span(8)
            save(viewer, cwd, expected, "F2 on record 8")
            viewer.page_up()
            expected += marc.span(7)
            save(viewer, cwd, expected, "F2 on record 7 again after 8")
            viewer.toggle_view()
            save(viewer, cwd, expected, "F2 on record 7 in the raw view, just saved")
            viewer.finish("Escape")
        checks.expect_equal(sorted(os.listdir(cwd)), [OUT_NAME], "files in the working directory")
        checks.expect(
            out_bytes(cwd) == b"".join(marc.span(n) for n in (1, 2, 4, 7, 8, 7)),
            "out.mrc is records 1, 2, 4, 7, 8 and 7 of the file, byte for byte",
        )


def existing_output(checks, binary, name, steps):
    """An out.mrc of three records at start-up, and the answers in steps:
    (record to show, moves, final key, what out.mrc then holds: "kept" for the
    three records followed by those added, "new" for those added alone)."""
    marc = MarcFile(os.path.join(DATA_DIR, name))
    with tempfile.TemporaryDirectory(prefix="vellumin-save-") as cwd:
        start = b"".join(marc.span(n) for n in (1, 2, 3))
        with open(os.path.join(cwd, OUT_NAME), "wb") as f:
            f.write(start)
        with Viewer(checks, binary, marc, marc.path, cwd) as viewer:
            for record_no, moves, final_key, after in steps:
                if record_no != viewer.record_no:
                    viewer.go_to(record_no)
                base, added = after
                expected = (start if base == "kept" else b"") + b"".join(marc.span(n) for n in added)
                what = "record %d, %s %s" % (record_no, "+".join(moves) or "no move", final_key)
                if final_key is None:
                    save(viewer, cwd, expected, what + ": no question after a save")
                else:
                    answer_question(viewer, cwd, moves, final_key, expected, what)
            viewer.finish("F10")


EXISTING_CASES = [
    (
        "out.mrc there: Esc, asked again, Append at once; later saves append without asking",
        "rusmarc.mrc",
        [
            # record, moves, final key (None: F2 without a question), (base, records added)
            (5, [], "Escape", ("kept", [])),
            (5, ["Right"], "Escape", ("kept", [])),  # Esc is Cancel whatever is selected
            (5, [], "Enter", ("kept", [5])),
            (6, [], None, ("kept", [5, 6])),
            (5, [], None, ("kept", [5, 6, 5])),
        ],
    ),
    (
        "out.mrc there: Cancel (Right from Append), asked again, Overwrite",
        "unimarc.mrc",
        [
            (2, ["Right"], "Enter", ("kept", [])),
            (2, ["Right", "Right"], "Enter", ("new", [2])),  # Right from Cancel wraps to Overwrite
            (3, [], None, ("new", [2, 3])),
            (4, [], None, ("new", [2, 3, 4])),
        ],
    ),
    (
        "out.mrc there: Overwrite with Left and Enter",
        "usmarc.mrc",
        [
            (8, ["Left"], "Enter", ("new", [8])),
            (8, [], None, ("new", [8])),
        ],
    ),
]


def input_is_output(checks, binary):
    """Viewing out.mrc itself: F2 is refused with a message, nothing written."""
    marc_path = os.path.join(DATA_DIR, "usmarc.mrc")
    with tempfile.TemporaryDirectory(prefix="vellumin-save-") as cwd:
        shutil.copyfile(marc_path, os.path.join(cwd, OUT_NAME))
        marc = MarcFile(os.path.join(cwd, OUT_NAME))
        with Viewer(checks, binary, marc, OUT_NAME, cwd) as viewer:
            expect_message(viewer, "Can't write to out.mrc", "F2 on record 1")
            viewer.page_down()
            expect_message(viewer, "Can't write to out.mrc", "F2 on record 2")
            viewer.finish("F10")
        checks.expect(out_bytes(cwd) == marc.data, "out.mrc unchanged")


# Corpus records whose bytes as read differ from their span to the terminator,
# and records that cannot be read at all.
CORPUS_SAVES = [
    # path, records to save in order; a record that cannot be read is refused
    ("neb-catalog/marc-schema-test.mrc", [1, 6, 100]),  # 6: its length field is short
    ("file_marc/music.mrc", [1, 2, 3]),  # 2 and 3 start at a line feed
    ("marc4j/bad_hathi_records.mrc", [4, 5]),  # 4: length 99999, 1.1 MB to its terminator
    ("marc4j/008008027.mrc", [18]),  # the last complete record of a cut file
]


def corpus_saves(checks, binary, path, records):
    marc = MarcFile(os.path.join(CORPUS_DIR, path))
    with tempfile.TemporaryDirectory(prefix="vellumin-save-") as cwd:
        with Viewer(checks, binary, marc, marc.path, cwd) as viewer:
            expected = b""
            for record_no in records:
                viewer.go_to(record_no)
                raw = marc.raw(record_no)
                span = marc.span(record_no)
                if raw is None:
                    print("    record %d cannot be read: refused" % record_no)
                    expect_message(viewer, "Can't save record %d: it could not be read" % record_no, "F2")
                    checks.expect(out_bytes(cwd) == (expected or None), "record %d: out.mrc unchanged" % record_no)
                    continue
                print(
                    "    record %d: %d bytes to its terminator saved, %d read%s"
                    % (record_no, len(span), len(raw), " (damaged)" if marc.damaged(record_no) else "")
                )
                expected += span
                save(viewer, cwd, expected, "F2 on record %d" % record_no)
            viewer.finish("F10")


def main():
    binary = binary_from_argv()
    checks = Checks()
    checks.run("no out.mrc at start-up", new_output, binary)
    for name, sample, steps in EXISTING_CASES:
        checks.run("%s (%s)" % (name, sample), existing_output, binary, sample, steps)
    checks.run("the input file is out.mrc", input_is_output, binary)
    if not os.path.isdir(CORPUS_DIR):
        print("--- corpus saves: skipped, %s is not there" % CORPUS_DIR)
    else:
        for path, records in CORPUS_SAVES:
            if not os.path.isfile(os.path.join(CORPUS_DIR, path)):
                print("--- corpus %s: skipped, the file is not there" % path)
                continue
            checks.run("corpus %s, records %s" % (path, records), corpus_saves, binary, path, records)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
