// The record writers: a table of small records (ASCII, MARC-8, UTF-8, a
// Cyrillic code page; fields and subfields out of order) written in each
// format and read back, by our .mrk reader or by yaz-marcdump, into the record
// expected in UTF-8; what a conversion cannot fit; and the whole outputs the
// peers must accept (xmllint for MARCXML, Python's json for MARC-in-JSON).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/record_import.h"
#include "formats/record_writer.h"
#include "marc/input_format.h"
#include "marc/marc.h"
#include "marc/mnemonic.h"
#include "reference/yaz_reference_writer.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using test::control_field;
using test::data_field;
using test::iso2709;

std::string leader_with(char coding) {
    std::string leader = test::test_leader();
    leader[9] = coding;
    return leader;
}

struct RoundTrip {
    const char* name;
    ViewerCharset charset;  // as chosen; Auto is decided per record
    std::string input;
    std::string expected;  // the record in UTF-8, leader/09 "a"
};

std::vector<RoundTrip> round_trips() {
    return {
        {"ascii, with the characters .mrk escapes", ViewerCharset::Auto,
         iso2709(leader_with(' '), {control_field("001", "id 1"),
                                    data_field("245", "10", {{'a', "Cost: $5 {net} \\ each"}, {'c', "A. Author"}})}),
         iso2709(leader_with('a'), {control_field("001", "id 1"),
                                    data_field("245", "10", {{'a', "Cost: $5 {net} \\ each"}, {'c', "A. Author"}})})},
        {"marc-8 with a combining mark, Auto", ViewerCharset::Auto,
         iso2709(leader_with(' '), {control_field("001", "m8"), data_field("245", "00", {{'a', "Caf\xE2" "e"}})}),
         iso2709(leader_with('a'), {control_field("001", "m8"), data_field("245", "00", {{'a', "Caf\xC3\xA9"}})})},
        {"utf-8 kept, fields and subfields in their stored order", ViewerCharset::Auto,
         iso2709(leader_with('a'), {data_field("245", "  ", {{'b', "Stra\xC3\x9F" "e"}, {'a', "Z"}}),
                                    data_field("100", "1 ", {{'a', "B"}}), control_field("008", "x")}),
         iso2709(leader_with('a'), {data_field("245", "  ", {{'b', "Stra\xC3\x9F" "e"}, {'a', "Z"}}),
                                    data_field("100", "1 ", {{'a', "B"}}), control_field("008", "x")})},
        {"windows-1251 chosen", ViewerCharset::Win1251,
         iso2709(leader_with(' '), {data_field("200", "1 ", {{'a', "\xCC\xE8\xF0"}})}),
         iso2709(leader_with('a'), {data_field("200", "1 ", {{'a', "\xD0\x9C\xD0\xB8\xD1\x80"}})})},
        {"an indicator and a code that are not printable ASCII", ViewerCharset::Latin1,
         iso2709(leader_with(' '), {data_field("245", "\xB8" "1", {{'\x1B', "x"}, {'\xE9', "y"}})}),
         iso2709(leader_with('a'), {data_field("245", " 1", {{'?', "x"}, {'?', "y"}})})},
        {"a byte utf-8 cannot read is U+FFFD", ViewerCharset::Unicode,
         iso2709(leader_with('a'), {data_field("245", "  ", {{'a', "x\xFFy"}})}),
         iso2709(leader_with('a'), {data_field("245", "  ", {{'a', "x\xEF\xBF\xBDy"}})})},
    };
}

std::string write_one(ExportFormat format, const RoundTrip& row) {
    RecordWriter writer(format);
    EXPECT_TRUE(writer.ready());
    auto record = record_new(MarcFormat::Usmarc);
    test::load_raw(*record, row.input);
    EXPECT_EQ(check_record(*record), CheckResult::Ok);
    std::string out = writer.start();
    EXPECT_EQ(writer.write(row.input, export_charset(*record, row.charset), out), WriteResult::Written);
    out += writer.end();
    return out;
}

bool have(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// What a command prints for a file holding bytes, and its exit status.
struct CommandRun {
    std::string out;
    int status = -1;
};
CommandRun run_on(const std::string& command, const std::string& bytes) {
    test::TempFile file(bytes);
    const std::string line = command + " '" + file.path() + "' 2>/dev/null";
    CommandRun run;
    std::FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    run.status = pclose(pipe);
    return run;
}

// Each row of the table, and the whole output of them all, as libyaz's printf
// writers (tests/reference) write them, byte for byte, in every format.
TEST(RecordWriter, RoundTripsAreWrittenAsLibyazWritesThem) {
    for (const ExportFormatRow& format : EXPORT_FORMATS) {
        RecordWriter writer(format.format);
        reference::YazWriter reference(format.format);
        std::string whole = writer.start();
        std::string reference_whole = reference.start();
        for (const RoundTrip& row : round_trips()) {
            SCOPED_TRACE(std::string(format.name) + ": " + row.name);
            auto record = record_new(MarcFormat::Usmarc);
            test::load_raw(*record, row.input);
            const ViewerCharset charset = export_charset(*record, row.charset);
            if (whole != writer.start()) {
                whole += writer.between();
                reference_whole += reference.between();
            }
            EXPECT_EQ(writer.write(row.input, charset, whole), reference.write(row.input, charset, reference_whole));
            EXPECT_EQ(whole, reference_whole);
        }
        EXPECT_EQ(whole + writer.end(), reference_whole + reference.end());
    }
}

TEST(RecordWriter, IsoAsItStandsIsTheImage) {
    for (const RoundTrip& row : round_trips()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(write_one(ExportFormat::Iso2709, row), row.input);
    }
}

TEST(RecordWriter, Utf8IsoIsTheRecordDecoded) {
    for (const RoundTrip& row : round_trips()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(write_one(ExportFormat::Utf8, row), row.expected);
    }
}

TEST(RecordWriter, MnemonicReadsBackAsTheUtf8Record) {
    for (const RoundTrip& row : round_trips()) {
        SCOPED_TRACE(row.name);
        const std::string lines = write_one(ExportFormat::Mnemonic, row);
        MnemonicReader reader(lines);
        MnemonicRecord record;
        ASSERT_TRUE(reader.next(record));
        EXPECT_EQ(record.error, "");
        EXPECT_EQ(record.image, row.expected);
        EXPECT_FALSE(reader.next(record));
    }
}

TEST(RecordWriter, MnemonicEscapesTheLineFormsCharacters) {
    const std::string lines = write_one(ExportFormat::Mnemonic, round_trips()[0]);
    EXPECT_NE(lines.find("=245  10$aCost: {dollar}5 {lcub}net{rcub} {bsol} each$cA. Author\r\n"), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("=LDR  "), 0u);
}

// yaz-marcdump reads each format back into the ISO 2709 record expected.
TEST(RecordWriter, YazReadsBackWhatIsWritten) {
    if (!have("yaz-marcdump")) GTEST_SKIP() << "yaz-marcdump is not installed";
    struct Reading {
        ExportFormat format;
        const char* yaz_input;
    };
    const Reading readings[] = {
        {ExportFormat::MarcXml, "marcxml"}, {ExportFormat::Json, "json"}, {ExportFormat::Line, "line"}};
    for (const Reading& reading : readings) {
        for (const RoundTrip& row : round_trips()) {
            SCOPED_TRACE(std::string(export_format_row(reading.format).name) + ": " + row.name);
            // The line format has no escape for a "$" in data (its reader takes
            // " $5" for a subfield), and its reader wants codes of letters and digits.
            if (reading.format == ExportFormat::Line &&
                (row.input.find('$') != std::string::npos || row.expected.find("\x1f?") != std::string::npos)) {
                continue;
            }
            std::string written = write_one(reading.format, row);
            if (reading.format == ExportFormat::Json) {
                // yaz-marcdump reads one record, not an array of them.
                ASSERT_EQ(written.substr(0, 2), "[\n");
                ASSERT_EQ(written.substr(written.size() - 3), "\n]\n");
                written = written.substr(2, written.size() - 4);
            }
            const CommandRun back = run_on(std::string("yaz-marcdump -i ") + reading.yaz_input + " -o marc", written);
            EXPECT_EQ(back.status, 0);
            EXPECT_EQ(back.out, row.expected) << written;
        }
    }
}

// Every record of the table in one output.
std::string write_all(ExportFormat format) {
    RecordWriter writer(format);
    std::string out = writer.start();
    bool first = true;
    for (const RoundTrip& row : round_trips()) {
        if (!first) out += writer.between();
        first = false;
        auto record = record_new(MarcFormat::Usmarc);
        test::load_raw(*record, row.input);
        EXPECT_EQ(writer.write(row.input, export_charset(*record, row.charset), out), WriteResult::Written);
    }
    return out + writer.end();
}

TEST(RecordWriter, PeersAcceptWholeOutputs) {
    struct Peer {
        const char* name;
        ExportFormat format;
        const char* program;
        std::string command;
        std::string expected_out;
    };
    const Peer peers[] = {
        {"xmllint, records", ExportFormat::MarcXml, "xmllint", "xmllint --noout", ""},
        {"python json, records", ExportFormat::Json, "python3",
         "python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))'", "6\n"},
    };
    for (const Peer& peer : peers) {
        SCOPED_TRACE(peer.name);
        if (!have(peer.program)) continue;
        const std::string written = write_all(peer.format);
        const CommandRun run = run_on(peer.command, written);
        EXPECT_EQ(run.status, 0) << written;
        EXPECT_EQ(run.out, peer.expected_out);
    }
}

TEST(RecordWriter, AnOutputWithoutRecordsIsStillADocument) {
    struct Empty {
        ExportFormat format;
        std::string expected;
    };
    const Empty empties[] = {
        {ExportFormat::MarcXml, "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n</collection>\n"},
        {ExportFormat::Json, "[\n\n]\n"},
        {ExportFormat::Line, ""},
        {ExportFormat::Utf8, ""},
    };
    for (const Empty& empty : empties) {
        SCOPED_TRACE(export_format_row(empty.format).name);
        RecordWriter writer(empty.format);
        EXPECT_EQ(writer.start() + writer.end(), empty.expected);
    }
}

// The records the project's importer reads from text in format, as ISO 2709.
std::vector<std::string> imported(InputFormat format, const std::string& text) {
    test::TempFile file(text);
    std::vector<std::string> images;
    const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (fd < 0) return images;
    std::string problem;
    std::unique_ptr<RecordImport> import = open_record_import(format, fd, problem);
    EXPECT_NE(import, nullptr) << problem;
    for (ImportedRecord record; import != nullptr && import->next(record);) {
        EXPECT_EQ(record.error, "") << text;
        images.push_back(record.image);
    }
    ::close(fd);
    return images;
}

// leader/10 and leader/11 give the indicator count and a subfield's delimiter
// and code length; the writers write every data field with two indicators and
// one-byte codes, as the Fields view reads the record whatever those digits
// say, and the record they write says 2 and 2. A code with no text after it
// is one byte shorter than any code leader/11 over 2 would have libyaz read.
// leader/20-22 give the lengths of a directory entry's parts, which libyaz
// writes the directory with; the record they write says 4, 5 and 0.
TEST(RecordWriter, LeaderStructureDigitsWriteTwoIndicatorsAndOneByteCodes) {
    const std::vector<test::Field> fields = {
        control_field("001", "id 7"),
        data_field("245", "14", {{'a', "Title"}, {'b', ""}, {'c', "X"}}),
        data_field("650", " 0", {{'a', "Y"}}),
    };
    const auto leader_at = [](int at, char digit) {
        std::string leader = leader_with('a');
        leader[static_cast<std::size_t>(at)] = digit;
        return leader;
    };
    const std::string expected = iso2709(leader_with('a'), fields);
    struct Row {
        std::string name;
        std::string leader;
    };
    std::vector<Row> rows;
    for (char digit = '0'; digit <= '9'; ++digit) {
        rows.push_back({std::string("leader/11 ") + digit, leader_at(11, digit)});
    }
    rows.push_back({"leader/11 blank", leader_at(11, ' ')});
    for (const char digit : {'0', '1', '3', '9', ' '}) {
        rows.push_back({std::string("leader/10 ") + digit, leader_at(10, digit)});
    }
    // The entry map: the record library reads every directory as 4, 5 and 0.
    rows.push_back({"leader/20 3", leader_at(20, '3')});
    rows.push_back({"leader/21 4", leader_at(21, '4')});
    rows.push_back({"leader/22 9", leader_at(22, '9')});
    rows.push_back({"leader/20 blank", leader_at(20, ' ')});
    for (const Row& row : rows) {
        const std::string input = iso2709(row.leader, fields);
        for (const ExportFormatRow& format : EXPORT_FORMATS) {
            if (!converts_texts(format.format)) continue;
            SCOPED_TRACE(row.name + ", " + format.name);
            const std::string written = write_one(format.format, {row.name.c_str(), ViewerCharset::Unicode, input, {}});
            // The output is the one the usual leader gives.
            EXPECT_EQ(written, write_one(format.format, {"usual", ViewerCharset::Unicode, expected, {}}));
            switch (format.format) {
            case ExportFormat::Utf8:
                EXPECT_EQ(written, expected);
                break;
            case ExportFormat::Mnemonic:
                EXPECT_EQ(imported(InputFormat::Mnemonic, written), std::vector<std::string>{expected});
                break;
            case ExportFormat::MarcXml:
                EXPECT_EQ(imported(InputFormat::MarcXml, written), std::vector<std::string>{expected});
                break;
            case ExportFormat::Json:
                EXPECT_EQ(imported(InputFormat::MarcJson, written), std::vector<std::string>{expected});
                break;
            case ExportFormat::Line:
                EXPECT_NE(written.find("245 14 $a Title $b  $c X\n"), std::string::npos) << written;
                break;
            case ExportFormat::Iso2709:
                break;
            }
        }
    }
}

// A MARC-in-JSON record keeps its leader's digits through the import; its
// record is written as any other.
TEST(RecordWriter, AJsonRecordWithALongIdentifierIsWrittenWithOneByteCodes) {
    const std::string json = R"({"leader":"00000nam a2900000 a 4500","fields":[{"001":"id 7"},)"
                             R"({"245":{"ind1":"1","ind2":"4","subfields":[{"a":"Title"},{"b":""},{"c":"X"}]}}]})";
    const std::vector<std::string> images = imported(InputFormat::MarcJson, json);
    ASSERT_EQ(images.size(), 1u);
    std::string leader = images[0].substr(0, 24);
    leader[11] = '2';
    const std::string expected =
        iso2709(leader, {control_field("001", "id 7"), data_field("245", "14", {{'a', "Title"}, {'b', ""}, {'c', "X"}})});
    for (const ExportFormatRow& format : EXPORT_FORMATS) {
        if (!converts_texts(format.format)) continue;
        SCOPED_TRACE(format.name);
        const std::string written = write_one(format.format, {"json", ViewerCharset::Unicode, images[0], {}});
        EXPECT_EQ(written, write_one(format.format, {"usual", ViewerCharset::Unicode, expected, {}}));
    }
}

// Control characters in a record's texts: the line format and .mrk show
// them as visible mnemonics, so that a terminal acts on none; ESC, BEL and
// DEL from the bytes, C1 both from UTF-8 U+009B and from a raw 0x9B read
// under Latin-1. ISO 2709 in UTF-8 keeps them, MARC-in-JSON escapes them as
// JSON does, and MARCXML holds those XML can (the peers accept the outputs).
TEST(RecordWriter, ControlCharactersAreVisibleInTheLineFormatAndMrk) {
    struct Row {
        const char* name;
        ViewerCharset charset;
        std::string text;
        std::string visible;
    };
    const Row rows[] = {
        {"ESC, BEL and DEL", ViewerCharset::Latin1, "a\x1b[2Jb\x07" "c\x7f", "a{esc}[2Jb{U+0007}c{U+007F}"},
        {"line ends and a tab", ViewerCharset::Latin1, "a\r\nb\tc", "a{U+000D}{U+000A}b{U+0009}c"},
        {"ESC in UTF-8", ViewerCharset::Unicode, "a\x1b[2J\xc3\xa9", "a{esc}[2J\xc3\xa9"},
        {"U+009B in UTF-8", ViewerCharset::Unicode, "a\xc2\x9b" "1m", "a{U+009B}1m"},
        {"a raw 0x9B under Latin-1", ViewerCharset::Latin1, "a\x9b" "1m", "a{U+009B}1m"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = iso2709(leader_with(row.charset == ViewerCharset::Unicode ? 'a' : ' '),
                                          {control_field("001", row.text), data_field("245", "10", {{'a', row.text}})});
        const RoundTrip trip{row.name, row.charset, input, {}};
        const std::string line = write_one(ExportFormat::Line, trip);
        EXPECT_NE(line.find("001 " + row.visible + "\n"), std::string::npos) << line;
        EXPECT_NE(line.find("245 10 $a " + row.visible + "\n"), std::string::npos) << line;
        const std::string mrk = write_one(ExportFormat::Mnemonic, trip);
        EXPECT_NE(mrk.find("=001  " + row.visible + "\r\n"), std::string::npos) << mrk;
        EXPECT_NE(mrk.find("=245  10$a" + row.visible + "\r\n"), std::string::npos) << mrk;
        for (const std::string* written : {&line, &mrk}) {
            const std::string& text = *written;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto c = static_cast<unsigned char>(text[i]);
                const bool own = c == '\n' || (c == '\r' && written == &mrk);
                EXPECT_TRUE(own || !(c < 0x20 || c == 0x7F || (c == 0xC2 && i + 1 < text.size() &&
                                                                static_cast<unsigned char>(text[i + 1]) < 0xA0)))
                    << "a control byte at " << i << " of " << text;
            }
        }
        // ISO 2709 in UTF-8 holds the texts as they are, and .mrk reads back into it.
        const std::string utf8 = write_one(ExportFormat::Utf8, trip);
        EXPECT_EQ(imported(InputFormat::Mnemonic, mrk), std::vector<std::string>{utf8});
        const std::string decoded = row.charset == ViewerCharset::Unicode ? row.text
                                    : row.text == "a\x9b" "1m"           ? "a\xc2\x9b" "1m"
                                                                         : row.text;
        EXPECT_NE(utf8.find("\x1f" "a" + decoded + "\x1e"), std::string::npos);
        const std::string xml = write_one(ExportFormat::MarcXml, trip);
        if (have("xmllint")) {
            EXPECT_EQ(run_on("xmllint --noout", xml).status, 0);
        }
        // A carriage return of a text is one when read back: XML takes a raw one for a line end.
        if (row.text.find('\r') != std::string::npos) {
            EXPECT_EQ(imported(InputFormat::MarcXml, xml), std::vector<std::string>{utf8}) << xml;
        }
        if (have("python3")) {
            const CommandRun json = run_on("python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))[0];"
                                           " print(repr(r[\"fields\"][0][\"001\"]))'",
                                           write_one(ExportFormat::Json, trip));
            EXPECT_EQ(json.status, 0);
            EXPECT_NE(json.out, "") << "the JSON text of 001";
        }
    }
}

// A stand-in takes the place of a record that could not be converted; no
// writer writes it, and the output is as it was.
TEST(RecordWriter, AStandInIsWrittenInNoFormat) {
    const std::string stand_in = stand_in_record("it has no leader", R"({"fields":[{"001":"n2"}]})");
    for (const ExportFormatRow& format : EXPORT_FORMATS) {
        SCOPED_TRACE(format.name);
        RecordWriter writer(format.format);
        std::string out = "before";
        EXPECT_TRUE(is_stand_in(stand_in));
        EXPECT_EQ(writer.write(stand_in, ViewerCharset::Unicode, out), WriteResult::StandIn);
        EXPECT_EQ(out, "before");
    }
    // A damaged record that is no stand-in is copied as it stands.
    std::string damaged = iso2709(leader_with(' '), {control_field("001", "d")});
    damaged[30] = '9';
    EXPECT_FALSE(is_stand_in(damaged));
    RecordWriter as_it_stands(ExportFormat::Iso2709);
    std::string out;
    EXPECT_EQ(as_it_stands.write(damaged, ViewerCharset::Unicode, out), WriteResult::Written);
    EXPECT_EQ(out, damaged);
}

// Latin-1 letters take two bytes each in UTF-8: a field of 6000 of them no
// longer fits ISO 2709's four digits, and is refused where the output is
// ISO 2709, written where it is not. Nothing of a refused record is left in
// the output.
TEST(RecordWriter, AFieldTooLongInUtf8IsRefusedOnlyByIso2709Outputs) {
    const std::string image =
        iso2709(leader_with(' '), {data_field("245", "  ", {{'a', std::string(6000, '\xE9')}})});
    struct Case {
        ExportFormat format;
        WriteResult result;
    };
    const Case cases[] = {
        {ExportFormat::Utf8, WriteResult::TooLong},    {ExportFormat::Mnemonic, WriteResult::TooLong},
        {ExportFormat::MarcXml, WriteResult::Written}, {ExportFormat::Json, WriteResult::Written},
        {ExportFormat::Iso2709, WriteResult::Written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(export_format_row(c.format).name);
        RecordWriter writer(c.format);
        std::string out = "before";
        EXPECT_EQ(writer.write(image, ViewerCharset::Latin1, out), c.result);
        if (c.result != WriteResult::Written) {
            EXPECT_EQ(out, "before");
        }
    }
}

}  // namespace
}  // namespace vellumin
