// Whole-program tests: the viewer runs on the headless platform in a temporary
// working directory, with scripted keys; the tests read the screens it showed
// each time it waited for a key, the tones and the files it left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "support/gzip_data.h"
#include "viewer/session.h"

namespace vellumin::test {

struct FieldParts {
    std::string tag;
    std::string data;  // as stored: indicators, then "\x1f" + code + text per subfield
};

// An ISO 2709 record with the directory in the given order (entry map "4500"
// unless another is given).
std::string marc_record(const std::vector<FieldParts>& fields, const std::string& entry_map = "4500");
// count records whose 001 holds their number, 1 to count.
std::string numbered_records(int count);
// A small sound record whose 245 $a holds text.
std::string titled_record(const std::string& text);

// A session over the file at path, indexed in pieces of piece_size bytes by
// workers workers, for tests of the index and the finder without the screen.
// Fails the test and gives nullptr when the file cannot be opened or indexed.
struct IndexedFile {
    HeadlessPlatform platform;
    Session session{platform};
};
std::unique_ptr<IndexedFile> index_file(const std::string& path, std::size_t piece_size, int workers);

// The options of the DOS start in tag order.
inline const std::vector<std::string> DOS_SORTED = {"--charset", "dos", "--order", "sorted"};

class ViewerRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir() const { return dir_; }
    std::filesystem::path write_file(const std::string& name, const std::string& bytes);
    std::string read_file(const std::string& name) const;

    // Runs the viewer with the arguments; platform keys must be scripted before.
    int run(const std::vector<std::string>& args);
    int run_on(const std::string& file) { return run({"vellumin", file}); }
    // The DOS start in tag order, which the tests of F8's round and of the
    // sorted Fields view start from.
    int run_dos_sorted(const std::string& file) { return run({"vellumin", DOS_SORTED[0], DOS_SORTED[1], DOS_SORTED[2], DOS_SORTED[3], file}); }

    // The screen when the program waited for its i-th key (0-based).
    const TextScreen& screen_at(std::size_t i) const;
    std::size_t waits() const { return platform.snapshots().size(); }
    std::string printed;  // what went to standard output
    HeadlessPlatform platform;
    // Where the run reads its schemas from; where they are installed unless set.
    std::optional<SchemaPaths> schema_paths;

private:
    std::filesystem::path dir_;
    std::filesystem::path old_cwd_;
};

// A field schema of two fields, 001 and 245 (ind1 0 or 1, $a not repeatable),
// for the runs that check records against one.
inline constexpr const char* TITLE_SCHEMA = R"({"fields": {
  "001": {"tag": "001", "label": "Control number", "repeatable": false},
  "245": {"tag": "245", "label": "Title", "repeatable": false,
    "indicator1": {"label": "Added entry", "codes": {"0": {"label": "No"}, "1": {"label": "Yes"}}},
    "indicator2": null,
    "subfields": {"a": {"label": "Title", "repeatable": false}}}
}})";

}  // namespace vellumin::test
