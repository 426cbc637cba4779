// The screen's costs, printed:
//   redraw  - a full redraw of the Fields view of a long record into the cells of
//             the headless platform from its lines, and the layout of those
//             lines, at 80 x 25 and at 300 x 100, median over rounds, for the
//             DOS conversion (code page 866 texts) and the Unicode one (UTF-8
//             texts through NFC);
//   layouts - how many layouts of a record's lines a search match and a Down
//             cost the viewer;
//   bytes   - what the terminal platform sends to the terminal (a pty, read back
//             and counted) for one Down in that record at 80 x 25 and 200 x 60,
//             next to painting the whole screen over a blank one.
// Nothing here is asserted: the figures are for reading side by side.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/startup.h"
#include "marc/byte_stream.h"
#include "marc/marc.h"
#include "platform/headless/headless_platform.h"
#include "platform/terminal/terminal_platform.h"
#include "screen/main_screen.h"
#include "screen/views.h"
#include "viewer/session.h"

namespace vellumin::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int FIELDS = 400;

// An ISO 2709 record of FIELDS fields with two subfields each, texts of about
// 60 characters: ASCII with Cyrillic, in code page 866 or in UTF-8.
std::string long_record(bool utf8) {
    const std::string cyrillic = utf8 ? "\xD0\x9A\xD0\xB0\xD1\x82\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB3" : "\x8A\xA0\xE2\xA0\xAB\xAE\xA3";
    std::string directory, data;
    char entry[16];
    for (int i = 0; i < FIELDS; ++i) {
        std::string field = "10\x1f" "aA title of some length, " + cyrillic + " " + std::to_string(i) +
                            " and a few more words to wrap\x1f" "b" + cyrillic + " / by someone\x1e";
        std::snprintf(entry, sizeof entry, "%03d%04zu%05zu", 500 + i % 400, field.size(), data.size());
        directory += entry;
        data += field;
    }
    const std::size_t base = 24 + directory.size() + 1;
    char leader[32];
    std::snprintf(leader, sizeof leader, "%05zunam  22%05zu   4500", base + data.size() + 1, base);
    return std::string(leader) + directory + "\x1e" + data + "\x1d";
}

std::unique_ptr<MarcRecord> parsed(const std::string& bytes) {
    char path[] = "/tmp/vellumin-screen-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(1);
    lseek(fd, 0, SEEK_SET);
    unlink(path);
    ByteStream file;
    file.adopt(fd, ByteStream::Mode::Read);
    auto record = record_new(detect_format(file));
    read_record(*record, file);
    if (check_record(*record) != CheckResult::Ok) {
        std::fputs("screen_bench: the record does not check\n", stderr);
        std::exit(1);
    }
    parse_record(*record);
    return record;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The redraws of the Fields view before its lines were laid out once: each
// laid the record out down to the page's end as it drew (at 80 x 25 and
// 300 x 100, for the DOS record).
constexpr double DOS_REDRAW_BEFORE_US[2] = {42.5, 262.5};

void redraw(const std::string& bytes, ViewerCharset charset, const char* what, int rounds, const double* before_us) {
    int size = 0;
    for (auto [rows, columns] : {std::pair{25, 80}, std::pair{100, 300}}) {
        auto record = parsed(bytes);
        HeadlessPlatform platform;
        resize_screen(platform.screen(), rows, columns);
        draw_main_screen(platform, "/data/", "long.mrc");
        FieldLines lines;
        std::vector<double> layouts, redraws;
        ViewScroll scroll;
        for (int round = 0; round < rounds; ++round) {
            const Clock::time_point start = Clock::now();
            fields_view_lines(platform.screen(), *record, charset, {}, lines);
            layouts.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        for (int round = 0; round < rounds; ++round) {
            scroll.top = round % 50;
            const Clock::time_point start = Clock::now();
            show_fields_view(platform, lines, scroll);
            redraws.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::printf("redraw of the Fields view, %s, %d x %d: median %.1f us from its lines", what, columns, rows,
                    median(redraws));
        if (before_us != nullptr) std::printf(" (%.1f us before the lines were kept)", before_us[size]);
        std::printf("; their layout %.1f us, once per record, conversion, width and search text; %d rounds\n",
                    median(layouts), rounds);
        ++size;
    }
}

// How many times the viewer lays a record's lines out for one key, counted on
// the headless platform as each key is handed over: Down in a long record, and
// a search whose match is in its last field.
void layouts_per_key(const std::string& long_bytes) {
    char dir[] = "/tmp/vellumin-screen-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::exit(1);
    const std::string path = std::string(dir) + "/keys.mrc";
    const std::string small = "00040nam  2200037   4500001000200000\x1e" "1\x1e\x1d";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(small.data(), 1, small.size(), file);
        std::fwrite(long_bytes.data(), 1, long_bytes.size(), file);
        std::fclose(file);
    }
    HeadlessPlatform platform;
    std::vector<std::uint64_t> counts;
    const auto count = [&counts] { counts.push_back(field_layout_count()); };
    platform.press_after(count, HeadlessPlatform::F7);
    platform.press_text("399 a");  // only the last field holds it, and it is no query
    platform.press(HeadlessPlatform::ENTER);
    platform.press_after(count, HeadlessPlatform::DOWN);
    platform.press_after(count, HeadlessPlatform::ESC);
    std::FILE* out = std::tmpfile();
    run_viewer({"vellumin", path}, [&platform]() -> Platform& { return platform; }, out);
    std::fclose(out);
    std::remove(path.c_str());
    rmdir(dir);
    if (counts.size() != 3) {
        std::printf("layouts per key: the keys did not all arrive\n");
        return;
    }
    std::printf("layouts per key: a search match %llu (3 before the lines were kept), Down %llu (1 before, down to"
                " the page's end)\n",
                static_cast<unsigned long long>(counts[1] - counts[0]),
                static_cast<unsigned long long>(counts[2] - counts[1]));
}

// Everything the terminal has been sent since the last call.
std::size_t drain(int master) {
    std::size_t total = 0;
    char buffer[65536];
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) return total;
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return total;
        total += static_cast<std::size_t>(got);
    }
}

// The child side: the viewer's screen with a long record on the terminal
// platform, whose terminal is the pty. Each typed key lets it go one step on:
// the terminal set up with a blank screen, the whole screen painted over it,
// one Down, then the end.
[[noreturn]] void draw_on_pty(const std::string& record_bytes) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    auto record = parsed(record_bytes);
    TerminalPlatform terminal;
    terminal.begin();
    terminal.read_key();  // the set-up and a blank frame go out while it waits
    draw_main_screen(terminal, "/data/", "long.mrc");
    ViewScroll scroll;
    show_fields_view(terminal, *record, ViewerCharset::Dos, scroll);
    terminal.read_key();  // the whole screen
    scroll.top = 1;
    show_fields_view(terminal, *record, ViewerCharset::Dos, scroll);
    terminal.read_key();  // the Down
    terminal.end();
    std::_Exit(0);
}

int bytes(const std::string& record_bytes, int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        return 1;
    }
    pid_t child = fork();
    if (child == 0) {
        close(master);
        setsid();
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        draw_on_pty(record_bytes);
    }
    close(slave);
    // Each count is what arrives until the terminal is quiet for a while.
    const std::size_t set_up = drain(master);
    std::size_t counts[2] = {};
    for (std::size_t& count : counts) {
        if (write(master, "x", 1) != 1) return 1;
        count = drain(master);
    }
    if (write(master, "x", 1) != 1) return 1;
    drain(master);
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("bytes to the terminal at %d x %d: one Down %zu, the whole screen %zu (after %zu of set-up and"
                " a blank screen)\n",
                columns, rows, counts[1], counts[0], set_up);
    return 0;
}

}  // namespace
}  // namespace vellumin::bench

int main(int argc, char** argv) {
    using namespace vellumin::bench;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string dos = long_record(false), utf8 = long_record(true);
    redraw(dos, vellumin::ViewerCharset::Dos, "DOS (code page 866 texts)", rounds, DOS_REDRAW_BEFORE_US);
    redraw(utf8, vellumin::ViewerCharset::Unicode, "Unicode (UTF-8 texts, NFC)", rounds, nullptr);
    layouts_per_key(dos);
    int code = bytes(dos, 25, 80);
    code |= bytes(dos, 60, 200);
    return code;
}
