// How many files of the corpus the viewer opens: each is run with F10 as the
// first key; a file it refuses ends with exit code 1 after its message. The
// number is printed with the files refused, and must not fall below the floor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/program/app_fixture.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

constexpr int OPEN_FLOOR = 350;

std::vector<std::string> manifest_paths(const std::string& corpus) {
    std::ifstream in(corpus + "/MANIFEST.tsv");
    std::vector<std::string> paths;
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::string path = line.substr(0, line.find('\t'));
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

class CorpusOpen : public ViewerRun {};

TEST_F(CorpusOpen, NearlyEveryFileOpens) {
    const std::string corpus = VELLUMIN_CORPUS_DIR;
    struct stat info {};
    if (::stat((corpus + "/MANIFEST.tsv").c_str(), &info) != 0) {
        GTEST_SKIP() << "corpus not found at " << corpus << " (MANIFEST.tsv missing)";
    }
    const std::vector<std::string> paths = manifest_paths(corpus);
    ASSERT_FALSE(paths.empty());
    int opened = 0;
    std::string refused;
    for (const std::string& path : paths) {
        platform = HeadlessPlatform{};
        platform.press(HP::F10);
        if (run_on(corpus + "/" + path) == 0) {
            ++opened;
        } else {
            refused += "  " + path + "\n";
        }
    }
    std::printf("corpus files that open: %d of %zu\n%s", opened, paths.size(), refused.c_str());
    EXPECT_GE(opened, OPEN_FLOOR) << refused;
}

}  // namespace
}  // namespace vellumin::test
