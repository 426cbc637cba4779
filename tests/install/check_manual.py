"""The manual page: groff and man render it without a warning, and every
message the program can show (the message boxes, the notices, the lines printed
before the screen, the refusals of a terminal) is listed in it, so that a new
message cannot go undocumented. Every key the command loop acts on is in the
manual's KEYS section and, when the viewer is given, in its --help.

Usage: check_manual.py <configured vellumin.1> <source directory> [<vellumin>]
"""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_texts import command_keys, mentions_key, messages  # noqa: E402


def as_pattern(message):
    """A message with its %s and %d as any word; blanks as any blanks."""
    placeholder = re.compile(r"%[-0-9]*l?[sd]")
    words = [r"\S+".join(re.escape(piece) for piece in placeholder.split(word)) for word in message.split()]
    return re.compile(r"\s+".join(words))


def section(rendered, title):
    """A section of the wide rendering, from its heading to the next one."""
    match = re.search(r"^%s$(.*?)(?=^[A-Z][A-Z ]+$|\Z)" % re.escape(title), rendered, re.S | re.M)
    return match.group(1) if match else ""


def check_keys(source_dir, keys_text, where, failures):
    for name, spelling in command_keys(source_dir):
        if spelling is None:
            failures.append("the command loop acts on KEY_%s: give its spelling in program_texts.py" % name)
        elif not mentions_key(keys_text, spelling):
            failures.append("%s does not name the key %s" % (where, spelling))


def main():
    page, source_dir = sys.argv[1], sys.argv[2]
    binary = sys.argv[3] if len(sys.argv) > 3 else None
    failures = []
    groff = subprocess.run(["groff", "-ww", "-z", "-man", page], capture_output=True, text=True)
    if groff.returncode != 0 or groff.stderr:
        failures.append("groff -ww -z: %s" % groff.stderr.strip())
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    man = subprocess.run(["man", "--warnings=w", "-l", page], capture_output=True, text=True, env=env)
    if man.returncode != 0 or man.stderr:
        failures.append("man -l: %s" % man.stderr.strip())
    # Wide lines, no hyphenation: each message on one line of the rendering.
    wide = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", "-rLL=2000n", "-rHY=0", page],
                          capture_output=True, text=True)
    plain_text = wide.stdout
    for typeset, plain in (("\u2010", "-"), ("\u2212", "-"), ("\u2019", "'"), ("\u201c", '"'), ("\u201d", '"')):
        plain_text = plain_text.replace(typeset, plain)
    check_keys(source_dir, section(plain_text, "KEYS"), "the manual's KEYS section", failures)
    if binary:
        usage = subprocess.run([binary, "--help"], capture_output=True, text=True)
        check_keys(source_dir, usage.stdout, "--help", failures)
    rendered = " ".join(plain_text.split())
    for message in messages(source_dir):
        if not as_pattern(message).search(rendered):
            failures.append("the manual does not list the message %r" % message)
    print("%d messages looked for" % len(messages(source_dir)))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
