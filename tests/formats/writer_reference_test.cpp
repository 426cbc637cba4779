// The writers against libyaz's printf writers (tests/reference), byte for
// byte: every sound record of the corpus in every converted format, under the
// conversion Auto picks for it and under one fixed conversion more for each
// file, and each whole output of a file (start, records, between, end).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formats/record_writer.h"
#include "marc/iso2709.h"
#include "marc/marc.h"
#include "reference/yaz_reference_writer.h"
#include "support/record_builder.h"
#include "text/convert.h"

namespace vellumin {
namespace {

// A path that cannot be opened gives an empty string, because the stream iterator then equals the
// end iterator at once; sound_records cuts no record from it.
std::string file_bytes(const std::string& path) {
    // Binary mode keeps each byte as stored. The records are cut by byte counts, so a translated
    // line ending would shift every later cut.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sound records of a file, cut by their length digits; a stretch that is
// no record is passed over to its next record terminator.
std::vector<std::string> sound_records(const std::string& file) {
    std::vector<std::string> records;
    const MarcRecord separators;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::string_view rest = std::string_view(file).substr(at);
        std::size_t length = iso2709::number_at(rest, iso2709::LENGTH_OFFSET, iso2709::NUMBER_DIGITS);
        // A usable length covers the leader and at least one byte more, and stays inside the file.
        // With ISO 2709's leader of 24 bytes, 24 is refused and 25 goes on to check_image. The
        // lower bound also keeps the loop moving, since a length of 0 would leave it at the same
        // place for ever.
        if (length == iso2709::NO_NUMBER || length < static_cast<std::size_t>(LEADER_LENGTH) + 1 ||
            length > rest.size()) {
            // A terminator at offset 9 gives a length of 10, so the next cut starts just behind
            // it. With no terminator left, the rest of the file is taken and the loop ends.
            const std::size_t end = rest.find(static_cast<char>(RECORD_TERMINATOR));
            length = end == std::string_view::npos ? rest.size() : end + 1;
        } else if (check_image(separators, reinterpret_cast<const std::uint8_t*>(rest.data()),
                               static_cast<std::int64_t>(length))
                       .result == CheckResult::Ok) {
            records.emplace_back(rest.substr(0, length));
        }
        // An image that check_image refuses is also stepped over by its own length digits; the
        // search for a terminator serves only unusable lengths.
        at += length;
    }
    return records;
}

// The corpus files of the manifest whose flavour starts with one of these.
std::vector<std::string> corpus_files(const std::string& corpus) {
    std::vector<std::string> paths;
    std::ifstream manifest(corpus + "/MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // the column names
    while (std::getline(manifest, line)) {
        std::istringstream cells(line);
        std::vector<std::string> cell;
        // Empty cells between two tabs are kept as empty strings, so the column numbers used below
        // hold.
        for (std::string c; std::getline(cells, c, '\t');) cell.push_back(c);
        if (cell.size() < 6) continue;
        const std::string& flavour = cell[5];
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The other two flavours must equal the whole cell.
        if (flavour.rfind("USMARC", 0) == 0 || flavour == "UNIMARC" || flavour == "RUSMARC") {
            paths.push_back(cell[0]);
        }
    }
    return paths;
}

// Where two outputs part, with some bytes of each from a little before.
std::string parting(const std::string& ours, const std::string& theirs) {
    std::size_t at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
    // The guard keeps the unsigned subtraction from wrapping: a parting at byte 100 shows bytes 20
    // to 219, one at byte 50 starts from 0. The start is never beyond the end of either string, so
    // substr cannot throw.
    const std::size_t from = at > 80 ? at - 80 : 0;
    return "at byte " + std::to_string(at) + "\nours:   " + ours.substr(from, 200) + "\nlibyaz: " + theirs.substr(from, 200);
}

struct Written {
    WriteResult result;
    std::string out;
};

Written ours(ExportFormat format, const std::string& image, ViewerCharset charset) {
    RecordWriter writer(format);
    // The text already in the output makes a writer that replaces instead of appending show up,
    // and also what a refused write leaves behind. The same start is needed in theirs, because the
    // two outputs are compared whole.
    Written written{WriteResult::Written, "kept"};
    written.result = writer.write(image, charset, written.out);
    return written;
}

Written theirs(ExportFormat format, const std::string& image, ViewerCharset charset) {
    reference::YazWriter writer(format);
    Written written{WriteResult::Written, "kept"};
    written.result = writer.write(image, charset, written.out);
    return written;
}

TEST(WriterReference, EveryCorpusRecordIsWrittenAsLibyazWritesIt) {
    const std::string corpus = VELLUMIN_CORPUS_DIR;
    struct stat info {};
    // An absent corpus skips the test, while a manifest that yields no paths fails it at the
    // assertion below.
    if (::stat((corpus + "/MANIFEST.tsv").c_str(), &info) != 0) {
        GTEST_SKIP() << "corpus not found at " << corpus << " (MANIFEST.tsv missing)";
    }
    const std::vector<std::string> paths = corpus_files(corpus);
    ASSERT_FALSE(paths.empty());
    std::size_t compared = 0;
    std::size_t files = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::vector<std::string> records = sound_records(file_bytes(corpus + "/" + path));
        // One fixed conversion more for each file, in turn through F8's list.
        const ViewerCharset fixed = VIEWER_ORDER[files++ % VIEWER_CHOICES];
        for (const ExportFormatRow& format : EXPORT_FORMATS) {
            if (!converts_texts(format.format)) continue;
            SCOPED_TRACE(format.name);
            // One pair of writers lives through the whole output of a file in one format, so
            // whatever they carry from record to record is compared too.
            RecordWriter writer(format.format);
            reference::YazWriter reference(format.format);
            ASSERT_TRUE(writer.ready() && reference.ready());
            std::string whole = writer.start();
            std::string reference_whole = reference.start();
            bool first = true;
            std::size_t differing = 0;
            for (std::size_t i = 0; i < records.size(); ++i) {
                // This record exists only for export_charset to choose a conversion from; both
                // writers are given the raw bytes.
                auto record = record_new(MarcFormat::Usmarc);
                test::load_raw(*record, records[i]);
                // When Auto picks the same conversion as the fixed one, the record is simply
                // written twice.
                for (const ViewerCharset charset : {export_charset(*record, ViewerCharset::Auto), fixed}) {
                    // Both sizes are taken before the separator is added, so the comparison
                    // includes it and a rollback removes it.
                    const std::size_t before = whole.size();
                    const std::size_t reference_before = reference_whole.size();
                    if (!first) {
                        whole += writer.between();
                        reference_whole += reference.between();
                    }
                    const WriteResult result = writer.write(records[i], charset, whole);
                    const WriteResult expected = reference.write(records[i], charset, reference_whole);
                    ++compared;
                    // Only the newly added piece is compared, so one differing record does not
                    // make all the later ones count as differing.
                    if (result != expected || whole.substr(before) != reference_whole.substr(reference_before)) {
                        // The first few that differ, in full.
                        if (++differing <= 2) {
                            ADD_FAILURE() << "record " << i + 1 << " under " << static_cast<int>(charset) << ": "
                                          << static_cast<int>(result) << " vs " << static_cast<int>(expected) << " "
                                          << parting(whole.substr(before), reference_whole.substr(reference_before));
                        }
                    }
                    // Our result decides for both outputs, which keeps them in step; a differing
                    // result has been counted by now. After a refused write the separator goes as
                    // well, and if nothing has been kept yet, the next record still gets none.
                    if (result == WriteResult::Written) {
                        first = false;
                    } else {
                        whole.resize(before);
                        reference_whole.resize(reference_before);
                    }
                }
            }
            EXPECT_EQ(differing, 0u);
            whole += writer.end();
            reference_whole += reference.end();
            // This also covers what start and end return, which the comparison by record leaves
            // out. Comparing inside EXPECT_TRUE keeps a failure from printing two whole outputs.
            EXPECT_TRUE(whole == reference_whole) << "the whole outputs differ";
        }
    }
    // The count rises once for each pair of writes: a file of 10 records adds 20 in every
    // converted format.
    std::printf("compared %zu records in %zu files with libyaz's writers\n", compared, paths.size());
}

// Records made to hold what the escaping tables and the cut at a zero byte
// are for, in every format, under the conversions that reach them.
TEST(WriterReference, OddTextsAreWrittenAsLibyazWritesThem) {
    using test::control_field;
    using test::data_field;
    struct Row {
        const char* name;
        ViewerCharset charset;
        std::string image;
    };
    std::string leader = test::test_leader();
    std::string odd_leader = leader;
    // Positions 5 to 8 and 17 lie outside the record length (0 to 4) and the base address (12 to
    // 16), so the record can still be cut into fields.
    odd_leader[5] = '<';
    odd_leader[6] = '&';
    odd_leader[7] = '"';
    odd_leader[8] = '\x01';
    odd_leader[17] = '\xE9';
    const std::string all_c0 = [] {
        std::string text;
        for (int c = 1; c < 0x20; ++c) {
            // These three are ISO 2709's record, field and subfield separators and would change
            // the structure instead of being text. Zero has a row of its own, so 28 controls and
            // DEL remain.
            if (c != 0x1D && c != 0x1E && c != 0x1F) text += static_cast<char>(c);
        }
        return text + "\x7F";
    }();
    // Texts with a zero byte are built with an explicit length, since a plain literal would end at
    // the zero. Some literals are split after an escape, because the next character would
    // otherwise join it: "\x85" followed by b would read as one longer hexadecimal number, and
    // "\0" followed by 1 as the octal escape for byte 1.
    const std::vector<Row> rows = {
        {"markup characters", ViewerCharset::Unicode,
         test::iso2709(leader, {control_field("001", "<a & 'b' \"c\">"),
                                data_field("245", "\"'", {{'<', "x > y & z"}, {'&', "'q'"}})})},
        {"every C0 control and DEL", ViewerCharset::Latin1,
         test::iso2709(leader, {control_field("001", all_c0), data_field("500", "  ", {{'a', all_c0}})})},
        {"C1 controls under Latin-1", ViewerCharset::Latin1,
         test::iso2709(leader, {data_field("500", "  ", {{'a', "a\x85" "b\x9B" "c"}})})},
        {"a zero byte in a text", ViewerCharset::Latin1,
         test::iso2709(leader, {control_field("001", std::string("ab\0cd", 5)),
                                data_field("500", "  ", {{'a', std::string("x\0y", 3)}, {'b', std::string("\0", 1)}})})},
        {"a leader of odd bytes", ViewerCharset::Latin1,
         test::iso2709(odd_leader, {data_field("245", "10", {{'a', "T"}})})},
        {"no fields", ViewerCharset::Unicode, test::iso2709(leader, {})},
        {"a data field without subfields", ViewerCharset::Unicode,
         test::iso2709(leader, {data_field("500", "12", {}), control_field("001", "")})},
        {"a tag of odd bytes", ViewerCharset::Latin1,
         test::iso2709(leader, {data_field("<&\xE9", "  ", {{'a', "t"}}), data_field("5\x01" "0", "  ", {{'a', "u"}})})},
        {"a zero byte in a tag, sound or not", ViewerCharset::Latin1,
         test::iso2709(leader, {data_field(std::string("88\0", 3), "  ", {{'a', "t"}}),
                                control_field(std::string("0\0" "1", 3), "c")})},
        {"backslashes and quotes", ViewerCharset::Unicode,
         test::iso2709(leader, {data_field("245", "\\\\", {{'\\', "a\\b\"c"}, {'"', "/"}})})},
        {"invalid UTF-8", ViewerCharset::Unicode,
         test::iso2709(leader, {data_field("245", "  ", {{'a', "\xC3(\xE2\x82\xFF\xF0\x9F\x98\x80"}})})},
    };
    for (const Row& row : rows) {
        for (const ExportFormatRow& format : EXPORT_FORMATS) {
            SCOPED_TRACE(std::string(row.name) + ", " + format.name);
            const Written got = ours(format.format, row.image, row.charset);
            const Written expected = theirs(format.format, row.image, row.charset);
            EXPECT_EQ(got.result, expected.result);
            // The outputs are compared even where the writers refuse the record, so both must
            // leave the same bytes behind.
            EXPECT_TRUE(got.out == expected.out) << parting(got.out, expected.out);
        }
    }
}

}  // namespace
}  // namespace vellumin
