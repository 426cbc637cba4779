// The ISO 2709 layout: where the numbers stand in the leader and in a directory
// entry, and the bytes around each field and subfield. One home for the offsets
// that the check, the parser, the stream operations, the editor and the words
// for a damaged record all read; the sizes every user of the record library
// needs are in marc.h.
#pragma once

#include <cstddef>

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
// What a field costs beyond its text: its directory entry and its terminator;
// a subfield: its delimiter and code.
inline constexpr std::size_t HEAD_OVERHEAD = DIRECTORY_ENTRY_LENGTH + 1;
inline constexpr std::size_t SUBFIELD_OVERHEAD = 2;

}  // namespace vellumin::iso2709
