// libyaz's printf writers as the reference the project's own writers are
// compared with, byte for byte: the record is handed to libyaz field by field,
// its texts decoded exactly as formats/record_writer.cpp decodes them, and
// written by yaz_marc_write_mode as ISO 2709, MARCXML, MARC-in-JSON or libyaz's
// line format (.mrk is the mnemonic form of the ISO 2709 record). For the tests
// and the fuzz target only: the program links none of it.
#pragma once

#include <string>
#include <string_view>

#include "formats/record_writer.h"

struct yaz_marc_t_;
struct wrbuf;

namespace vellumin::reference {

class YazWriter {
public:
    explicit YazWriter(ExportFormat format);
    ~YazWriter();
    YazWriter(const YazWriter&) = delete;
    YazWriter& operator=(const YazWriter&) = delete;

    bool ready() const;
    std::string start() const;
    std::string between() const;
    std::string end();
    // As RecordWriter::write: out is as it was on any result but Written.
    WriteResult write(std::string_view image, ViewerCharset charset, std::string& out);

private:
    WriteResult write_converted(std::string_view image, ViewerCharset charset, std::string& out);

    ExportFormat format_;
    yaz_marc_t_* marc_ = nullptr;
    wrbuf* buffer_ = nullptr;
};

}  // namespace vellumin::reference
