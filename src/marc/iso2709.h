// The ISO 2709 layout: where the numbers stand in the leader and in a directory
// entry, and the bytes around each field and subfield; the one cursor over a
// directory's entries and the one reading of their numbers. One home for what
// the check, the parser, the stream operations, the editor, the .mrk form, the
// writers and the words for a damaged record all read; the sizes every user of
// the record library needs are in marc.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "marc/marc.h"

namespace vellumin::iso2709 {

inline constexpr int LENGTH_OFFSET = 0;        // leader positions 0-4: record length
inline constexpr int BASE_OFFSET = 12;         // leader positions 12-16: base address of data
inline constexpr int ENTRY_MAP_OFFSET = 20;    // leader positions 20-23: the entry map
inline constexpr int ENTRY_MAP_LENGTH = 4;
inline constexpr int NUMBER_DIGITS = 5;        // record length, base address, a field's start
inline constexpr int ENTRY_LENGTH_OFFSET = 3;  // entry bytes 3-6: field length
inline constexpr int ENTRY_LENGTH_DIGITS = 4;
inline constexpr int ENTRY_START_OFFSET = 7;   // entry bytes 7-11: starting position
inline constexpr std::size_t TAG_LENGTH = 3;   // entry bytes 0-2: the tag
// What a field costs beyond its text: its directory entry and its terminator;
// a subfield: its delimiter and code.
inline constexpr std::size_t HEAD_OVERHEAD = DIRECTORY_ENTRY_LENGTH + 1;
inline constexpr std::size_t SUBFIELD_OVERHEAD = 2;

// What number_at gives where there is no number.
inline constexpr std::size_t NO_NUMBER = std::string_view::npos;

// The number of `digits` decimal digits at `at` in image; NO_NUMBER when one
// of them is not a digit or lies past the image's end.
inline std::size_t number_at(std::string_view image, std::size_t at, int digits) {
    if (at > image.size() || static_cast<std::size_t>(digits) > image.size() - at) return NO_NUMBER;
    std::size_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = image[at + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return NO_NUMBER;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return value;
}

// Whether a tag names a control field: 001 to 009, and 00A... as letters
// stand in local tags.
inline bool is_control_tag(std::string_view tag) { return tag.size() >= 2 && tag[0] == '0' && tag[1] == '0'; }

// The entries of a directory, twelve bytes each from the end of the leader up
// to `end`, the first byte that is no entry (where the directory terminator
// stands): each one's tag, field length and field start. An entry that end or
// the image's end cuts short is none. Reads only inside the image.
struct DirectoryCursor {
    std::string_view image;
    std::size_t end = 0;
    std::size_t entry = LEADER_LENGTH;  // the first byte of the entry at hand

    bool at_entry() const {
        return entry + DIRECTORY_ENTRY_LENGTH <= std::min(end, image.size());
    }
    void next() { entry += DIRECTORY_ENTRY_LENGTH; }
    // The number of entries from the first on.
    std::size_t count() const {
        const std::size_t last = std::min(end, image.size());
        return last > static_cast<std::size_t>(LEADER_LENGTH) ? (last - LEADER_LENGTH) / DIRECTORY_ENTRY_LENGTH : 0;
    }
    std::string_view tag() const { return image.substr(entry, TAG_LENGTH); }
    // Each NO_NUMBER when its digits are not all digits.
    std::size_t field_length() const { return number_at(image, entry + ENTRY_LENGTH_OFFSET, ENTRY_LENGTH_DIGITS); }
    std::size_t field_start() const { return number_at(image, entry + ENTRY_START_OFFSET, NUMBER_DIGITS); }
};

// The directory as the base address (leader positions 12-16) places it: its
// entries end where the directory terminator stands, at base - 1. An image
// whose base address is not five digits has no entries.
inline DirectoryCursor directory_of(std::string_view image) {
    const std::size_t base = number_at(image, BASE_OFFSET, NUMBER_DIGITS);
    return DirectoryCursor{image, base == NO_NUMBER || base == 0 ? 0 : base - 1};
}

}  // namespace vellumin::iso2709
