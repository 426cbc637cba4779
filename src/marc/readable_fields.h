// What can be read of a damaged record: the fields whose directory entries
// are sound (a tag of letters or digits, a length and a start of digits) and
// whose field terminator stands where the entry puts the field's last byte,
// inside the image. They are made into a record of their own, leader and all,
// that passes the structure check; the entries left out are told with why.
// The directory is the one the base address places: where the base address
// is itself wrong, no field can be found, and none is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "marc/marc.h"

namespace vellumin {

// Why a directory entry's field was left out.
enum class EntryFault {
    BadTag,        // a tag byte that is no letter or digit
    NotDigits,     // its length or start is not all digits
    PastTheEnd,    // the field's last byte lies past the image's end
    NoTerminator,  // no field terminator at the field's last byte
    TooLong,       // the fields before it fill the largest record
};

struct SkippedEntry {
    std::size_t number = 0;  // the entry's place in the directory, from 1
    std::string tag;         // its three bytes as they stand
    EntryFault fault = EntryFault::NotDigits;
};

struct ReadableFields {
    // A sound record of the readable fields, in directory order, with the
    // damaged record's leader (its length and base address made anew); empty
    // when no field can be read.
    std::string image;
    std::size_t entries = 0;  // the directory's entries
    std::size_t read = 0;     // the fields in image
    std::vector<SkippedEntry> skipped;
    // Bytes of no whole entry before the directory terminator, left out.
    std::size_t stray_bytes = 0;
    // The leader is cut short, or its base address is not digits, has no
    // directory terminator before it or leaves no whole entry: no field can
    // be found.
    bool base_unsound = false;
};

ReadableFields readable_fields(std::string_view image, std::uint8_t field_terminator = FIELD_TERMINATOR,
                               std::uint8_t record_terminator = RECORD_TERMINATOR);

}  // namespace vellumin
