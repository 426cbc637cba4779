// File facts from the POSIX file system, shared by both platforms.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vellumin {

EntryCheck posix_directory_entry(const std::string& name);
PackedDate posix_file_date(int fd);
std::int64_t posix_file_length(int fd);
std::ptrdiff_t posix_write(int fd, const std::uint8_t* bytes, std::size_t count);

}  // namespace vellumin
