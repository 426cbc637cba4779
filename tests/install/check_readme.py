"""The README's set-up commands are the ones that work: under "Set-up" there are
exactly two; the first installs the viewer profile of tools/install-deps, builds
the viewer without the tests and opens a sample that exists; the second is the
command CI runs (.ci/run). The keys table names
every key the command loop acts on, and the README every option of the options
table.

Usage: check_readme.py <source directory>
"""

import os
import re
import shlex
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_texts import command_keys, mentions_key, options  # noqa: E402


def section(text, title):
    match = re.search(r"^## %s.*?$(.*?)(?=^## |\Z)" % re.escape(title), text, re.S | re.M)
    return match.group(1) if match else ""


def main():
    source_dir = sys.argv[1]
    with open(os.path.join(source_dir, "README.md")) as f:
        readme = f.read()
    with open(os.path.join(source_dir, ".ci", "run")) as f:
        ci_lines = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    failures = []
    commands = re.findall(r"```sh\n(.*?)\n```", section(readme, "Set-up"), re.S)
    if len(commands) != 2:
        failures.append("the set-up section holds %d commands, not 2" % len(commands))
    else:
        viewer, tests = commands
        words = shlex.split(viewer)
        steps = [shlex.split(step) for step in viewer.split("&&")]
        with open(os.path.join(source_dir, "tools", "install-deps")) as f:
            profiles = re.findall(r"^(\w+)\)", f.read(), re.M)
        if steps[0] != ["tools/install-deps", "viewer"] or "viewer" not in profiles:
            failures.append("the first command does not install the viewer profile: %r" % viewer)
        if "-DVELLUMIN_TESTS=OFF" not in words:
            failures.append("the first command builds the tests: %r" % viewer)
        samples = [w for w in words if w.startswith("data/")]
        if not samples or not os.path.isfile(os.path.join(source_dir, samples[-1])):
            failures.append("the first command opens no sample of data/: %r" % viewer)
        if steps[-1][:1] != ["build/vellumin"] or steps[-1][-1:] != samples[-1:]:
            failures.append("the first command does not end by starting the viewer on the sample: %r" % viewer)
        if tests not in ci_lines:
            failures.append("the second command is not what .ci/run runs: %r" % tests)
    table = "\n".join(line for line in readme.splitlines() if line.startswith("| "))
    for name, spelling in command_keys(source_dir):
        if spelling is not None and not mentions_key(table, spelling):
            failures.append("the keys table does not name the key %s" % spelling)
    for forms, _, _ in options(source_dir):
        if forms not in readme:
            failures.append("the README does not name the option %s" % forms)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
