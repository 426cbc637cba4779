// The readers of the record formats that are not ISO 2709: MARCXML and
// MARC-in-JSON through libyaz (the XML parsed by libxml2's push parser, each
// record handed out as soon as its end tag is read, so a file of any size is
// read in the memory of one record and every whole record before a break is
// read), and .mrk through MnemonicReader, read a record's lines at a time.
// Each record comes out as an ISO 2709 image that holds every field, subfield
// and text of its source, or as the reason it could not be made one; the
// input itself stops only where its syntax breaks. libyaz, and libxml2 with
// it, are loaded with dlopen on the first use, as for the decoding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "marc/input_format.h"

namespace vellumin {

struct ImportedRecord {
    // ISO 2709; for MARCXML and MARC-in-JSON its texts are UTF-8 and leader/09
    // is "a". Empty when error is set.
    std::string image;
    std::string error;   // why the record could not be converted, for the user
    std::string source;  // the record as the input holds it, when error is set
};

// Where the input stopped being readable; line 0 with an empty what for an
// input read to its end.
struct ImportBreak {
    std::int64_t line = 0;
    std::string what;
};

class RecordImport {
public:
    virtual ~RecordImport() = default;
    // The next record; false at the end of the records, which is the end of
    // the input unless stopped() says where it broke.
    virtual bool next(ImportedRecord& record) = 0;
    const ImportBreak& stopped() const { return stopped_; }

protected:
    ImportBreak stopped_;
};

// A reader of the input open on fd, from its current position, which it reads
// with read() (the descriptor stays open and the caller's). nullptr when
// format is ISO 2709, or when libyaz cannot be loaded (problem then says so).
std::unique_ptr<RecordImport> open_record_import(InputFormat format, int fd, std::string& problem);

}  // namespace vellumin
