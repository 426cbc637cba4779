/*
 * Runs a function against two temporary files and gives back its status with both texts, read only
 * after the function has returned.
 */
#include "support/program/caught_output.h"

namespace vellumin::test {

std::string read_all(std::FILE* file) {
    std::string text;
    // Writing leaves the position at the end, where a read would find nothing.
    std::rewind(file);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

BatchRun caught_output(const std::function<int(std::FILE* out, std::FILE* err)>& run) {
    BatchRun caught;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    caught.status = run(out, err);
    caught.out = read_all(out);
    caught.err = read_all(err);
    std::fclose(out);
    std::fclose(err);
    return caught;
}

}  // namespace vellumin::test
