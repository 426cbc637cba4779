#!/usr/bin/env python3
"""Writes the sample files of data/: one small file of ISO 2709 records for each
flavour the viewer knows.

  usmarc.mrc   USMARC (leader 20-23 "4500"), plain ASCII text
  unimarc.mrc  UNIMARC (leader 20-23 "45  "), Russian text in Windows-1251
  rusmarc.mrc  RUSMARC (leader 20-23 "450 "), Russian text in UTF-8

Every file holds eight invented bibliographic records, among them one long record
that needs scrolling in both views, a field with a subfield 1 (embedded fields in
UNIMARC and RUSMARC, a plain subfield in USMARC) and exactly one damaged record.
The records are built from readable parts below; the builder writes the
directory in tag order and the script refuses a field whose subfield codes are
out of order (letters first, then digits), so every sound record parses back to
the same bytes. Before writing, each record is checked with the same structure
test the viewer applies, and the damaged one must fail it with the intended code.

Usage: python3 data/make_samples.py [OUTPUT_DIR]   (default: the script's folder)
The output is the same on every run.
"""

import math
import os
import sys

RECORD_TERMINATOR = b"\x1d"
FIELD_TERMINATOR = b"\x1e"
SUBFIELD_DELIMITER = b"\x1f"
LEADER_LENGTH = 24
DIRECTORY_ENTRY_LENGTH = 12
MAX_RECORD_LENGTH = 64000

# Display geometry of the two views: 23 rows of work area, 69 text characters per
# Fields-view line, 78 bytes per raw-view line.
VIEW_ROWS = 23
FIELDS_TEXT_WIDTH = 69
RAW_LINE_WIDTH = 78

ENTRY_MAPS = {"usmarc": "4500", "unimarc": "45  ", "rusmarc": "450 "}
EMBEDDING_FORMATS = ("unimarc", "rusmarc")  # where subfield 1 carries embedded fields


# ---------------------------------------------------------------- record parts

class Control:
    """A control field (tag below 010): tag and text, no indicators or subfields."""

    def __init__(self, tag, text):
        self.tag, self.text = tag, text


class Data:
    """A data field: tag, two indicator characters and (code, text) subfields.
    A subfield text may also be a list of Embedded fields (subfield 1 only)."""

    def __init__(self, tag, indicators, *subfields):
        assert len(indicators) == 2, (tag, indicators)
        self.tag, self.indicators, self.subfields = tag, indicators, list(subfields)


class Embedded:
    """A field carried inside a subfield 1: written as $1, tag, then the field's
    own content (indicators and subfields, or control text)."""

    def __init__(self, field):
        self.field = field


def code_key(code):
    """Subfield order of the viewer's parser: letters, then digits, then the rest
    by byte value."""
    if code.isascii() and code.isalpha():
        group = 0
    elif code.isascii() and code.isdigit():
        group = 1
    else:
        group = 2
    return (group, ord(code))


def field_content(field, encoding):
    """The bytes of a field without its field terminator."""
    if isinstance(field, Control):
        return field.text.encode(encoding)
    codes = [code for code, _ in field.subfields]
    assert codes == sorted(codes, key=code_key), f"{field.tag}: subfields {codes} out of order"
    out = field.indicators.encode("ascii")
    for code, text in field.subfields:
        if isinstance(text, list):
            # Embedded fields: one $1 for each, as the linking fields write them.
            assert code == "1", field.tag
            for piece in text:
                out += SUBFIELD_DELIMITER + b"1" + piece.field.tag.encode("ascii")
                out += field_content(piece.field, encoding)
            continue
        out += SUBFIELD_DELIMITER + code.encode("ascii") + text.encode(encoding)
    return out


def leader_text(record_length, base_address, status, kind, level, entry_map, pos8="", pos9=" ",
                pos17_19="   "):
    """The 24 leader characters. pos8 defaults to a blank."""
    pos8 = pos8 or " "
    text = (f"{record_length:05d}{status}{kind}{level}{pos8}{pos9}22{base_address:05d}"
            f"{pos17_19}{entry_map}")
    assert len(text) == LEADER_LENGTH, text
    return text


def build_record(flavour, encoding, leader, fields):
    """The ISO 2709 image of one record; leader is a dict of leader_text's
    keyword arguments besides the lengths."""
    fields = sorted(fields, key=lambda f: f.tag)  # stable: repeated tags keep their order
    contents = [field_content(f, encoding) + FIELD_TERMINATOR for f in fields]
    directory = b""
    start = 0
    for field, content in zip(fields, contents):
        directory += f"{field.tag}{len(content):04d}{start:05d}".encode("ascii")
        start += len(content)
    base = LEADER_LENGTH + len(directory) + 1
    length = base + start + 1
    assert length <= MAX_RECORD_LENGTH
    head = leader_text(length, base, entry_map=ENTRY_MAPS[flavour], **leader).encode("ascii")
    return head + directory + FIELD_TERMINATOR + b"".join(contents) + RECORD_TERMINATOR


# ---------------------------------------------------------------- damage

def entry_offset(image, tag):
    """Offset of the first directory entry with this tag."""
    base = int(image[12:17])
    for offset in range(LEADER_LENGTH, base - 1, DIRECTORY_ENTRY_LENGTH):
        if image[offset:offset + 3] == tag.encode("ascii"):
            return offset
    raise KeyError(tag)


def shift_field_length(image, tag, delta):
    """Changes the stated length of a field in its directory entry by delta, so
    that the byte at the field's stated end is not its terminator."""
    at = entry_offset(image, tag) + 3
    length = int(image[at:at + 4]) + delta
    return image[:at] + f"{length:04d}".encode("ascii") + image[at + 4:]


def letter_in_directory(image, tag):
    """Writes the letter O over the first digit of a field's starting position,
    as a mistyped directory would have it."""
    at = entry_offset(image, tag) + 7
    return image[:at] + b"O" + image[at + 1:]


# ---------------------------------------------------------------- checks

def check_record(image):
    """The viewer's structure check on one image: 0 when sound, else the number
    of the first test that fails (2 length digits, 3 length above the limit,
    4 base digits, 5 record terminator, 6 directory terminator, 7 directory
    length, 8 directory digits, 9 field terminator)."""
    def digits(chunk):
        return all(0x30 <= b <= 0x39 for b in chunk)

    if not digits(image[0:5]):
        return 2
    length = int(image[0:5])
    if length > MAX_RECORD_LENGTH:
        return 3
    if not digits(image[12:17]):
        return 4
    base = int(image[12:17])
    if image[length - 1:length] != RECORD_TERMINATOR:
        return 5
    if base < 1 or image[base - 1:base] != FIELD_TERMINATOR:
        return 6
    d = base - 25
    if d < 12 or d % 12 != 0:
        return 7
    if not digits(image[24:24 + d]):
        return 8
    for entry in range(24, 24 + d, 12):
        flen = int(image[entry + 3:entry + 7])
        start = int(image[entry + 7:entry + 12])
        end = base + start + flen - 1
        if image[end:end + 1] != FIELD_TERMINATOR:
            return 9
    return 0


def text_lines(length):
    """Fields-view lines of one text: a text wraps every 69 characters, and an
    empty one still takes a line."""
    return max(1, math.ceil(length / FIELDS_TEXT_WIDTH))


def fields_view_lines(fields, encoding, flavour):
    """Display lines of a record in the Fields view: the leader line, then one
    line group per control field and per subfield. Texts are counted in
    characters, which is what a converted text shows."""
    lines = 1
    for field in fields:
        if isinstance(field, Control):
            lines += text_lines(len(field.text))
            continue
        for code, text in field.subfields:
            if isinstance(text, list):
                # The parser keeps everything after an embedding $1 as one text.
                body = field_content(Data(field.tag, "  ", (code, text)), encoding)[4:]
                lines += text_lines(len(body.decode(encoding)))
                if flavour in EMBEDDING_FORMATS:
                    break
            else:
                lines += text_lines(len(text))
    return lines


# ---------------------------------------------------------------- helpers for content

def isbn13(first12):
    digits = [int(c) for c in first12]
    total = sum(d * (1 if i % 2 == 0 else 3) for i, d in enumerate(digits))
    return first12 + str((10 - total % 10) % 10)


def issn(first7):
    total = sum(int(c) * w for c, w in zip(first7, range(8, 1, -1)))
    check = (11 - total % 11) % 11
    return f"{first7[:4]}-{first7[4:]}{'X' if check == 10 else check}"


def marc21_008(entered, date1, place, middle, lang, date_type="s", date2="    "):
    """USMARC 008: 0-5 entry date, 6 date type, 7-14 dates, 15-17 place,
    18-34 the material-specific part, 35-37 language, 38 modified, 39 source."""
    text = f"{entered}{date_type}{date1}{date2}{place:<3}{middle}{lang} d"
    assert len(text) == 40, (text, len(text))
    return text


def book_008_part(ill="", audience=" ", contents="", conference="0", index="0", literary="0"):
    """Positions 18-34 of a book's 008: illustrations, audience, form of item,
    nature of contents, government publication, conference, festschrift, index,
    literary form and biography."""
    return f"{ill:<4}{audience} {contents:<4} {conference}0{index} {literary} "


MUSIC_008_PART = "zzan           n "      # score, form of composition unknown
SERIAL_008_PART = "qr p       0    0"      # quarterly, regular, periodical
MAP_008_PART = "       a     0   "        # single map, no index


def unimarc_100(entered, date1, audience, charset, date_type="d", date2="    "):
    """UNIMARC/RUSMARC 100 $a: entry date, dates, audience, government
    publication, modified record, cataloguing language, transliteration,
    character sets and the script of the title."""
    text = f"{entered}{date_type}{date1}{date2}{audience:<3}y0rusy{charset:<8}ca"
    assert len(text) == 36, (text, len(text))
    return text


# ---------------------------------------------------------------- USMARC

def usmarc_records():
    book = dict(status="n", kind="a", level="m", pos17_19=" i ")
    records = []

    records.append(("novel with a $1 in 700", book, [
        Control("001", "vlm19000101"),
        Control("003", "VlmS"),
        Control("005", "20230415093012.0"),
        Control("008", marc21_008("230415", "2019", "enk", book_008_part("a", literary="1"), "eng")),
        Data("020", "  ", ("a", isbn13("978189512345")), ("q", "hardcover")),
        Data("040", "  ", ("a", "VlmS"), ("b", "eng"), ("c", "VlmS"), ("e", "rda")),
        Data("100", "1 ", ("a", "Oakhurst, Mirelle,"), ("e", "author.")),
        Data("245", "14", ("a", "The lighthouse at Kerrow Point /"),
             ("c", "Mirelle Oakhurst ; illustrated by Annabeth Quill.")),
        Data("250", "  ", ("a", "First edition.")),
        Data("264", " 1", ("a", "London :"), ("b", "Greyfriar Press,"), ("c", "2019.")),
        Data("300", "  ", ("a", "312 pages :"), ("b", "illustrations ;"), ("c", "22 cm")),
        Data("336", "  ", ("a", "text"), ("b", "txt"), ("2", "rdacontent")),
        Data("337", "  ", ("a", "unmediated"), ("b", "n"), ("2", "rdamedia")),
        Data("338", "  ", ("a", "volume"), ("b", "nc"), ("2", "rdacarrier")),
        Data("520", "  ", ("a", "In the hard winter of 1887 the keeper's daughter at Kerrow Point "
                                "keeps the lamp burning alone while her father lies ill, and a "
                                "stranded brig brings a stranger who will not say where he came from.")),
        Data("650", " 0", ("a", "Lighthouse keepers"), ("v", "Fiction.")),
        Data("650", " 0", ("a", "Shipwrecks"), ("v", "Fiction.")),
        Data("655", " 7", ("a", "Historical fiction."), ("2", "lcgft")),
        Data("700", "1 ", ("a", "Quill, Annabeth,"), ("e", "illustrator."),
             ("1", "http://example.org/agents/quill-annabeth"), ("4", "ill")),
    ]))

    records.append(("field guide in a series", dict(book, pos17_19=" a "), [
        Control("001", "vlm19000102"),
        Control("003", "VlmS"),
        Control("005", "20090311141500.0"),
        Control("008", marc21_008("090311", "2008", "stk", book_008_part("ab", contents="b", index="1"), "eng")),
        Data("020", "  ", ("a", isbn13("978095487120"))),
        Data("040", "  ", ("a", "VlmS"), ("c", "VlmS")),
        Data("100", "1 ", ("a", "Renwick, Tobias.")),
        Data("245", "10", ("a", "Mosses and liverworts of the northern uplands :"),
             ("b", "a field guide /"), ("c", "Tobias Renwick.")),
        Data("260", "  ", ("a", "Edinburgh :"), ("b", "Thistledown Natural History,"), ("c", "2008.")),
        Data("300", "  ", ("a", "xii, 248 p. :"), ("b", "col. ill., maps ;"), ("c", "19 cm.")),
        Data("490", "1 ", ("a", "Upland naturalist ;"), ("v", "7")),
        Data("504", "  ", ("a", "Includes bibliographical references (p. 239-241) and index.")),
        Data("650", " 0", ("a", "Mosses"), ("x", "Identification.")),
        Data("650", " 0", ("a", "Liverworts"), ("x", "Identification.")),
        Data("830", " 0", ("a", "Upland naturalist ;"), ("v", "7.")),
    ]))

    contents = " -- ".join([
        "Tidal asymmetry in shallow bar-built estuaries / Ilse Varga",
        "Salt wedge intrusion under falling river discharge / Owen Pardoe and Marta Lindqvist",
        "Sediment flux at the Port Ellery narrows, 2009-2015 / Grace Ashdown",
        "A low-cost pressure logger array for intertidal flats / Rafael Montoro",
        "Modelling storm surge propagation with a nested grid / Henrik Solberg",
        "Seasonal stratification in a fjord-type estuary / Noor Castellan",
        "Eelgrass meadows as wave dampers: field evidence / Beatrix Cole",
        "Groundwater seepage into tidal channels / Tomasz Wierzbicki",
        "Historical charts as a source for channel migration / Elspeth Mure",
        "Turbidity maxima and dredging schedules / Kwame Adjei",
        "Ice cover and winter mixing in northern estuaries / Sigrun Halvard",
        "Closing remarks: what the next decade should measure / Ilse Varga",
    ])
    records.append(("conference proceedings, long", dict(book, pos17_19=" i "), [
        Control("001", "vlm19000103"),
        Control("003", "VlmS"),
        Control("005", "20180122160744.0"),
        Control("008", marc21_008("180122", "2017", "meu", book_008_part("a", contents="b", conference="1", index="1"), "eng")),
        Data("020", "  ", ("a", isbn13("978162870533")), ("q", "paperback")),
        Data("040", "  ", ("a", "VlmS"), ("b", "eng"), ("c", "VlmS"), ("e", "rda")),
        Data("245", "00", ("a", "Tides, salt and sediment :"),
             ("b", "proceedings of the Fourth International Symposium on Tidal Estuary Hydrology, "
                   "Port Ellery, 12-15 September 2016 /"),
             ("c", "edited by Ilse Varga, Owen Pardoe and Grace Ashdown.")),
        Data("246", "30", ("a", "Proceedings of the Fourth International Symposium on Tidal Estuary Hydrology")),
        Data("264", " 1", ("a", "Port Ellery, Maine :"), ("b", "Harbourlight Academic,"), ("c", "2017.")),
        Data("300", "  ", ("a", "xviii, 466 pages :"), ("b", "illustrations, maps, charts ;"), ("c", "25 cm")),
        Data("336", "  ", ("a", "text"), ("b", "txt"), ("2", "rdacontent")),
        Data("337", "  ", ("a", "unmediated"), ("b", "n"), ("2", "rdamedia")),
        Data("338", "  ", ("a", "volume"), ("b", "nc"), ("2", "rdacarrier")),
        Data("500", "  ", ("a", "Papers presented at the symposium held at the Harbour Institute, "
                                "Port Ellery, with the discussions that followed each session.")),
        Data("504", "  ", ("a", "Includes bibliographical references at the end of each paper and indexes.")),
        Data("505", "0 ", ("a", contents)),
        Data("520", "3 ", ("a", "Twelve papers on the physics of tidal estuaries: tidal asymmetry, salt "
                                "intrusion, sediment transport, storm surge, stratification and the "
                                "effect of ice, with field studies from the Gulf of Maine, the Baltic "
                                "and the fjords of western Norway. Each paper is followed by the "
                                "discussion held at the symposium.")),
        Data("650", " 0", ("a", "Estuaries"), ("v", "Congresses.")),
        Data("650", " 0", ("a", "Tides"), ("v", "Congresses.")),
        Data("650", " 0", ("a", "Estuarine sediments"), ("v", "Congresses.")),
        Data("650", " 0", ("a", "Salt water encroachment"), ("v", "Congresses.")),
        Data("650", " 0", ("a", "Storm surges"), ("x", "Mathematical models.")),
        Data("650", " 0", ("a", "Hydrology"), ("v", "Congresses.")),
        Data("700", "1 ", ("a", "Varga, Ilse,"), ("e", "editor.")),
        Data("700", "1 ", ("a", "Pardoe, Owen,"), ("e", "editor.")),
        Data("700", "1 ", ("a", "Ashdown, Grace,"), ("e", "editor.")),
        Data("710", "2 ", ("a", "Harbour Institute (Port Ellery, Me.),"), ("e", "host institution.")),
        Data("711", "2 ", ("a", "International Symposium on Tidal Estuary Hydrology"),
             ("c", "Port Ellery, Me."), ("d", "2016")),
    ]))

    records.append(("cookbook, damaged", book, [
        Control("001", "vlm19000104"),
        Control("003", "VlmS"),
        Control("005", "20211102101010.0"),
        Control("008", marc21_008("211102", "2021", "nyu", book_008_part("a", index="1"), "eng")),
        Data("020", "  ", ("a", isbn13("978194411208"))),
        Data("100", "1 ", ("a", "Marrow, Liesel,"), ("e", "author.")),
        Data("245", "10", ("a", "Winter kitchens of the Baltic coast :"),
             ("b", "soups, breads and preserves /"), ("c", "Liesel Marrow.")),
        Data("264", " 1", ("a", "New York :"), ("b", "Larkspur House,"), ("c", "2021.")),
        Data("300", "  ", ("a", "256 pages :"), ("b", "color illustrations ;"), ("c", "26 cm")),
        Data("650", " 0", ("a", "Cooking, Baltic.")),
        Data("650", " 0", ("a", "Soups.")),
    ]))

    records.append(("picture book", dict(book, pos17_19="   "), [
        Control("001", "vlm19000105"),
        Control("003", "VlmS"),
        Control("005", "20200617084520.0"),
        Control("008", marc21_008("200617", "2020", "cau", book_008_part("a", audience="a", literary="1"), "eng")),
        Data("020", "  ", ("a", isbn13("978173392451"))),
        Data("100", "1 ", ("a", "Hale, Dorrit,"), ("e", "author,"), ("e", "illustrator.")),
        Data("245", "10", ("a", "Pip and the paper moon /"), ("c", "Dorrit Hale.")),
        Data("264", " 1", ("a", "San Diego :"), ("b", "Kite & Kettle,"), ("c", "[2020]")),
        Data("300", "  ", ("a", "1 volume (unpaged) :"), ("b", "color illustrations ;"), ("c", "24 x 28 cm")),
        Data("520", "  ", ("a", "A small mouse cuts a moon out of paper so that her brother will not be "
                                "afraid of the dark.")),
        Data("521", "1 ", ("a", "Ages 3-6.")),
        Data("650", " 1", ("a", "Mice"), ("v", "Fiction.")),
        Data("650", " 1", ("a", "Night"), ("v", "Fiction.")),
    ]))

    records.append(("music score", dict(book, kind="c", pos17_19="   "), [
        Control("001", "vlm19000106"),
        Control("003", "VlmS"),
        Control("005", "20210302112233.0"),
        Control("008", marc21_008("210302", "2021", "nyu", MUSIC_008_PART, "zxx")),
        Data("028", "32", ("a", "KK 2207"), ("b", "Kestrel Music")),
        Data("100", "1 ", ("a", "Vell, Casimir,"), ("d", "1958-"), ("e", "composer.")),
        Data("245", "10", ("a", "Three nocturnes :"), ("b", "for solo guitar /"), ("c", "Casimir Vell.")),
        Data("264", " 1", ("a", "New York :"), ("b", "Kestrel Music,"), ("c", "2021.")),
        Data("300", "  ", ("a", "1 score (19 pages) ;"), ("c", "31 cm")),
        Data("382", "01", ("a", "guitar"), ("n", "1"), ("2", "lcmpt")),
        Data("505", "0 ", ("a", "Lantern -- The empty harbour -- Snow on the rooftops.")),
        Data("650", " 0", ("a", "Guitar music.")),
    ]))

    records.append(("journal", dict(book, level="s", pos17_19="   "), [
        Control("001", "vlm19000107"),
        Control("003", "VlmS"),
        Control("005", "20120905150000.0"),
        Control("008", marc21_008("120905", "2011", "enk", SERIAL_008_PART, "eng",
                                  date_type="c", date2="9999")),
        Data("022", "0 ", ("a", issn("2049381"))),
        Data("245", "00", ("a", "Journal of fenland archaeology.")),
        Data("260", "  ", ("a", "Ely :"), ("b", "Fenland Archaeological Trust,"), ("c", "2011-")),
        Data("300", "  ", ("a", "volumes :"), ("b", "illustrations, plans ;"), ("c", "30 cm")),
        Data("310", "  ", ("a", "Quarterly")),
        Data("362", "0 ", ("a", "Vol. 1, no. 1 (spring 2011)-")),
        Data("650", " 0", ("a", "Excavations (Archaeology)"), ("v", "Periodicals.")),
        Data("651", " 0", ("a", "Fens, The (England)"), ("v", "Periodicals.")),
    ]))

    records.append(("walking map", dict(book, kind="e", pos17_19="   "), [
        Control("001", "vlm19000108"),
        Control("003", "VlmS"),
        Control("005", "20150420121212.0"),
        Control("008", marc21_008("150420", "2015", "enk", MAP_008_PART, "eng")),
        Data("034", "1 ", ("a", "a"), ("b", "25000")),
        Data("110", "2 ", ("a", "Harrowdale Ramblers' Association.")),
        Data("245", "10", ("a", "Walking map of the Harrowdale valleys /"),
             ("c", "Harrowdale Ramblers' Association.")),
        Data("255", "  ", ("a", "Scale 1:25,000 ;"), ("b", "Transverse Mercator projection.")),
        Data("260", "  ", ("a", "Kendal :"), ("b", "The Association,"), ("c", "2015.")),
        Data("300", "  ", ("a", "1 map :"), ("b", "color ;"), ("c", "on sheet 84 x 60 cm, folded to 21 x 12 cm")),
        Data("651", " 0", ("a", "Harrowdale (England)"), ("v", "Maps.")),
    ]))

    return records


# ---------------------------------------------------------------- UNIMARC (Windows-1251)

def unimarc_records():
    book = dict(status="n", kind="a", level="m", pos17_19=" i ")
    cs = "89"  # Windows-1251 in the character-set positions of 100 $a
    records = []

    records.append(("роман", book, [
        Control("001", "VLM-U-000201"),
        Control("005", "20220910123000.0"),
        Data("010", "  ", ("a", "978-5-904321-17-4"), ("b", "в пер."), ("d", "350 р.")),
        Data("100", "  ", ("a", unimarc_100("20220910", "2021", "m", cs))),
        Data("101", "0 ", ("a", "rus")),
        Data("102", "  ", ("a", "RU")),
        Data("200", "1 ", ("a", "Северный ветер над Ладогой"), ("e", "роман"), ("f", "Анна Ковалёва")),
        Data("210", "  ", ("a", "Санкт-Петербург"), ("c", "Белая ночь"), ("d", "2021")),
        Data("215", "  ", ("a", "384 с."), ("d", "21 см")),
        Data("330", "  ", ("a", "Осенью 1912 года молодая учительница приезжает в рыбацкую деревню "
                                "на берегу Ладоги и остаётся там на долгую зиму.")),
        Data("675", "  ", ("a", "821.161.1-31"), ("v", "4")),
        Data("700", " 1", ("a", "Ковалёва"), ("b", "А. С."), ("g", "Анна Сергеевна"), ("4", "070")),
        Data("801", " 0", ("a", "RU"), ("b", "VLMS"), ("c", "20220910")),
    ]))

    records.append(("выпуск серии, 461 с $1", book, [
        Control("001", "VLM-U-000202"),
        Control("005", "20190514101500.0"),
        Data("010", "  ", ("a", "978-5-88412-203-9"), ("d", "280 р.")),
        Data("100", "  ", ("a", unimarc_100("20190514", "2019", "m", cs))),
        Data("101", "0 ", ("a", "rus")),
        Data("200", "1 ", ("a", "Птицы средней полосы"), ("e", "определитель"),
             ("f", "Г. П. Стрижов ; худож. Е. В. Ласточкина"), ("v", "Вып. 3")),
        Data("210", "  ", ("a", "Москва"), ("c", "Зелёный лист"), ("d", "2019")),
        Data("215", "  ", ("a", "176 с."), ("c", "цв. ил."), ("d", "17 см")),
        Data("225", "2 ", ("a", "Природа родного края"), ("v", "вып. 3")),
        Data("461", " 0", ("1", [
            Embedded(Control("001", "VLM-U-000290")),
            Embedded(Data("200", "1 ", ("a", "Природа родного края"))),
            Embedded(Data("210", "  ", ("a", "Москва"), ("c", "Зелёный лист"), ("d", "2018-2020"))),
        ])),
        Data("606", "1 ", ("a", "Птицы"), ("x", "Определители"), ("2", "vlmsh")),
        Data("700", " 1", ("a", "Стрижов"), ("b", "Г. П."), ("4", "070")),
        Data("702", " 1", ("a", "Ласточкина"), ("b", "Е. В."), ("4", "440")),
    ]))

    papers = [
        ("Паводки на реках Верхней Волги в 2010–2019 годах", "И. Н. Сомова"),
        ("Ледовый режим малых рек Тверской области", "П. А. Кулагин, Е. Д. Вершинина"),
        ("Роль бобровых плотин в водном балансе ручьёв", "О. В. Речкина"),
        ("Русловые деформации в нижнем течении реки Тихвинки", "А. М. Берестов"),
        ("Мутность и сток наносов весеннего половодья", "Н. Г. Заозёрская"),
        ("Подземное питание рек ледникового рельефа", "В. С. Ключарёв"),
        ("Мельничные пруды XIX века как гидрологический архив", "Т. Л. Омутова"),
        ("Опыт установки самописцев уровня на заброшенных гидропостах", "Д. Е. Бродов"),
        ("Изменение сроков ледостава за сто лет наблюдений", "И. Н. Сомова, Р. К. Лёдов"),
        ("Качество воды в реках у малых городов", "Ж. А. Чистякова"),
        ("Гидрологические наблюдения школьников: итоги десяти лет", "С. П. Родникова"),
        ("Резолюция конференции", ""),
    ]
    records.append(("сборник трудов конференции, длинная запись", book, [
        Control("001", "VLM-U-000203"),
        Control("005", "20200302174501.0"),
        Data("010", "  ", ("a", "978-5-7731-0458-2"), ("d", "500 экз.")),
        Data("100", "  ", ("a", unimarc_100("20200302", "2020", "k", cs))),
        Data("101", "0 ", ("a", "rus"), ("d", "eng")),
        Data("102", "  ", ("a", "RU")),
        Data("200", "1 ", ("a", "Гидрология малых рек"),
             ("e", "труды Четвёртой межрегиональной научной конференции, Тверь, 14–16 октября 2019 г."),
             ("f", "Тверской институт речной гидрологии ; отв. ред. И. Н. Сомова")),
        Data("210", "  ", ("a", "Тверь"), ("c", "Изд-во «Верхневолжье»"), ("d", "2020")),
        Data("215", "  ", ("a", "312 с."), ("c", "ил., карты, табл."), ("d", "24 см")),
        Data("300", "  ", ("a", "Часть докладов напечатана с резюме на английском языке")),
        Data("320", "  ", ("a", "Библиография в конце статей")),
        Data("327", "1 ", *[("a", f"{title} / {authors}" if authors else title) for title, authors in papers]),
        Data("330", "  ", ("a", "Сборник содержит доклады о водном режиме, ледовых явлениях, стоке "
                                "наносов и русловых процессах малых рек Верхневолжья, а также о "
                                "методах наблюдений на небольших водотоках. Для гидрологов, "
                                "экологов, краеведов и студентов естественных факультетов.")),
        Data("606", "1 ", ("a", "Гидрология"), ("x", "Малые реки"), ("2", "vlmsh")),
        Data("606", "1 ", ("a", "Паводки"), ("y", "Верхняя Волга"), ("2", "vlmsh")),
        Data("606", "1 ", ("a", "Ледовый режим рек"), ("2", "vlmsh")),
        Data("606", "1 ", ("a", "Русловые процессы"), ("2", "vlmsh")),
        Data("606", "1 ", ("a", "Сток наносов"), ("2", "vlmsh")),
        Data("675", "  ", ("a", "556.53(470.331)"), ("v", "4")),
        Data("702", " 1", ("a", "Сомова"), ("b", "И. Н."), ("g", "Ирина Николаевна"), ("4", "340")),
        Data("711", "02", ("a", "Межрегиональная научная конференция «Гидрология малых рек»"),
             ("b", "4"), ("d", "2019"), ("e", "Тверь")),
        Data("712", "02", ("a", "Тверской институт речной гидрологии"), ("4", "570")),
        Data("801", " 0", ("a", "RU"), ("b", "VLMS"), ("c", "20200302")),
    ]))

    records.append(("кулинарная книга, повреждённая запись", book, [
        Control("001", "VLM-U-000204"),
        Control("005", "20180120090000.0"),
        Data("010", "  ", ("a", "978-5-6040917-3-6")),
        Data("100", "  ", ("a", unimarc_100("20180120", "2017", "m", cs))),
        Data("200", "1 ", ("a", "Пироги и кулебяки"), ("e", "старинные рецепты северных губерний"),
             ("f", "М. Ф. Опарина")),
        Data("210", "  ", ("a", "Вологда"), ("c", "Печатный двор"), ("d", "2017")),
        Data("215", "  ", ("a", "144 с."), ("c", "ил.")),
        Data("700", " 1", ("a", "Опарина"), ("b", "М. Ф."), ("4", "070")),
    ]))

    records.append(("детская книга", dict(book, pos17_19="   "), [
        Control("001", "VLM-U-000205"),
        Control("005", "20210827100000.0"),
        Data("010", "  ", ("a", "978-5-9908812-4-0")),
        Data("100", "  ", ("a", unimarc_100("20210827", "2021", "b", cs))),
        Data("200", "1 ", ("a", "Как медвежонок искал весну"), ("e", "сказка"),
             ("f", "Вера Полянская ; рис. Ильи Тучкова")),
        Data("210", "  ", ("a", "Ярославль"), ("c", "Радуга-дуга"), ("d", "2021")),
        Data("215", "  ", ("a", "32 с."), ("c", "цв. ил."), ("d", "27 см")),
        Data("700", " 1", ("a", "Полянская"), ("b", "В."), ("4", "070")),
        Data("702", " 1", ("a", "Тучков"), ("b", "И."), ("4", "440")),
    ]))

    records.append(("учебное пособие", book, [
        Control("001", "VLM-U-000206"),
        Control("005", "20160905110000.0"),
        Data("010", "  ", ("a", "978-5-8114-2210-7")),
        Data("100", "  ", ("a", unimarc_100("20160905", "2016", "k", cs))),
        Data("200", "1 ", ("a", "Основы теории вероятностей"), ("e", "учебное пособие для вузов"),
             ("f", "С. Д. Лавренов, Н. А. Бусыгина")),
        Data("205", "  ", ("a", "2-е изд., испр.")),
        Data("210", "  ", ("a", "Казань"), ("c", "Университетская книга"), ("d", "2016")),
        Data("215", "  ", ("a", "228 с."), ("c", "граф.")),
        Data("320", "  ", ("a", "Библиогр.: с. 224–226")),
        Data("606", "1 ", ("a", "Теория вероятностей"), ("x", "Учебные издания"), ("2", "vlmsh")),
        Data("700", " 1", ("a", "Лавренов"), ("b", "С. Д."), ("4", "070")),
        Data("701", " 1", ("a", "Бусыгина"), ("b", "Н. А."), ("4", "070")),
    ]))

    records.append(("статья из журнала, 463 с $1", dict(book, level="a", pos17_19="   "), [
        Control("001", "VLM-U-000207"),
        Control("005", "20201115143000.0"),
        Data("100", "  ", ("a", unimarc_100("20201115", "2020", "k", cs))),
        Data("101", "0 ", ("a", "rus")),
        Data("200", "1 ", ("a", "Новые находки керамики на городище Верхнее Заречье"),
             ("f", "К. Б. Черепанов")),
        Data("215", "  ", ("a", "С. 45–58")),
        Data("463", " 1", ("1", [
            Embedded(Control("001", "VLM-U-000770")),
            Embedded(Data("200", "1 ", ("a", "Вестник краеведения"), ("v", "№ 4"))),
            Embedded(Data("210", "  ", ("d", "2020"))),
        ])),
        Data("606", "1 ", ("a", "Археологические раскопки"), ("2", "vlmsh")),
        Data("700", " 1", ("a", "Черепанов"), ("b", "К. Б."), ("4", "070")),
    ]))

    records.append(("перевод, 454 с $1", book, [
        Control("001", "VLM-U-000208"),
        Control("005", "20230118120000.0"),
        Data("010", "  ", ("a", "978-5-389-20715-3")),
        Data("100", "  ", ("a", unimarc_100("20230118", "2022", "m", cs))),
        Data("101", "1 ", ("a", "rus"), ("c", "eng")),
        Data("200", "1 ", ("a", "Сад на краю света"), ("e", "роман"),
             ("f", "Мирель Оукхерст ; пер. с англ. Ольги Верес")),
        Data("210", "  ", ("a", "Москва"), ("c", "Дом на набережной"), ("d", "2022")),
        Data("215", "  ", ("a", "416 с.")),
        Data("454", " 1", ("1", [Embedded(Data("200", "1 ", ("a", "The garden at the end of the world")))])),
        Data("700", " 1", ("a", "Оукхерст"), ("b", "М."), ("4", "070")),
        Data("702", " 1", ("a", "Верес"), ("b", "О."), ("4", "730")),
    ]))

    return records


# ---------------------------------------------------------------- RUSMARC (UTF-8)

def rusmarc_records():
    book = dict(status="n", kind="a", level="m", pos17_19=" i ")
    cs = "50"  # ISO 10646 (UTF-8) in the character-set positions of 100 $a
    records = []

    records.append(("сборник стихов", book, [
        Control("001", "VLM-R-000301"),
        Control("005", "20230301101500.0"),
        Data("010", "  ", ("a", "978-5-00095-412-8"), ("d", "300 р.")),
        Data("100", "  ", ("a", unimarc_100("20230301", "2023", "m", cs))),
        Data("101", "0 ", ("a", "rus")),
        Data("200", "1 ", ("a", "Тропинка к реке"), ("e", "стихи"), ("f", "Павел Лебедев")),
        Data("210", "  ", ("a", "Петрозаводск"), ("c", "Северное слово"), ("d", "2023")),
        Data("215", "  ", ("a", "96 с."), ("d", "20 см")),
        Data("700", " 1", ("a", "Лебедев"), ("b", "П. И."), ("g", "Павел Ильич"), ("4", "070")),
        Data("801", " 0", ("a", "RU"), ("b", "VLMS"), ("c", "20230301")),
        Data("899", "  ", ("a", "Абонемент"), ("j", "Р2 Л33")),
    ]))

    records.append(("том собрания сочинений, 461 с $1", book, [
        Control("001", "VLM-R-000302"),
        Control("005", "20150612093000.0"),
        Data("010", "  ", ("a", "978-5-85360-118-0")),
        Data("100", "  ", ("a", unimarc_100("20150612", "2015", "m", cs))),
        Data("101", "0 ", ("a", "rus")),
        Data("200", "1 ", ("a", "Повести и рассказы"), ("f", "Дарья Ершова"), ("v", "Т. 2")),
        Data("210", "  ", ("a", "Архангельск"), ("c", "Поморская книга"), ("d", "2015")),
        Data("215", "  ", ("a", "448 с."), ("c", "портр.")),
        Data("461", " 0", ("1", [
            Embedded(Control("001", "VLM-R-000390")),
            Embedded(Data("200", "1 ", ("a", "Собрание сочинений"), ("e", "в 5 т."), ("f", "Дарья Ершова"))),
            Embedded(Data("210", "  ", ("a", "Архангельск"), ("c", "Поморская книга"), ("d", "2014–2017"))),
        ])),
        Data("700", " 1", ("a", "Ершова"), ("b", "Д. А."), ("g", "Дарья Андреевна"), ("4", "070")),
        Data("899", "  ", ("a", "Книгохранение"), ("j", "Р2 Е80")),
    ]))

    records.append(("монография, повреждённая запись", book, [
        Control("001", "VLM-R-000303"),
        Control("005", "20190402120000.0"),
        Data("010", "  ", ("a", "978-5-98874-066-1")),
        Data("100", "  ", ("a", unimarc_100("20190402", "2019", "k", cs))),
        Data("200", "1 ", ("a", "Деревянное зодчество Прионежья XVIII–XIX веков"),
             ("f", "Н. В. Плотникова")),
        Data("210", "  ", ("a", "Петрозаводск"), ("c", "Онежский край"), ("d", "2019")),
        Data("215", "  ", ("a", "264 с."), ("c", "ил."), ("d", "29 см")),
        Data("606", "1 ", ("a", "Деревянное зодчество"), ("y", "Прионежье"), ("2", "vlmsh")),
        Data("700", " 1", ("a", "Плотникова"), ("b", "Н. В."), ("4", "070")),
    ]))

    chapters = [
        "Слово о родном крае / от составителя",
        "Сёла и погосты по берегам Свири / А. Г. Мошкин",
        "Старые карты уезда как источник / Л. П. Завьялова",
        "Записки земского врача, 1898–1904 / публ. Е. С. Ракитиной",
        "Промыслы и ремёсла: бондари, гончары, лодочники / В. И. Корюшкин",
        "Народный календарь и обряды / М. А. Сеньшина",
        "Говор приозёрных деревень: словарик / О. Н. Вепсова",
        "Школа в Никольском: сто лет истории / Г. Ф. Учителева",
        "Летопись края, 1917–1991 / сост. А. Г. Мошкин",
        "Указатель имён и названий",
    ]
    records.append(("краеведческий сборник, длинная запись", book, [
        Control("001", "VLM-R-000304"),
        Control("005", "20211210150000.0"),
        Data("010", "  ", ("a", "978-5-91461-227-5"), ("d", "800 экз.")),
        Data("100", "  ", ("a", unimarc_100("20211210", "2021", "k", cs))),
        Data("101", "0 ", ("a", "rus")),
        Data("102", "  ", ("a", "RU")),
        Data("105", "  ", ("a", "ac  z   000yy")),
        Data("200", "1 ", ("a", "Приозёрье"), ("e", "краеведческий сборник"),
             ("f", "сост. и отв. ред. А. Г. Мошкин ; Районный краеведческий музей")),
        Data("210", "  ", ("a", "Лодейное Поле"), ("c", "Районный краеведческий музей"), ("d", "2021")),
        Data("215", "  ", ("a", "528 с."), ("c", "ил., карты, портр."), ("d", "22 см")),
        Data("300", "  ", ("a", "На обложке: «К 95-летию музея»")),
        Data("320", "  ", ("a", "Библиография в примечаниях; указатель имён и названий: с. 510–527")),
        Data("327", "1 ", *[("a", chapter) for chapter in chapters]),
        Data("330", "  ", ("a", "В сборник вошли статьи историков, этнографов и краеведов о сёлах "
                                "Приозёрья, его промыслах, говоре и обрядах, публикации документов из "
                                "местных архивов и воспоминания старожилов. Многие фотографии и карты "
                                "публикуются впервые.")),
        Data("606", "1 ", ("a", "Краеведение"), ("y", "Приозёрье"), ("2", "vlmsh")),
        Data("606", "1 ", ("a", "Народные промыслы"), ("y", "Приозёрье"), ("2", "vlmsh")),
        Data("606", "1 ", ("a", "Диалекты русского языка"), ("x", "Словари"), ("2", "vlmsh")),
        Data("606", "1 ", ("a", "Обряды и праздники"), ("2", "vlmsh")),
        Data("606", "1 ", ("a", "Сельские школы"), ("x", "История"), ("2", "vlmsh")),
        Data("607", "  ", ("a", "Приозёрье"), ("x", "История"), ("2", "vlmsh")),
        Data("610", "0 ", ("a", "земские врачи"), ("a", "бондарное ремесло"), ("a", "погосты")),
        Data("702", " 1", ("a", "Мошкин"), ("b", "А. Г."), ("4", "220"), ("4", "340")),
        Data("712", "02", ("a", "Районный краеведческий музей"), ("4", "570")),
        Data("801", " 0", ("a", "RU"), ("b", "VLMS"), ("c", "20211210")),
        Data("899", "  ", ("a", "Краеведческий отдел"), ("j", "Т3(2Рос-4Лен) П76")),
    ]))

    records.append(("аудиокнига", dict(book, kind="i", pos17_19="   "), [
        Control("001", "VLM-R-000305"),
        Control("005", "20220225110000.0"),
        Data("100", "  ", ("a", unimarc_100("20220225", "2022", "m", cs))),
        Data("200", "1 ", ("a", "Ветер с Онего"), ("b", "Звукозапись"), ("f", "Дарья Ершова ; читает Игорь Звонарёв")),
        Data("210", "  ", ("a", "Москва"), ("c", "Слушай книгу"), ("d", "2022")),
        Data("215", "  ", ("a", "1 электрон. опт. диск (CD-MP3) (9 ч 40 мин)")),
        Data("700", " 1", ("a", "Ершова"), ("b", "Д. А."), ("4", "070")),
        Data("702", " 1", ("a", "Звонарёв"), ("b", "И."), ("4", "590")),
    ]))

    records.append(("статья из сборника, 463 с $1", dict(book, level="a", pos17_19="   "), [
        Control("001", "VLM-R-000306"),
        Control("005", "20220110100000.0"),
        Data("100", "  ", ("a", unimarc_100("20220110", "2021", "k", cs))),
        Data("200", "1 ", ("a", "Промыслы и ремёсла: бондари, гончары, лодочники"), ("f", "В. И. Корюшкин")),
        Data("215", "  ", ("a", "С. 201–236")),
        Data("463", " 1", ("1", [
            Embedded(Control("001", "VLM-R-000304")),
            Embedded(Data("200", "1 ", ("a", "Приозёрье"), ("e", "краеведческий сборник"))),
            Embedded(Data("210", "  ", ("a", "Лодейное Поле"), ("d", "2021"))),
        ])),
        Data("700", " 1", ("a", "Корюшкин"), ("b", "В. И."), ("4", "070")),
    ]))

    records.append(("электронный ресурс", dict(book, kind="l", pos17_19="   "), [
        Control("001", "VLM-R-000307"),
        Control("005", "20230905160000.0"),
        Data("100", "  ", ("a", unimarc_100("20230905", "2023", "k", cs))),
        Data("200", "1 ", ("a", "Карта памятников деревянного зодчества Прионежья"),
             ("b", "Электронный ресурс"), ("f", "Онежский краеведческий центр")),
        Data("210", "  ", ("a", "Петрозаводск"), ("d", "2023")),
        Data("230", "  ", ("a", "Электрон. дан.")),
        Data("856", "4 ", ("u", "http://example.org/onega/wooden-churches/map")),
    ]))

    records.append(("словарь", book, [
        Control("001", "VLM-R-000308"),
        Control("005", "20171030120000.0"),
        Data("010", "  ", ("a", "978-5-02-039966-7")),
        Data("100", "  ", ("a", unimarc_100("20171030", "2017", "k", cs))),
        Data("200", "1 ", ("a", "Словарь рыболовной лексики Онежского озера"),
             ("f", "О. Н. Вепсова")),
        Data("210", "  ", ("a", "Санкт-Петербург"), ("c", "Наука"), ("d", "2017")),
        Data("215", "  ", ("a", "356 с.")),
        Data("606", "1 ", ("a", "Русский язык"), ("x", "Диалекты"), ("x", "Словари"), ("2", "vlmsh")),
        Data("700", " 1", ("a", "Вепсова"), ("b", "О. Н."), ("4", "070")),
    ]))

    return records


# ---------------------------------------------------------------- the files

# Each file: its flavour, the text encoding, its records, and which record (by
# 0-based position) is damaged, how, and with which check code.
SAMPLE_FILES = [
    dict(name="usmarc.mrc", flavour="usmarc", encoding="ascii", records=usmarc_records,
         damaged=3, damage=lambda image: shift_field_length(image, "245", -1), code=9,
         long=2),
    dict(name="unimarc.mrc", flavour="unimarc", encoding="cp1251", records=unimarc_records,
         damaged=3, damage=lambda image: letter_in_directory(image, "215"), code=8,
         long=2),
    dict(name="rusmarc.mrc", flavour="rusmarc", encoding="utf-8", records=rusmarc_records,
         damaged=2, damage=lambda image: shift_field_length(image, "210", 1), code=9,
         long=3),
]


def make_file(sample):
    """The bytes of one sample file, its record images and the Fields-view lines
    of its long record."""
    images = []
    long_lines = 0
    for position, (label, leader, fields) in enumerate(sample["records"]()):
        image = build_record(sample["flavour"], sample["encoding"], leader, fields)
        assert check_record(image) == 0, (sample["name"], label)
        if position == sample["damaged"]:
            image = sample["damage"](image)
            got = check_record(image)
            assert got == sample["code"], (sample["name"], label, got)
        if position == sample["long"]:
            lines = fields_view_lines(sorted(fields, key=lambda f: f.tag), sample["encoding"],
                                      sample["flavour"])
            assert lines > VIEW_ROWS, (sample["name"], label, lines)
            long_lines = lines
            assert len(image) > VIEW_ROWS * RAW_LINE_WIDTH, (sample["name"], label, len(image))
        images.append(image)
    return b"".join(images), images, long_lines


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for sample in SAMPLE_FILES:
        data, images, long_lines = make_file(sample)
        with open(os.path.join(out_dir, sample["name"]), "wb") as out:
            out.write(data)
        sizes = ", ".join(str(len(image)) for image in images)
        print(f"{sample['name']}: {len(images)} records ({sizes} bytes), record "
              f"{sample['damaged'] + 1} damaged (check code {sample['code']}), record "
              f"{sample['long'] + 1} long ({long_lines} lines in the Fields view)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
