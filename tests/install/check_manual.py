"""The manual page: groff and man render it without a warning, and every
message the program can show (the message boxes, the lines printed before the
screen, the refusals of a terminal) is listed in it, so that a new message
cannot go undocumented.

Usage: check_manual.py <configured vellumin.1> <source directory>
"""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True

# Where messages are made: the message boxes of the application, its console
# lines, and the terminal's refusals.
TELL_USER = re.compile(r'tell_user\(\s*session,\s*"((?:[^"\\]|\\.)*)"')
CONSOLE_LINE = re.compile(r'"\\n((?:[^"\\]|\\.)+)\\n"')
TERMINAL_TEXT = re.compile(r'"(vellumin(?:[^"\\]|\\.)*)"')


def messages(source_dir):
    found = set()
    for folder, pattern in (("src/app", TELL_USER), ("src/app", CONSOLE_LINE), ("src/platform/terminal", TERMINAL_TEXT)):
        for root, _, names in os.walk(os.path.join(source_dir, folder)):
            for name in names:
                if not name.endswith(".cpp"):
                    continue
                with open(os.path.join(root, name)) as f:
                    text = f.read()
                for match in pattern.finditer(text):
                    found.add(match.group(1).replace('\\"', '"').removesuffix("\\n"))
    return sorted(found)


def as_pattern(message):
    """A message with its %s and %d as any word; blanks as any blanks."""
    placeholder = re.compile(r"%[-0-9]*l?[sd]")
    words = [r"\S+".join(re.escape(piece) for piece in placeholder.split(word)) for word in message.split()]
    return re.compile(r"\s+".join(words))


def main():
    page, source_dir = sys.argv[1], sys.argv[2]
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
    rendered = " ".join(wide.stdout.split())
    for typeset, plain in (("\u2010", "-"), ("\u2212", "-"), ("\u2019", "'"), ("\u201c", '"'), ("\u201d", '"')):
        rendered = rendered.replace(typeset, plain)
    for message in messages(source_dir):
        if not as_pattern(message).search(rendered):
            failures.append("the manual does not list the message %r" % message)
    print("%d messages looked for" % len(messages(source_dir)))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
