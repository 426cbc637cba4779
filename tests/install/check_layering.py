"""Each library's links match what its files include. A library links PUBLIC
exactly the libraries of ours whose headers its own headers include, and links
every other library of ours that its sources include PRIVATE; it links none
that no file of it includes. Whatever the links say, no file of the folders
that never draw (records/, batch/, query/, text/, formats/) includes a header
of the viewer, the dialogs or the screen.

Usage: check_layering.py <layering.txt from the build> <source directory/src>
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Folders of src/ whose files never include a header of the folders named.
NEVER_INCLUDED = {
    folder: ("viewer", "dialogs", "screen") for folder in ("records", "batch", "query", "text", "formats")
}


def read_graph(path):
    libraries = {}
    current = None
    with open(path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            items = [v for v in value.split(";") if v and not v.endswith("-NOTFOUND")]
            if key == "library":
                current = libraries.setdefault(value, {})
            else:
                current[key] = items
    return libraries


def includes_of(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return set(INCLUDE.findall(f.read()))


def forbidden_includes(src):
    failures = []
    for folder, above in sorted(NEVER_INCLUDED.items()):
        for root, _, names in os.walk(os.path.join(src, folder)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                for included in sorted(includes_of(path)):
                    if included.split("/", 1)[0] in above:
                        failures.append("%s includes %s: %s/ never includes a header of %s/"
                                        % (path, included, folder, "/, ".join(above)))
    return failures


def main():
    graph_path, src = sys.argv[1], os.path.abspath(sys.argv[2])
    libraries = read_graph(graph_path)
    owner = {}
    for name, lib in libraries.items():
        for header in lib["headers"]:
            owner[header] = name
    failures = forbidden_includes(src)
    for name, lib in sorted(libraries.items()):
        public = set(p for p in lib["public"] if p in libraries)
        private = set(p for p in lib["private"] if p in libraries)
        from_headers, from_sources = set(), set()
        files = [(os.path.join(src, h), True) for h in lib["headers"]]
        files += [(s, False) for s in lib["sources"] if s.startswith(src + os.sep)]
        for path, is_header in files:
            for included in includes_of(path):
                other = owner.get(included)
                if other is None:
                    if not os.path.exists(os.path.join(os.path.dirname(path), included)):
                        failures.append("%s includes %s, which no library exports" % (path, included))
                    continue
                if other == name:
                    continue
                (from_headers if is_header else from_sources).add(other)
                if is_header and other not in public:
                    failures.append("%s: the header %s includes %s of %s, which is not linked PUBLIC"
                                    % (name, path, included, other))
                elif not is_header and other not in public | private:
                    failures.append("%s: %s includes %s of %s, which is not linked"
                                    % (name, path, included, other))
        for other in sorted(public - from_headers):
            failures.append("%s links %s PUBLIC, but none of its headers includes one of %s's"
                            % (name, other, other))
        for other in sorted(private - from_headers - from_sources):
            failures.append("%s links %s, but none of its files includes one of %s's headers"
                            % (name, other, other))
    for failure in failures:
        print(failure)
    if not libraries:
        print("no libraries in %s" % graph_path)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
