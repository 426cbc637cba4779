// The readers of MARCXML, MARC-in-JSON and .mrk: small inputs of one oddity
// each, and a round trip against yaz-marcdump over corpus files.
#include "formats/record_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "marc/marc.h"

namespace vellumin::test {
namespace {

namespace fs = std::filesystem;

// What one pass over an input gave, copied out so that a test can check it after the importer and
// its descriptor are gone. A reason tied to one record sits in that record's error; a break of the
// whole input sits in stopped.
struct Imported {
    std::vector<ImportedRecord> records;
    ImportBreak stopped;
    bool opened = false;
};

// Drains the importer: next() is called until it returns false, and the descriptor, which this
// function opened, is closed after that last read. If the file cannot be opened, the result is
// empty and the failure is already recorded with googletest.
Imported import_file(const fs::path& path, InputFormat format) {
    Imported result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so do
    // not compile in a function that returns one. The plain checks of fd and import below do the
    // stopping instead.
    EXPECT_GE(fd, 0) << path;
    if (fd < 0) return result;
    std::string problem;
    std::unique_ptr<RecordImport> import = open_record_import(format, fd, problem);
    EXPECT_NE(import, nullptr) << problem;
    if (import != nullptr) {
        result.opened = true;
        // One record object is filled again by each call of next(), so push_back has to copy it
        // before the next round.
        for (ImportedRecord record; import->next(record);) result.records.push_back(record);
        // Read after next() has returned false, when the reason for the end is known.
        result.stopped = import->stopped();
    }
    ::close(fd);
    return result;
}

class RecordImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name go into the directory's name, so tests running at
        // once in separate processes do not overwrite or remove each other's files.
        dir_ = fs::temp_directory_path() /
               ("vellumin-import-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        // Binary mode keeps "\r\n" and bytes such as \xE9 as the test spelled them. The stream is
        // a temporary: it is flushed and closed at the end of this statement, before a caller can
        // open the path.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Rows of a table share the one file "input", which is overwritten by each call. That works
    // because import_file has read it to its end and closed it before returning.
    Imported import_text(const std::string& text, InputFormat format) {
        return import_file(write("input", text), format);
    }
    fs::path dir_;
};

// The text of the first subfield "a" of the field tagged tag in a sound image.
std::string subfield_a(const std::string& image, const char* tag) {
    auto record = record_new(MarcFormat::Usmarc);
    // One byte longer than the image, for the zero set after the copied bytes; raw_size and
    // record_length count the image without it.
    record->raw = std::make_unique<std::uint8_t[]>(image.size() + 1);
    std::copy(image.begin(), image.end(), record->raw.get());
    record->raw[image.size()] = 0;
    record->raw_size = static_cast<std::uint32_t>(image.size());
    record->record_length = static_cast<std::uint32_t>(image.size());
    // The image must pass the check before it is parsed. The words in brackets returned here and
    // below are no titles used in these tests, so a failed comparison shows whether the record was
    // damaged or the field was absent.
    if (check_record(*record) != CheckResult::Ok) return "(damaged)";
    record->order = NodeOrder::Stored;
    parse_record(*record);
    // The lookup key is the tag with the subfield code behind it: "245" gives "245a".
    const std::string key = std::string(tag) + "a";
    FieldNode* node = find_node(*record, key.c_str());
    return node != nullptr ? node->text : "(none)";
}

// 24 characters, with zeros for the record length and the base address and a blank at position 9.
// An image that passes check_record, or has 'a' at that position, therefore got those values from
// the importer and not from this text.
constexpr const char* LEADER = "<leader>00000nam  2200000   4500</leader>";

// A record of seven lines with a newline at its end, which the expected line numbers below rely
// on. The title is pasted in as markup, so a caller can put entities in it, and extra lands inside
// the record after its last field.
std::string xml_record(const std::string& prefix, const std::string& title, const std::string& extra = "") {
    const std::string p = prefix.empty() ? "" : prefix + ":";
    return "<" + p + "record>\n  <" + p + "leader>00000nam  2200000   4500</" + p + "leader>\n  <" + p +
           "controlfield tag=\"001\">id</" + p + "controlfield>\n  <" + p +
           "datafield tag=\"245\" ind1=\"1\" ind2=\"0\">\n    <" + p + "subfield code=\"a\">" + title + "</" + p +
           "subfield>\n  </" + p + "datafield>" + extra + "\n</" + p + "record>\n";
}

TEST_F(RecordImportTest, MarcXmlRecordsAreFoundByTheirElementWhereverTheyStand) {
    const std::string slim = "xmlns=\"http://www.loc.gov/MARC21/slim\"";
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> titles;
    };
    // Two rows hold record elements that must not be counted: the OAI-PMH answer wraps the MARC
    // record in a record of its own namespace, and x:record belongs to "urn:other". In the
    // ISO-8859-1 row the reference &#x00E9; and the raw byte \xE9 must both come out as C3 A9.
    const Row rows[] = {
        {"a collection in MARC 21's namespace",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection " + slim + ">\n" + xml_record("", "One") +
             xml_record("", "Two") + "</collection>\n",
         {"One", "Two"}},
        {"a lone record without a namespace", xml_record("", "Alone"), {"Alone"}},
        {"a prefixed namespace inside an OAI-PMH answer",
         "<OAI-PMH xmlns=\"http://www.openarchives.org/OAI/2.0/\"><ListRecords><record><header/><metadata>"
         "<marc:collection xmlns:marc=\"http://www.loc.gov/MARC21/slim\">" +
             xml_record("marc", "Harvested") + "</marc:collection></metadata></record></ListRecords></OAI-PMH>",
         {"Harvested"}},
        {"entities and character references decoded, text in another encoding made UTF-8",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><collection>" +
             xml_record("", "Tea &amp; toast &#x00E9;&lt;\xE9") + "</collection>",
         {"Tea & toast \xC3\xA9<\xC3\xA9"}},
        {"a record element of another namespace is not a record",
         "<collection xmlns:x=\"urn:other\">" + xml_record("", "Kept") +
             "<x:record><x:leader>no</x:leader></x:record></collection>",
         {"Kept"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Imported imported = import_text(row.text, InputFormat::MarcXml);
        EXPECT_EQ(imported.stopped.what, "");
        // ASSERT, since the loop below indexes the records by the titles' positions; a short
        // result would be read past its end.
        ASSERT_EQ(imported.records.size(), row.titles.size());
        for (std::size_t i = 0; i < row.titles.size(); ++i) {
            const ImportedRecord& record = imported.records[i];
            EXPECT_EQ(record.error, "");
            // Guards the read of image[9] on the next line: a refused record has an empty image.
            ASSERT_GT(record.image.size(), 24u);
            EXPECT_EQ(record.image[9], 'a') << "leader/09 says UTF-8";
            EXPECT_EQ(subfield_a(record.image, "245"), row.titles[i]);
        }
    }
}

TEST_F(RecordImportTest, AnXmlRecordThatCannotBeConvertedSaysWhyAndTheOthersGoOn) {
    const std::string text = "<collection>" + xml_record("", "First") +
                             xml_record("", "Second", "<odd>stray</odd>") + xml_record("", "Third") + "</collection>";
    const Imported imported = import_text(text, InputFormat::MarcXml);
    // A record that cannot be converted is no break of the input. Its reason stays in its own
    // entry, it keeps its place in the order, and reading goes on to the third.
    EXPECT_EQ(imported.stopped.what, "");
    ASSERT_EQ(imported.records.size(), 3u);
    EXPECT_EQ(subfield_a(imported.records[0].image, "245"), "First");
    const ImportedRecord& bad = imported.records[1];
    EXPECT_EQ(bad.image, "");
    EXPECT_NE(bad.error.find("odd"), std::string::npos) << bad.error;
    EXPECT_NE(bad.source.find("<odd>stray</odd>"), std::string::npos) << bad.source;
    EXPECT_EQ(subfield_a(imported.records[2].image, "245"), "Third");
}

TEST_F(RecordImportTest, XmlThatBreaksOffKeepsTheRecordsBeforeAndSaysWhere) {
    // Every record whose end tag stands before the break is read, however
    // close to the break it ends: here one breaks off a few kilobytes into
    // the record it cuts, as a file cut at random does.
    std::string ten = "<collection>\n";
    for (int i = 0; i < 10; ++i) ten += xml_record("", "Record " + std::to_string(i + 1));
    const std::string started = "<record>\n" + std::string(LEADER) + "\n<datafield tag=\"500\" ind1=\" \" ind2=\" \">\n" +
                                "<subfield code=\"a\">" + std::string(4000, '.') + "</subfield>\n";
    // Gives the number of the line on which the text ends: its newlines plus one. For ten +
    // started that is 1 for the collection tag, 70 for ten records of seven lines and 4 for the
    // started one, so 75 + 1 = 76.
    const auto lines = [](const std::string& text) {
        return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    };
    std::string thousand = "<collection>\n";
    for (int i = 0; i < 1000; ++i) thousand += xml_record("", "Record " + std::to_string(i + 1));
    std::string six = "<collection>\n";
    for (int i = 0; i < 6; ++i) six += xml_record("", "Record " + std::to_string(i + 1));
    six += "</collection>\n";
    struct Row {
        const char* name;
        std::string text;
        std::size_t records;
        std::int64_t line;
        std::string what;  // empty: whatever libxml2 says
    };
    const Row rows[] = {
        {"cut inside the eleventh record", ten + started + "<subfield code=\"b\">cut", 10, lines(ten + started), ""},
        {"a tag left open", ten + started + "</collection>\n", 10, lines(ten + started), ""},
        {"not XML after the first tag", "<collection>\n\x01\x02", 0, 2, ""},
        {"only </collection> missing", thousand, 1000, lines(thousand) - 1,
         "the file ends before the end tag of collection"},
        {"garbage after </collection>", six + "garbage\n", 6, lines(six), "Extra content at the end of the document"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Imported imported = import_text(row.text, InputFormat::MarcXml);
        EXPECT_EQ(imported.records.size(), row.records);
        for (const ImportedRecord& record : imported.records) EXPECT_EQ(record.error, "");
        EXPECT_NE(imported.stopped.what, "");
        // The wording is compared just where the row gives it. The other rows leave it to the
        // library and still require some reason and the exact line.
        if (!row.what.empty()) {
            EXPECT_EQ(imported.stopped.what, row.what);
        }
        EXPECT_EQ(imported.stopped.line, row.line) << imported.stopped.what;
    }
}

// The entity names a file that does exist and can be read, by its full path, so a reader that
// followed it would bring the word SECRET into the image or the source. That such a record is
// refused with the entity's name is checked by the "an external entity" row of the next test.
TEST_F(RecordImportTest, XmlEntitiesOfTheDocumentReachNoFile) {
    write("secret.txt", "SECRET");
    const std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE collection [<!ENTITY peek SYSTEM \"" +
                             (dir_ / "secret.txt").string() + "\">]>\n<collection>" +
                             xml_record("", "Look: &peek;") + "</collection>";
    const Imported imported = import_text(text, InputFormat::MarcXml);
    for (const ImportedRecord& record : imported.records) {
        EXPECT_EQ(record.image.find("SECRET"), std::string::npos);
        EXPECT_EQ(record.source.find("SECRET"), std::string::npos);
    }
}

// The title is pasted into a JSON string unescaped, so a caller writes JSON escapes itself: the
// row with quotes passes \" for each quote of the text.
std::string json_record(const std::string& title) {
    return "{\"leader\":\"00000nam  2200000   4500\",\"fields\":[{\"001\":\"id\"},"
           "{\"245\":{\"ind1\":\"1\",\"ind2\":\"0\",\"subfields\":[{\"a\":\"" +
           title + "\"}]}}]}";
}

// A converted record holds every field, subfield and text of its source, or
// it is not converted and says why: nothing is dropped on the way, whichever
// of the three forms the record comes in.
TEST_F(RecordImportTest, AConvertedRecordHoldsAllOfItsSourceOrSaysWhatItCannotHold) {
    // The 001 comes before the given fields, so the first of them is field 2 in the error texts.
    // The head goes in front of the root element, where XML wants its declaration and DOCTYPE.
    const auto xml_fields = [](const std::string& fields, const std::string& head = "") {
        return head + "<collection><record>" + std::string(LEADER) + "<controlfield tag=\"001\">id</controlfield>" +
               fields + "</record></collection>";
    };
    const auto xml_field = [](const char* tag, const std::string& text) {
        return "<datafield tag=\"" + std::string(tag) + "\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">" + text +
               "</subfield></datafield>";
    };
    std::string twelve;
    // Each field takes 2 indicators, 2 bytes of delimiter and code, 9000 of text and a terminator:
    // 9005. The record is 24 for the leader, 13 × 12 + 1 = 157 for the directory, 3 for the 001,
    // 12 × 9005 = 108060 and a record terminator, together 108245. No single field passes 9999
    // here, so the total is what refuses it.
    for (int i = 0; i < 12; ++i) twelve += xml_field("520", std::string(9000, 'n'));
    // outer refers to inner, which is declared after it; XML expands such a reference when the
    // entity is used, so &outer; must give "AB". far names an outside file, and the record that
    // uses it is to be refused.
    const std::string entities =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE collection [<!ENTITY ent \"Entity text\"><!ENTITY outer \"A&inner;\">"
        "<!ENTITY inner \"B\"><!ENTITY far SYSTEM \"far.txt\">]>\n";
    const auto json_fields = [](const std::string& subfields) {
        return "{\"leader\":\"00000nam  2200000   4500\",\"fields\":[{\"001\":\"id\"},"
               "{\"245\":{\"ind1\":\"1\",\"ind2\":\"0\",\"subfields\":[" +
               subfields + "]}}]}";
    };
    const std::string mrk_leader = "=LDR  00000nam\\\\2200000\\\\\\4500\n";
    struct Row {
        const char* name;
        InputFormat format;
        std::string text;
        std::string title;  // 245 $a when converted
        std::string error;  // the start of the reason when not
    };
    // Sizes count the whole ISO 2709 image. The 120,000-character 520 breaks both limits and is
    // reported by the record's total, while 12,000 characters make a record under 99999 bytes and
    // reach the field's limit: 12000 + 5 = 12005. The undefined entity sits under an external DTD,
    // which lets XML treat it as undeclared and not as a syntax error, so just that record is
    // refused.
    const Row rows[] = {
        {"a 520 of 120,000 characters", InputFormat::MarcXml,
         xml_fields(xml_field("520", std::string(120000, 'n')) + xml_field("245", "After")), "",
         "too long for ISO 2709: 120080 bytes"},
        {"twelve 520s of 9,000 characters", InputFormat::MarcXml, xml_fields(twelve), "",
         "too long for ISO 2709: 108245 bytes"},
        {"a field over 9999 bytes", InputFormat::MarcXml, xml_fields(xml_field("520", std::string(12000, 'n'))), "",
         "field 2 (520) is 12005 bytes long, over 9999"},
        {"CDATA", InputFormat::MarcXml, xml_fields(xml_field("245", "<![CDATA[Raw <b>bold</b>]]> and more")),
         "Raw <b>bold</b> and more", ""},
        {"an entity of the document", InputFormat::MarcXml, xml_fields(xml_field("245", "&ent; &outer;&amp;"), entities),
         "Entity text AB&", ""},
        {"an external entity", InputFormat::MarcXml, xml_fields(xml_field("245", "Far: &far;"), entities), "",
         "it uses the entity &far;, which is not read"},
        {"an entity no declaration in reach defines", InputFormat::MarcXml,
         xml_fields(xml_field("245", "Far: &undefined;"),
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE collection SYSTEM \"elsewhere.dtd\">\n"),
         "", "it uses the entity &undefined;, which is not read"},
        {"an element inside a subfield", InputFormat::MarcXml, xml_fields(xml_field("245", "Raw <b>bold</b>")), "",
         "the text of field 2 (245) was not kept"},
        {"a separator in an XML text", InputFormat::MarcXml, xml_fields(xml_field("245", "a&#x1D;b")), "",
         "!"},
        {"a JSON surrogate pair", InputFormat::MarcJson, json_fields("{\"a\":\"smile \\ud83d\\ude00 caf\\u00e9\"}"),
         "smile \xF0\x9F\x98\x80 caf\xC3\xA9", ""},
        {"a lone JSON surrogate", InputFormat::MarcJson, json_fields("{\"a\":\"half \\ud83d.\"}"), "",
         "its JSON holds half of a surrogate pair (\\ud83d) alone"},
        {"an escaped zero byte", InputFormat::MarcJson, json_fields("{\"a\":\"cut \\u0000 here\"}"), "",
         "its JSON holds an escaped zero byte"},
        {"a separator in a JSON text", InputFormat::MarcJson, json_fields("{\"a\":\"one\\u001dtwo\"}"), "",
         "the text of field 2 (245) holds the separator byte 0x1D"},
        {"a JSON subfield that is no text", InputFormat::MarcJson, json_fields("{\"a\":\"kept\"},{\"b\":5}"), "",
         "a subfield of field 2 (245) was lost"},
        {"a JSON record over 99999 bytes", InputFormat::MarcJson,
         json_fields("{\"a\":\"" + std::string(120000, 'n') + "\"}"), "", "too long for ISO 2709: 120058 bytes"},
        {"a separator in a .mrk text", InputFormat::Mnemonic, mrk_leader + "=245  10$aone\x1etwo\n", "",
         "line 2: the text holds the separator byte 0x1E"},
        {"a .mrk record over 99999 bytes", InputFormat::Mnemonic,
         mrk_leader + "=500  \\\\$a" + std::string(9000, 'n') + "\n" + [] {
             std::string more;
             // Eleven more after the one in front make twelve fields. Without a 001 the record is
             // 24 + 145 + 12 × 9005 + 1 = 108230 bytes, 15 fewer than the XML row: no directory
             // entry of 12 and no field of 3.
             for (int i = 0; i < 11; ++i) more += "=500  \\\\$a" + std::string(9000, 'n') + "\n";
             return more;
         }(),
         "", "line 1: too long for ISO 2709: 108230 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Imported imported = import_text(row.text, row.format);
        if (row.error == "!") {
            // libxml2 holds the byte no character of XML: the document breaks there.
            EXPECT_TRUE(imported.records.empty());
            EXPECT_NE(imported.stopped.what, "");
            continue;
        }
        EXPECT_EQ(imported.stopped.what, "");
        ASSERT_EQ(imported.records.size(), 1u);
        const ImportedRecord& record = imported.records[0];
        if (row.error.empty()) {
            EXPECT_EQ(record.error, "");
            EXPECT_EQ(subfield_a(record.image, "245"), row.title);
        } else {
            // Compares the start of the message, as long as the row's text, so details that follow
            // it are left open.
            EXPECT_EQ(record.error.substr(0, row.error.size()), row.error);
            EXPECT_EQ(record.image, "");
            // A refused record carries its source text in place of an image, so that it can still
            // be shown.
            EXPECT_NE(record.source, "");
        }
    }
}

TEST_F(RecordImportTest, MarcInJsonComesAsAnArrayOrAsObjectsOneAfterAnother) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> titles;  // "!" for a record that is not converted
        bool breaks;
    };
    // An object whose end can be found is one record even if its content is bad, and those after
    // it are still read. A break is expected where the sequence itself fails: an object cut short,
    // an array left open, or a value such as 42. Braces and escaped quotes inside strings must not
    // end an object early.
    const Row rows[] = {
        {"one object", json_record("Alone"), {"Alone"}, false},
        {"an array", "[\n" + json_record("One") + ",\n" + json_record("Two") + "\n]\n", {"One", "Two"}, false},
        {"objects one after another, braces and quotes in texts",
         json_record("a } b") + "\n" + json_record("say \\\"{\\\"") + "\n",
         {"a } b", "say \"{\""},
         false},
        {"a byte order mark and an escaped character", "\xEF\xBB\xBF" + json_record("caf\\u00e9"), {"caf\xC3\xA9"}, false},
        {"an object that is not a record in the middle",
         "[" + json_record("One") + ",{\"leader\":5,\"fields\":[]}," + json_record("Three") + "]",
         {"One", "!", "Three"},
         false},
        {"bad JSON inside an object", json_record("One") + "{\"leader\" \"x\"}" + json_record("Three"),
         {"One", "!", "Three"},
         false},
        {"cut inside the second record", json_record("One") + "\n{\"leader\":\"0000", {"One"}, true},
        {"an array left open", "[" + json_record("One") + ",", {"One"}, true},
        {"something that is no object", "[" + json_record("One") + ", 42]", {"One"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Imported imported = import_text(row.text, InputFormat::MarcJson);
        // Refused records do not count as a break, so rows with "!" still expect false here.
        EXPECT_EQ(!imported.stopped.what.empty(), row.breaks) << imported.stopped.what;
        ASSERT_EQ(imported.records.size(), row.titles.size());
        for (std::size_t i = 0; i < row.titles.size(); ++i) {
            const ImportedRecord& record = imported.records[i];
            if (row.titles[i] == "!") {
                EXPECT_NE(record.error, "");
                EXPECT_EQ(record.image, "");
                EXPECT_NE(record.source, "");
            } else {
                EXPECT_EQ(record.error, "");
                EXPECT_EQ(subfield_a(record.image, "245"), row.titles[i]);
            }
        }
    }
}

TEST_F(RecordImportTest, MnemonicRecordsKeepTheirBytesAndLines) {
    const std::string text =
        "=LDR  00000nam\\\\2200000\\\\\\4500\r\n=001  one\r\n=245  10$aFirst{dollar}\r\n\r\n"
        "=LDR  00000nam\\\\2200000\\\\\\4500\r\n=245  10$aSecond\r\n=bad line\r\n\r\n"
        "=LDR  00000nam\\\\2200000\\\\\\4500\r\n=245  10$aThird\r\n\r\n"
        "=LDR  00000nam\\\\2200000\\\\\\4500\r\n";
    const Imported imported = import_text(text, InputFormat::Mnemonic);
    ASSERT_EQ(imported.records.size(), 4u);
    // {dollar} must come back as the character "$" and not as the start of a subfield.
    EXPECT_EQ(subfield_a(imported.records[0].image, "245"), "First$");
    EXPECT_EQ(imported.records[0].image[9], ' ') << "the leader is the file's";
    EXPECT_NE(imported.records[1].error.find("line 7"), std::string::npos) << imported.records[1].error;
    EXPECT_EQ(subfield_a(imported.records[2].image, "245"), "Third");
    // A leader alone is no record the check passes.
    EXPECT_EQ(imported.records[3].error, "line 12: it has no fields");
}

// A .mrk file cut short between two reads (here, after the first record was
// read) ends the records there with a break that says so; it never takes the
// program down.
TEST_F(RecordImportTest, AMnemonicFileCutShortWhileItIsReadSaysSo) {
    std::string text;
    // At 58 bytes or more for each record the file passes 100,000 bytes, so the cut to 1000 bytes
    // below removes nearly all of it.
    for (int i = 1; i <= 2000; ++i) {
        text += "=LDR  00000nam\\\\2200000\\\\\\4500\n=001  " + std::to_string(i) + "\n=245  10$aTitle " +
                std::to_string(i) + "\n\n";
    }
    const fs::path path = write("cut.mrk", text);
    // Opened here and not through import_file, which would read to the end in one go: the cut has
    // to fall between two calls of next().
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string problem;
    std::unique_ptr<RecordImport> import = open_record_import(InputFormat::Mnemonic, fd, problem);
    ASSERT_NE(import, nullptr) << problem;
    ImportedRecord record;
    ASSERT_TRUE(import->next(record));
    EXPECT_EQ(subfield_a(record.image, "245"), "Title 1");
    // Shortens the file by its path while fd is still open on it; both name the same file, so the
    // importer meets the new end.
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    // Starts at 1 for the record read before the cut.
    std::size_t records = 1;
    while (import->next(record)) {
        // The records still delivered must be whole: the one the cut goes through may not come out
        // as a bad record, since the break reports it.
        EXPECT_EQ(record.error, "") << "record " << records + 1;
        ++records;
    }
    // A loose bound on purpose of the check: 1000 bytes hold some 16 records, but how many were
    // read ahead is not fixed, so it asks just that the end was not reached.
    EXPECT_LT(records, 2000u);
    EXPECT_EQ(import->stopped().what, "the file was cut short while it was read");
    EXPECT_GT(import->stopped().line, 1);
    ::close(fd);
}

// Records as ISO 2709 cut at their terminators.
std::vector<std::string> split_records(const std::string& bytes) {
    std::vector<std::string> records;
    std::size_t start = 0;
    // Each piece keeps its terminator, and bytes after the last one are dropped. For "ab\x1dc\x1d"
    // the first find gives 2 and takes 3 bytes from 0, then start is 3, the next find gives 4 and
    // takes 2 bytes.
    for (std::size_t at = bytes.find('\x1d'); at != std::string::npos; at = bytes.find('\x1d', start)) {
        records.push_back(bytes.substr(start, at + 1 - start));
        start = at + 1;
    }
    return records;
}

// Collects a command's standard output by byte counts, so zero bytes survive. It reports no
// failure itself: a command that cannot be started gives an empty string, which the caller has to
// check.
std::string run_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

TEST_F(RecordImportTest, CorpusFilesWrittenByYazMarcdumpComeBackAsItReadsThem) {
    const std::string corpus = VELLUMIN_CORPUS_DIR;
    // A missing corpus or tool skips the test, but once the manifest is there, a listed file that
    // is missing counts as a failure and the loop goes on with the next.
    if (!fs::exists(corpus + "/MANIFEST.tsv")) GTEST_SKIP() << "corpus not found at " << corpus;
    if (std::system("yaz-marcdump -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "yaz-marcdump is not installed";
    // UTF-8 files, so the texts need no conversion on the way.
    const char* files[] = {"traject/batch.dat", "qa-catalogue/BooksAll.2014.part01-0001.mrc", "marc4j/pride-and-prejudice-fixed.mrc",
                           "medialab/cotesMEL.mrc"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string source = corpus + "/" + file;
        if (!fs::exists(source)) {
            ADD_FAILURE() << "missing from the corpus";
            continue;
        }
        const fs::path xml = dir_ / "records.xml";
        const fs::path json = dir_ / "records.json";
        ASSERT_EQ(std::system(("yaz-marcdump -o marcxml '" + source + "' > '" + xml.string() + "'").c_str()), 0);
        ASSERT_EQ(std::system(("yaz-marcdump -o json '" + source + "' > '" + json.string() + "'").c_str()), 0);
        // The expected records are the tool's own reading of the MARCXML it wrote, not the bytes
        // of the corpus file, so whatever that trip changes is the same on both sides. The
        // MARC-in-JSON import is held to this list too.
        std::vector<std::string> expected =
            split_records(run_output("yaz-marcdump -i marcxml -o marc '" + xml.string() + "'"));
        // Catches a command that failed or printed nothing, which would otherwise leave nothing to
        // compare.
        ASSERT_FALSE(expected.empty());
        // The importers of these two formats put 'a' in leader/09 for UTF-8, so the expected
        // images get it as well before being compared byte for byte.
        for (std::string& record : expected) record[9] = 'a';
        for (InputFormat format : {InputFormat::MarcXml, InputFormat::MarcJson}) {
            SCOPED_TRACE(format == InputFormat::MarcXml ? "MARCXML" : "MARC-in-JSON");
            const Imported imported = import_file(format == InputFormat::MarcXml ? xml : json, format);
            EXPECT_EQ(imported.stopped.what, "");
            ASSERT_EQ(imported.records.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(imported.records[i].error, "") << "record " << i + 1;
                EXPECT_EQ(imported.records[i].image, expected[i]) << "record " << i + 1;
            }
        }
    }
}

}  // namespace
}  // namespace vellumin::test
