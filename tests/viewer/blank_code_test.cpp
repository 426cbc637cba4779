// A subfield whose code is a blank (a delimiter followed by a blank) over the
// whole program: it stays a subfield of its field in --check, in --find (the
// answer read from the image and the one read from the list alike), in --to
// and in the Fields view in stored order, on records of our own and on the
// two corpus records that hold one (evergreen/oss.marc 28 and 29).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

// 001, 020 (no indicators, $a $q $z) and 245 (ind1 0 or 1, $a): enough rules
// for the records below, whose only fault is the blank code.
constexpr const char* BLANK_CODE_SCHEMA = R"({"fields": {
  "001": {"tag": "001", "label": "Control number", "repeatable": false},
  "020": {"tag": "020", "label": "ISBN", "repeatable": true,
    "indicator1": null, "indicator2": null,
    "subfields": {"a": {"label": "ISBN", "repeatable": false}, "q": {"label": "Qualifier", "repeatable": true},
                  "z": {"label": "Canceled ISBN", "repeatable": true}}},
  "245": {"tag": "245", "label": "Title", "repeatable": false,
    "indicator1": {"label": "Added entry", "codes": {"0": {"label": "No"}, "1": {"label": "Yes"}}},
    "indicator2": null,
    "subfields": {"a": {"label": "Title", "repeatable": false}}}
}})";

// Two records: a blank code right after the indicators (as in the corpus),
// and one after a subfield, whose text begins with letters an indicator pair
// could be taken from.
std::string blank_code_records() {
    return marc_record({{"001", "b1"}, {"020", "  \x1f a1591403715 (electronic bk.)"}, {"245", "1 \x1f" "aTitle"}}) +
           marc_record({{"001", "b2"}, {"245", "1 \x1f" "aTitle\x1f" " 10 more"}});
}

class BlankCode : public ViewerRun {
protected:
    void SetUp() override {
        ViewerRun::SetUp();
        schema_paths = SchemaPaths{write_file("schema.json", BLANK_CODE_SCHEMA).string(), {}};
    }
};

TEST_F(BlankCode, CheckSaysTheCodeOnceAndTheFieldStaysOne) {
    write_file("blank.mrc", blank_code_records());
    EXPECT_EQ(run({"vellumin", "--check", "blank.mrc"}), 1);
    EXPECT_EQ(printed,
              "record 1, 001 b1: 020: subfield code blank is not defined (a, q, z)\n"
              "record 2, 001 b2: 245: subfield code blank is not defined (a)\n");
}

TEST_F(BlankCode, FindTakesItAsASubfieldOfItsField) {
    write_file("blank.mrc", blank_code_records());
    struct Row {
        const char* name;
        const char* query;
        const char* count;
    };
    const Row rows[] = {
        {"the indicators of a field whose first code is blank", "020^1=\" \" and 020^2=\" \"", "1\n"},
        {"its text is in a subfield of the field", "020:1591403715", "1\n"},
        {"no code named takes it", "020$a:1591403715", "0\n"},
        {"the field is not repeated", "245^1=\" \"", "0\n"},
        {"the text after it is no indicator pair", "245^1=1 and 245^2=0", "0\n"},
        {"the text after it is a subfield's", "245:\"10 more\"", "1\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        run({"vellumin", "--find", row.query, "--count", "blank.mrc"});
        EXPECT_EQ(printed, row.count) << row.query;
    }
}

TEST_F(BlankCode, ExportWritesItInItsField) {
    write_file("blank.mrc", blank_code_records());
    struct Row {
        const char* format;
        const char* holds;
    };
    const Row rows[] = {
        {"mrk", "=020  \\\\$ a1591403715 (electronic bk.)\r\n"},
        {"mrk", "=245  1\\$aTitle$ 10 more\r\n"},
        {"marcxml", "<subfield code=\" \">10 more</subfield>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.holds);
        EXPECT_EQ(run({"vellumin", "--to", row.format, "blank.mrc"}), 0);
        EXPECT_NE(printed.find(row.holds), std::string::npos) << printed;
    }
}

// Rows 2 on, columns 2 to 40, trailing blanks dropped.
std::vector<std::string> fields_rows(const TextScreen& screen, int count) {
    std::vector<std::string> rows;
    for (int row = 2; row < 2 + count; ++row) {
        std::string text = row_text(screen, row, 2, 40);
        rows.push_back(text.erase(text.find_last_not_of(' ') + 1));
    }
    return rows;
}

TEST_F(BlankCode, StoredViewShowsItUnderItsField) {
    const std::string records = blank_code_records();
    write_file("blank.mrc", records);
    platform.press(HP::PGDN);
    EXPECT_EQ(run({"vellumin", "--order", "stored", "blank.mrc"}), 0);
    ASSERT_GE(waits(), 2u);
    const std::string second_leader = records.substr(records.find('\x1d') + 1, 24);
    EXPECT_EQ(fields_rows(screen_at(0), 5), (std::vector<std::string>{
                                                "ldr      " + records.substr(0, 24),
                                                "001      b1",
                                                "020      a1591403715 (electronic bk.)",
                                                "245 1  a Title",
                                                "",
                                            }));
    EXPECT_EQ(fields_rows(screen_at(1), 5), (std::vector<std::string>{
                                                "ldr      " + second_leader,
                                                "001      b2",
                                                "245 1  a Title",
                                                "         10 more",
                                                "",
                                            }));
}

// evergreen/oss.marc records 28 and 29 hold "020 __ $ a<ISBN>"; their 001s end
// in a blank.
TEST_F(BlankCode, TheCorpusRecordsThatHoldOne) {
    const std::string path = std::string(VELLUMIN_CORPUS_DIR) + "/evergreen/oss.marc";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) GTEST_SKIP() << path << " not found";
    run({"vellumin", "--check", path});
    for (const char* record : {"record 28, 001 ocm55941496: ", "record 29, 001 ocm56723416: "}) {
        SCOPED_TRACE(record);
        EXPECT_NE(printed.find(std::string(record) + "020: subfield code blank is not defined ("), std::string::npos)
            << printed;
        EXPECT_EQ(printed.find(std::string(record) + "020 ind"), std::string::npos) << printed;
    }
    struct Row {
        const char* query;
        const char* count;
    };
    const Row rows[] = {
        {"001:ocm55941496 and 020^1=\" \" and 020:1591403715", "1\n"},
        {"001:ocm56723416 and 020^1=\" \" and 020:1417544406", "1\n"},
        {"(001:ocm55941496 or 001:ocm56723416) and 020^1=a", "0\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        run({"vellumin", "--find", row.query, "--count", path});
        EXPECT_EQ(printed, row.count);
    }
    run({"vellumin", "--find", "001:ocm55941496", "--to", "mrk", path});
    EXPECT_NE(printed.find("=020  \\\\$ a1591403715 (electronic bk.)\r\n"), std::string::npos) << printed;
    // In stored order the 020 is one field: its indicators, then the subfield.
    EXPECT_EQ(run({"vellumin", "--order", "stored", "--record", "28", path}), 0);
    ASSERT_GE(waits(), 1u);
    std::vector<std::string> rows_020;  // the lines that open a field 020
    for (const std::string& row : fields_rows(screen_at(0), 20)) {
        if (row.rfind("020", 0) == 0) rows_020.push_back(row);
    }
    EXPECT_EQ(rows_020, std::vector<std::string>{"020      a1591403715 (electronic bk.)"});
}

}  // namespace
}  // namespace vellumin::test
