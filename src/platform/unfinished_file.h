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

// A file with no name in the directory open as `directory_fd`, for writing:
// nothing of it outlives the program, whatever ends it, until it is named.
// -1 with errno set; EOPNOTSUPP where the file system (or a missing /proc)
// makes no such files.
int create_nameless_file(int directory_fd, unsigned mode);
// Gives the nameless file open as fd the name `name` in the directory: where
// no entry of that name stands, or (replace) in place of the entry there,
// through the name `hidden`, which is taken only for that moment. Every signal
// waits meanwhile. False with errno set when the file could not be named.
bool name_nameless_file(int fd, int directory_fd, const std::string& name, const std::string& hidden, bool replace);

}  // namespace vellumin
