// The file being written beside the file it is to replace, for as long as it is
// unfinished. A signal that ends the program removes it, so an interrupted save
// leaves no temporary file behind. One such file at a time: a save writes one.
#pragma once

#include <string>

namespace vellumin {

// Creates the file `name` in the directory open as `directory_fd` (which must
// stay open until release_unfinished_file), only if no entry of that name exists,
// for writing; -1 with errno set on failure. From here until the release, a
// signal that ends the program removes it first.
int create_unfinished_file(int directory_fd, const std::string& name, unsigned mode);
// The file is finished (renamed into place) or already removed: a signal no
// longer touches it.
void release_unfinished_file();
// Removes the unfinished file, if any. Safe in a signal handler.
void remove_unfinished_file();

}  // namespace vellumin
