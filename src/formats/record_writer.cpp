// The record writers. The image is walked here, entry by entry of its
// directory, rather than through the record library's node list: the list
// keeps texts only up to a zero byte and may sort the fields, and a writer must
// give every field in the order it stands. Each text is decoded with
// decode_for_display, so a byte the conversion cannot read is written as the
// U+FFFD the Fields view shows for it. A text of printable ASCII reads alike
// under every conversion and is written from the image itself.
//
// The walk fills the writer's Decoded record: the leader as written, and for
// each field its tag, indicators and subfields as views of the image or of the
// decoded texts. Its buffers keep their room from one record to the next, so a
// worker's writer allocates only while its records grow. A text is cut at its
// first zero byte (which only a decoded text can hold), in every format alike.
#include "formats/record_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "marc/byte_words.h"
#include "marc/input_format.h"
#include "marc/iso2709.h"
#include "marc/marc.h"
#include "marc/mnemonic.h"
#include "text/yaz_library.h"

namespace vellumin {

namespace {

using namespace iso2709;

constexpr std::size_t LEADER_SIZE = LEADER_LENGTH;
constexpr std::size_t CODING_SCHEME_AT = 9;       // leader/09
constexpr char CODING_UNICODE = 'a';
constexpr std::size_t INDICATOR_COUNT_AT = 10;    // leader/10
constexpr std::size_t IDENTIFIER_LENGTH_AT = 11;  // leader/11: a subfield's delimiter and code
// Every data field is written with two indicators and one-byte codes, as the
// Fields view reads them whatever the leader says, and as MARCXML, MARC-in-JSON
// and .mrk hold them; the leader written says so.
constexpr std::size_t WRITTEN_INDICATORS = 2;
constexpr char WRITTEN_INDICATOR_COUNT = '2';
constexpr std::size_t WRITTEN_CODE_LENGTH = 1;
constexpr char WRITTEN_IDENTIFIER_LENGTH = '2';  // the delimiter and the code
constexpr char UNPRINTABLE_CODE = '?';
// Leader positions 5-11 and 17-23 are written as the leader gives them; 0-4
// and 12-16 are the written record's length and base address.
constexpr std::size_t LEADER_MIDDLE_AT = 5;
constexpr std::size_t LEADER_MIDDLE_LENGTH = 7;
constexpr std::size_t LEADER_TAIL_AT = 17;
constexpr std::size_t LEADER_TAIL_LENGTH = 7;

struct LeaderDigit {
    std::size_t at;
    char value;
};
// The entry map's three lengths: the directory is written with them, and the
// record library reads every directory with these.
constexpr LeaderDigit ENTRY_MAP_DIGITS[] = {{20, '4'}, {21, '5'}, {22, '0'}};

// The records of MARC-in-JSON as one array: "[", the records apart by ",", "]".
constexpr const char* JSON_START = "[\n";
constexpr const char* JSON_BETWEEN = ",\n";
constexpr const char* JSON_END = "\n]\n";
constexpr const char* COLLECTION_START = "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n";
constexpr const char* COLLECTION_END = "</collection>\n";

// An escaping table: for each byte, what is written for it; a null entry
// writes the byte itself, an empty one nothing.
using EscapeTable = std::array<const char*, 256>;

// XML 1.0 holds no C0 control but tab and the line ends; a carriage return is
// written as a character reference, as an XML reader takes a raw one in text
// for a line end. Markup characters are entities.
constexpr EscapeTable make_xml_table() {
    EscapeTable table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = "";
    table['\t'] = nullptr;
    table['\n'] = nullptr;
    table['\r'] = "&#13;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    table['&'] = "&amp;";
    table['"'] = "&quot;";
    table['\''] = "&apos;";
    return table;
}
constexpr EscapeTable XML_ESCAPES = make_xml_table();

// JSON strings: the quote and the backslash escaped, C0 controls by their
// short escapes or \u00hh; everything else (UTF-8 included) as it is.
constexpr EscapeTable make_json_table() {
    EscapeTable table{};
    constexpr const char* UNICODE_ESCAPES[0x20] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
    };
    for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = UNICODE_ESCAPES[c];
    table['"'] = "\\\"";
    table['\\'] = "\\\\";
    return table;
}
constexpr EscapeTable JSON_ESCAPES = make_json_table();

using byte_words::EACH_BYTE;
using byte_words::has_byte;
using byte_words::has_less;
using byte_words::WORD_BYTES;

// Whether a byte, or one of a word's eight, may have an entry in the table:
// a word in which none may is passed over at once.
struct XmlMayEscape {
    static constexpr bool byte(std::uint8_t c) {
        return c < 0x20 || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'';
    }
    static constexpr bool word(std::uint64_t w) {
        return (has_less(w, 0x20) | has_byte(w, '<') | has_byte(w, '>') | has_byte(w, '&') | has_byte(w, '"') |
                has_byte(w, '\'')) != 0;
    }
};
struct JsonMayEscape {
    static constexpr bool byte(std::uint8_t c) { return c < 0x20 || c == '"' || c == '\\'; }
    static constexpr bool word(std::uint64_t w) {
        return (has_less(w, 0x20) | has_byte(w, '"') | has_byte(w, '\\')) != 0;
    }
};

// Every byte a table writes otherwise than as it is, the tests let through.
template <typename MayEscape>
constexpr bool covers(const EscapeTable& table) {
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (table[byte] != nullptr && !(MayEscape::byte(byte) && MayEscape::word(EACH_BYTE * byte))) return false;
    }
    return true;
}
static_assert(covers<XmlMayEscape>(XML_ESCAPES));
static_assert(covers<JsonMayEscape>(JSON_ESCAPES));


// The longest escape of every table, and what a record's output may take at
// most beside its texts: each field, each subfield (its code and indicators
// included) and the record's own markup. The room for a record is measured
// with them before it is written.
constexpr std::size_t MOST_ESCAPED = 6;  // "&quot;", "&apos;", "\u001f"
constexpr std::size_t FIELD_ROOM = 192;
constexpr std::size_t SUBFIELD_ROOM = 96;

constexpr bool escapes_within(const EscapeTable& table, std::size_t most) {
    for (const char* escape : table) {
        if (escape != nullptr && std::string_view(escape).size() > most) return false;
    }
    return true;
}
static_assert(escapes_within(XML_ESCAPES, MOST_ESCAPED) && escapes_within(JSON_ESCAPES, MOST_ESCAPED));

// A cursor into room measured beforehand for the worst case: the emitters
// write through it with no check of their own and no call per piece.
struct Cursor {
    char* at;

    template <std::size_t N>
    void put(const char (&text)[N]) {
        std::memcpy(at, text, N - 1);
        at += N - 1;
    }
    void put(std::string_view text) {
        if (text.empty()) return;
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
    void put(char c) { *at++ = c; }
};

// Digits of a number, right-aligned in width with leading zeros.
void append_number(Cursor& out, std::size_t value, std::size_t width) {
    char digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < sizeof digits);
    for (std::size_t i = count; i < width; ++i) out.put('0');
    while (count > 0) out.put(digits[--count]);
}

// text written through the table: runs that need nothing at once, and words
// in which no byte may need anything passed over whole.
template <typename MayEscape>
void put_escaped(Cursor& out, std::string_view text, const EscapeTable& table) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + WORD_BYTES <= text.size()) {
            if (!MayEscape::word(byte_words::word_at(bytes + i))) {
                i += WORD_BYTES;
                continue;
            }
        }
        const std::size_t word_end = std::min(i + WORD_BYTES, text.size());
        for (; i < word_end; ++i) {
            if (!MayEscape::byte(bytes[i])) continue;
            const char* escape = table[bytes[i]];
            if (escape == nullptr) continue;
            out.put(text.substr(run, i - run));
            out.put(std::string_view(escape));
            run = i + 1;
        }
    }
    out.put(text.substr(run));
}

void put_xml(Cursor& out, std::string_view text) { put_escaped<XmlMayEscape>(out, text, XML_ESCAPES); }
void put_json(Cursor& out, std::string_view text) { put_escaped<JsonMayEscape>(out, text, JSON_ESCAPES); }

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr std::uint8_t PRINTABLE_FIRST = 0x20;
constexpr std::uint8_t PRINTABLE_LAST = 0x7E;
constexpr std::size_t RANGE_BLOCK = 32;  // bytes tested together, with no branch between them

// Whether every byte of text lies in [first, last]: a block at a time, each
// block's bytes folded into one answer, so that the loop is made wide.
bool all_in_range(std::string_view text, std::uint8_t first, std::uint8_t last) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t span = static_cast<std::uint8_t>(last - first);
    std::size_t at = 0;
    for (; at + RANGE_BLOCK <= text.size(); at += RANGE_BLOCK) {
        std::uint8_t outside = 0;
        for (std::size_t i = 0; i < RANGE_BLOCK; ++i) {
            outside |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[at + i] - first) > span);
        }
        if (outside != 0) return false;
    }
    std::uint8_t outside = 0;
    for (; at < text.size(); ++at) outside |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[at] - first) > span);
    return outside == 0;
}

// Printable ASCII shows as itself under every conversion.
bool printable_ascii(std::string_view text) { return all_in_range(text, PRINTABLE_FIRST, PRINTABLE_LAST); }

// How a text's control characters (C0, DEL, C1) are written: as they are, in
// the formats that define them (ISO 2709, MARC-in-JSON's escapes; MARCXML
// leaves out those XML cannot hold), or as visible mnemonics (marc/mnemonic.h),
// in the line format, which is read by people and terminals and has no escapes
// of its own.
enum class Controls { AsTheyAre, Visible };

// A text of the written record: bytes of the image, or of the decoded texts.
struct TextRef {
    bool decoded = false;
    std::uint32_t at = 0;
    std::uint32_t size = 0;
};

struct WrittenSubfield {
    char code;
    TextRef text;
};

struct WrittenField {
    TextRef tag;
    bool control = false;
    TextRef data;  // a control field's text
    std::array<char, WRITTEN_INDICATORS> indicators{};
    std::uint32_t first_subfield = 0;  // in Decoded::subfields
    std::uint32_t subfield_end = 0;
};

char printable_or(char c, char instead) { return c < PRINTABLE_FIRST || c > PRINTABLE_LAST ? instead : c; }

}  // namespace

struct RecordWriter::Decoded {
    std::string_view image;
    std::array<char, LEADER_SIZE> leader{};
    std::string texts;  // the decoded texts, one after another
    std::vector<WrittenField> fields;
    std::vector<WrittenSubfield> subfields;
    DecodedText scratch;
    // The room a record is written into before it is appended to the output:
    // grown to the most a record may take, never touched beyond what is written.
    std::unique_ptr<char[]> room;
    std::size_t room_size = 0;

    std::string_view text(const TextRef& ref) const {
        const std::string_view from = ref.decoded ? std::string_view(texts) : image;
        return from.substr(ref.at, ref.size);
    }

    // A text as UTF-8 under the conversion; decoded_size is its whole length,
    // the reference stops at a zero byte.
    TextRef take_text(std::string_view bytes, ViewerCharset charset, Controls controls, std::size_t& decoded_size) {
        if (printable_ascii(bytes)) {
            decoded_size = bytes.size();
            return {false, static_cast<std::uint32_t>(bytes.data() - image.data()),
                    static_cast<std::uint32_t>(bytes.size())};
        }
        const std::size_t at = texts.size();
        decode_for_display(bytes, charset, scratch);
        for (const DecodedChar& c : scratch) {
            if (controls == Controls::Visible && is_control_character(c.code_point)) {
                texts += control_mnemonic(c.code_point);
            } else {
                append_utf8(texts, c.code_point);
            }
        }
        decoded_size = texts.size() - at;
        return cut(at, decoded_size);
    }

    // Tags are printable ASCII in every record worth the name; one that is
    // not is decoded like a text.
    TextRef take_tag(std::string_view bytes, ViewerCharset charset, Controls controls, std::size_t& decoded_size) {
        bool plain = true;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            plain = plain && byte < 0x80 && (controls == Controls::AsTheyAre || byte >= 0x20);
        }
        if (!plain) return take_text(bytes, charset, controls, decoded_size);
        decoded_size = bytes.size();
        const std::size_t zero = std::min(bytes.find('\0'), bytes.size());
        return {false, static_cast<std::uint32_t>(bytes.data() - image.data()), static_cast<std::uint32_t>(zero)};
    }

    TextRef cut(std::size_t at, std::size_t size) const {
        const std::size_t zero = std::min(std::string_view(texts).substr(at, size).find('\0'), size);
        return {true, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(zero)};
    }
};

namespace {

using Decoded = RecordWriter::Decoded;

// The record walked into decoded: Written, or why it cannot be. iso2709_image
// says whether the output is an ISO 2709 record, which has lengths to keep.
WriteResult decode_record(std::string_view image, ViewerCharset charset, Controls controls, bool iso2709_image,
                          Decoded& decoded) {
    const std::size_t base = number_at(image, BASE_OFFSET, NUMBER_DIGITS);
    if (image.size() < LEADER_SIZE + 1 || base == NO_NUMBER || base > image.size() || base < LEADER_SIZE + 1) {
        return WriteResult::Unsound;
    }
    decoded.image = image;
    decoded.texts.clear();
    decoded.fields.clear();
    decoded.subfields.clear();
    // The leader is 24 characters of one byte each in every format; a byte
    // that is not printable ASCII is none, and is written as a blank.
    for (std::size_t i = 0; i < LEADER_SIZE; ++i) decoded.leader[i] = printable_or(image[i], ' ');
    decoded.leader[CODING_SCHEME_AT] = CODING_UNICODE;
    for (const LeaderDigit& digit : ENTRY_MAP_DIGITS) decoded.leader[digit.at] = digit.value;
    decoded.leader[INDICATOR_COUNT_AT] = WRITTEN_INDICATOR_COUNT;
    decoded.leader[IDENTIFIER_LENGTH_AT] = WRITTEN_IDENTIFIER_LENGTH;

    const char delimiter = static_cast<char>(SUBFIELD_DELIMITER);
    // Measured as the ISO 2709 record is written: leader, directory and its
    // terminator, fields, terminator.
    std::size_t record_length = LEADER_SIZE + 2;
    for (DirectoryCursor directory{image, base - 1}; directory.at_entry(); directory.next()) {
        const std::size_t length = directory.field_length();
        const std::size_t start = directory.field_start();
        if (length == NO_NUMBER || start == NO_NUMBER || length == 0 || base + start + length > image.size()) {
            return WriteResult::Unsound;
        }
        WrittenField field;
        std::size_t tag_size = 0;
        field.tag = decoded.take_tag(directory.tag(), charset, controls, tag_size);
        const std::string_view text = image.substr(base + start, length - 1);  // without its terminator
        std::size_t field_length = 1;
        std::size_t size = 0;
        if (is_control_tag(directory.tag())) {
            field.control = true;
            field.data = decoded.take_text(text, charset, controls, size);
            field_length += size;
        } else {
            const std::size_t first = std::min(text.find(delimiter), text.size());
            // Each indicator is one character of one byte in ISO 2709; one that
            // is not printable ASCII has no such character in UTF-8 and is
            // written as a blank, in every format alike.
            const std::string_view head = text.substr(0, std::min(first, WRITTEN_INDICATORS));
            field.indicators.fill(' ');
            for (std::size_t i = 0; i < head.size(); ++i) field.indicators[i] = printable_or(head[i], ' ');
            field_length += WRITTEN_INDICATORS;
            field.first_subfield = static_cast<std::uint32_t>(decoded.subfields.size());
            std::size_t at = first;
            while (at < text.size()) {
                const std::size_t next = std::min(text.find(delimiter, at + 1), text.size());
                const std::string_view piece = text.substr(at + 1, next - at - 1);
                at = next;
                if (piece.empty()) continue;  // a lone delimiter opens no subfield
                // A code is one byte in ISO 2709, and no XML text holds a control
                // character: a code byte that is not printable ASCII is written
                // as UNPRINTABLE_CODE, in every format alike.
                WrittenSubfield subfield{printable_or(piece[0], UNPRINTABLE_CODE), {}};
                subfield.text = decoded.take_text(piece.substr(WRITTEN_CODE_LENGTH), charset, controls, size);
                decoded.subfields.push_back(subfield);
                field_length += 1 + WRITTEN_CODE_LENGTH + size;
            }
            field.subfield_end = static_cast<std::uint32_t>(decoded.subfields.size());
        }
        if (iso2709_image) {
            if (field_length > MAX_FIELD_LENGTH) return WriteResult::TooLong;
            if (tag_size != TAG_LENGTH) return WriteResult::Unsound;  // a tag of bytes the conversion widened
        }
        record_length += DIRECTORY_ENTRY_LENGTH + field_length;
        decoded.fields.push_back(field);
    }
    if (iso2709_image && record_length > static_cast<std::size_t>(MAX_RECORD_LENGTH)) return WriteResult::TooLong;
    return WriteResult::Written;
}

std::string_view leader_of(const Decoded& decoded) {
    return {decoded.leader.data(), decoded.leader.size()};
}

std::size_t iso2709_field_size(const Decoded& decoded, const WrittenField& field) {
    if (field.control) return decoded.text(field.data).size() + 1;
    std::size_t size = WRITTEN_INDICATORS + 1;
    for (std::uint32_t s = field.first_subfield; s < field.subfield_end; ++s) {
        size += 1 + WRITTEN_CODE_LENGTH + decoded.text(decoded.subfields[s].text).size();
    }
    return size;
}

// The base address of the written record: the leader and a directory of an
// entry a field and its terminator.
std::size_t iso2709_base(const Decoded& decoded) {
    return LEADER_SIZE + decoded.fields.size() * static_cast<std::size_t>(DIRECTORY_ENTRY_LENGTH) + 1;
}

std::size_t iso2709_size(const Decoded& decoded) {
    std::size_t size = iso2709_base(decoded) + 1;
    for (const WrittenField& field : decoded.fields) size += iso2709_field_size(decoded, field);
    return size;
}

// ISO 2709 in UTF-8: the leader with the written lengths, a directory entry of
// a tag (three bytes: a shorter one, cut at a zero byte, right-aligned after
// blanks), four digits of length and five of start, the fields each with its
// terminator, the record's.
void emit_iso2709(const Decoded& decoded, Cursor& out) {
    const std::string_view leader = leader_of(decoded);
    const std::size_t base = iso2709_base(decoded);
    append_number(out, iso2709_size(decoded), NUMBER_DIGITS);
    out.put(leader.substr(LEADER_MIDDLE_AT, LEADER_MIDDLE_LENGTH));
    append_number(out, base, NUMBER_DIGITS);
    out.put(leader.substr(LEADER_TAIL_AT, LEADER_TAIL_LENGTH));
    std::size_t start = 0;
    for (const WrittenField& field : decoded.fields) {
        const std::size_t size = iso2709_field_size(decoded, field);
        const std::string_view tag = decoded.text(field.tag).substr(0, TAG_LENGTH);
        for (std::size_t i = tag.size(); i < TAG_LENGTH; ++i) out.put(' ');
        out.put(tag);
        append_number(out, size, ENTRY_LENGTH_DIGITS);
        append_number(out, start, NUMBER_DIGITS);
        start += size;
    }
    out.put(static_cast<char>(FIELD_TERMINATOR));
    for (const WrittenField& field : decoded.fields) {
        if (field.control) {
            out.put(decoded.text(field.data));
        } else {
            out.put(std::string_view(field.indicators.data(), field.indicators.size()));
            for (std::uint32_t s = field.first_subfield; s < field.subfield_end; ++s) {
                out.put(static_cast<char>(SUBFIELD_DELIMITER));
                out.put(decoded.subfields[s].code);
                out.put(decoded.text(decoded.subfields[s].text));
            }
        }
        out.put(static_cast<char>(FIELD_TERMINATOR));
    }
    out.put(static_cast<char>(RECORD_TERMINATOR));
}

// MARCXML slim, one record element of the collection.
void emit_marcxml(const Decoded& decoded, Cursor& out) {
    out.put("<record>\n  <leader>");
    put_xml(out, leader_of(decoded));
    out.put("</leader>\n");
    for (const WrittenField& field : decoded.fields) {
        if (field.control) {
            out.put("  <controlfield tag=\"");
            put_xml(out, decoded.text(field.tag));
            out.put("\">");
            put_xml(out, decoded.text(field.data));
            out.put("</controlfield>\n");
            continue;
        }
        out.put("  <datafield tag=\"");
        put_xml(out, decoded.text(field.tag));
        out.put("\" ind1=\"");
        put_xml(out, std::string_view(&field.indicators[0], 1));
        out.put("\" ind2=\"");
        put_xml(out, std::string_view(&field.indicators[1], 1));
        out.put("\">\n");
        for (std::uint32_t s = field.first_subfield; s < field.subfield_end; ++s) {
            const WrittenSubfield& subfield = decoded.subfields[s];
            out.put("    <subfield code=\"");
            put_xml(out, std::string_view(&subfield.code, 1));
            out.put("\">");
            put_xml(out, decoded.text(subfield.text));
            out.put("</subfield>\n");
        }
        out.put("  </datafield>\n");
    }
    out.put("</record>\n");
}

void put_json_string(Cursor& out, std::string_view text) {
    out.put('"');
    put_json(out, text);
    out.put('"');
}

// MARC-in-JSON, one object of the array, indented by two blanks a level; the
// array's punctuation follows it.
void emit_json(const Decoded& decoded, Cursor& out) {
    out.put("{\n  \"leader\": ");
    put_json_string(out, leader_of(decoded));
    // An array without fields is written closed on its line; one without
    // subfields (below) open on two.
    if (decoded.fields.empty()) {
        out.put(",\n  \"fields\": []\n}");
        return;
    }
    out.put(",\n  \"fields\": [\n");
    bool first_field = true;
    for (const WrittenField& field : decoded.fields) {
        if (!first_field) out.put(",\n");
        first_field = false;
        out.put("    {\n      ");
        put_json_string(out, decoded.text(field.tag));
        if (field.control) {
            out.put(": ");
            put_json_string(out, decoded.text(field.data));
            out.put("\n    }");
            continue;
        }
        out.put(": {\n        \"subfields\": [\n");
        for (std::uint32_t s = field.first_subfield; s < field.subfield_end; ++s) {
            const WrittenSubfield& subfield = decoded.subfields[s];
            if (s != field.first_subfield) out.put(",\n");
            out.put("          {\n            ");
            put_json_string(out, std::string_view(&subfield.code, 1));
            out.put(": ");
            put_json_string(out, decoded.text(subfield.text));
            out.put("\n          }");
        }
        out.put("\n        ],\n        \"ind1\": ");
        put_json_string(out, std::string_view(&field.indicators[0], 1));
        out.put(",\n        \"ind2\": ");
        put_json_string(out, std::string_view(&field.indicators[1], 1));
        out.put("\n      }\n    }");
    }
    out.put("\n  ]\n}");
}

// The line format: the leader, a line a field ("TAG TEXT", or "TAG II" and
// " $C TEXT" a subfield), and an empty line.
void emit_line(const Decoded& decoded, Cursor& out) {
    out.put(leader_of(decoded));
    out.put('\n');
    for (const WrittenField& field : decoded.fields) {
        out.put(decoded.text(field.tag));
        out.put(' ');
        if (field.control) {
            out.put(decoded.text(field.data));
        } else {
            out.put(std::string_view(field.indicators.data(), field.indicators.size()));
            for (std::uint32_t s = field.first_subfield; s < field.subfield_end; ++s) {
                out.put(" $");
                out.put(decoded.subfields[s].code);
                out.put(' ');
                out.put(decoded.text(decoded.subfields[s].text));
            }
        }
        out.put('\n');
    }
    out.put('\n');
}

// The room a record's output may take at most in MARCXML, MARC-in-JSON or the
// line format (in ISO 2709, and for .mrk, it is the record's size): every byte of its texts escaped at the longest, and the room
// of each field and subfield.
std::size_t most_written(const Decoded& decoded) {
    return MOST_ESCAPED * (decoded.image.size() + decoded.texts.size() + LEADER_SIZE) +
           FIELD_ROOM * (decoded.fields.size() + 1) + SUBFIELD_ROOM * decoded.subfields.size();
}

}  // namespace

bool reads_alike_everywhere(std::string_view image, const MarcRecord& separators) {
    // The usual separators, 0x1D to 0x1F, stand just below the blank: one
    // range then holds every byte allowed, a test the compiler makes wide.
    if (separators.record_terminator == RECORD_TERMINATOR && separators.field_terminator == FIELD_TERMINATOR &&
        separators.subfield_delimiter == SUBFIELD_DELIMITER) {
        return all_in_range(image, RECORD_TERMINATOR, PRINTABLE_LAST);
    }
    for (const char byte : image) {
        const auto c = static_cast<std::uint8_t>(byte);
        if ((c < PRINTABLE_FIRST || c > PRINTABLE_LAST) && c != separators.record_terminator &&
            c != separators.field_terminator && c != separators.subfield_delimiter) {
            return false;
        }
    }
    return true;
}

ViewerCharset export_charset(MarcRecord& record, ViewerCharset chosen) {
    if (chosen != ViewerCharset::Auto) return chosen;
    if (record.raw && reads_alike_everywhere({reinterpret_cast<const char*>(record.raw.get()), record.raw_size}, record)) {
        return ViewerCharset::Unicode;
    }
    if (!record.first) {
        record.order = NodeOrder::Stored;
        parse_record(record);
    }
    return decide_auto_charset(record);
}

RecordWriter::RecordWriter(ExportFormat format) : format_(format), decoded_(std::make_unique<Decoded>()) {
    // The writing is the writer's own; the decoding of MARC-8 and ISO 5426 is libyaz's.
    if (converts_texts(format)) ready_ = yaz_library() != nullptr;
}

RecordWriter::~RecordWriter() = default;

bool RecordWriter::ready() const { return ready_; }

std::string RecordWriter::start() const {
    switch (format_) {
    case ExportFormat::Json:
        return JSON_START;
    case ExportFormat::MarcXml:
        return COLLECTION_START;
    case ExportFormat::Iso2709:
    case ExportFormat::Utf8:
    case ExportFormat::Line:
    case ExportFormat::Mnemonic:
        break;
    }
    return {};
}

std::string RecordWriter::between() const { return format_ == ExportFormat::Json ? JSON_BETWEEN : ""; }

std::string RecordWriter::end() const {
    switch (format_) {
    case ExportFormat::Json:
        return JSON_END;
    case ExportFormat::MarcXml:
        return ready_ ? COLLECTION_END : "";
    case ExportFormat::Iso2709:
    case ExportFormat::Utf8:
    case ExportFormat::Line:
    case ExportFormat::Mnemonic:
        break;
    }
    return {};
}

bool is_stand_in(std::string_view image) {
    return stand_in_reason(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()).has_value();
}

bool RecordWriter::write_through_room(Decoded& decoded, std::string& out) const {
    const bool iso2709_image = format_ == ExportFormat::Utf8 || format_ == ExportFormat::Mnemonic;
    const std::size_t most = iso2709_image ? iso2709_size(decoded) : most_written(decoded);
    if (decoded.room_size < most) {
        decoded.room_size = std::max(most, decoded.room_size * 2);
        decoded.room = std::make_unique_for_overwrite<char[]>(decoded.room_size);
    }
    Cursor cursor{decoded.room.get()};
    if (iso2709_image) {
        emit_iso2709(decoded, cursor);
    } else if (format_ == ExportFormat::MarcXml) {
        emit_marcxml(decoded, cursor);
    } else if (format_ == ExportFormat::Json) {
        emit_json(decoded, cursor);
    } else {
        emit_line(decoded, cursor);
    }
    const std::string_view written(decoded.room.get(), static_cast<std::size_t>(cursor.at - decoded.room.get()));
    if (format_ == ExportFormat::Mnemonic) return append_mnemonic(written, out);
    out.append(written);
    return true;
}

WriteResult RecordWriter::write(std::string_view image, ViewerCharset charset, std::string& out) {
    if (is_stand_in(image)) return WriteResult::StandIn;
    if (!converts_texts(format_)) {
        out.append(image);
        return WriteResult::Written;
    }
    if (!ready_) return WriteResult::NoLibrary;
    const bool iso2709_image = format_ == ExportFormat::Utf8 || format_ == ExportFormat::Mnemonic;
    // .mrk shows them visibly too, from the ISO 2709 record that holds them as they are.
    const Controls controls = format_ == ExportFormat::Line ? Controls::Visible : Controls::AsTheyAre;
    Decoded& decoded = *decoded_;
    const WriteResult result = decode_record(image, charset, controls, iso2709_image, decoded);
    if (result != WriteResult::Written) return result;
    return write_through_room(decoded, out) ? WriteResult::Written : WriteResult::Unsound;
}

}  // namespace vellumin
