// A batch run in the process, with what it writes to its standard output and
// standard error caught in temporary files.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace vellumin::test {

struct BatchRun {
    int status = -1;
    std::string out;
    std::string err;
};

// All of a file's bytes, from its start.
std::string read_all(std::FILE* file);

// Calls run with a fresh output and error file; its result is the status.
BatchRun caught_output(const std::function<int(std::FILE* out, std::FILE* err)>& run);

}  // namespace vellumin::test
