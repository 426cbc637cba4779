// Auto against the corpus: for every file whose MANIFEST encoding names a
// character set, the conversion Auto picks for the first record that passes the
// structure check (the first one the Fields view can show) is compared with
// that column. The share that agree is printed with every disagreement, and
// must stay at 95 % or more. ASCII-only files are counted apart: every
// conversion but the old UTF-8 shows them alike, so they say nothing about Auto.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "marc/marc.h"
#include "text/convert.h"

namespace vellumin {
namespace {

const std::map<std::string, ViewerCharset> MANIFEST_ENCODINGS = {
    {"UTF-8", ViewerCharset::Unicode},
    {"UTF-8 (some invalid bytes)", ViewerCharset::Unicode},
    {"mixed (UTF-8 + invalid bytes)", ViewerCharset::Unicode},
    {"MARC-8", ViewerCharset::Marc8},
    {"CP1251", ViewerCharset::Win1251},
    {"CP866", ViewerCharset::Dos},
    {"KOI8-R", ViewerCharset::Koi8r},
    {"latin1", ViewerCharset::Latin1},
};
constexpr const char* ASCII_ONLY = "ASCII only";
const char* const PICK_NAMES[VIEWER_CHOICES] = {"DOS", "Win", "UTF-8", "Auto", "Unicode", "MARC-8", "ISO 5426",
                                                 "Win-1251 full", "Latin-1", "KOI8-R"};

std::string pick_name(ViewerCharset pick) {
    return is_viewer_choice(pick) ? PICK_NAMES[viewer_index(pick)] : "none (no record could be read)";
}
constexpr double MATCH_FLOOR = 0.95;

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t')) cells.push_back(cell);
    return cells;
}

struct Pick {
    ViewerCharset charset = ViewerCharset{-1};  // -1: no record could be read
    bool ascii = false;          // the record holds no byte above 0x7F: any pick shows it alike
};

bool all_ascii(const MarcRecord& record) {
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        for (unsigned char byte : node->text) {
            if (byte >= 0x80) return false;
        }
    }
    return true;
}

Pick pick_for(MarcRecord& record) {
    parse_record(record);
    return {decide_auto_charset(record), all_ascii(record)};
}

// Auto's pick for the first record of the file that passes the check, else for
// the first record as it can be parsed (the viewer shows it raw, but it is the
// record Auto would read).
Pick auto_pick(const std::string& path) {
    ByteStream in;
    if (!in.open(path, ByteStream::Mode::Read)) return {};
    MarcFormat format = detect_format(in);
    auto record = record_new(format == MarcFormat::Unknown ? MarcFormat::Usmarc : format);
    in.seek(0, ByteStream::Whence::Start);
    if (skip_blanks(*record, in) == 0) return {};
    const std::int64_t start = in.tell();
    for (int tries = 0; tries < 1000; ++tries) {
        const std::int64_t offset = in.tell();
        record_clear(*record);
        read_record(*record, in);
        if (check_record(*record) == CheckResult::Ok) return pick_for(*record);
        in.seek(offset, ByteStream::Whence::Start);
        if (skip_record(*record, in) == 0) break;
    }
    in.seek(start, ByteStream::Whence::Start);
    record_clear(*record);
    read_record(*record, in);
    if (record->raw == nullptr) return {};
    return pick_for(*record);
}

TEST(AutoCorpus, FirstRecordPickMatchesTheManifest) {
    const std::string corpus = VELLUMIN_CORPUS_DIR;
    std::ifstream manifest(corpus + "/MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "corpus not found at " << corpus << " (MANIFEST.tsv missing)";

    std::string line;
    std::getline(manifest, line);
    const std::vector<std::string> header = split_tabs(line);
    std::size_t path_column = 0;
    std::size_t encoding_column = 0;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == "path") path_column = i;
        if (header[i] == "encoding") encoding_column = i;
    }
    ASSERT_GT(encoding_column, 0u);

    int known = 0;
    int matched = 0;
    int ascii_files = 0;
    int ascii_records = 0;
    std::string mismatches;
    std::string ascii_list;
    while (std::getline(manifest, line)) {
        const std::vector<std::string> cells = split_tabs(line);
        if (cells.size() <= encoding_column) continue;
        const std::string& path = cells[path_column];
        const std::string& encoding = cells[encoding_column];
        if (encoding == ASCII_ONLY) {
            ++ascii_files;
            continue;
        }
        auto expected = MANIFEST_ENCODINGS.find(encoding);
        if (expected == MANIFEST_ENCODINGS.end()) continue;
        ++known;
        const Pick pick = auto_pick(corpus + "/" + path);
        if (pick.charset == expected->second) {
            ++matched;
        } else if (pick.ascii) {
            ++matched;  // no byte for the conversions to differ on
            ++ascii_records;
            ascii_list += "  " + path + ": MANIFEST " + encoding + ", first record ASCII only\n";
        } else {
            mismatches += "  " + path + ": MANIFEST " + encoding + ", Auto " + pick_name(pick.charset) + "\n";
        }
    }
    ASSERT_GT(known, 0);
    const double share = static_cast<double>(matched) / known;
    std::printf("Auto matches the MANIFEST encoding for %d of %d files (%.1f %%), %d of them by a first record "
                "of ASCII only; %d ASCII-only files not counted\n%sDisagreements:\n%s",
                matched, known, 100.0 * share, ascii_records, ascii_files, ascii_list.c_str(), mismatches.c_str());
    EXPECT_GE(share, MATCH_FLOOR);
}

}  // namespace
}  // namespace vellumin
