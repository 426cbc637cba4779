// Records in MARCXML, MARC-in-JSON and .mrk: found by their content, turned
// into ISO 2709 in a temporary copy and viewed like any file; a record that
// could not be converted shows damaged with its reason, and input that breaks
// off is told and the records before it shown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

std::string xml_record(const std::string& title, const std::string& extra = "") {
    return "<record>\n  <leader>00000nam  2200000   4500</leader>\n  <controlfield tag=\"001\">id</controlfield>\n"
           "  <datafield tag=\"245\" ind1=\"1\" ind2=\"0\">\n    <subfield code=\"a\">" +
           title + "</subfield>\n  </datafield>" + extra + "\n</record>\n";
}

std::string json_record(const std::string& title) {
    return "{\"leader\":\"00000nam  2200000   4500\",\"fields\":[{\"001\":\"id\"},"
           "{\"245\":{\"ind1\":\"1\",\"ind2\":\"0\",\"subfields\":[{\"a\":\"" +
           title + "\"}]}}]}\n";
}

using Import = ViewerRun;

TEST_F(Import, EachFormatOpensFromItsContentWhateverItsName) {
    const std::string xml = "\xEF\xBB\xBF\n  <collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n" +
                            xml_record("First &amp; one") + xml_record("Second") + "</collection>\n";
    struct Row {
        const char* name;
        const char* file;
        std::string bytes;
        const char* format;
    };
    const Row rows[] = {
        {"MARCXML after a byte order mark and blanks", "records.mrc", xml, "MARCXML"},
        {"MARCXML inside gzip", "records.gz", gzip(xml), "MARCXML"},
        {"MARC-in-JSON", "records.txt", json_record("First & one") + json_record("Second"), "MARC-in-JSON"},
        {".mrk", "records.dat",
         "=LDR  00000nam\\\\2200000\\\\\\4500\n=001  id\n=245  10$aFirst & one\n\n"
         "=LDR  00000nam\\\\2200000\\\\\\4500\n=245  10$aSecond\n",
         ".mrk"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(row.file, row.bytes);
        platform = HeadlessPlatform();
        platform.keep_snapshots = true;
        platform.press(HP::F1);
        platform.press(HP::ESC);
        platform.press(HP::F10);
        EXPECT_EQ(run_on(row.file), 0);
        ASSERT_EQ(waits(), 3u);
        EXPECT_EQ(row_text(screen_at(0), 1, 75, 79), "1 / 2");
        const std::string fields = row_text(screen_at(0), 3) + row_text(screen_at(0), 4) + row_text(screen_at(0), 5) +
                                   row_text(screen_at(0), 6);
        EXPECT_NE(fields.find("First & one"), std::string::npos) << fields;
        // Converted texts are read under Auto, which leader/09 sends to UTF-8.
        EXPECT_NE(row_text(screen_at(0), 1).find("Auto: "), std::string::npos) << row_text(screen_at(0), 1);
        EXPECT_EQ(row_text(screen_at(1), 12, 24, 59),
                  (std::string("   Converted from: ") + row.format).append(36 - 19 - std::strlen(row.format), ' '));
    }
}

TEST_F(Import, ARecordThatCannotBeConvertedShowsDamagedWithItsReason) {
    write_file("three.xml", "<collection>\n" + xml_record("One") + xml_record("Two", "<odd/>") +
                                xml_record("Three") + "</collection>\n");
    platform.keep_snapshots = true;
    platform.press(HP::PGDN);
    platform.press(HP::character('d'));
    platform.press(HP::ESC);
    platform.press(HP::F6);
    platform.press(HP::PGDN);
    platform.press(HP::F10);
    EXPECT_EQ(run_on("three.xml"), 0);
    ASSERT_EQ(waits(), 6u);
    const std::string title = row_text(screen_at(1), 1);
    EXPECT_NE(title.find("Not converted"), std::string::npos) << title;
    EXPECT_NE(title.find("2 / 3"), std::string::npos) << title;
    // The Details window gives the whole reason.
    std::string details;
    for (int row = 1; row <= 25; ++row) details += row_text(screen_at(2), row) + "\n";
    EXPECT_NE(details.find("Damaged: Not converted: Expected element controlfield or datafield,"), std::string::npos)
        << details;
    EXPECT_NE(details.find("  got odd"), std::string::npos) << details;
    // F6 from the damaged record wraps round to it again: the only damaged one.
    EXPECT_NE(row_text(screen_at(4), 1).find("2 / 3"), std::string::npos);
    EXPECT_NE(row_text(screen_at(5), 1).find("3 / 3"), std::string::npos);
    EXPECT_EQ(row_text(screen_at(5), 1).find("Not converted"), std::string::npos);
}

// A record that could not be converted is shown as a stand-in, which is no
// MARC: F2 refuses it, and F9, as it stands or converted, leaves it out and
// counts it with the damaged records.
TEST_F(Import, StandInsAreNeverWrittenAsRecords) {
    write_file("three.xml", "<collection>\n" + xml_record("One") + xml_record("Two", "<odd/>") +
                                xml_record("Three") + "</collection>\n");
    struct Row {
        const char* name;
        std::vector<KeyValue> keys;
        const char* file;    // written, and read back
        const char* record_mark;  // once in the file per record written
        std::string told;    // in the message box, or on the title row
    };
    const Row rows[] = {
        {"F2 on the stand-in", {HP::PGDN, HP::F2}, nullptr, nullptr, "Can't save record 2: it could not be converted"},
        {"F9 as it stands", {HP::F9, HP::DOWN, HP::ENTER}, "export.mrc", "\x1d",
         "2 records written to export.mrc; skipped: 1 damaged, 0 too long"},
        {"F9 to MARCXML", {HP::F9, HP::DOWN, HP::TAB, HP::DOWN, HP::DOWN, HP::ENTER}, "out.xml", "<record>",
         "2 records written to out.xml; skipped: 1 damaged, 0 too long"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform();
        platform.keep_snapshots = true;
        for (KeyValue key : row.keys) platform.press(key);
        platform.press(HP::ENTER);
        EXPECT_EQ(run_on("three.xml"), 0);
        std::string screen;
        for (std::size_t i = 0; i < waits(); ++i) {
            for (int r = 1; r <= 25; ++r) screen += row_text(screen_at(i), r) + "\n";
        }
        EXPECT_NE(screen.find(row.told), std::string::npos) << screen;
        if (row.file == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(dir() / "out.mrc"));
            continue;
        }
        const std::string written = read_file(row.file);
        int records = 0;
        for (std::size_t at = written.find(row.record_mark); at != std::string::npos;
             at = written.find(row.record_mark, at + 1)) {
            ++records;
        }
        EXPECT_EQ(records, 2) << written;
        EXPECT_EQ(written.find("*****"), std::string::npos) << written;
        EXPECT_NE(written.find("Three"), std::string::npos) << written;
        std::filesystem::remove(dir() / row.file);
    }
}

TEST_F(Import, InputThatBreaksOffIsToldAndTheRecordsBeforeItAreShown) {
    std::string text = "<collection>\n";
    for (int i = 1; i <= 5; ++i) text += xml_record("Record " + std::to_string(i) + std::string(2000, '.'));
    write_file("cut.xml", text + "<record>\n  <leader>" + std::string(2000, ' '));
    write_file("nothing.xml", "<collection>\n<record>\n<leader>00000n");
    struct Row {
        const char* file;
        int code;
        std::size_t waits;
        const char* counter;  // nothing when the run ends at the message
        const char* read;     // the records the message counts
    };
    const Row rows[] = {
        {"cut.xml", 0, 2, "1 / 5", "(records read: 5)"},
        {"nothing.xml", 1, 1, nullptr, "(records read: 0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        platform = HeadlessPlatform();
        platform.keep_snapshots = true;
        platform.press(HP::ENTER);
        platform.press(HP::F10);
        EXPECT_EQ(run_on(row.file), row.code);
        ASSERT_EQ(waits(), row.waits);
        const std::string message = row_text(screen_at(0), 12);
        EXPECT_NE(message.find(std::string(row.file) + " breaks off at line "), std::string::npos) << message;
        // The box wraps the message: the count stands on a row of its own.
        std::string box;
        for (int line = 10; line <= 16; ++line) box += row_text(screen_at(0), line) + "\n";
        EXPECT_NE(box.find(row.read), std::string::npos) << box;
        if (row.counter != nullptr) {
            EXPECT_EQ(row_text(screen_at(1), 1, 75, 79), row.counter);
        }
    }
}

TEST_F(Import, Iso2709FilesAreNotConvertedAndSayNothingOfIt) {
    write_file("plain.mrc", numbered_records(2));
    platform.keep_snapshots = true;
    platform.press(HP::F1);
    platform.press(HP::ESC);
    platform.press(HP::F10);
    EXPECT_EQ(run_on("plain.mrc"), 0);
    ASSERT_EQ(waits(), 3u);
    EXPECT_EQ(row_text(screen_at(1), 12, 20, 59), std::string(40, ' '));
}

}  // namespace
}  // namespace vellumin::test
