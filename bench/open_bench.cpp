// The viewer's performance questions, answered with its own code: how long
// opening a large file takes next to `cat FILE > /dev/null`, how much memory the
// open needs, and how long moving to the last, the first and the middle record
// of a file of millions of records takes. It also makes the files it measures
// on. bench/run.sh runs it; each subcommand prints plain lines.
//
//   open_bench make-large FILE BYTES   valid USMARC records of 1 to 3 KiB, up to BYTES
//   open_bench make-small FILE COUNT   COUNT small USMARC records
//   open_bench make-tiny FILE BYTES    the shortest records with a field (39 bytes: a
//                                      leader, one directory entry, an empty 001), up
//                                      to BYTES
//   open_bench make-huge FILE BYTES    USMARC records of about 90 KB, one subfield in 20
//                                      holding MARC-8 escapes (Cyrillic), up to BYTES
//   open_bench open FILE               one open in this process (start-up, the scan,
//                                      record 1 shown, F10), the record count it shows
//   open_bench compare FILE LABEL ROUNDS [info|RATIO]
//                                      cat and `open` as child processes, alternating,
//                                      warm-up first; medians, ratio and peak RSS, judged
//                                      against the targets unless "info" is given (RATIO:
//                                      the ratio to judge by, on any number of CPUs); both
//                                      run on the CPUs this process may use, so under
//                                      taskset they share the same ones
//   open_bench jumps FILE LABEL REPEATS
//                                      the scan in this process, then End, Home and the
//                                      middle record through load_record, timed
//   open_bench find FILE search|damaged [CHARSET]
//                                      the scan, then one search for a text in no record
//                                      (or F6) from record 1, the pass timed alone
//   open_bench finders FILE LABEL ROUNDS
//                                      `find` under each conversion measured and F6, as
//                                      child processes next to cat, with peak RSS
//
// Every record written, but the 39-byte ones, carries its number (1-based) in
// 001 as ten digits, so a load can be checked for having fetched the right record. make-* also writes
// FILE.count with the number of records.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/startup.h"
#include "marc/marc.h"
#include "platform/headless/headless_platform.h"
#include "records/record_finder.h"
#include "text/search_text.h"
#include "viewer/session.h"

extern char** environ;

namespace vellumin::bench {
namespace {

constexpr double OPEN_RATIO_TARGET = 0.5;     // open <= 0.5 x cat on a warm cache, with 4 cores or more
constexpr int OPEN_TARGET_CORES = 4;
constexpr double PEAK_RSS_TARGET_MIB = 32.0;  // peak RSS of the open must stay below, workers' buffers included
constexpr int LARGE_TEMPLATES = 400;          // distinct records repeated in the 1 GiB file
constexpr int SMALL_TEMPLATES = 300;
constexpr std::size_t LARGE_MIN_LENGTH = 1024;
constexpr std::size_t LARGE_MAX_LENGTH = 3072;
constexpr std::size_t SMALL_MIN_TITLE = 8;
constexpr std::size_t SMALL_MAX_TITLE = 64;
constexpr int NUMBER_DIGITS = 10;             // 001 holds the record number
constexpr std::size_t WRITE_CHUNK = 1 << 20;  // generator output buffer
constexpr const char* CAT_PROGRAM = "/bin/cat";
constexpr int COUNTER_ROW = 1;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0.0;
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// ---------------------------------------------------------------- records

// A small deterministic generator (64-bit LCG): the files are the same on every run.
struct Lcg {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::size_t between(std::size_t low, std::size_t high) { return low + next() % (high - low + 1); }
};

constexpr const char* WORDS[] = {
    "river",   "harbour", "archive", "winter",  "lantern", "meadow", "survey",  "chronicle",
    "parish",  "valley",  "northern", "coastal", "letters", "journal", "field",  "notes",
    "history", "garden",  "salt",    "stone",   "bridge",  "mill",   "records", "voyage",
};

std::string words(Lcg& rng, std::size_t length) {
    std::string text;
    while (text.size() < length) {
        if (!text.empty()) text += ' ';
        text += WORDS[rng.next() % (sizeof WORDS / sizeof WORDS[0])];
    }
    text.resize(length);
    return text;
}

struct FieldPart {
    std::string tag;
    std::string content;  // without the field terminator
};

std::string data_field(const std::string& indicators, const std::vector<std::pair<char, std::string>>& subfields) {
    std::string content = indicators;
    for (const auto& [code, text] : subfields) {
        content += static_cast<char>(SUBFIELD_DELIMITER);
        content += code;
        content += text;
    }
    return content;
}

// The ISO 2709 image of a USMARC book record with fields in the given (tag) order.
std::string iso2709(const std::vector<FieldPart>& fields) {
    std::string directory;
    std::string data;
    char entry[DIRECTORY_ENTRY_LENGTH + 1];
    for (const FieldPart& field : fields) {
        std::snprintf(entry, sizeof entry, "%3s%04zu%05zu", field.tag.c_str(), field.content.size() + 1, data.size());
        directory += entry;
        data += field.content;
        data += static_cast<char>(FIELD_TERMINATOR);
    }
    const std::size_t base = LEADER_LENGTH + directory.size() + 1;
    const std::size_t length = base + data.size() + 1;
    char leader[LEADER_LENGTH + 1];
    std::snprintf(leader, sizeof leader, "%05zunam  22%05zu i 4500", length, base);
    std::string image = leader;
    image += directory;
    image += static_cast<char>(FIELD_TERMINATOR);
    image += data;
    image += static_cast<char>(RECORD_TERMINATOR);
    return image;
}

// Bytes one more field of this content length adds: its directory entry and terminator.
constexpr std::size_t FIELD_OVERHEAD = DIRECTORY_ENTRY_LENGTH + 1;
constexpr std::size_t NOTE_PREFIX = 4;  // two indicators, delimiter, code
constexpr std::size_t MIN_NOTE_TEXT = 16;

// A record of exactly `length` bytes (1 to 3 KiB): the usual fields of a book,
// then a 520 note whose text makes up the length.
std::string large_record(Lcg& rng, std::size_t length) {
    std::vector<FieldPart> fields = {
        {"001", std::string(NUMBER_DIGITS, '0')},
        {"005", "20240101120000.0"},
        {"008", "240101s2019    enka          000 0 eng d"},
        {"100", data_field("1 ", {{'a', words(rng, rng.between(12, 30))}})},
        {"245", data_field("10", {{'a', words(rng, rng.between(20, 120))}, {'c', words(rng, rng.between(10, 40))}})},
        {"260", data_field("  ", {{'a', "London :"}, {'b', words(rng, rng.between(8, 30))}, {'c', "2019."}})},
        {"300", data_field("  ", {{'a', "312 p. ;"}, {'c', "22 cm."}})},
        {"500", data_field("  ", {{'a', words(rng, rng.between(40, 300))}})},
    };
    const std::size_t subjects = rng.between(1, 6);
    std::vector<FieldPart> tail;
    for (std::size_t i = 0; i < subjects; ++i) {
        tail.push_back({"650", data_field(" 0", {{'a', words(rng, rng.between(8, 40))}, {'x', words(rng, 12)}})});
    }
    fields.push_back({"520", ""});
    const std::size_t note_index = fields.size() - 1;
    fields.insert(fields.end(), tail.begin(), tail.end());
    const std::size_t without_note = iso2709(fields).size() - FIELD_OVERHEAD;  // the empty 520 still counted
    // A template whose other fields came out long gets a short note instead.
    const std::size_t shortest = without_note + FIELD_OVERHEAD + NOTE_PREFIX + MIN_NOTE_TEXT;
    const std::size_t note_text = std::max(length, shortest) - without_note - FIELD_OVERHEAD - NOTE_PREFIX;
    fields[note_index].content = data_field("  ", {{'a', words(rng, note_text)}});
    return iso2709(fields);
}

// A record of 74 to 130 bytes: 001 and a 245 with a short title.
std::string small_record(Lcg& rng) {
    return iso2709({
        {"001", std::string(NUMBER_DIGITS, '0')},
        {"245", data_field("00", {{'a', words(rng, rng.between(SMALL_MIN_TITLE, SMALL_MAX_TITLE))}})},
    });
}

// Offset of the 001 text in an image made by iso2709: 001 is the first field.
std::size_t number_offset(const std::string& image) {
    return static_cast<std::size_t>(std::atoi(image.substr(12, 5).c_str()));
}

void put_number(char* at, std::uint64_t number) {
    for (int i = NUMBER_DIGITS - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
}

// Writes copies of the templates, each with the next record number, until
// `stop(records, bytes, next_length)` says no more; then FILE.count.
template <typename Stop>
int write_records(const std::string& path, const std::vector<std::string>& templates, Stop stop) {
    const std::string partial = path + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "open_bench: can't write %s: %s\n", partial.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<std::size_t> offsets;
    for (const std::string& t : templates) offsets.push_back(number_offset(t));
    std::string chunk;
    chunk.reserve(WRITE_CHUNK + LARGE_MAX_LENGTH);
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    Lcg order{12345};
    bool ok = true;
    for (;;) {
        const std::size_t pick = order.next() % templates.size();
        const std::string& image = templates[pick];
        if (stop(records, bytes, image.size())) break;
        const std::size_t at = chunk.size();
        chunk += image;
        put_number(chunk.data() + at + offsets[pick], ++records);
        bytes += image.size();
        if (chunk.size() >= WRITE_CHUNK) {
            ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
            chunk.clear();
        }
    }
    ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "open_bench: writing %s failed\n", path.c_str());
        return 1;
    }
    std::FILE* count = std::fopen((path + ".count").c_str(), "w");
    if (count == nullptr) return 1;
    std::fprintf(count, "%" PRIu64 "\n", records);
    std::fclose(count);
    std::printf("wrote %s: %" PRIu64 " records, %" PRIu64 " bytes\n", path.c_str(), records, bytes);
    return 0;
}

int make_large(const std::string& path, std::uint64_t target_bytes) {
    Lcg rng{2709};
    std::vector<std::string> templates;
    for (int i = 0; i < LARGE_TEMPLATES; ++i) {
        templates.push_back(large_record(rng, rng.between(LARGE_MIN_LENGTH, LARGE_MAX_LENGTH)));
    }
    return write_records(path, templates, [target_bytes](std::uint64_t, std::uint64_t bytes, std::size_t next) {
        return bytes + next > target_bytes;
    });
}

int make_small(const std::string& path, std::uint64_t target_records) {
    Lcg rng{1970};
    std::vector<std::string> templates;
    for (int i = 0; i < SMALL_TEMPLATES; ++i) templates.push_back(small_record(rng));
    return write_records(path, templates, [target_records](std::uint64_t records, std::uint64_t, std::size_t) {
        return records >= target_records;
    });
}

constexpr int HUGE_TEMPLATES = 40;
constexpr std::size_t HUGE_FIELDS = 11;              // 505 fields of some 8 KB each
constexpr std::size_t HUGE_SUBFIELDS_PER_FIELD = 80;
constexpr std::size_t HUGE_SUBFIELD_TEXT = 96;
constexpr std::size_t HUGE_ESCAPE_EVERY = 20;  // one subfield in 20 switches to Cyrillic and back
constexpr const char* CYRILLIC_BY_ESCAPE = "\x1b(NpRIWET\x1b(B";

// A record of about 90 KB whose texts need decoding as MARC-8 wherever they
// hold an escape, as a long contents note in a catalogue of Slavic books does.
std::string huge_record(Lcg& rng) {
    std::vector<FieldPart> fields = {
        {"001", std::string(NUMBER_DIGITS, '0')},
        {"245", data_field("10", {{'a', words(rng, rng.between(20, 80))}})},
    };
    std::size_t count = 0;
    for (std::size_t f = 0; f < HUGE_FIELDS; ++f) {
        std::vector<std::pair<char, std::string>> subfields;
        for (std::size_t i = 0; i < HUGE_SUBFIELDS_PER_FIELD; ++i) {
            std::string text = words(rng, HUGE_SUBFIELD_TEXT);
            if (++count % HUGE_ESCAPE_EVERY == 0) text.replace(text.size() / 2, 0, CYRILLIC_BY_ESCAPE);
            subfields.push_back({i % 2 == 0 ? 't' : 'r', text});
        }
        fields.push_back({"505", data_field("00", subfields)});
    }
    return iso2709(fields);
}

int make_huge(const std::string& path, std::uint64_t target_bytes) {
    Lcg rng{505};
    std::vector<std::string> templates;
    for (int i = 0; i < HUGE_TEMPLATES; ++i) templates.push_back(huge_record(rng));
    return write_records(path, templates, [target_bytes](std::uint64_t, std::uint64_t bytes, std::size_t next) {
        return bytes + next > target_bytes;
    });
}

int make_tiny(const std::string& path, std::uint64_t target_bytes) {
    const std::string image = iso2709({{"001", ""}});
    std::string chunk;
    for (std::size_t i = 0; i < WRITE_CHUNK / image.size(); ++i) chunk += image;
    const std::string partial = path + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "open_bench: can't write %s: %s\n", partial.c_str(), std::strerror(errno));
        return 1;
    }
    const std::uint64_t records = target_bytes / image.size();
    bool ok = true;
    for (std::uint64_t left = records; left > 0 && ok;) {
        const std::uint64_t now = std::min<std::uint64_t>(left, chunk.size() / image.size());
        ok = std::fwrite(chunk.data(), image.size(), now, out) == now;
        left -= now;
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "open_bench: writing %s failed\n", path.c_str());
        return 1;
    }
    std::FILE* count = std::fopen((path + ".count").c_str(), "w");
    if (count == nullptr) return 1;
    std::fprintf(count, "%" PRIu64 "\n", records);
    std::fclose(count);
    std::printf("wrote %s: %" PRIu64 " records of %zu bytes\n", path.c_str(), records, image.size());
    return 0;
}

std::int64_t expected_count(const std::string& path) {
    std::FILE* in = std::fopen((path + ".count").c_str(), "r");
    if (in == nullptr) return -1;
    long long count = -1;
    if (std::fscanf(in, "%lld", &count) != 1) count = -1;
    std::fclose(in);
    return count;
}

// ---------------------------------------------------------------- one open

// The record count as the counter in row 1 shows it ("%6li / %li"), or -1.
std::int64_t shown_count(const TextScreen& screen) {
    std::string row;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) row += static_cast<char>(char_at(screen, COUNTER_ROW, column));
    const std::size_t slash = row.rfind(" / ");
    if (slash == std::string::npos) return -1;
    return std::atoll(row.c_str() + slash + 3);
}

// The high-water mark of this process's resident set since its exec, in MiB
// (VmHWM), or -1. Unlike ru_maxrss it leaves out the spawning parent, whose
// memory the child shares until its exec.
double peak_rss_mib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1.0;
    char line[256];
    double kib = -1.0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
    }
    std::fclose(status);
    return kib < 0.0 ? -1.0 : kib / 1024.0;
}

// The viewer as a user starts it: start-up, the scan, record 1 shown; F10 is
// pressed when the program first waits for a key, so nothing interrupts the scan.
int open_once(const std::string& path) {
    HeadlessPlatform platform;
    platform.keep_snapshots = true;
    platform.press(HeadlessPlatform::F10);
    const Clock::time_point start = Clock::now();
    const int code = run_viewer({"vellumin", path}, [&platform]() -> Platform& { return platform; }, stderr);
    const double elapsed = seconds_since(start);
    if (platform.snapshots().empty()) {
        std::printf("exit %d, never waited for a key\n", code);
        return 1;
    }
    std::printf("exit %d records %" PRId64 " seconds %.6f peak_rss_mib %.2f\n", code,
                shown_count(platform.snapshots().front()), elapsed, peak_rss_mib());
    return code;
}

// ---------------------------------------------------------------- child processes

struct ChildRun {
    bool ok = false;
    double seconds = 0.0;
    double max_rss_mib = 0.0;
    std::string output;
};

// Runs argv as a child with stdout to a pipe (or /dev/null) and stdin from
// /dev/null; wall time from spawn to exit and the child's peak RSS.
ChildRun run_child(const std::vector<std::string>& args, bool capture) {
    ChildRun run;
    int pipe_fds[2] = {-1, -1};
    if (capture && pipe(pipe_fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (capture) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (capture) {
        close(pipe_fds[1]);
        if (spawned == 0) {
            char buf[512];
            ssize_t got;
            while ((got = read(pipe_fds[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<std::size_t>(got));
        }
        close(pipe_fds[0]);
    }
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = seconds_since(start);
    run.max_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::string self_path() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "open_bench";
    buf[n] = '\0';
    return buf;
}

// "target ...: met" for a judged figure; a figure measured for information says so.
std::string verdict(bool judged, const char* target, bool met) {
    if (!judged) return "for information";
    return std::string("target ") + target + ": " + (met ? "met" : "NOT met");
}

// The CPUs this process may run on (a taskset narrows them).
int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

// judge: "" for the default target (on OPEN_TARGET_CORES CPUs or more), "info",
// or the ratio to judge by on any number of CPUs.
int compare(const std::string& path, const std::string& label, int rounds, const std::string& judge) {
    const std::int64_t expected = expected_count(path);
    const std::vector<std::string> cat_args = {CAT_PROGRAM, path};
    const std::vector<std::string> open_args = {self_path(), "open", path};
    std::vector<double> cat_times;
    std::vector<double> open_times;
    double peak_rss = 0.0;  // the viewer's own VmHWM
    double max_rss = 0.0;   // ru_maxrss of the viewer child, the spawning parent included
    double cat_rss = 0.0;
    // Round 0 warms the page cache and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        const bool open_first = round % 2 == 1;  // alternate which one goes first
        ChildRun cat_run;
        ChildRun open_run;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == open_first) {
                open_run = run_child(open_args, true);
            } else {
                cat_run = run_child(cat_args, false);
            }
        }
        long long shown = -1;
        double inside = 0.0;
        double own_rss = -1.0;
        int exit_code = -1;
        std::sscanf(open_run.output.c_str(), "exit %d records %lld seconds %lf peak_rss_mib %lf", &exit_code, &shown,
                    &inside, &own_rss);
        if (!cat_run.ok || !open_run.ok || shown != expected) {
            std::printf("open %s: round %d failed (cat %s, viewer %s, records shown %lld, expected %" PRId64 ")\n",
                        label.c_str(), round, cat_run.ok ? "ok" : "failed", open_run.ok ? "ok" : "failed", shown,
                        expected);
            return 1;
        }
        if (round == 0) continue;
        cat_times.push_back(cat_run.seconds);
        open_times.push_back(open_run.seconds);
        peak_rss = std::max(peak_rss, own_rss);
        max_rss = std::max(max_rss, open_run.max_rss_mib);
        cat_rss = std::max(cat_rss, cat_run.max_rss_mib);
        std::printf("  round %d: viewer %.3f s (%.3f s inside run_viewer), cat %.3f s\n", round, open_run.seconds,
                    inside, cat_run.seconds);
    }
    const double viewer = median(open_times);
    const double cat = median(cat_times);
    const double ratio = cat > 0.0 ? viewer / cat : 0.0;
    const bool judged = judge != "info";
    const double ratio_target = judge.empty() || !judged ? OPEN_RATIO_TARGET : std::atof(judge.c_str());
    char target[32];
    std::snprintf(target, sizeof target, "<= %.1f", ratio_target);
    const int cores = usable_cpus();
    const bool cores_enough = !judge.empty() || cores >= OPEN_TARGET_CORES;
    std::printf("open %s: viewer %.3f s, cat %.3f s, ratio %.2f on %d CPUs (medians of %d rounds; %s)\n",
                label.c_str(), viewer, cat, ratio, cores, rounds,
                verdict(judged && cores_enough, target, ratio <= ratio_target).c_str());
    const double worst = std::max(peak_rss, max_rss);  // judge by the larger reading
    std::snprintf(target, sizeof target, "< %.0f MiB", PEAK_RSS_TARGET_MIB);
    std::printf("peak RSS open %s: %.1f MiB VmHWM, %.1f MiB ru_maxrss (cat %.1f MiB ru_maxrss; %s)\n", label.c_str(),
                peak_rss, max_rss, cat_rss,
                verdict(judged, target, peak_rss >= 0.0 && worst < PEAK_RSS_TARGET_MIB).c_str());
    return 0;
}

// ---------------------------------------------------------------- finders

constexpr const char* ABSENT_TEXT = "qzxjvk absent";  // in no record the generators write
constexpr double SEARCH_RATIO_TARGET = 2.0;       // DOS, Win, UTF-8, Unicode, and F6
constexpr double DECODING_RATIO_TARGET = 10.0;    // MARC-8, Auto: every record decoded
constexpr double FINDER_RSS_TARGET_MIB = 32.0;

struct FinderCase {
    const char* label;
    const char* kind;     // "search" or "damaged"
    const char* charset;  // for a search
    double target;
};
constexpr FinderCase FINDER_CASES[] = {
    {"search DOS", "search", "DOS", SEARCH_RATIO_TARGET},
    {"search Win", "search", "Win", SEARCH_RATIO_TARGET},
    {"search UTF-8", "search", "UTF-8", SEARCH_RATIO_TARGET},
    {"search Unicode", "search", "Unicode", SEARCH_RATIO_TARGET},
    {"search MARC-8", "search", "MARC-8", DECODING_RATIO_TARGET},
    {"search ISO 5426", "search", "ISO 5426", DECODING_RATIO_TARGET},
    {"search Win-1251 full", "search", "Win-1251 full", SEARCH_RATIO_TARGET},
    {"search Latin-1", "search", "Latin-1", SEARCH_RATIO_TARGET},
    {"search KOI8-R", "search", "KOI8-R", SEARCH_RATIO_TARGET},
    {"search Auto", "search", "Auto", DECODING_RATIO_TARGET},
    {"F6 (no damaged record)", "damaged", "", SEARCH_RATIO_TARGET},
};

ViewerCharset charset_named(const std::string& name) {
    struct Named {
        const char* name;
        ViewerCharset charset;
    };
    constexpr Named NAMES[] = {{"DOS", ViewerCharset::Dos},         {"Win", ViewerCharset::Win},
                               {"UTF-8", ViewerCharset::Utf8},      {"Auto", ViewerCharset::Auto},
                               {"Unicode", ViewerCharset::Unicode}, {"MARC-8", ViewerCharset::Marc8},
                               {"ISO 5426", ViewerCharset::Iso5426}, {"Win-1251 full", ViewerCharset::Win1251},
                               {"Latin-1", ViewerCharset::Latin1},  {"KOI8-R", ViewerCharset::Koi8r}};
    for (const Named& n : NAMES) {
        if (name == n.name) return n.charset;
    }
    return ViewerCharset::Dos;
}

// In this process: the scan, then one search for the absent text (or F6) from
// record 1, timed alone; the result must be "not found".
int find_once(const std::string& path, const std::string& kind, const std::string& charset_name) {
    HeadlessPlatform platform;
    Session session(platform);
    if (!session.file.stream.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE)) return 1;
    session.file.size = posix_file_length(session.file.stream.fd());
    session.file.record = record_new(detect_format(session.file.stream));
    if (!session.file.record || build_index(session) != WorkEnd::Done) return 1;
    session.record_no = 1;
    const ViewerCharset charset = charset_named(charset_name);
    std::u32string query;
    for (const char* c = ABSENT_TEXT; *c != '\0'; ++c) query += static_cast<char32_t>(*c);
    const Clock::time_point start = Clock::now();
    const FindResult found = kind == "damaged"
                                 ? find_record(session, damaged_test(*session.file.record))
                                 : find_record(session, search_test(*session.file.record, charset, fold_text(query)));
    const double elapsed = seconds_since(start);
    std::printf("found %d seconds %.6f peak_rss_mib %.2f\n", found.kind == FindResult::Kind::Found ? 1 : 0, elapsed,
                peak_rss_mib());
    return found.kind == FindResult::Kind::NotFound ? 0 : 1;
}

int finders(const std::string& path, const std::string& label, int rounds) {
    std::printf("finders on %s, %d CPUs; the time of one pass over every record, in process, next to cat:\n",
                label.c_str(), usable_cpus());
    for (const FinderCase& c : FINDER_CASES) {
        const std::vector<std::string> cat_args = {CAT_PROGRAM, path};
        const std::vector<std::string> find_args = {self_path(), "find", path, c.kind, c.charset};
        std::vector<double> cat_times;
        std::vector<double> find_times;
        double peak_rss = 0.0;
        for (int round = 0; round <= rounds; ++round) {
            ChildRun cat_run;
            ChildRun find_run;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (round % 2 == 1)) {
                    find_run = run_child(find_args, true);
                } else {
                    cat_run = run_child(cat_args, false);
                }
            }
            int found = -1;
            double inside = 0.0;
            double own_rss = -1.0;
            std::sscanf(find_run.output.c_str(), "found %d seconds %lf peak_rss_mib %lf", &found, &inside, &own_rss);
            if (!cat_run.ok || !find_run.ok || found != 0) {
                std::printf("%s: round %d failed\n", c.label, round);
                return 1;
            }
            if (round == 0) continue;
            cat_times.push_back(cat_run.seconds);
            find_times.push_back(inside);
            peak_rss = std::max({peak_rss, own_rss, find_run.max_rss_mib});
        }
        const double found_time = median(find_times);
        const double cat = median(cat_times);
        const double ratio = cat > 0.0 ? found_time / cat : 0.0;
        char target[32];
        std::snprintf(target, sizeof target, "<= %.0f", c.target);
        std::printf("  %-24s %.3f s, cat %.3f s, ratio %.2f (%s); peak RSS %.1f MiB (%s)\n", c.label, found_time, cat,
                    ratio, verdict(true, target, ratio <= c.target).c_str(), peak_rss,
                    verdict(true, "< 32 MiB", peak_rss < FINDER_RSS_TARGET_MIB).c_str());
    }
    return 0;
}

// ---------------------------------------------------------------- jumps

// The record number in the loaded record's 001, or -1.
std::int64_t loaded_number(const MarcRecord& record) {
    const FieldNode* node = record.first.get();
    if (node == nullptr || std::strcmp(node->tag, "001") != 0) return -1;
    return std::atoll(node->text.c_str());
}

struct Jump {
    const char* name;
    std::int64_t record_no;
    std::vector<double> times;
};

int jumps(const std::string& path, const std::string& label, int repeats) {
    HeadlessPlatform platform;
    Session session(platform);
    session.in_name = path;
    if (!session.file.stream.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE)) {
        std::fprintf(stderr, "open_bench: can't open %s\n", path.c_str());
        return 1;
    }
    session.file.size = posix_file_length(session.file.stream.fd());
    const MarcFormat format = detect_format(session.file.stream);
    session.file.record = record_new(format);
    if (!session.file.record) {
        std::fprintf(stderr, "open_bench: %s is not a MARC file\n", path.c_str());
        return 1;
    }
    const Clock::time_point scan_start = Clock::now();
    if (build_index(session) != WorkEnd::Done) return 1;
    const double scan = seconds_since(scan_start);
    const std::int64_t count = session.file.record_count;
    if (count != expected_count(path)) {
        std::printf("jumps %s: the scan counted %" PRId64 " records, the file has %" PRId64 "\n", label.c_str(), count,
                    expected_count(path));
        return 1;
    }
    std::printf("%s: %" PRId64 " records, scan %.3f s in process, index_step %" PRId64 ", index_used %d\n", label.c_str(),
                count, scan, session.file.index.index_step, session.file.index.index_used);

    std::vector<Jump> plan = {{"End", count, {}}, {"Home", 1, {}}, {"middle", count / 2, {}}};
    for (int r = 0; r < repeats; ++r) {
        for (Jump& jump : plan) {
            session.record_no = jump.record_no;
            const Clock::time_point start = Clock::now();
            load_record(session);
            jump.times.push_back(seconds_since(start));
            if (session.damaged || loaded_number(*session.file.record) != jump.record_no) {
                std::printf("jump %s: record %" PRId64 " loaded as %" PRId64 "%s\n", jump.name, jump.record_no,
                            loaded_number(*session.file.record), session.damaged ? " (damaged)" : "");
                return 1;
            }
        }
    }
    for (const Jump& jump : plan) {
        const std::int64_t skips = (jump.record_no - 1) % session.file.index.index_step;
        std::printf("jump %-6s to record %" PRId64 " (1 seek + %" PRId64 " skips): first %.3f ms, median %.3f ms, max %.3f ms"
                    " over %d loads\n",
                    jump.name, jump.record_no, skips, jump.times.front() * 1e3, median(jump.times) * 1e3,
                    *std::max_element(jump.times.begin(), jump.times.end()) * 1e3, repeats);
    }
    return 0;
}

int usage() {
    std::fputs("usage: open_bench make-large FILE BYTES | make-small FILE COUNT | make-tiny FILE BYTES |\n"
               "       make-huge FILE BYTES |\n"
               "       open FILE | compare FILE LABEL ROUNDS [info|RATIO] | jumps FILE LABEL REPEATS |\n"
               "       find FILE search|damaged [CHARSET] | finders FILE LABEL ROUNDS\n",
               stderr);
    return 2;
}

}  // namespace
}  // namespace vellumin::bench

int main(int argc, char** argv) {
    using namespace vellumin::bench;
    if (argc < 3) return usage();
    const std::string command = argv[1];
    const std::string path = argv[2];
    if (command == "open") return open_once(path);
    if (argc < 4) return usage();
    if (command == "find") return find_once(path, argv[3], argc > 4 ? argv[4] : "");
    if (command == "make-large") return make_large(path, std::strtoull(argv[3], nullptr, 10));
    if (command == "make-small") return make_small(path, std::strtoull(argv[3], nullptr, 10));
    if (command == "make-huge") return make_huge(path, std::strtoull(argv[3], nullptr, 10));
    if (command == "make-tiny") return make_tiny(path, std::strtoull(argv[3], nullptr, 10));
    if (argc < 5) return usage();
    const int n = std::atoi(argv[4]);
    if (command == "compare") return compare(path, argv[3], n, argc > 5 ? argv[5] : "");
    if (command == "jumps") return jumps(path, argv[3], n);
    if (command == "finders") return finders(path, argv[3], n);
    return usage();
}
