"""What the program's sources say the user meets: the keys of the main screen's
key table, by the names a person reads, the options of the options table and
the settings among them, the exit statuses, and the messages it can show. The
manual, --help and the README are checked against these, so that a key, an
option or a message added to the code cannot go undocumented."""

import os
import re

KEY_TABLE_HEADER = os.path.join("src", "viewer", "key_table.h")
KEY_TABLE = re.compile(r"\n(?:inline )?constexpr KeyRow KEY_TABLE\[\] = \{(.*?)\n\};", re.S)
# A key of a row: its code (KEY_F7, 'q', ctrl_key('F')) and its name for a person.
KEY_NAME = re.compile(r"""\{(KEY_\w+|'[^']+'|ctrl_key\('\w'\)), "([^"]+)"\}""")
KEY_ROW_START = re.compile(r"\{\"[^\"]+\", \{\{\{")


def command_keys(source_dir):
    """The keys of the main screen's key table, from which the command loop,
    --help and the help screen take them, as (code, name) pairs. Raises when the
    table cannot be read, so that the checks never pass on too few keys."""
    with open(os.path.join(source_dir, KEY_TABLE_HEADER)) as f:
        table = KEY_TABLE.search(f.read())
    if table is None:
        raise ValueError("%s: no KEY_TABLE found" % KEY_TABLE_HEADER)
    keys = KEY_NAME.findall(table.group(1))
    rows = KEY_ROW_START.findall(table.group(1))
    if not keys or len(rows) > len(keys):
        raise ValueError("%s: %d rows, %d keys read from its table" % (KEY_TABLE_HEADER, len(rows), len(keys)))
    return keys


def mentions_key(text, spelling):
    """Whether a text names the key as a word of its own (F1 is not F10)."""
    return re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(spelling), text) is not None


OPTIONS_HEADER = os.path.join("src", "cli", "options.h")
OPTION_IDS = re.compile(r"enum class OptionId \{([^}]*)\}")
OPTION_ROW = re.compile(r'\{OptionId::(\w+),\s*(nullptr|"[^"]*"),\s*"([^"]*)",\s*(nullptr|"[^"]*"),\s*(nullptr|"[^"]*"),')
EXIT_STATUS = re.compile(r"constexpr int EXIT_\w+\s*=\s*(\d+);")


def _text_or_none(literal):
    return None if literal == "nullptr" else literal.strip('"')


def options(source_dir):
    """The rows of the options table as (forms, argument, setting): forms as
    --help and the manual write them ("+N, --record N"). Raises when a row of
    the table cannot be read, so that the checks never pass on too few."""
    with open(os.path.join(source_dir, OPTIONS_HEADER)) as f:
        text = f.read()
    ids = [name.strip() for name in OPTION_IDS.search(text).group(1).split(",") if name.strip()]
    rows = []
    for _, short_form, long_form, argument, setting in OPTION_ROW.findall(text):
        short_form, argument, setting = map(_text_or_none, (short_form, argument, setting))
        forms = (short_form + ", " if short_form else "") + long_form + (" " + argument if argument else "")
        rows.append((forms, argument, setting))
    if len(rows) != len(ids):
        raise ValueError("%s: %d options, %d rows read from its table" % (OPTIONS_HEADER, len(ids), len(rows)))
    return rows


def exit_statuses(source_dir):
    """0, 1, and every EXIT_ constant of the options header."""
    with open(os.path.join(source_dir, OPTIONS_HEADER)) as f:
        return sorted({0, 1} | {int(n) for n in EXIT_STATUS.findall(f.read())})


# Where messages are made: the table of every message (src/text/messages.h),
# and, so that a message written out elsewhere is not missed, the message boxes
# and notices of the application (through tell_user and message_box, with the
# text written out or as a named constant), its console lines, and the
# terminal's refusals.
MESSAGE_TABLE = os.path.join("src", "text", "messages.h")
TELL_USER = re.compile(r'tell_user\(\s*[\w.]+,\s*"((?:[^"\\]|\\.)*)"')
TELL_USER_NAMED = re.compile(r"tell_user\(\s*[\w.]+,\s*([^;]*?),\s*session\.\w+\)")
MESSAGE_BOX = re.compile(r'message_box\(\s*[\w.]+,\s*\(?"((?:[^"\\]|\\.)*)"')
NOTICE_NAMED = re.compile(r"\bnotice\s*=\s*([A-Z][A-Z0-9_]*)\s*;")
NAMED_TEXT = re.compile(r'constexpr const char\*\s+([A-Z][A-Z0-9_]*)\s*=\s*"((?:[^"\\]|\\.)*)"')
CONSOLE_LINE = re.compile(r'"\\n((?:[^"\\]|\\.)+)\\n"')
TERMINAL_TEXT = re.compile(r'"(vellumin(?:[^"\\]|\\.)*)"')
CONSTANT_NAME = re.compile(r"\b[A-Z][A-Z0-9_]*\b")


def _sources(source_dir, folder):
    for root, _, names in os.walk(os.path.join(source_dir, folder)):
        for name in sorted(names):
            if name.endswith(".cpp"):
                with open(os.path.join(root, name)) as f:
                    yield f.read()


def messages(source_dir):
    with open(os.path.join(source_dir, MESSAGE_TABLE)) as f:
        found = set(text for _, text in NAMED_TEXT.findall(f.read()))
    # The folders whose code tells the user things.
    program = [text for folder in ("viewer", "batch", "cli", "records")
               for text in _sources(source_dir, os.path.join("src", folder))]
    for text in program:
        named = dict(NAMED_TEXT.findall(text))
        found.update(TELL_USER.findall(text))
        found.update(MESSAGE_BOX.findall(text))
        found.update(CONSOLE_LINE.findall(text))
        for arguments in TELL_USER_NAMED.findall(text):
            found.update(named[n] for n in CONSTANT_NAME.findall(arguments) if n in named)
        found.update(named[n] for n in NOTICE_NAMED.findall(text) if n in named)
    for text in _sources(source_dir, os.path.join("src", "platform", "terminal")):
        found.update(TERMINAL_TEXT.findall(text))
    return sorted({m.replace('\\"', '"').removesuffix("\\n").strip() for m in found})
