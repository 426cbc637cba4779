"""Records in MARCXML on a real terminal: a file of three records, the second
of which cannot be converted, opens on its first record; F1 says the records
were converted from MARCXML; the second shows damaged with its reason on the
title row. A file that breaks off tells where in a message box, and nothing of
the XML parser's own reports reaches the screen."""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_harness import Checks, TmuxTerminal, binary_from_argv, expect_terminal_restored  # noqa: E402


def record(title, extra=""):
    return (
        "<record>\n  <leader>00000nam  2200000   4500</leader>\n"
        '  <controlfield tag="001">id</controlfield>\n'
        '  <datafield tag="245" ind1="1" ind2="0">\n'
        '    <subfield code="a">%s</subfield>\n  </datafield>%s\n</record>\n' % (title, extra)
    )


def three_records(checks, binary, workdir):
    path = os.path.join(workdir, "export.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<collection xmlns="http://www.loc.gov/MARC21/slim">\n')
        f.write(record("Caf\u00e9 &amp; tea") + record("Broken", "<odd/>") + record("Third"))
        f.write("</collection>\n")
    with TmuxTerminal() as terminal:
        terminal.start([binary, "export.xml"], workdir)
        terminal.wait_for_text("1 / 3")
        checks.expect("Caf\u00e9 & tea" in terminal.screen_text(), "the first record's title is shown")
        terminal.send_keys("F1")
        terminal.wait_for_text("Converted from: MARCXML")
        terminal.send_keys("Escape")
        terminal.wait_until(lambda lines: "Converted from" not in "\n".join(lines), "the Info window closed")
        terminal.send_keys("PageDown")
        terminal.wait_for_text("2 / 3")
        checks.expect("Not converted" in terminal.text()[0], "the title row: %r" % terminal.text()[0])
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)


def broken_file(checks, binary, workdir):
    path = os.path.join(workdir, "cut.xml")
    with open(path, "w", encoding="utf-8") as f:
        f.write("<collection>\n" + "".join(record("Record %d %s" % (i, "." * 2000)) for i in range(1, 4)))
        f.write("<record>\n  <leader>" + " " * 2000)
    with TmuxTerminal() as terminal:
        terminal.start([binary, "cut.xml"], workdir)
        terminal.wait_for_text("cut.xml breaks off at line")
        screen = terminal.screen_text()
        checks.expect("parser error" not in screen and "^" not in screen, "no report of the parser on the screen")
        terminal.send_keys("Enter")
        terminal.wait_for_text("1 / 3")
        terminal.send_keys("F10")
        checks.expect_equal(terminal.wait_exit(), 0, "exit code after F10")
        expect_terminal_restored(checks, terminal)


def main():
    binary = binary_from_argv()
    checks = Checks()
    workdir = tempfile.mkdtemp(prefix="vellumin-import-")
    checks.run("a MARCXML file with a record that cannot be converted", three_records, binary, workdir)
    checks.run("a MARCXML file that breaks off", broken_file, binary, workdir)
    shutil.rmtree(workdir)
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
