// File facts from the POSIX file system, asked by the application directly:
// there is no seam for them, as tests make the files they need.
#pragma once

#include <cstdint>
#include <string>

namespace vellumin {

// Last-write date of a file in the DOS packed form: day in bits 0-4, month in
// bits 5-8, year - 1980 in bits 9-15.
using PackedDate = std::uint16_t;

// Packs a calendar date into the DOS form (years before 1980 give 1980).
PackedDate pack_date(int year, int month, int day);

enum class EntryCheck { Missing, Exists, Unknown };

EntryCheck posix_directory_entry(const std::string& name);  // an entry of any kind
PackedDate posix_file_date(int fd);                         // last-write date, local time
std::int64_t posix_file_length(int fd);                     // -1 when unknown

}  // namespace vellumin
