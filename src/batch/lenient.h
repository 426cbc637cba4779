// A damaged record in a batch run: its bytes as they stand, and under
// --lenient the record its readable fields make (marc/readable_fields.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "marc/marc.h"

namespace vellumin {

// The bytes of a record as they stand: through its terminator, or to the end
// of the file for the last one, which the file may end inside.
std::string_view as_it_stands(const BatchRecord& record, std::uint8_t terminator);

// The image of a damaged record's readable fields, read with the separators'
// terminators; empty when none can be read.
std::string readable_image(const BatchRecord& record, const MarcRecord& separators);

}  // namespace vellumin
