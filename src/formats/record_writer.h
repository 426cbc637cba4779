// Records out: a sound ISO 2709 record written in one of the export formats.
// ISO 2709 as it stands is the image itself. Every other format is Unicode: the
// record's texts are decoded under the conversion given (what the Fields view
// shows under it), written as UTF-8 NFC, and leader/09 is set to "a". The
// writers are our own: a record is walked once from its image into one decoded
// record the writer keeps and reuses, and each format is emitted from it byte
// by byte through escaping tables, as ISO 2709, MARCXML (slim), MARC-in-JSON
// (two-space indented, as libyaz writes it) or the line format; the .mrk form
// is the mnemonic form of the UTF-8 ISO 2709 record (marc/mnemonic.h). The
// fields keep the order the directory lists them in, and the subfields the
// order they stand in. No lock is taken and nothing is formatted with printf.
//
// An output is its start (the XML collection, the JSON array), the records
// with what goes between two of them (JSON's commas), and its end. A writer
// keeps no count of the records: writers of their own may write the records
// of one output side by side, one thread to a writer, and the caller puts
// their pieces together in order.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/convert.h"

namespace vellumin {

struct MarcRecord;

enum class ExportFormat { Iso2709, Utf8, MarcXml, Json, Line, Mnemonic };

struct ExportFormatRow {
    ExportFormat format;
    const char* name;       // the FORMAT of --to
    const char* label;      // the Export dialog's name for it
    const char* file_name;  // the output file it suggests
};

// Index = the format's value, in the Export dialog's order.
inline constexpr std::array<ExportFormatRow, 6> EXPORT_FORMATS = {{
    {ExportFormat::Iso2709, "iso2709", "ISO 2709 as it stands", "export.mrc"},
    {ExportFormat::Utf8, "utf8", "ISO 2709 in UTF-8", "export.mrc"},
    {ExportFormat::MarcXml, "marcxml", "MARCXML", "out.xml"},
    {ExportFormat::Json, "json", "MARC-in-JSON", "out.json"},
    {ExportFormat::Line, "line", "Line format", "out.txt"},
    {ExportFormat::Mnemonic, "mrk", "MarcEdit .mrk", "out.mrk"},
}};

constexpr const ExportFormatRow& export_format_row(ExportFormat format) {
    return EXPORT_FORMATS[static_cast<std::size_t>(format)];
}

// Whether the format's texts are decoded (every format but ISO 2709 as it stands).
constexpr bool converts_texts(ExportFormat format) { return format != ExportFormat::Iso2709; }

// The conversion a record is written under: the one chosen, or for Auto the
// one Auto picks for this record, which is parsed for it (in stored order) when
// it has no nodes yet. The record must have passed check_record.
ViewerCharset export_charset(MarcRecord& record, ViewerCharset chosen);
// Whether an image is printable ASCII and the separators of record only: it
// reads alike under every conversion, and Auto has nothing to decide for it
// (export_charset gives Unicode without parsing it).
bool reads_alike_everywhere(std::string_view image, const MarcRecord& separators);

// Why a record was not written.
enum class WriteResult {
    Written,
    Unsound,  // the image does not hold together (a record that failed check_record)
    TooLong,  // in UTF-8 a field or the record is longer than ISO 2709 can state
    NoLibrary,  // libyaz, which decodes MARC-8 and ISO 5426, could not be loaded
    StandIn,  // the stand-in for a record that could not be converted (marc/input_format.h)
};

// Whether image is a stand-in: what takes the place of a record of converted
// input that could not be made ISO 2709. It is no record, and no writer
// writes it, in any format.
bool is_stand_in(std::string_view image);

class RecordWriter {
public:
    explicit RecordWriter(ExportFormat format);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    ExportFormat format() const { return format_; }
    // False when the format decodes texts and libyaz could not be loaded.
    bool ready() const;

    // What comes before the first record, between two records and after the
    // last: the collection of MARCXML, the array of MARC-in-JSON and its
    // commas; nothing for the other formats.
    std::string start() const;
    std::string between() const;
    std::string end() const;

    // Appends the record, whose image is sound ISO 2709, to out: as it stands,
    // or with its texts decoded under charset (Auto converts like DOS: pass
    // export_charset's answer). ISO 2709 as it stands takes a damaged image
    // too, and copies it. A stand-in is StandIn in every format. On any
    // result but Written, out is as it was.
    WriteResult write(std::string_view image, ViewerCharset charset, std::string& out);

    // The decoded record a writer reuses from one record to the next.
    struct Decoded;

private:
    // The record written into the decoded record's room, then appended to out
    // at once (.mrk: its lines from the UTF-8 record there); false when .mrk
    // finds the record unsound, out as it was.
    bool write_through_room(Decoded& decoded, std::string& out) const;

    ExportFormat format_;
    bool ready_ = true;
    std::unique_ptr<Decoded> decoded_;
};

}  // namespace vellumin
