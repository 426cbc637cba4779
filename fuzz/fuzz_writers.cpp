// Fuzz target for the record writers: every record of the input is written in
// every export format, and each output is read back by the project's reader
// where it has one. A broken promise traps:
// - ISO 2709 as it stands is the image itself, damaged or not;
// - a stand-in (the record made for converted input that could not be
//   converted) is written in no format, and the output is as it was;
// - every converted output of a sound record: ISO 2709 in UTF-8 checks sound;
//   .mrk reads back into that record (into one refused with its reason when
//   a text holds a separator of ISO 2709, or a tag is LDR or not letters and
//   digits); MARCXML and MARC-in-JSON read back
//   into one record, that record when its texts hold nothing XML leaves out
//   (MARC-in-JSON's reader refuses a data field without subfields); the
//   line format and .mrk hold no control byte but their own line ends;
// - every writer writes what libyaz's printf writers (tests/reference) write,
//   byte for byte, with the same result, and the same start and end.
//
// The first input byte chooses the conversion (VIEWER_ORDER, by its value
// modulo the count) and, with its top bit, that the records are wrapped as
// stand-ins; the rest is the file, cut into records by their length digits.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/record_import.h"
#include "formats/record_writer.h"
#include "marc/input_format.h"
#include "marc/marc.h"
#include "marc/mnemonic.h"
#include "reference/yaz_reference_writer.h"

namespace {

using namespace vellumin;

// Records taken from one input: each is written six times and read back four.
constexpr int RECORDS_PER_RUN = 4;
constexpr std::uint8_t STAND_IN_BIT = 0x80;
constexpr std::size_t LENGTH_DIGITS = 5;

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

// The next record of the file from at: as many bytes as its length digits
// say, or the rest when they are no number or say more.
std::string_view next_record(std::string_view file, std::size_t& at) {
    const std::string_view rest = file.substr(at);
    std::size_t length = 0;
    bool digits = rest.size() >= LENGTH_DIGITS;
    for (std::size_t i = 0; digits && i < LENGTH_DIGITS; ++i) {
        digits = rest[i] >= '0' && rest[i] <= '9';
        if (digits) length = length * 10 + static_cast<std::size_t>(rest[i] - '0');
    }
    if (!digits || length == 0 || length > rest.size()) length = rest.size();
    at += length;
    return rest.substr(0, length);
}

std::unique_ptr<MarcRecord> loaded(std::string_view image) {
    std::unique_ptr<MarcRecord> record = record_new(MarcFormat::Usmarc);
    record->raw = std::make_unique<std::uint8_t[]>(image.size() + 1);
    std::memcpy(record->raw.get(), image.data(), image.size());
    record->raw[image.size()] = 0;
    record->raw_size = static_cast<std::uint32_t>(image.size());
    record->record_length = static_cast<std::uint32_t>(image.size());
    return record;
}

bool sound(std::string_view image) {
    const MarcRecord separators;
    return check_image(separators, reinterpret_cast<const std::uint8_t*>(image.data()),
                       static_cast<std::int64_t>(image.size()))
               .result == CheckResult::Ok;
}

// The records the project's reader gives for text in format; false when one
// of them is refused or the text breaks off.
bool read_back(InputFormat format, const std::string& text, std::vector<std::string>& images) {
    const int fd = memfd_create("fuzz_writers", MFD_CLOEXEC);
    if (fd < 0) std::exit(0);
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(0);
    ::lseek(fd, 0, SEEK_SET);
    std::string problem;
    std::unique_ptr<RecordImport> import = open_record_import(format, fd, problem);
    if (import == nullptr) broken("the reader opens");
    bool whole = true;
    for (ImportedRecord record; import->next(record);) {
        if (!record.error.empty()) whole = false;
        images.push_back(record.image);
    }
    ::close(fd);
    return whole && import->stopped().what.empty();
}

// Whether text holds a control byte (C0, DEL, or C1 as UTF-8) other than the
// line ends given.
bool holds_control(std::string_view text, bool carriage_returns) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (carriage_returns && c == '\r')) continue;
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            return true;
        }
    }
    return false;
}

// What the texts of a sound UTF-8 record hold that a format cannot carry.
struct TextOddities {
    bool xml_cannot = false;  // a C0 control but tab and line ends: MARCXML leaves it out
    bool separator = false;   // a separator of ISO 2709 as text: .mrk writes it, its reader refuses it
    bool no_subfields = false;  // a data field without one: the MARC-in-JSON reader refuses it
    bool mrk_tag = false;     // a tag .mrk cannot hold (LDR, or not letters and digits): its reader refuses it
};

TextOddities text_oddities(std::string_view image) {
    const auto number = [&image](std::size_t at, std::size_t digits) {
        std::size_t value = 0;
        for (std::size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<std::size_t>(image[at + i] - '0');
        return value;
    };
    TextOddities found;
    const std::size_t base = number(12, 5);
    for (std::size_t entry = LEADER_LENGTH; entry + DIRECTORY_ENTRY_LENGTH < base; entry += DIRECTORY_ENTRY_LENGTH) {
        const std::string_view tag = image.substr(entry, 3);
        if (tag == "LDR") found.mrk_tag = true;
        for (const char c : tag) {
            if (static_cast<unsigned char>(c) < 0x20) found.xml_cannot = true;
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) found.mrk_tag = true;
        }
        const bool control = image[entry] == '0' && image[entry + 1] == '0';
        const std::string_view field = image.substr(base + number(entry + 7, 5), number(entry + 3, 4) - 1);
        if (!control) {
            // The writers open no subfield for a lone delimiter.
            bool opened = false;
            for (std::size_t at = field.find(static_cast<char>(SUBFIELD_DELIMITER)); at != std::string_view::npos;
                 at = field.find(static_cast<char>(SUBFIELD_DELIMITER), at + 1)) {
                opened = opened || (at + 1 < field.size() && field[at + 1] != static_cast<char>(SUBFIELD_DELIMITER));
            }
            if (!opened) found.no_subfields = true;
        }
        for (const char c : field) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == RECORD_TERMINATOR || byte == FIELD_TERMINATOR || (control && byte == SUBFIELD_DELIMITER)) {
                found.separator = true;
            }
            if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && (control || byte != SUBFIELD_DELIMITER)) {
                found.xml_cannot = true;
            }
        }
    }
    return found;
}

std::string whole_output(RecordWriter& writer, const std::string& record) { return writer.start() + record + writer.end(); }

void write_stand_in(std::string_view source, ViewerCharset charset) {
    const std::string stand_in = stand_in_record("fuzzed", source);
    if (!is_stand_in(stand_in)) broken("a stand-in is known");
    for (const ExportFormatRow& row : EXPORT_FORMATS) {
        RecordWriter writer(row.format);
        std::string out = "kept";
        if (writer.write(stand_in, charset, out) != WriteResult::StandIn) broken("a stand-in is written in no format");
        if (out != "kept") broken("a stand-in leaves the output as it was");
    }
}

// The writer's output of image against libyaz's, with the result of each.
void same_as_reference(RecordWriter& writer, reference::YazWriter& reference, std::string_view image,
                       ViewerCharset charset) {
    std::string out = "kept";
    std::string expected = "kept";
    if (writer.write(image, charset, out) != reference.write(image, charset, expected)) {
        broken("a writer gives libyaz's result");
    }
    if (out != expected) {
        std::fprintf(stderr, "written:\n");
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fprintf(stderr, "\nlibyaz:\n");
        std::fwrite(expected.data(), 1, expected.size(), stderr);
        std::fprintf(stderr, "\n");
        broken("a writer writes what libyaz writes");
    }
    if (writer.start() != reference.start() || writer.between() != reference.between() ||
        writer.end() != reference.end()) {
        broken("a writer starts and ends its output as libyaz does");
    }
}

void write_everywhere(std::string_view image, ViewerCharset chosen) {
    {
        RecordWriter writer(ExportFormat::Iso2709);
        std::string out;
        const WriteResult result = writer.write(image, chosen, out);
        if (is_stand_in(image)) {
            if (result != WriteResult::StandIn || !out.empty()) broken("a stand-in is written in no format");
            return;
        }
        if (result != WriteResult::Written || out != image) broken("ISO 2709 as it stands is the image");
    }
    if (!sound(image)) {
        // The converted formats take sound records only; what they make of
        // others is libyaz's answer still.
        const ViewerCharset charset = chosen == ViewerCharset::Auto ? ViewerCharset::Unicode : chosen;
        for (const ExportFormatRow& row : EXPORT_FORMATS) {
            if (!converts_texts(row.format)) continue;
            RecordWriter writer(row.format);
            reference::YazWriter reference(row.format);
            same_as_reference(writer, reference, image, charset);
        }
        return;
    }
    std::unique_ptr<MarcRecord> record = loaded(image);
    const ViewerCharset charset = export_charset(*record, chosen);

    std::string utf8;
    RecordWriter utf8_writer(ExportFormat::Utf8);
    const WriteResult utf8_result = utf8_writer.write(image, charset, utf8);
    if (utf8_result == WriteResult::Written && !sound(utf8)) broken("ISO 2709 in UTF-8 checks sound");

    for (const ExportFormatRow& row : EXPORT_FORMATS) {
        if (!converts_texts(row.format)) continue;
        RecordWriter writer(row.format);
        reference::YazWriter reference(row.format);
        if (!writer.ready() || !reference.ready()) std::exit(0);
        std::string out;
        const WriteResult result = writer.write(image, charset, out);
        same_as_reference(writer, reference, image, charset);
        if (row.format == ExportFormat::Utf8) continue;  // written and checked above
        if (result == WriteResult::StandIn || result == WriteResult::NoLibrary) broken("a sound record is written");
        if (result != WriteResult::Written) {
            if (!out.empty()) broken("a refused record leaves the output as it was");
            continue;
        }
        std::vector<std::string> images;
        switch (row.format) {
        case ExportFormat::Mnemonic:
            if (holds_control(out, true)) broken(".mrk holds no control byte");
            if (utf8_result != WriteResult::Written) broken(".mrk and ISO 2709 in UTF-8 refuse alike");
            if (const TextOddities oddities = text_oddities(utf8); oddities.separator || oddities.mrk_tag) {
                if (read_back(InputFormat::Mnemonic, out, images) || images.size() != 1) {
                    broken(".mrk that its reader cannot hold reads back into one refused record");
                }
            } else if (!read_back(InputFormat::Mnemonic, out, images) || images.size() != 1 || images[0] != utf8) {
                broken(".mrk reads back into the UTF-8 record");
            }
            break;
        case ExportFormat::Line:
            if (holds_control(out, false)) broken("the line format holds no control byte");
            break;
        case ExportFormat::MarcXml:
        case ExportFormat::Json: {
            const InputFormat input = row.format == ExportFormat::MarcXml ? InputFormat::MarcXml : InputFormat::MarcJson;
            const bool whole = read_back(input, whole_output(writer, out), images);
            if (images.size() != 1) broken("MARCXML and MARC-in-JSON read back into one record");
            // A record too long for ISO 2709 in UTF-8 is one the reader refuses too.
            if (utf8_result != WriteResult::Written) break;
            const TextOddities oddities = text_oddities(utf8);
            if (row.format == ExportFormat::Json && oddities.no_subfields) break;
            // JSON carries a separator byte inside a text as an escape; its
            // reader refuses such a record, with its reason.
            if (row.format == ExportFormat::Json && oddities.separator) {
                if (whole) broken("a text holding a separator reads back refused");
                break;
            }
            if (!whole) broken("MARCXML and MARC-in-JSON read back");
            if ((row.format == ExportFormat::Json || !oddities.xml_cannot) && images[0] != utf8) {
                broken("MARCXML and MARC-in-JSON read back into the UTF-8 record");
            }
            break;
        }
        case ExportFormat::Iso2709:
        case ExportFormat::Utf8:
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const ViewerCharset charset = VIEWER_ORDER[data[0] % VIEWER_CHOICES];
    const bool stand_ins = (data[0] & STAND_IN_BIT) != 0;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t at = 0;
    for (int i = 0; i < RECORDS_PER_RUN && at < file.size(); ++i) {
        const std::string_view image = next_record(file, at);
        if (stand_ins) {
            write_stand_in(image, charset);
        } else {
            write_everywhere(image, charset);
        }
    }
    return 0;
}
