// How long the Fields view takes for the longest record of the corpus that
// passes the structure check, under each conversion: the layout of its lines
// (screen/field_lines.h), made once for the record, the conversion, the width
// and the search text, which decodes every text of the record; and a redraw
// from those lines, which is what Down and Up cost, at the top of the record
// and on its last page. bench/run.sh runs it.
//
//   redraw_bench CORPUS_DIR [REPEATS]
//
// Prints the record it chose, then per conversion the medians of REPEATS
// layouts and redraws (default 200) at 80 x 25, in microseconds, and whether a
// record's first showing (a layout and a redraw) stays within the 2 ms a
// redraw may take; then the same for DOS at 300 x 100.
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
#include "screen/layout.h"
#include "screen/views.h"
#include "text/convert.h"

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

template <typename Step>
double median_us(int repeats, Step step) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(repeats));
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Figures {
    double layout_us, top_us, end_us;
};

Figures measure(Platform& platform, const MarcRecord& record, ViewerCharset charset, int repeats) {
    Figures figures{};
    FieldLines lines;
    figures.layout_us = median_us(repeats, [&] { fields_view_lines(platform.screen(), record, charset, {}, lines); });
    const int rows = screen_layout(platform.screen()).view_rows();
    for (const bool at_end : {false, true}) {
        ViewScroll scroll;
        scroll.top = at_end ? std::max(0, lines.line_count() - rows) : 0;
        const double us = median_us(repeats, [&] { show_fields_view(platform, lines, scroll); });
        (at_end ? figures.end_us : figures.top_us) = us;
    }
    return figures;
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
    std::printf("redraw: medians of %d Fields view layouts and redraws from the lines at 80 x 25, in microseconds"
                " (a record's first showing, layout and redraw, target < %.0f)\n",
                repeats, REDRAW_TARGET_US);
    std::printf("  %-16s %10s %10s %10s\n", "conversion", "layout", "redraw top", "last page");
    HeadlessPlatform platform;
    bool within = true;
    for (ViewerCharset choice : VIEWER_ORDER) {
        const ViewerCharset charset = resolve_charset(choice, auto_pick);
        const Figures figures = measure(platform, *record, charset, repeats);
        within = within && figures.layout_us + std::max(figures.top_us, figures.end_us) < REDRAW_TARGET_US;
        std::printf("  %-16s %10.1f %10.1f %10.1f\n", label(choice).c_str(), figures.layout_us, figures.top_us,
                    figures.end_us);
    }
    std::printf("redraw: %s\n", within ? "every first showing within target" : "a first showing OVER TARGET");
    for (auto [rows, columns] : {std::pair{25, 80}, std::pair{100, 300}}) {
        resize_screen(platform.screen(), rows, columns);
        const Figures figures = measure(platform, *record, ViewerCharset::Dos, repeats);
        std::printf("redraw: the longest record under DOS at %d x %d: a redraw from its lines %.1f us (top) and %.1f us"
                    " (last page); its layout %.1f us\n",
                    columns, rows, figures.top_us, figures.end_us, figures.layout_us);
    }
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
