"""Turns the cells printed by vellumin_screens into one SVG picture per screen,
in the colours of the PC's 16-colour palette. Each character is placed in its
own cell, so columns and frames line up whatever the font's advance.
"""

from xml.sax.saxutils import escape

CELL_WIDTH = 9
CELL_HEIGHT = 18
FONT_SIZE = 15
BASELINE = 14  # from the top of a cell
FONT = "DejaVu Sans Mono, Menlo, Consolas, monospace"

# The PC's colours by number; an attribute byte is background * 16 + text colour,
# and bit 7 (the blink bit) is not a colour.
PALETTE = (
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
)


def parse(text):
    """[(name, rows of cells)], a cell being (text or None for a wide character's right half, attribute)."""
    screens = []
    for line in text.splitlines():
        if line.startswith("screen "):
            _, name, rows, columns = line.split()
            screens.append((name, []))
            continue
        row = []
        for word in line.split(" "):
            glyph, attribute = word.split("/")
            chars = None if glyph == "-" else "".join(chr(int(part, 16)) for part in glyph.split("+"))
            row.append((chars, int(attribute, 16)))
        screens[-1][1].append(row)
    return screens


def runs(row, key):
    """(first column, last column, value) for each run of cells with the same key."""
    start = 0
    for column in range(1, len(row) + 1):
        if column == len(row) or key(row[column]) != key(row[start]):
            yield start, column - 1, key(row[start])
            start = column


def render(rows, title):
    height = len(rows) * CELL_HEIGHT
    width = len(rows[0]) * CELL_WIDTH
    out = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (width, height, width, height),
        "<title>%s</title>" % escape(title),
        '<g shape-rendering="crispEdges">',
    ]
    for y, row in enumerate(rows):
        for first, last, background in runs(row, lambda cell: (cell[1] >> 4) & 0x07):
            out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (
                first * CELL_WIDTH, y * CELL_HEIGHT, (last - first + 1) * CELL_WIDTH, CELL_HEIGHT, PALETTE[background]))
    out.append("</g>")
    out.append('<g font-family="%s" font-size="%d" text-anchor="start">' % (FONT, FONT_SIZE))
    for y, row in enumerate(rows):
        for first, last, colour in runs(row, lambda cell: cell[1] & 0x0F):
            texts = ['<text x="%d" y="%d">%s</text>' % (x * CELL_WIDTH, y * CELL_HEIGHT + BASELINE, escape(row[x][0]))
                     for x in range(first, last + 1) if row[x][0] not in (None, " ")]
            if texts:
                out.append('<g fill="%s">%s</g>' % (PALETTE[colour], "".join(texts)))
    out.append("</g>")
    out.append("</svg>")
    return "\n".join(out) + "\n"
