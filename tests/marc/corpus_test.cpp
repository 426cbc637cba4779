// Every record of every corpus file, read the way the viewer reads them: blanks
// skipped once at the start of the file, then for each record its offset noted,
// read_record, a seek back to the offset and skip_record to the next one; bytes
// after the last terminator that are more than padding are one more. Each
// record is checked; each that passes is parsed and rebuilt, and where its
// directory and subfields already stand in order (and it is well formed: fields
// back to back from the base address, each with indicators, no terminator or
// zero byte inside, no lone delimiter, printable subfield codes) the rebuilt
// image must equal the bytes read. Rebuilding any passing record must give an
// image that passes the check and rebuilds to itself.
//
// The per-file figures (records, passed, in order, failures by code) are
// asserted against corpus_expected.tsv. That table was made once by
// tests/marc/corpus_counts.py, a Python script that implements the format
// detection, the record split, the length reading, the structure check and the
// in-order test on its own, without this library:
//     python3 tests/marc/corpus_counts.py ../shared/corpus > tests/marc/corpus_expected.tsv
// Files whose first leader is not recognised (format 0) are scanned as USMARC.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "marc/marc.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

struct FileCounts {
    int format = 0;
    int records = 0;
    int passed = 0;
    int in_order = 0;
    std::array<int, 10> failures{};  // by check code, [0] unused
};

bool operator==(const FileCounts& a, const FileCounts& b) {
    return a.format == b.format && a.records == b.records && a.passed == b.passed &&
           a.in_order == b.in_order && a.failures == b.failures;
}

std::string show(const FileCounts& c) {
    std::string text = "format " + std::to_string(c.format) + ", records " + std::to_string(c.records) +
                       ", passed " + std::to_string(c.passed) + ", in order " + std::to_string(c.in_order) +
                       ", failures";
    for (int code = 1; code <= 9; ++code) text += " " + std::to_string(c.failures[code]);
    return text;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool is_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

bool codes_in_order(std::uint8_t before, std::uint8_t after) {
    if (is_digit(before) && is_letter(after)) return false;
    if (is_letter(before) && is_digit(after)) return true;
    return before <= after;  // both printable ASCII here
}

unsigned number(const std::string& bytes, std::size_t pos, int count) {
    return static_cast<unsigned>(std::stoul(bytes.substr(pos, static_cast<std::size_t>(count))));
}

bool field_in_order(const std::string& content, MarcFormat format) {
    if (content.find('\0') != std::string::npos) return false;
    std::size_t i = content.find(SD);
    if (i == std::string::npos) return true;
    if (i == 0) return false;
    int previous = -1;
    while (i < content.size()) {
        if (i + 1 >= content.size()) return false;
        const auto code = static_cast<std::uint8_t>(content[i + 1]);
        if (code < 0x21 || code > 0x7E) return false;
        if (previous >= 0 && !codes_in_order(static_cast<std::uint8_t>(previous), code)) return false;
        previous = code;
        if (code == '1' && (format == MarcFormat::Unimarc || format == MarcFormat::Rusmarc)) return true;
        const std::size_t next = content.find(SD, i + 2);
        i = next == std::string::npos ? content.size() : next;
    }
    return true;
}

// A passing record whose rebuilt image must equal its bytes.
bool in_order(const std::string& raw, MarcFormat format) {
    if (raw.substr(0, 24).find('\0') != std::string::npos) return false;
    const unsigned base = number(raw, 12, 5);
    unsigned position = 0;
    std::string previous_tag;
    for (std::size_t entry = 24; entry + 1 < base; entry += 12) {
        const std::string tag = raw.substr(entry, 3);
        const unsigned length = number(raw, entry + 3, 4);
        const unsigned start = number(raw, entry + 7, 5);
        if (start != position || length == 0) return false;
        if (!previous_tag.empty() && tag < previous_tag) return false;
        previous_tag = tag;
        const std::size_t end = raw.find(FT, base + start);
        if (end != base + start + length - 1) return false;
        if (!field_in_order(raw.substr(base + start, length - 1), format)) return false;
        position += length;
    }
    return base + position + 1 == raw.size();
}

std::size_t length_of_list(const MarcRecord& record) {
    std::size_t length = EMPTY_RECORD_LENGTH;
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        length += node->text.size() + (node->field_head ? 13 : 2);
    }
    return length;
}

// A field head with an empty text and subfields behind it (left by a blank
// subfield code) is written as a field that starts with a delimiter, which
// parses back with blank indicators: such an image is not its own rebuild.
bool has_bare_subfields(const MarcRecord& record) {
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (node->field_head && node->text.empty() && node->next && !node->next->field_head) return true;
    }
    return false;
}

// Parses and rebuilds a passing record and checks what every rebuild must hold.
// Returns whether the record was in order (and then came back unchanged).
bool rebuild_passing_record(MarcRecord& record, const std::string& where) {
    const std::string raw = raw_bytes(record);
    parse_record(record);
    EXPECT_EQ(raw_bytes(record), raw) << where << ": parsing changed the image";
    EXPECT_TRUE(links_consistent(record)) << where;
    EXPECT_EQ(record.record_length, length_of_list(record)) << where;
    const bool ordered = in_order(raw, record.format);
    if (ordered) {
        EXPECT_EQ(record.record_length, raw.size()) << where;
    }
    const bool bare = has_bare_subfields(record);
    build_record(record);
    const std::string image = raw_bytes(record);
    if (ordered) {
        EXPECT_TRUE(image == raw) << where << ": rebuilt image differs from the bytes read";
    }
    if (image.empty()) return ordered;  // a field over 9999 bytes: nothing to rebuild
    EXPECT_EQ(check_record(record), image.size() > MAX_RECORD_LENGTH ? CheckResult::LengthTooLarge : CheckResult::Ok)
        << where;
    if (image.size() > MAX_RECORD_LENGTH || bare) return ordered;
    // The rebuilt image is itself in order: parsing and rebuilding it changes nothing.
    MarcRecord again;
    again.format = record.format;
    load_raw(again, image);
    parse_record(again);
    build_record(again);
    EXPECT_TRUE(raw_bytes(again) == image) << where << ": second rebuild differs";
    return ordered;
}

// Whether the bytes from offset to the end of the file hold one that is not
// padding; leaves the file at its end.
bool more_than_padding(ByteStream& in, std::int64_t offset) {
    in.seek(offset, ByteStream::Whence::Start);
    bool more = false;
    for (int c = in.get_byte(); c >= 0; c = in.get_byte()) more = more || !is_padding_byte(static_cast<std::uint8_t>(c));
    return more;
}

FileCounts scan_file(const std::string& path) {
    FileCounts counts;
    ByteStream in;
    if (!in.open(path, ByteStream::Mode::Read)) {
        ADD_FAILURE() << "cannot open " << path;
        return counts;
    }
    const MarcFormat format = detect_format(in);
    counts.format = format_index(format);
    auto record = record_new(format == MarcFormat::Unknown ? MarcFormat::Usmarc : format);
    in.seek(0, ByteStream::Whence::Start);
    if (skip_blanks(*record, in) == 0) return counts;
    for (;;) {
        const std::int64_t offset = in.tell();
        record_clear(*record);
        read_record(*record, in);
        in.seek(offset, ByteStream::Whence::Start);
        // No terminator: the rest of the file is the last record, which the
        // file ends inside, unless it is only padding.
        const bool last = skip_record(*record, in) == 0;
        if (last && !more_than_padding(in, offset)) break;
        ++counts.records;
        const CheckResult result = check_record(*record);
        if (result != CheckResult::Ok) {
            ++counts.failures[check_code(result)];
        } else {
            ++counts.passed;
            const std::string where = path + " @" + std::to_string(offset);
            if (rebuild_passing_record(*record, where)) ++counts.in_order;
        }
        if (last) break;
    }
    return counts;
}

struct ExpectedRow {
    std::string path;
    FileCounts counts;
};

std::vector<ExpectedRow> load_expected(const std::string& table) {
    std::vector<ExpectedRow> rows;
    std::istringstream lines(read_text(table));
    std::string line;
    std::getline(lines, line);  // column names
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream cells(line);
        ExpectedRow row;
        std::getline(cells, row.path, '\t');
        cells >> row.counts.format >> row.counts.records >> row.counts.passed >> row.counts.in_order;
        for (int code = 1; code <= 9; ++code) cells >> row.counts.failures[code];
        rows.push_back(row);
    }
    return rows;
}

TEST(Corpus, EveryRecordChecksAsExpectedAndRebuildsFaithfully) {
    const std::string corpus = VELLUMIN_CORPUS_DIR;
    struct stat info {};
    if (::stat((corpus + "/MANIFEST.tsv").c_str(), &info) != 0) {
        GTEST_SKIP() << "corpus not found at " << corpus << " (MANIFEST.tsv missing)";
    }
    const std::vector<ExpectedRow> rows =
        load_expected(std::string(VELLUMIN_SOURCE_DIR) + "/tests/marc/corpus_expected.tsv");
    ASSERT_FALSE(rows.empty()) << "tests/marc/corpus_expected.tsv is missing or empty";
    FileCounts total;
    for (const ExpectedRow& row : rows) {
        SCOPED_TRACE(row.path);
        const FileCounts counts = scan_file(corpus + "/" + row.path);
        EXPECT_TRUE(counts == row.counts) << "got      " << show(counts) << "\nexpected " << show(row.counts);
        total.records += counts.records;
        total.passed += counts.passed;
        total.in_order += counts.in_order;
        for (int code = 1; code <= 9; ++code) total.failures[code] += counts.failures[code];
    }
    RecordProperty("records", total.records);
    RecordProperty("passed", total.passed);
    RecordProperty("in_order", total.in_order);
    std::printf("corpus: %zu files, %s\n", rows.size(), show(total).c_str());
}

}  // namespace
}  // namespace vellumin
