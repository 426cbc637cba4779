// File facts through POSIX calls: whether a name has a directory entry of any
// kind (links included, dangling or not), and the length and last-write date of
// an open file.
#include "platform/file_facts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace vellumin {

PackedDate pack_date(int year, int month, int day) {
    int years = year < 1980 ? 0 : (year - 1980 > 127 ? 127 : year - 1980);
    return static_cast<PackedDate>((years << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}

EntryCheck posix_directory_entry(const std::string& name) {
    struct stat st {};
    if (lstat(name.c_str(), &st) == 0) return EntryCheck::Exists;
    return errno == ENOENT || errno == ENOTDIR ? EntryCheck::Missing : EntryCheck::Unknown;
}

PackedDate posix_file_date(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return pack_date(1980, 1, 1);
    std::time_t t = st.st_mtime;
    std::tm local {};
    localtime_r(&t, &local);
    return pack_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::int64_t posix_file_length(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace vellumin
