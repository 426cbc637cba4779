// How long one redraw of the Fields view takes under each conversion, on the
// longest record of the corpus that passes the structure check. Each redraw
// decodes every text from the first field down to the last line it shows, so
// the view is timed twice: at the top of the record, and scrolled to its last
// page, where every text of the record is decoded. bench/run.sh runs it.
//
//   redraw_bench CORPUS_DIR [REPEATS]
//
// Prints the record it chose, then per conversion the median of REPEATS
// redraws (default 200) at the top and at the end, in microseconds, and
// whether all of them stay within the 2 ms a redraw may take.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "marc/marc.h"
#include "platform/headless/headless_platform.h"
#include "screen/convert.h"
#include "screen/views.h"

namespace vellumin::bench {
namespace {

constexpr double REDRAW_TARGET_US = 2000.0;
constexpr int DEFAULT_REPEATS = 200;

struct Longest {
    std::string path;
    long ordinal = 0;
    std::uint32_t bytes = 0;
    MarcFormat format = MarcFormat::Usmarc;
    std::string image;
};

// Every record of the file that passes the check; the longest is kept.
void look_through(const std::string& path, Longest& longest) {
    ByteStream in;
    if (!in.open(path, ByteStream::Mode::Read)) return;
    const MarcFormat format = detect_format(in);
    if (format == MarcFormat::Unknown) return;
    auto record = record_new(format);
    in.seek(0, ByteStream::Whence::Start);
    if (skip_blanks(*record, in) == 0) return;
    for (long ordinal = 1;; ++ordinal) {
        const std::int64_t offset = in.tell();
        record_clear(*record);
        read_record(*record, in);
        if (check_record(*record) == CheckResult::Ok && record->raw_size > longest.bytes) {
            longest = {path, ordinal, record->raw_size, format,
                       std::string(reinterpret_cast<const char*>(record->raw.get()), record->raw_size)};
        }
        in.seek(offset, ByteStream::Whence::Start);
        if (skip_record(*record, in) == 0) break;
    }
}

std::unique_ptr<MarcRecord> parsed(const Longest& longest) {
    auto record = record_new(longest.format);
    record->raw = std::make_unique<std::uint8_t[]>(longest.image.size() + 1);
    std::copy(longest.image.begin(), longest.image.end(), record->raw.get());
    record->raw[longest.image.size()] = 0;
    record->raw_size = static_cast<std::uint32_t>(longest.image.size());
    parse_record(*record);
    return record;
}

// The scroll of the last page: the smallest from which no line lies below.
int last_page(Platform& platform, MarcRecord& record, ViewerCharset charset) {
    ViewScroll scroll;
    for (;;) {
        show_fields_view(platform, record, charset, scroll);
        if (scroll.fields_more == 0) return scroll.fields_scroll;
        ++scroll.fields_scroll;
    }
}

double median_redraw_us(Platform& platform, MarcRecord& record, ViewerCharset charset, int at,
                        int repeats) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(repeats));
    for (int i = 0; i < repeats; ++i) {
        ViewScroll scroll;
        scroll.fields_scroll = at;
        const auto start = std::chrono::steady_clock::now();
        show_fields_view(platform, record, charset, scroll);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string label(ViewerCharset charset) {
    std::string name = VIEWER_LABELS[viewer_index(charset)];
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

int run(const std::string& corpus, int repeats) {
    if (!std::filesystem::is_directory(corpus)) {
        std::printf("redraw: corpus not found at %s: skipped\n", corpus.c_str());
        return 0;
    }
    Longest longest;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (entry.is_regular_file() && entry.path().filename() != "MANIFEST.tsv") {
            look_through(entry.path().string(), longest);
        }
    }
    if (longest.bytes == 0) {
        std::printf("redraw: no record in %s passes the check: skipped\n", corpus.c_str());
        return 0;
    }
    std::unique_ptr<MarcRecord> record = parsed(longest);
    const ViewerCharset auto_pick = decide_auto_charset(*record);
    std::printf("redraw: the longest record of the corpus: %s, record %ld, %u bytes, %d fields; Auto reads it as %s\n",
                std::filesystem::relative(longest.path, corpus).c_str(), longest.ordinal, longest.bytes,
                record->field_count, label(auto_pick).c_str());
    std::printf("redraw: median of %d Fields view redraws at 80 x 25, in microseconds (target < %.0f)\n", repeats,
                REDRAW_TARGET_US);
    std::printf("  %-16s %10s %10s\n", "conversion", "top", "last page");
    HeadlessPlatform platform;
    bool within = true;
    for (ViewerCharset choice : VIEWER_ORDER) {
        const ViewerCharset charset = resolve_charset(choice, auto_pick);
        const int end = last_page(platform, *record, charset);
        const double top_us = median_redraw_us(platform, *record, charset, 0, repeats);
        const double end_us = median_redraw_us(platform, *record, charset, end, repeats);
        within = within && top_us < REDRAW_TARGET_US && end_us < REDRAW_TARGET_US;
        std::printf("  %-16s %10.1f %10.1f\n", label(choice).c_str(), top_us, end_us);
    }
    std::printf("redraw: %s\n", within ? "every redraw within target" : "a redraw OVER TARGET");
    return 0;
}

}  // namespace
}  // namespace vellumin::bench

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [REPEATS]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : vellumin::bench::DEFAULT_REPEATS;
    return vellumin::bench::run(argv[1], repeats);
}
