// How long loading a schema takes, next to reading its bytes: the MARC 21
// schema of libmarc-schema-perl (and the UNIMARC one, when it is built beside
// the binary), parsed into the structs the names and the checks read, the
// first time a run needs them. bench/run.sh runs it.
//
//   schema_bench [ROUNDS]
//
// Prints per schema the medians of ROUNDS loads and of ROUNDS reads of the
// same file into memory (default 21), alternating, in milliseconds, and their
// ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "schema/schema_load.h"
#include "schema/schema_shelf.h"

namespace vellumin::bench {
namespace {

constexpr int DEFAULT_ROUNDS = 21;

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* what, const std::string& path, int rounds) {
    std::vector<double> loads, reads;
    std::size_t fields = 0, bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        Clock::time_point start = Clock::now();
        const SchemaLoad load = load_avram_schema(path);
        loads.push_back(milliseconds_since(start));
        if (!load.ok()) {
            std::printf("schema load, %s: %s cannot be loaded (%s)\n", what, path.c_str(), load.detail.c_str());
            return;
        }
        fields = load.schema.fields.size();
        start = Clock::now();
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::string text(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        reads.push_back(milliseconds_since(start));
        bytes = text.size();
    }
    const double load_ms = median(loads);
    const double read_ms = median(reads);
    std::printf("schema load, %s (%zu bytes, %zu fields): %.2f ms, reading its bytes %.3f ms, ratio %.0f x "
                "(medians of %d)\n",
                what, bytes, fields, load_ms, read_ms, read_ms > 0 ? load_ms / read_ms : 0.0, rounds);
}

}  // namespace
}  // namespace vellumin::bench

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : vellumin::bench::DEFAULT_ROUNDS;
    const vellumin::SchemaPaths paths = vellumin::installed_schema_paths();
    vellumin::bench::measure("MARC 21", paths.marc21, rounds);
    vellumin::bench::measure("UNIMARC", paths.unimarc, rounds);
    return 0;
}
