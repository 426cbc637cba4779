// The Details window's lines for a sound record, line by line; the names of
// the leader positions by flavour; and the window: its place, scrolling by
// line and by page with a beep past either end, the keys that close it, and
// the screen put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "dialogs/record_details.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"

namespace vellumin {
namespace {

using test::row_text;
using HP = HeadlessPlatform;

// The sizes in this file's expected lines follow from this record. The leader (24 bytes), two
// directory entries of 12 and a terminator put the data at byte 49. Field 001 takes 6 bytes,
// "ocm42" and its terminator; 245 takes 10: two indicators, delimiter, code, "Title" and
// terminator. The record terminator makes it 66.
const std::string RECORD = test::iso2709(
    test::test_leader(), {test::control_field("001", "ocm42"), test::data_field("245", "10", {{'a', "Title"}})});

// The details point into the caller's string and do not own it, so that string must outlive them.
// The file offset of 1000 keeps a position in the file apart from the same position in the record,
// so a line that confuses the two fails. No reason is set here; a test of a damaged record adds it
// afterwards.
RecordDetails details_of(const std::string& bytes, MarcFormat format = MarcFormat::Usmarc) {
    RecordDetails details;
    details.record_no = 3;
    details.record_count = 10;
    details.file_offset = 1000;
    details.bytes = reinterpret_cast<const std::uint8_t*>(bytes.data());
    details.size = static_cast<std::int64_t>(bytes.size());
    details.format = format;
    return details;
}

// Drops the marks so that a whole list can be compared in one go; a test that cares about a mark
// reads the DetailLine itself.
std::vector<std::string> texts(const std::vector<DetailLine>& lines) {
    std::vector<std::string> out;
    for (const DetailLine& line : lines) out.push_back(line.text);
    return out;
}

// The last column but one adds file offset, base address and field start: 1000 + 49 + 0 = 1049 for
// 001 and 1000 + 49 + 6 = 1055 for 245.
TEST(DetailsLines, ASoundRecordTellsItsLeaderAndEveryEntry) {
    const std::vector<std::string> expected = {
        "Record 3 of 10: 66 bytes read from byte 1000 of the file",
        "Sound: it passes the structure check",
        "",
        "Leader",
        "  0-4    00066  record length",
        "  5      n      record status",
        "  6      a      type of record",
        "  7      m      bibliographic level",
        "  8      blank  type of control",
        "  9      a      character coding scheme",
        "  10     2      indicator count",
        "  11     2      subfield code count",
        "  12-16  00049  base address of data (2 directory entries)",
        "  17     blank  encoding level",
        "  18     blank  descriptive cataloguing form",
        "  19     blank  multipart resource record level",
        "  20     4      entry map: digits of a field's length",
        "  21     5      entry map: digits of a field's start",
        "  22     0      entry map: digits of an implementation part",
        "  23     0      entry map: undefined",
        "",
        "Directory: 2 entries, bytes 24 to 47",
        "   no.  tag  len.  start    file byte  its terminator",
        "     1  001  0006  00000         1049  yes",
        "     2  245  0010  00006         1055  yes",
    };
    const std::vector<DetailLine> lines = details_lines(details_of(RECORD));
    EXPECT_EQ(texts(lines), expected);
    // The comparison above covers the text alone, so the marks are checked here: a sound record
    // has no line to point out.
    for (const DetailLine& line : lines) {
        EXPECT_FALSE(line.marked) << line.text;
        EXPECT_LE(line.text.size(), static_cast<std::size_t>(DETAILS_TEXT_WIDTH)) << line.text;
    }
}

TEST(DetailsLines, TheLeaderIsReadAsItsFlavourReadsIt) {
    struct Row {
        const char* name;
        MarcFormat format;
        const char* position_8;
        const char* position_19;
    };
    const Row rows[] = {
        {"USMARC", MarcFormat::Usmarc, "  8      blank  type of control", "  19     blank  multipart resource record level"},
        {"UNIMARC", MarcFormat::Unimarc, "  8      blank  hierarchical level", "  19     blank  undefined"},
        {"RUSMARC", MarcFormat::Rusmarc, "  8      blank  hierarchical level", "  19     blank  undefined"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> lines = texts(details_lines(details_of(RECORD, row.format)));
        // Four lines stand before the leader's first, and positions 0-4 and 12-16 share a line
        // each, so position 8 is at index 8 and position 19 at index 15. A line added higher up
        // shifts both.
        EXPECT_EQ(lines[8], row.position_8);
        EXPECT_EQ(lines[15], row.position_19);
    }
}

TEST(DetailsLines, ALongReasonIsWrappedAtBlanksAndTheEntryMapReadAsFourAndFive) {
    std::string odd_map = RECORD;
    // The line must show the digit as it stands in the record and, beside it, the 4 used in its
    // place.
    odd_map[20] = '3';
    RecordDetails details = details_of(odd_map);
    // With "Damaged: " in front, the text up to "file" is 60 characters. The next word with its
    // blank would make 71, more than the 68 columns of a window row, so the break falls there and
    // the rest is indented by two.
    details.reason = "Error 1: length 99999 runs past the end of the file (123456789 left) and more";
    details.reason_position = 0;
    const std::vector<std::string> lines = texts(details_lines(details));
    EXPECT_EQ(lines[1], "Damaged: Error 1: length 99999 runs past the end of the file");
    EXPECT_EQ(lines[2], "  (123456789 left) and more");
    EXPECT_EQ(lines[3], "  at byte 0 of the record, byte 1000 of the file");
    // The wrapped reason and the position line push the leader down by two, so position 20 is at
    // index 18, not 16.
    EXPECT_EQ(lines[18], "  20     3      entry map: digits of a field's length (read as 4)");
}

// A record of many fields: more lines than the window's 18 rows.
std::string long_record() {
    std::vector<test::Field> fields;
    for (int i = 0; i < 30; ++i) fields.push_back(test::data_field("500", "  ", {{'a', "Note " + std::to_string(i)}}));
    return test::iso2709(test::test_leader(), fields);
}

TEST(DetailsWindow, ScrollsByLineAndPageAndBeepsPastEitherEnd) {
    const std::string bytes = long_record();
    const RecordDetails details = details_of(bytes);
    const std::vector<DetailLine> lines = details_lines(details);
    const int count = static_cast<int>(lines.size());
    // 23 lines come before the first entry and 30 fields add one each. With 18 rows shown, the
    // highest index the top row can reach is 53 - 18 = 35.
    ASSERT_EQ(count, 53);
    HeadlessPlatform platform;
    test::prepare_screen(platform);
    const TextScreen before = platform.screen();
    test::press_script(platform, "<Up><Down><PgDn><PgDn><End><Down><Home><Enter>");
    details_dialog(platform, details, 'd');
    // A snapshot is the screen at one wait for a key, so snapshot n shows the effect of the first
    // n keys. The eighth key closes the window and leaves no snapshot after it.
    const auto first_row = [&](std::size_t snapshot) {
        return row_text(platform.snapshots()[snapshot], 4, 6, 73);
    };
    // Comparing the full 68 columns also proves that nothing of a longer line stays behind after
    // scrolling. The text must not exceed 68, because the subtraction is unsigned.
    const auto padded = [](const std::string& text) { return text + std::string(68 - text.size(), ' '); };
    ASSERT_EQ(platform.snapshots().size(), 8u);
    EXPECT_EQ(first_row(0), padded(lines[0].text));
    EXPECT_EQ(row_text(platform.snapshots()[0], 3, 55, 72), " lines 1-18 of 53 ");
    EXPECT_EQ(row_text(platform.snapshots()[0], 21, 6, 73), padded(lines[17].text));
    EXPECT_EQ(first_row(1), padded(lines[0].text));   // Up at the top: a beep
    EXPECT_EQ(first_row(2), padded(lines[1].text));   // Down
    EXPECT_EQ(first_row(3), padded(lines[19].text));  // PgDn
    // A full page from 19 would reach 37; the top stops at 35 so that the last page stays full,
    // and as the view still moved there is no beep.
    EXPECT_EQ(first_row(4), padded(lines[35].text));  // PgDn, up to the last page
    EXPECT_EQ(row_text(platform.snapshots()[4], 21, 6, 73), padded(lines[52].text));
    EXPECT_EQ(row_text(platform.snapshots()[4], 3, 54, 72), " lines 36-53 of 53 ");
    EXPECT_EQ(first_row(5), padded(lines[35].text));  // End, already there: a beep
    EXPECT_EQ(first_row(6), padded(lines[35].text));  // Down at the bottom: a beep
    EXPECT_EQ(first_row(7), padded(lines[0].text));   // Home
    EXPECT_EQ(test::beep_count(platform), 3);
    EXPECT_EQ(test::changed_cells(before, platform.screen()), "");
}

TEST(DetailsWindow, EscEnterAndDCloseItOtherKeysBeep) {
    for (const char* script : {"<Esc>", "<Enter>", "d", "x<Esc>"}) {
        SCOPED_TRACE(script);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        const TextScreen before = platform.screen();
        test::press_script(platform, script);
        details_dialog(platform, details_of(RECORD), 'd');
        // No key left over and no wait beyond the script together mean that the script's last key
        // closed the window, neither an earlier one nor running out of keys.
        EXPECT_EQ(platform.keys_left(), 0u);
        EXPECT_EQ(platform.exhausted_waits(), 0);
        EXPECT_EQ(test::beep_count(platform), std::string(script) == "x<Esc>" ? 1 : 0);
        EXPECT_EQ(test::changed_cells(before, platform.screen()), "");
        // The window stands over rows 2 to 23 and leaves the title and the key bar.
        EXPECT_EQ(row_text(platform.snapshots()[0], 3, 4, 4), "\xC9");
        EXPECT_EQ(row_text(platform.snapshots()[0], 22, 75, 75), "\xBC");
        EXPECT_EQ(row_text(platform.snapshots()[0], 1), row_text(before, 1));
        EXPECT_EQ(row_text(platform.snapshots()[0], 25), row_text(before, 25));
    }
}

}  // namespace
}  // namespace vellumin
