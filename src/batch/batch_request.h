// What a batch run is asked for: the query, the count or the format, the
// files in order and the copy limit. The command line gives it (cli/options.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/record_writer.h"
#include "marc/marc.h"
#include "records/spool.h"
#include "text/convert.h"

namespace vellumin {

// What a batch run (--find, --to, --check) is asked for. Such a run reads the command line
// only: neither the settings file nor VELLUMIN.
struct BatchRequest {
    std::u32string find;                      // the query as given (--text: the text)
    bool plain_text = false;                  // --text: find is a plain text, never a query
    bool count = false;                       // --count: the number of matches instead of the records
    ViewerCharset charset = ViewerCharset::Auto;  // --charset, or Auto deciding per record
    std::optional<ExportFormat> to;               // --to: the records converted, not copied
    std::vector<std::string> files;               // the files named, in order, "-" for standard input
    std::int64_t copy_limit = DEFAULT_COPY_LIMIT;  // the most a copy of an input takes
    // --profile PLACE: the place as given (the first file word that reads as one,
    // when a file follows it); empty: the tag and subfield table.
    std::string profile_place;
    bool json = false;  // --json: one JSON document
    bool summary = false;  // --check --summary: the counts by kind and place instead of the lines
    bool strict = false;   // --check --strict: the codes the format's users add (OCLC's levels) warned of too
    std::optional<MarcFormat> format;  // --check --format: every record read as this flavour; none: its fields decide
    // --lenient: a damaged record takes part as its readable fields
    // (marc/readable_fields.h), and is left out only when it has none.
    bool lenient = false;
};

}  // namespace vellumin
