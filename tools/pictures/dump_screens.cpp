// Drives the viewer on the headless platform through the screens the README
// shows, and prints their cells: the Fields view of the first record, the raw
// view of it (F4), the viewer selection (F8) over the Fields view, the
// profile window (s), and the line view (v) with the names on (l).
//
// The file is viewed from a scratch directory whose last part is fixed, so that
// the title row, which keeps only the end of a long directory, is the same on
// every machine.
//
// Output, for each screen: a line "screen <name> <rows> <columns>", then one
// line per row with one word per cell: the character's code point in hex (its
// combining marks after it, joined with "+"), "/", the attribute byte in hex.
// The right half of a wide character is "-/<attribute>".
//
// Usage: vellumin_screens <file of records>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/startup.h"
#include "platform/headless/headless_platform.h"
#include "viewer/session.h"

namespace {

namespace fs = std::filesystem;
using vellumin::HeadlessPlatform;

constexpr const char* FIXED_DIRECTORY = "shelf/records";

struct Shot {
    const char* name;
    std::size_t wait;  // the screen as it was at the program's wait for its key number `wait`
};
// Keys: F4 (raw view), F4 (Fields view again), F8 (the selection), Esc, s (the
// profile), Down three times, Esc, v (the line view), l (the names), F10.
constexpr Shot SHOTS[] = {{"fields", 0}, {"raw", 1}, {"viewer", 3}, {"profile", 8}, {"lines", 11}};

void print_screen(const char* name, const vellumin::TextScreen& screen) {
    std::printf("screen %s %d %d\n", name, screen.rows, screen.columns);
    for (int row = 1; row <= screen.rows; ++row) {
        for (int column = 1; column <= screen.columns; ++column) {
            const vellumin::Cell& cell = vellumin::cell_at(screen, row, column);
            if (column > 1) std::putchar(' ');
            if (cell.ch == vellumin::CONTINUATION) {
                std::printf("-");
            } else {
                std::printf("%X", static_cast<unsigned>(cell.ch));
                for (char32_t mark : cell.marks) {
                    if (mark == 0) break;
                    std::printf("+%X", static_cast<unsigned>(mark));
                }
            }
            std::printf("/%02X", cell.attr);
        }
        std::putchar('\n');
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file of records>\n", argv[0]);
        return 2;
    }
    std::error_code error;
    fs::path sample = fs::absolute(argv[1], error);
    std::string pattern = (fs::temp_directory_path(error) / "vellumin-pictures-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("vellumin_screens: mkdtemp");
        return 1;
    }
    fs::path scratch = name.data();
    fs::path directory = scratch / FIXED_DIRECTORY;
    fs::create_directories(directory, error);
    fs::path file = directory / sample.filename();
    fs::copy_file(sample, file, error);
    if (error) {
        std::fprintf(stderr, "vellumin_screens: cannot copy %s: %s\n", sample.c_str(), error.message().c_str());
        fs::remove_all(scratch, error);
        return 1;
    }

    HeadlessPlatform platform;
    platform.keep_snapshots = true;
    for (vellumin::KeyValue key :
         {HeadlessPlatform::F4, HeadlessPlatform::F4, HeadlessPlatform::F8, HeadlessPlatform::ESC,
          HeadlessPlatform::character('s'), HeadlessPlatform::DOWN, HeadlessPlatform::DOWN, HeadlessPlatform::DOWN,
          HeadlessPlatform::ESC, HeadlessPlatform::character('v'), HeadlessPlatform::character('l'),
          HeadlessPlatform::F10}) {
        platform.press(key);
    }
    std::FILE* out = std::tmpfile();
    int code = vellumin::run_viewer({"vellumin", file.string()}, [&]() -> vellumin::Platform& { return platform; },
                                    out != nullptr ? out : stderr);
    if (out != nullptr) std::fclose(out);
    fs::remove_all(scratch, error);
    if (code != 0 || platform.snapshots().size() < 12) {
        std::fprintf(stderr, "vellumin_screens: the viewer ended with %d after %zu waits\n", code,
                     platform.snapshots().size());
        return 1;
    }
    for (const Shot& shot : SHOTS) print_screen(shot.name, platform.snapshots()[shot.wait]);
    return 0;
}
