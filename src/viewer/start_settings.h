// What the viewer starts with: the record, the conversion, the order and a
// first search, and the most a copy of the input takes. The command line, the
// settings file and VELLUMIN give them (cli/options.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "marc/marc.h"
#include "records/spool.h"
#include "text/convert.h"

namespace vellumin {

// What a run starts with when nothing is set: texts read under Auto, record by
// record, and fields and subfields as the record stores them.
struct StartSettings {
    ViewerCharset charset = ViewerCharset::Auto;
    std::int64_t record = 1;
    std::u32string search;  // empty: no search at the start
    NodeOrder order = NodeOrder::Stored;
    bool line_view = false;  // the text view starts in its line layout
    std::optional<MarcFormat> format;  // --format; none: each record's fields decide
    std::int64_t copy_limit = DEFAULT_COPY_LIMIT;  // the most a copy of the input takes
    bool operator==(const StartSettings&) const = default;
};

}  // namespace vellumin
