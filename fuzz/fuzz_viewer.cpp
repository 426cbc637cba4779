// Fuzz target for the whole viewer on the headless platform: the input is split
// into a key script and a file image, the file is viewed from a directory of
// its own, and the keys drive every part of the program: the scan, seek_record,
// both views, the conversions, every dialog's key handling and saving.
//
// After every key (each time the program waits for the next one) it must hold:
// - every cell of the screen has been written;
// - once the command loop runs, the counter reads "n / count" with 1 <= n <=
//   count; count stays the same all run and is at most one more than the
//   record terminators in the records viewed (a file whose format was guessed
//   may end in a record without one);
// - nothing in the directory is written but out.mrc and the files of F9
//   (plain files, under the names it offers or names edited from them): the
//   input is unchanged, and no file written beside another is left (a hidden
//   name ending in a dot and six letters or digits);
// - out.mrc is a sequence of whole records viewed, each ending at a
//   terminator and starting right after the one before it, or (for the first
//   record of a file whose format was guessed) inside the first 64 KiB.
// The records viewed are the file's bytes, or, for a file the viewer copies
// (gzip) or converts (MARCXML, MARC-in-JSON, .mrk), what the copy and the
// conversion make of it, found here the way the viewer finds them.
// A broken one traps.
//
// Input: byte 0 chooses what out.mrc is at the start (bits 0-1: none, a copy of
// the first record, a link to the input, a FIFO); byte 1 is the number of key
// bytes that follow; each key byte is one key of KEYS (fuzz/viewer_keys.h).
// The rest is the file. Each run works in a directory of its own, made and
// removed by the run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/startup.h"
#include "platform/headless/headless_platform.h"
#include "records/spool.h"
#include "viewer/session.h"
#include "viewer_keys.h"

namespace {

using namespace vellumin;
namespace fs = std::filesystem;
using HP = HeadlessPlatform;

constexpr std::uint8_t RECORD_END = 0x1D;
constexpr char32_t UNWRITTEN = 0x10FFFD;  // a private-use scalar no drawing produces
constexpr int COUNTER_ROW = 1;
constexpr int COUNTER_BAND_START = 42;

using fuzz::KEY_COUNT;
using fuzz::KEYS;

enum OutputAtStart { NO_OUTPUT = 0, RECORD_COPY = 1, LINK_TO_INPUT = 2, FIFO_OUTPUT = 3 };

[[noreturn]] void broken(const char* invariant, const std::string& detail = "") {
    std::fprintf(stderr, "broken invariant: %s %s\n", invariant, detail.c_str());
    __builtin_trap();
}

// The directory one run works in: made, and made the current directory, when
// the run starts, and removed with everything in it when the run ends, so that
// no process of the fuzzer leaves one behind however it is ended between runs.
class WorkDir {
public:
    WorkDir() : old_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "vellumin-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        fs::current_path(path_);
    }
    ~WorkDir() {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(path_, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path old_;
    fs::path path_;
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr std::size_t GUESSED_START_REACH = 64 * 1024;

struct Run {
    std::string input;
    std::string viewed;  // the records the viewer reads: the input, or its copy or conversion
    std::vector<std::string> spans;  // the pieces between terminators, each with its terminator
    std::vector<std::size_t> starts;
    std::set<std::string> whole_records;
    std::int64_t most_records = 0;
    std::int64_t shown_count = -1;  // the count the counter showed first
    OutputAtStart output = NO_OUTPUT;
    bool output_is_link = false;
};

// The bytes of an open file from its start.
std::string read_fd(int fd) {
    std::string bytes;
    char buffer[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// What the viewer reads of the file at path: the file itself, or the copy of
// gzip data and the records converted from another form, made as the viewer
// makes them.
std::string viewed_records(const fs::path& path) {
    int current = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (current < 0) std::abort();
    std::vector<int> open_files{current};
    if (input_needs_copy(current)) {
        const int copy = open_unlinked_temporary(temporary_directory());
        if (copy < 0) std::abort();
        open_files.push_back(copy);
        spool_input(current, copy);
        current = copy;
    }
    if (const InputFormat format = input_format_of(current); format != InputFormat::Iso2709) {
        const int converted = open_unlinked_temporary(temporary_directory());
        if (converted < 0) std::abort();
        open_files.push_back(converted);
        convert_input(format, current, converted);
        current = converted;
    }
    std::string bytes = read_fd(current);
    for (int fd : open_files) ::close(fd);
    return bytes;
}

// The pieces of the records viewed that end at a record terminator, from the start.
void split(Run& run) {
    std::size_t start = 0;
    while (start < run.viewed.size()) {
        std::size_t end = run.viewed.find(static_cast<char>(RECORD_END), start);
        if (end == std::string::npos) break;
        run.starts.push_back(start);
        run.spans.push_back(run.viewed.substr(start, end - start + 1));
        start = end + 1;
    }
    run.whole_records.insert(run.spans.begin(), run.spans.end());
    run.most_records = static_cast<std::int64_t>(run.spans.size()) + 1;
}

// A piece of out.mrc that ends at a terminator: one record of the input.
bool is_input_record(const Run& run, const std::string& piece) {
    if (run.whole_records.count(piece) != 0) return true;
    for (std::size_t i = 0; i < run.spans.size() && run.starts[i] < GUESSED_START_REACH; ++i) {
        const std::string& span = run.spans[i];
        if (span.size() > piece.size() && span.compare(span.size() - piece.size(), piece.size(), piece) == 0) {
            return true;
        }
    }
    return false;
}


void check_screen(const TextScreen& screen, Run& run) {
    for (const Cell& cell : screen.cells) {
        if (cell.ch == UNWRITTEN) broken("every cell is written");
    }
    std::string band;
    for (int column = COUNTER_BAND_START; column <= screen.columns; ++column) {
        band += static_cast<char>(char_at(screen, COUNTER_ROW, column));
    }
    const std::string::size_type slash = band.rfind(" / ");
    if (slash == std::string::npos) return;  // the command loop has not started
    // "     n / count" ends the row: digits, " / ", digits, and nothing after;
    // with a filter on, "n / matches of count", the numbers with thousands
    // separators.
    const auto is_number = [](const std::string& text) {
        return !text.empty() && text.size() < 26 && text.find_first_not_of("0123456789,") == std::string::npos &&
               text.front() != ',';
    };
    const auto value = [](const std::string& text) {
        long long v = 0;
        for (const char c : text) {
            if (c != ',') v = v * 10 + (c - '0');
        }
        return v;
    };
    std::string::size_type first = slash;
    while (first > 0 && ((band[first - 1] >= '0' && band[first - 1] <= '9') || band[first - 1] == ',')) --first;
    const std::string number = band.substr(first, slash - first);
    std::string rest = band.substr(slash + 3);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    std::string matches;
    std::string count = rest;
    if (const std::string::size_type of = rest.find(" of "); of != std::string::npos) {
        matches = rest.substr(0, of);
        count = rest.substr(of + 4);
        if (!is_number(matches)) broken("the counter reads n / matches of count", band);
    }
    if (!is_number(number) || !is_number(count) || (first != 0 && band[first - 1] != ' ')) {
        broken("the counter reads n / count", band);
    }
    const long long n = value(number);
    const long long shown = value(count);
    const long long among = matches.empty() ? shown : value(matches);
    if (run.shown_count < 0) run.shown_count = shown;
    if (shown != run.shown_count) broken("the record count stays", band);
    if (shown < 1 || shown > run.most_records) broken("the counter counts records of the file", band);
    if (among < 1 || among > shown) broken("the filter's matches are records of the file", band);
    if (n < 1 || n > among) broken("the counter's record is one of them", band);
}

// A name of the form the file written beside another takes: ".NAME.XXXXXX".
bool is_unfinished_name(const std::string& name) {
    constexpr std::size_t SUFFIX = 6;
    if (name.size() < SUFFIX + 3 || name[0] != '.' || name[name.size() - SUFFIX - 1] != '.') return false;
    return std::all_of(name.end() - SUFFIX, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

void check_files(const fs::path& dir, const Run& run) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "in.mrc" || name == "out.mrc") continue;
        if (!entry.is_regular_file() || entry.is_symlink()) broken("F9 writes plain files", name);
        if (is_unfinished_name(name)) broken("no file written beside another is left", name);
    }
    if (read_all(dir / "in.mrc") != run.input) broken("the input is never written");
    if (run.output_is_link || run.output == FIFO_OUTPUT) return;
    const std::string out = read_all(dir / "out.mrc");
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find(static_cast<char>(RECORD_END), start);
        if (end == std::string::npos) broken("out.mrc ends with a whole record");
        if (!is_input_record(run, out.substr(start, end - start + 1))) {
            broken("out.mrc holds whole records of the input");
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const WorkDir work;
    const fs::path& dir = work.path();
    Run run;
    run.output = static_cast<OutputAtStart>(data[0] & 0x03);
    const std::size_t key_bytes = std::min<std::size_t>(data[1], size - 2);
    const std::uint8_t* keys = data + 2;
    run.input.assign(reinterpret_cast<const char*>(keys + key_bytes), size - 2 - key_bytes);

    std::error_code ec;
    write_all(dir / "in.mrc", run.input);
    run.viewed = viewed_records(dir / "in.mrc");
    split(run);
    switch (run.output) {
    case NO_OUTPUT:
        break;
    case RECORD_COPY:
        write_all(dir / "out.mrc", run.spans.empty() ? std::string() : run.spans.front());
        break;
    case LINK_TO_INPUT:
        fs::create_symlink(dir / "in.mrc", dir / "out.mrc", ec);
        run.output_is_link = true;
        break;
    case FIFO_OUTPUT:
        mkfifo((dir / "out.mrc").c_str(), 0600);
        break;
    }

    HeadlessPlatform platform;
    for (Cell& cell : platform.screen().cells) cell.ch = UNWRITTEN;
    for (std::size_t i = 0; i < key_bytes; ++i) {
        platform.press_after(
            [&platform, &run, &dir] {
                check_screen(platform.screen(), run);
                check_files(dir, run);
            },
            KEYS[keys[i] % KEY_COUNT]);
    }
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) return 0;
    run_viewer({"vellumin", "in.mrc"}, [&platform]() -> Platform& { return platform; }, sink);
    std::fclose(sink);
    check_files(dir, run);
    return 0;
}
