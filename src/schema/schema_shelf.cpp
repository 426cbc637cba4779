// The schemas' paths and their loading on first use.
#include "schema/schema_shelf.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <map>
#include <mutex>
#include <string_view>

namespace vellumin {

namespace {

constexpr const char* UNIMARC_SCHEMA_NAME = "unimarc.json";
// Where the UNIMARC schema lies beside the binary: in the build tree, and
// relative to an installed binary's bin/ directory.
constexpr std::array<const char*, 2> BESIDE_BINARY = {"/data/schema/", "/../share/vellumin/schema/"};

std::string binary_directory() {
    std::array<char, PATH_MAX> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    const std::string_view binary(path.data(), static_cast<std::size_t>(length));
    const auto slash = binary.rfind('/');
    return slash == std::string_view::npos ? std::string{} : std::string(binary.substr(0, slash));
}

std::string unimarc_schema_path() {
    const std::string directory = binary_directory();
    if (!directory.empty()) {
        for (const char* beside : BESIDE_BINARY) {
            std::string path = directory + beside + UNIMARC_SCHEMA_NAME;
            if (::access(path.c_str(), R_OK) == 0) return path;
        }
    }
    return std::string(VELLUMIN_DATA_DIR "/schema/") + UNIMARC_SCHEMA_NAME;
}

int slot(SchemaFlavour flavour) { return static_cast<int>(flavour); }

// The schemas this process has loaded, by path: a run that reads the same
// file again (a fuzzer's, a test's) finds it parsed. Failures are not kept.
std::shared_ptr<const SchemaLoad> load_once(const std::string& path) {
    static std::mutex guard;
    static std::map<std::string, std::shared_ptr<const SchemaLoad>> loaded;
    const std::lock_guard<std::mutex> lock(guard);
    if (const auto it = loaded.find(path); it != loaded.end()) return it->second;
    auto load = std::make_shared<const SchemaLoad>(load_avram_schema(path));
    if (load->ok()) loaded.emplace(path, load);
    return load;
}

}  // namespace

SchemaFlavour schema_flavour(MarcFormat format) {
    switch (format) {
    case MarcFormat::Unimarc:
    case MarcFormat::Rusmarc:
        return SchemaFlavour::Unimarc;
    case MarcFormat::Usmarc:
    case MarcFormat::Unknown:
        break;
    }
    return SchemaFlavour::Marc21;
}

SchemaPaths installed_schema_paths() {
    return SchemaPaths{MARC21_SCHEMA_PATH, unimarc_schema_path()};
}

const SchemaLoad& shelf_schema(SchemaShelf& shelf, SchemaFlavour flavour) {
    std::shared_ptr<const SchemaLoad>& load = shelf.loads[slot(flavour)];
    if (!load) load = load_once(flavour == SchemaFlavour::Marc21 ? shelf.paths.marc21 : shelf.paths.unimarc);
    return *load;
}

void forget_failed_schema(SchemaShelf& shelf, SchemaFlavour flavour) {
    std::shared_ptr<const SchemaLoad>& load = shelf.loads[slot(flavour)];
    if (load && !load->ok()) load.reset();
}

bool shelf_tried(const SchemaShelf& shelf, SchemaFlavour flavour) {
    return shelf.loads[slot(flavour)] != nullptr;
}

}  // namespace vellumin
