// The reference writers: libyaz builds each record from the texts decoded here
// and writes it (tests/reference/yaz_reference_writer.h).
#include "reference/yaz_reference_writer.h"

#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>

#include <algorithm>
#include <string>

#include "marc/input_format.h"
#include "marc/iso2709.h"
#include "marc/marc.h"
#include "marc/mnemonic.h"
#include "text/yaz_library.h"

namespace vellumin::reference {

namespace {

using namespace iso2709;

constexpr int CODING_SCHEME_AT = 9;       // leader/09
constexpr char CODING_UNICODE = 'a';
constexpr int INDICATOR_COUNT_AT = 10;    // leader/10
constexpr int IDENTIFIER_LENGTH_AT = 11;  // leader/11: a subfield's delimiter and code
// Every data field is written with two indicators and one-byte codes, as the
// Fields view reads them whatever the leader says, and as MARCXML, MARC-in-JSON
// and .mrk hold them; the leader handed to libyaz says so, because libyaz
// takes leader/11 less one as the length of every code it writes.
constexpr std::size_t WRITTEN_INDICATORS = 2;
constexpr char WRITTEN_INDICATOR_COUNT = '2';
constexpr std::size_t WRITTEN_CODE_LENGTH = 1;
constexpr char WRITTEN_IDENTIFIER_LENGTH = '2';  // the delimiter and the code
constexpr char UNPRINTABLE_CODE = '?';

struct LeaderDigit {
    int at;
    char value;
};
// The entry map's three lengths: libyaz writes the directory with the
// lengths they give, and the record library reads every directory with these.
constexpr LeaderDigit ENTRY_MAP_DIGITS[] = {{20, '4'}, {21, '5'}, {22, '0'}};

// The records of MARC-in-JSON as one array: "[", the records apart by ",", "]".
constexpr const char* JSON_START = "[\n";
constexpr const char* JSON_BETWEEN = ",\n";
constexpr const char* JSON_END = "\n]\n";
// libyaz opens a MARCXML collection with the first record it writes; a writer
// writes one record of its own first, and gives the opening itself, so that
// every writer's records are alike wherever they stand in the output.
constexpr const char* COLLECTION_START = "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n";
constexpr const char* PRIMING_LEADER = "00000nam a2200000 a 4500";
constexpr const char* XML_CARRIAGE_RETURN = "&#13;";

int yaz_mode(ExportFormat format) {
    switch (format) {
    case ExportFormat::MarcXml:
        return YAZ_MARC_MARCXML;
    case ExportFormat::Json:
        return YAZ_MARC_JSON;
    case ExportFormat::Line:
        return YAZ_MARC_LINE;
    case ExportFormat::Iso2709:
    case ExportFormat::Utf8:
    case ExportFormat::Mnemonic:
        break;
    }
    return YAZ_MARC_ISO2709;
}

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

// Printable ASCII shows as itself under every conversion.
bool printable_ascii(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// How a text's control characters (C0, DEL, C1) are written: as they are, in
// the formats that define them (ISO 2709, MARC-in-JSON's escapes; libyaz
// leaves out of MARCXML those XML cannot hold), or as visible mnemonics
// (marc/mnemonic.h), in the line format, which is read by people and
// terminals and has no escapes of its own.
enum class Controls { AsTheyAre, Visible };

// A text as UTF-8 under the conversion, appended to out.
void decode_into(std::string_view text, ViewerCharset charset, Controls controls, DecodedText& scratch,
                 std::string& out) {
    if (printable_ascii(text)) {
        out.append(text);
        return;
    }
    decode_for_display(text, charset, scratch);
    for (const DecodedChar& c : scratch) {
        if (controls == Controls::Visible && is_control_character(c.code_point)) {
            out += control_mnemonic(c.code_point);
        } else {
            append_utf8(out, c.code_point);
        }
    }
}

// Tags, indicators and codes are printable ASCII in every record worth the
// name; one that is not is decoded like a text.
void plain_or_decoded(std::string_view bytes, ViewerCharset charset, Controls controls, DecodedText& scratch,
                      std::string& out) {
    bool ascii = true;
    for (unsigned char c : bytes) ascii = ascii && c < 0x80 && (controls == Controls::AsTheyAre || c >= 0x20);
    if (ascii) {
        out.append(bytes);
    } else {
        decode_into(bytes, charset, controls, scratch, out);
    }
}

}  // namespace

YazWriter::YazWriter(ExportFormat format) : format_(format) {
    if (!converts_texts(format)) return;
    const YazLibrary* yaz = yaz_library();
    if (yaz == nullptr) return;
    marc_ = yaz->marc_create();
    buffer_ = yaz->buffer_alloc();
    yaz->marc_xml(marc_, yaz_mode(format));
    if (format == ExportFormat::MarcXml) {
        yaz->marc_enable_collection(marc_);
        int numbers[6] = {};
        yaz->marc_set_leader(marc_, PRIMING_LEADER, &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4],
                             &numbers[5]);
        yaz->marc_write_mode(marc_, buffer_);
        yaz->buffer_rewind(buffer_);
    }
}

YazWriter::~YazWriter() {
    const YazLibrary* yaz = yaz_library();
    if (yaz == nullptr) return;
    if (marc_ != nullptr) yaz->marc_destroy(marc_);
    if (buffer_ != nullptr) yaz->buffer_destroy(buffer_);
}

bool YazWriter::ready() const { return !converts_texts(format_) || (marc_ != nullptr && buffer_ != nullptr); }

std::string YazWriter::start() const {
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

std::string YazWriter::between() const { return format_ == ExportFormat::Json ? JSON_BETWEEN : ""; }

std::string YazWriter::end() {
    switch (format_) {
    case ExportFormat::Json:
        return JSON_END;
    case ExportFormat::MarcXml: {
        if (!ready()) return {};
        const YazLibrary* yaz = yaz_library();
        yaz->buffer_rewind(buffer_);
        yaz->marc_write_trailer(marc_, buffer_);
        return std::string(wrbuf_buf(buffer_), wrbuf_len(buffer_));
    }
    case ExportFormat::Iso2709:
    case ExportFormat::Utf8:
    case ExportFormat::Line:
    case ExportFormat::Mnemonic:
        break;
    }
    return {};
}

WriteResult YazWriter::write(std::string_view image, ViewerCharset charset, std::string& out) {
    if (is_stand_in(image)) return WriteResult::StandIn;
    if (!converts_texts(format_)) {
        out.append(image);
        return WriteResult::Written;
    }
    if (!ready()) return WriteResult::NoLibrary;
    const std::size_t before = out.size();
    const WriteResult result = write_converted(image, charset, out);
    if (result != WriteResult::Written) out.resize(before);
    return result;
}

WriteResult YazWriter::write_converted(std::string_view image, ViewerCharset charset, std::string& out) {
    const std::size_t base = number_at(image, BASE_OFFSET, NUMBER_DIGITS);
    if (image.size() < static_cast<std::size_t>(LEADER_LENGTH) + 1 || base == NO_NUMBER ||
        base > image.size() || base < static_cast<std::size_t>(LEADER_LENGTH) + 1) {
        return WriteResult::Unsound;
    }
    const YazLibrary& yaz = *yaz_library();
    yaz.marc_reset(marc_);

    std::string leader(image.substr(0, LEADER_LENGTH));
    // The leader is 24 characters of one byte each in every format; a byte
    // that is not printable ASCII is none, and is written as a blank.
    for (char& c : leader) {
        if (c < 0x20 || c > 0x7E) c = ' ';
    }
    leader[CODING_SCHEME_AT] = CODING_UNICODE;
    // libyaz reads the structure of the record it writes from these
    // positions; they say what it writes, whatever the record's own leader says.
    for (const LeaderDigit& digit : ENTRY_MAP_DIGITS) leader[static_cast<std::size_t>(digit.at)] = digit.value;
    leader[INDICATOR_COUNT_AT] = WRITTEN_INDICATOR_COUNT;
    leader[IDENTIFIER_LENGTH_AT] = WRITTEN_IDENTIFIER_LENGTH;
    int numbers[6] = {};
    yaz.marc_set_leader(marc_, leader.c_str(), &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4],
                        &numbers[5]);

    const bool iso2709_image = format_ == ExportFormat::Utf8 || format_ == ExportFormat::Mnemonic;
    // .mrk shows them visibly too, from the ISO 2709 record that holds them as they are.
    const Controls controls = format_ == ExportFormat::Line ? Controls::Visible : Controls::AsTheyAre;
    const char delimiter = static_cast<char>(SUBFIELD_DELIMITER);
    DecodedText scratch;
    std::string tag, text, indicator_text;
    // Measured as libyaz will write the ISO 2709 record: leader, directory and its terminator, fields, terminator.
    std::size_t record_length = static_cast<std::size_t>(LEADER_LENGTH) + 2;
    for (DirectoryCursor directory{image, base - 1}; directory.at_entry(); directory.next()) {
        const std::size_t length = directory.field_length();
        const std::size_t start = directory.field_start();
        if (length == NO_NUMBER || start == NO_NUMBER || length == 0 ||
            base + start + length > image.size()) {
            return WriteResult::Unsound;
        }
        tag.clear();
        plain_or_decoded(directory.tag(), charset, controls, scratch, tag);
        std::string_view field = image.substr(base + start, length - 1);  // without its terminator
        std::size_t field_length = 1;
        if (is_control_tag(directory.tag())) {
            text.clear();
            decode_into(field, charset, controls, scratch, text);
            yaz.marc_add_controlfield(marc_, tag.c_str(), text.data(), text.size());
            field_length += text.size();
        } else {
            const std::size_t first = std::min(field.find(delimiter), field.size());
            // Each indicator is one character of one byte in ISO 2709; one that
            // is not printable ASCII has no such character in UTF-8 and is
            // written as a blank, in every format alike.
            // Built a byte at a time: g++ 12 at -O2 warns of an overlapping copy
            // (-Wrestrict, GCC bug 105329) in an assign from the view.
            indicator_text.clear();
            for (const char c : field.substr(0, std::min(first, WRITTEN_INDICATORS))) {
                indicator_text.push_back(c < 0x20 || c > 0x7E ? ' ' : c);
            }
            indicator_text.resize(WRITTEN_INDICATORS, ' ');
            yaz.marc_add_datafield(marc_, tag.c_str(), indicator_text.data(), indicator_text.size());
            field_length += indicator_text.size();
            std::size_t at = first;
            while (at < field.size()) {
                const std::size_t next = std::min(field.find(delimiter, at + 1), field.size());
                const std::string_view piece = field.substr(at + 1, next - at - 1);
                at = next;
                if (piece.empty()) continue;  // a lone delimiter opens no subfield
                // A code is one byte in ISO 2709, and no XML text holds a control
                // character: a code byte that is not printable ASCII is written
                // as UNPRINTABLE_CODE, in every format alike.
                text.clear();
                for (const char c : piece.substr(0, WRITTEN_CODE_LENGTH)) {
                    text.push_back(c < 0x20 || c > 0x7E ? UNPRINTABLE_CODE : c);
                }
                decode_into(piece.substr(WRITTEN_CODE_LENGTH), charset, controls, scratch, text);
                yaz.marc_add_subfield(marc_, text.data(), text.size());
                field_length += 1 + text.size();
            }
        }
        if (iso2709_image) {
            if (field_length > MAX_FIELD_LENGTH) return WriteResult::TooLong;
            if (tag.size() != TAG_LENGTH) return WriteResult::Unsound;  // a tag of bytes the conversion widened
        }
        record_length += DIRECTORY_ENTRY_LENGTH + field_length;
    }
    if (iso2709_image && record_length > static_cast<std::size_t>(MAX_RECORD_LENGTH)) return WriteResult::TooLong;

    yaz.buffer_rewind(buffer_);
    if (yaz.marc_write_mode(marc_, buffer_) != 0) return WriteResult::Unsound;
    const std::string_view written(wrbuf_buf(buffer_), wrbuf_len(buffer_));
    if (format_ == ExportFormat::Mnemonic) {
        const std::string lines = mnemonic_from_iso2709(written);
        if (lines.empty()) return WriteResult::Unsound;
        out += lines;
    } else if (format_ == ExportFormat::MarcXml) {
        // An XML reader takes a carriage return in text for a line end: a
        // text's own is written as a character reference. libyaz ends its
        // lines with line feeds only, so every one is a text's.
        for (const char c : written) {
            if (c == '\r') {
                out += XML_CARRIAGE_RETURN;
            } else {
                out += c;
            }
        }
    } else if (format_ == ExportFormat::Json && !written.empty() && written.back() == '\n') {
        out.append(written.substr(0, written.size() - 1));  // the array's punctuation follows
    } else {
        out.append(written);
    }
    return WriteResult::Written;
}

}  // namespace vellumin::reference
