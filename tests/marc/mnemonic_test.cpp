// The mnemonic line form (.mrk): the lines written for small records, the
// escapes of the characters the form uses itself and of control characters,
// records read back byte for byte, and texts that are not records, each named
// with its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marc/marc.h"
#include "marc/mnemonic.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

// Turns ISO 2709 images into .mrk lines with mnemonic_from_iso2709 and takes such lines back to
// images through MnemonicReader. The record made here is shared by the writing and the round-trip
// tests, and its texts hold the characters the form needs for itself: blanks in control fields, a
// dollar sign, braces and a backslash. Reading goes through read_all, which collects a
// MnemonicRecord for bad records as well as good ones. A test therefore looks at error first and
// expects an image only when error is empty.
std::string book() {
    return iso2709(test_leader(), {control_field("001", "ocm 123"), control_field("008", "840112s1962    pau"),
                                   data_field("245", "10", {{'a', "Open Source GIS"}, {'h', "[electronic]"},
                                                            {'b', "A GRASS GIS Approach /"}}),
                                   data_field("650", " 0", {{'a', "Prices $5 {net}"}, {'x', "C:\\dos"}})});
}

std::vector<MnemonicRecord> read_all(const std::string& text) {
    // The reader yields a record for text it rejects too, so the vector's size counts failures as
    // well. One record object serves all the calls, which means next must replace the error and
    // image left by the record before.
    MnemonicReader reader(text);
    std::vector<MnemonicRecord> records;
    MnemonicRecord record;
    while (reader.next(record)) records.push_back(record);
    return records;
}

TEST(Mnemonic, WritesTheLinesAsStoredWithTheFormsEscapes) {
    // Taken from the finished image because iso2709 fills in the record length and base address,
    // which test_leader alone does not have.
    const std::string leader = book().substr(0, 24);
    std::string expected = "=LDR  " + leader + "\r\n";
    for (char& c : expected) {
        // Offsets 0 to 5 are "=LDR  ", whose two blanks belong to the line form and stay. From
        // offset 6 on a blank is leader data and is written as a backslash.
        if (c == ' ' && &c > expected.data() + 5) c = '\\';
    }
    // Blanks turn into backslashes in control fields and indicators but stay blanks in subfield
    // text. A dollar sign in the text would open a subfield, so it is written {dollar}. The empty
    // line at the end closes the record.
    expected +=
        "=001  ocm\\123\r\n"
        "=008  840112s1962\\\\\\\\pau\r\n"
        "=245  10$aOpen Source GIS$h[electronic]$bA GRASS GIS Approach /\r\n"
        "=650  \\0$aPrices {dollar}5 {lcub}net{rcub}$xC:{bsol}dos\r\n"
        "\r\n";
    EXPECT_EQ(mnemonic_from_iso2709(book()), expected);
}

// Control characters are written visibly, so that no terminal acts on a
// .mrk file shown and no line break stands inside a field: C0, DEL and C1 as
// UTF-8 holds it; other UTF-8 is left as it is.
TEST(Mnemonic, ControlCharactersAreWrittenVisibly) {
    struct Row {
        const char* name;
        std::string text;
        std::string written;
    };
    // ESC has a name of its own, while the other controls are written by code point. The bytes C2
    // 9B are U+009B, inside C1, and get escaped; C2 A0 is U+00A0, the first code point after C1,
    // and stays. The row with a zero byte gives its length, as the literal would otherwise end at
    // that byte.
    const Row rows[] = {
        {"ESC as MarcEdit names it", "\x1b[31mred", "{esc}[31mred"},
        {"line ends and a tab", "a\r\nb\tc", "a{U+000D}{U+000A}b{U+0009}c"},
        {"a zero byte and BEL", std::string("x\0\x07", 3), "x{U+0000}{U+0007}"},
        {"DEL", "x\x7fy", "x{U+007F}y"},
        {"C1 as UTF-8: CSI", "x\xc2\x9by", "x{U+009B}y"},
        {"UTF-8 beyond C1 as it is", "\xc2\xa0\xc4\x81\xe2\x80\x9c", "\xc2\xa0\xc4\x81\xe2\x80\x9c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string lines =
            mnemonic_from_iso2709(iso2709(test_leader(), {data_field("500", "  ", {{'a', row.text}})}));
        // The line end is part of the text sought, so the field must end right after the expected
        // text.
        EXPECT_NE(lines.find("=500  \\\\$a" + row.written + "\r\n"), std::string::npos) << lines;
    }
}

TEST(Mnemonic, RecordsComeBackByteForByte) {
    struct Row {
        const char* name;
        std::string image;
    };
    const Row rows[] = {
        {"a book with escapes", book()},
        {"local tags of letters", iso2709(test_leader(), {data_field("CAT", "  ", {{'a', "batch"}, {'c', "20"}})})},
        {"UTF-8 texts", iso2709(test_leader(), {data_field("245", "00", {{'a', "Достоевский café"}})})},
        {"MARC-8 escapes stay bytes", iso2709(test_leader(), {data_field("245", "00", {{'a', "\x1b(NpRIWET\x1b(B"}})})},
        {"text before the first subfield", iso2709(test_leader(), {data_field("500", "  ", {})})},
        {"an empty subfield", iso2709(test_leader(), {data_field("500", "  ", {{'a', ""}, {'b', "x"}})})},
        {"indicators the form escapes", iso2709(test_leader(), {data_field("010", "$\\", {{'a', "x"}}),
                                                                data_field("011", "{}", {{'a', "y"}})})},
        {"control characters", iso2709(test_leader(), {control_field("001", std::string("a\0b\x07", 4)),
                                                       data_field("245", "00", {{'a', "\x1b[2J\t\r\n\x7f\xc2\x9b"
                                                                                      "\xc2\xa0\xc4\x81"}})})},
    };
    std::string file;
    // The records are joined into one text, so the reader must also find each boundary from the
    // empty line the writer puts after a record.
    for (const Row& row : rows) file += mnemonic_from_iso2709(row.image);
    const std::vector<MnemonicRecord> back = read_all(file);
    // Stops the test on a wrong count, since the loop below uses the same index for both lists.
    ASSERT_EQ(back.size(), std::size(rows));
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(back[i].error, "");
        EXPECT_EQ(back[i].image, rows[i].image);
    }
}

TEST(Mnemonic, ReadsPlainLineEndsAndFoldedLines) {
    const std::string text =
        "\n=LDR  00000nam\\a2200000\\\\\\4500\n=001  x1\n=245  00$aLong\n title\n\n\n"
        "=LDR  00000nam\\\\2200000\\\\\\4500\n=001  x2\n";
    const std::vector<MnemonicRecord> back = read_all(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].first_line, 2u);
    EXPECT_EQ(back[1].first_line, 8u);
    // The leader in the text has zeros for length and base address, so equality here means the
    // reader worked them out itself.
    EXPECT_EQ(back[0].image, iso2709(test_leader(), {control_field("001", "x1"),
                                                     data_field("245", "00", {{'a', "Long title"}})}));
    MarcRecord record;
    // The second record ends with the text and not with an empty line, and must still be complete.
    load_raw(record, back[1].image);
    EXPECT_EQ(check_record(record), CheckResult::Ok);
}

TEST(Mnemonic, TextThatIsNoRecordIsNamedWithItsLine) {
    const std::string ldr = "=LDR  00000nam\\\\2200000\\\\\\4500\n";
    struct Row {
        const char* name;
        std::string text;
        std::string error;
    };
    // A separator written as a mnemonic has to be refused: taken as a byte, {U+001F} would split
    // the subfield in two. The limit of 9999 bytes comes from the four digits a directory entry
    // has for a field's length.
    const Row rows[] = {
        {"no leader", "=001  x\n", "line 1: the record has no =LDR line"},
        {"short leader", "=LDR  00000nam\n", "line 1: the leader is not 24 characters long"},
        {"leader not first", "=001  x\n" + ldr, "line 2: the leader is not the record's first line"},
        {"no blanks after the tag", ldr + "=245 10$ax\n", "line 2: not a line of the form =TAG  data"},
        {"a tag of punctuation", ldr + "=2#5  10$ax\n", "line 2: the tag 2#5 is not three letters or digits"},
        {"no indicators", ldr + "=245  1\n", "line 2: a data field without its two indicators"},
        {"an unknown mnemonic", ldr + "=245  10$a{nosuch}x\n", "line 2: unknown mnemonic {nosuch}"},
        {"a code point that is no control", ldr + "=245  10$a{U+00E9}x\n", "line 2: unknown mnemonic {U+00E9}"},
        {"a separator as a mnemonic", ldr + "=245  10$aa{U+001F}bx\n",
         "line 2: the mnemonic {U+001F} is a separator of ISO 2709, not text"},
        {"a field too long", ldr + "=500  \\\\$a" + std::string(10000, 'x') + "\n",
         "line 2: the field is longer than 9999 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<MnemonicRecord> back = read_all(row.text);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].error, row.error);
        // A rejected record carries no partial image that a caller could write out by mistake.
        EXPECT_EQ(back[0].image, "");
    }
    // A bad record does not hide the next one.
    const std::vector<MnemonicRecord> back = read_all("=001  x\n\n" + ldr + "=001  y\n");
    // The empty line after the bad record is where the reader picks up again.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_NE(back[0].error, "");
    EXPECT_EQ(back[1].error, "");
}

}  // namespace
}  // namespace vellumin
