/*
 * Cuts a damaged record's bytes out as a view and has the readable-fields reader make a record
 * image from it, with terminators taken from the separators passed in.
 */
#include "batch/lenient.h"

#include <cstring>

#include "marc/readable_fields.h"

namespace vellumin {

std::string_view as_it_stands(const BatchRecord& record, std::uint8_t terminator) {
    const auto available = static_cast<std::size_t>(record.available);
    const void* hit = std::memchr(record.bytes, terminator, available);
    // The + 1 keeps the terminator in the view: a hit at offset 99 gives 100 bytes.
    const std::size_t size =
        hit == nullptr ? available : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - record.bytes) + 1;
    return {reinterpret_cast<const char*>(record.bytes), size};
}

std::string readable_image(const BatchRecord& record, const MarcRecord& separators) {
    return readable_fields(as_it_stands(record, separators.record_terminator), separators.field_terminator,
                           separators.record_terminator)
        .image;
}

}  // namespace vellumin
