"""The manual page: groff and man render it without a warning, and every
message the program can show (the message boxes, the notices, the lines printed
before the screen, the refusals of a terminal) is listed in it, so that a new
message cannot go undocumented. Every key the command loop acts on is in the
manual's KEYS section and, when the viewer is given, in its --help. The
options of the options table are the ones of the manual's OPTIONS section and
of --help, no more and no fewer; so are its settings in the SETTINGS section;
the EXIT STATUS section is one table with a row for each status.

Usage: check_manual.py <configured vellumin.1> <source directory> [<vellumin>]
"""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_texts import command_keys, exit_statuses, mentions_key, messages, options  # noqa: E402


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
            failures.append("the key table holds %s without a name" % name)
        elif not mentions_key(keys_text, spelling):
            failures.append("%s does not name the key %s" % (where, spelling))


# An entry's tag in a rendering: an option word at the start of a line, up to
# two blanks or the end of the line.
OPTION_TAG = re.compile(r"^ *([-+]\S*(?: \S+)*?)(?:  |$)", re.M)
SETTING_TAG = re.compile(r"^ *([\w-]+) = ", re.M)


def check_options(rows, text, where, failures):
    """The tags of text's option entries are the table's forms, each once."""
    tags = [tag.lower() for tag in OPTION_TAG.findall(text)]
    forms = [form.lower() for form, _, _ in rows]
    for form in forms:
        if tags.count(form) != 1:
            failures.append("%s gives the option %r %d times, not once" % (where, form, tags.count(form)))
    for tag in tags:
        if tag not in forms:
            failures.append("%s gives the option %r, which the options table does not hold" % (where, tag))


def check_settings(rows, text, failures):
    names = [setting for _, _, setting in rows if setting]
    tags = SETTING_TAG.findall(text)
    for name in names:
        if tags.count(name) != 1:
            failures.append("the SETTINGS section gives the setting %r %d times, not once" % (name, tags.count(name)))
    for tag in tags:
        if tag not in names:
            failures.append("the SETTINGS section gives the setting %r, which no option of the table is" % tag)


def check_exit_statuses(source_dir, page, text, failures):
    with open(page) as f:
        source = f.read()
    exit_section = re.search(r"^\.SH EXIT STATUS\n(.*?)(?=^\.SH )", source, re.S | re.M)
    body = exit_section.group(1) if exit_section else ""
    if not (body.startswith(".TS") and body.rstrip().endswith(".TE")):
        failures.append("the EXIT STATUS section is not one table")
    for status in exit_statuses(source_dir):
        if not re.search(r"^ *%d  " % status, text, re.M):
            failures.append("the EXIT STATUS table has no row for status %d" % status)


def main():
    page, source_dir = sys.argv[1], sys.argv[2]
    binary = sys.argv[3] if len(sys.argv) > 3 else None
    failures = []
    groff = subprocess.run(["groff", "-t", "-ww", "-z", "-man", page], capture_output=True, text=True)
    if groff.returncode != 0 or groff.stderr:
        failures.append("groff -ww -z: %s" % groff.stderr.strip())
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    man = subprocess.run(["man", "--warnings=w", "-l", page], capture_output=True, text=True, env=env)
    if man.returncode != 0 or man.stderr:
        failures.append("man -l: %s" % man.stderr.strip())
    # Wide lines, no hyphenation: each message on one line of the rendering.
    wide = subprocess.run(["groff", "-t", "-man", "-Tutf8", "-P-cbou", "-rLL=2000n", "-rHY=0", page],
                          capture_output=True, text=True)
    plain_text = wide.stdout
    for typeset, plain in (("\u2010", "-"), ("\u2212", "-"), ("\u2019", "'"), ("\u201c", '"'), ("\u201d", '"')):
        plain_text = plain_text.replace(typeset, plain)
    check_keys(source_dir, section(plain_text, "KEYS"), "the manual's KEYS section", failures)
    rows = options(source_dir)
    check_options(rows, section(plain_text, "OPTIONS"), "the manual's OPTIONS section", failures)
    check_settings(rows, section(plain_text, "SETTINGS"), failures)
    check_exit_statuses(source_dir, page, section(plain_text, "EXIT STATUS"), failures)
    if binary:
        usage = subprocess.run([binary, "--help"], capture_output=True, text=True)
        check_keys(source_dir, usage.stdout, "--help", failures)
        options_part = re.search(r"^Options:\n(.*?)\n\n", usage.stdout, re.S | re.M)
        check_options(rows, options_part.group(1) if options_part else "", "--help", failures)
        for setting in (s for _, _, s in rows if s):
            if not mentions_key(usage.stdout, setting):
                failures.append("--help does not name the setting %s" % setting)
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
