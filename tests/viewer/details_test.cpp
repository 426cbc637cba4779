// The Details window (d) over the whole program: for each kind of damage, the
// full reason with the byte it is about in the record and in the file, the
// marked directory entry, and the sentence on a record the file ends inside;
// and the title row's short reason that points to the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

// Its 63 bytes are a leader at 0-23, two directory entries at 24-47, their terminator at 48, the
// fields at 49-61 and the record terminator at 62. The positions expected below are worked out
// from this layout.
const std::string SOUND = titled_record("Title");  // 001 at 49-51, 245 from 52 on

// Both bounds are inclusive, so a page is 18 rows of 68 columns, and a sentence longer than 68
// characters is expected on two lines.
constexpr int FIRST_TEXT_ROW = 4, LAST_TEXT_ROW = 21, TEXT_COLUMN = 6, TEXT_END_COLUMN = 73;
constexpr std::uint8_t MARKED_ATTRIBUTE = role_attribute(ColourRole::DialogFault);

// A blank row gives npos, and npos + 1 wraps to 0, so the whole text is erased and the result is
// empty.
std::string trimmed(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

// The lines of the window: its first page, then its last (the records here
// have at most two pages of lines).
struct WindowText {
    // Blank rows are kept, so there are 36 entries: 0-17 from the first page and 18-35 from the
    // last. A fixed index such as lines[4] is therefore a fixed row.
    std::vector<std::string> lines;
    std::vector<std::string> marked;  // the lines in the mark's colours
};
// The pages are joined without removing what both show, so a row visible on both is listed twice,
// in lines and in marked alike.
WindowText window_text(const TextScreen& first_page, const TextScreen& last_page) {
    WindowText text;
    for (const TextScreen* page : {&first_page, &last_page}) {
        for (int row = FIRST_TEXT_ROW; row <= LAST_TEXT_ROW; ++row) {
            const std::string line = trimmed(row_text(*page, row, TEXT_COLUMN, TEXT_END_COLUMN));
            text.lines.push_back(line);
            // The colours are checked from the first text column to the line's last character. An
            // empty line is passed over, since its span would end before it began.
            if (!line.empty() && span_has_attr(*page, row, TEXT_COLUMN,
                                               TEXT_COLUMN + static_cast<int>(line.size()) - 1, MARKED_ATTRIBUTE)) {
                text.marked.push_back(line);
            }
        }
    }
    return text;
}

// The whole line must match, its leading spaces included; trailing blanks are already gone.
bool holds(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

using Details = ViewerRun;

TEST_F(Details, TellEachKindOfDamageInFullWithWhereItIs) {
    const std::size_t second = SOUND.size();  // where the record looked at begins in the file
    // Bytes count from 0 in both places: byte 61 of the record is byte 63 + 61 = 124 of the file.
    const auto at = [&](std::size_t byte) {
        return "  at byte " + std::to_string(byte) + " of the record, byte " + std::to_string(second + byte) +
               " of the file";
    };
    // A terminator at byte 41 and a base address of 42 leave bytes 24 to 40 as the directory: 17
    // bytes, one entry of 12 and 5 over.
    const std::string directory_of_17 = with_digits(with_byte(SOUND, 41, FT), 12, 42, 5);
    struct Row {
        const char* name;
        std::string record;
        std::vector<std::string> lines;  // among the window's lines
        std::string marked;              // the marked entry; empty: none
    };
    const std::string in_file_001 = std::to_string(second + 49), in_file_245 = std::to_string(second + 52);
    // For a bad number in the leader, the place given is where that number begins: an x at byte 13
    // is told as byte 12. In the first damaged row, 36 bytes of this record and 63 of the next
    // make the 99 left; its only entry, bytes 24 to 35, takes in the terminator 0x1d. With the
    // base address at 48, field 001 is looked for at 48 to 50, where the d of its text (0x64)
    // stands instead of a terminator.
    const Row rows[] = {
        {"sound", SOUND, {"Sound: it passes the structure check"}, ""},
        {"length runs past the end", "01000" + std::string(30, 'x') + RT,
         {"Damaged: Error 1: length 01000 runs past the end of the file (99", "  left)", at(0),
          "  0-4    01000  record length (36 bytes read)", "Directory: 1 entry, bytes 24 to 35"},
         ">    1  xxx  xxxx  xxxx\x1d            -  not digits"},
        {"length not digits", with_byte(SOUND, 2, 'x'),
         {"Damaged: Error 1: record length is not a number", at(0), "  0-4    00x63  record length (not a number)"},
         ""},
        {"base address not digits", with_byte(SOUND, 13, 'x'),
         {"Damaged: Error 4: base address is not a number", at(12),
          "  12-16  0x049  base address of data (not a number)",
          "     1  001  0003  00000            -  no base address"},
         ""},
        {"length one short", with_digits(SOUND, 0, static_cast<unsigned>(SOUND.size() - 1), 5),
         {"Damaged: Error 5: no record terminator at byte 61", at(61), "  0-4    00062  record length"},
         ""},
        {"base address on a directory digit", with_digits(SOUND, 12, 48, 5),
         {"Damaged: Error 6: no directory terminator at byte 47", at(47),
          "  12-16  00048  base address of data (a directory of 23 bytes)",
          "     1  001  0003  00000          " + std::to_string(second + 48) + "  no: byte 50 is 0x64"},
         ""},
        {"directory not a multiple of 12", directory_of_17,
         {"Damaged: Error 7: directory length is not a multiple of 12", at(12),
          "  12-16  00042  base address of data (a directory of 17 bytes)"},
         ""},
        {"punctuation in a tag", with_byte(SOUND, 24, '#'),
         {"Damaged: Error 8: directory is not digits at byte 24", at(24)},
         ">    1  #01  0003  00000          " + in_file_001 + "  yes"},
        {"field length one long", with_digits(SOUND, 27, 4, 4),
         {"Damaged: Error 9: field 001 does not end at byte 52", at(52),
          "     2  245  0010  00003          " + in_file_245 + "  yes"},
         ">    1  001  0004  00000          " + in_file_001 + "  no: byte 52 is 0x31"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The new platform replaces the fixture's settings too, so snapshots must be asked for
        // again before the run.
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        // The sound record in front makes positions in the record and in the file differ; the one
        // behind gives record 2 something to run into.
        write_file("d.mrc", SOUND + row.record + SOUND);
        platform.press(HP::PGDN);
        platform.press(HP::character('d'));
        platform.press(HP::END);
        EXPECT_EQ(run_on("d.mrc"), 0);
        // Screen 0 is the start, 1 follows Page Down, 2 is the window's first page and 3 its last.
        // The test must stop here if screen 3 was not taken.
        ASSERT_GE(waits(), 4u);
        EXPECT_EQ(row_text(screen_at(2), 3, 8, 16), " Details ");
        const WindowText text = window_text(screen_at(2), screen_at(3));
        EXPECT_EQ(text.lines[0].substr(0, 15), "Record 2 of 3: ");
        // The number of bytes read varies with the row, so it is left out of the match; 63 is the
        // size of the record in front.
        EXPECT_NE(text.lines[0].find(" bytes read from byte 63 of the file"), std::string::npos) << text.lines[0];
        std::string shown;
        for (const std::string& line : text.lines) shown += "\n|" + line + "|";
        for (const std::string& line : row.lines) EXPECT_TRUE(holds(text.lines, line)) << line << "\nin" << shown;
        if (row.marked.empty()) {
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(text.marked.empty()) << text.marked.front();
        } else {
            // Since rows on both pages count twice, this also requires the marked entry to appear
            // on just one of the two pages.
            ASSERT_EQ(text.marked.size(), 1u);
            EXPECT_EQ(text.marked[0], row.marked);
        }
    }
}

TEST_F(Details, TheRecordTheFileEndsInsideSaysSo) {
    const std::string whole = titled_record("Cut short");
    // 40 bytes end inside the directory, well before any field.
    write_file("cut.mrc", SOUND + whole.substr(0, 40));
    platform.press(HP::END);
    platform.press(HP::character('d'));
    EXPECT_EQ(run_on("cut.mrc"), 0);
    // One page holds all the lines looked at here, so the same screen serves as both pages.
    const WindowText text = window_text(screen_at(2), screen_at(2));
    EXPECT_EQ(text.lines[0], "Record 2 of 2: 40 bytes read from byte 63 of the file");
    // The length is the one the leader claims, not the 40 bytes present. The sentence breaks after
    // (40, as the full one is over 68 characters.
    EXPECT_EQ(text.lines[1], "Damaged: Error 1: length " + whole.substr(0, 5) + " runs past the end of the file (40");
    EXPECT_EQ(text.lines[4], "The file ends inside record 2 (40 bytes of it are there)");
}

TEST_F(Details, TheTitleRowKeepsTheShortReasonAndPointsToTheKey) {
    struct Row {
        const char* name;
        int columns;
        int band;          // its first column
        std::string text;  // the band grows with the width: more of the reason
    };
    // The ending " d: details" takes 11 columns. A band of 26 leaves 15 for the reason, 13
    // characters and two dots; one of 52 leaves 41, still too few for the 43 of the full reason.
    for (const Row& row : {Row{"80 columns", 80, 43, "Error 8: dire.. d: details"},
                           Row{"132 columns", 132, 69, "Error 8: directory is not digits at byt.. d: details"}}) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        resize_screen(platform.screen(), 25, row.columns);
        // The damaged record comes first, so its reason is on the opening screen and no key is
        // needed.
        write_file("two.mrc", with_byte(SOUND, 24, '#') + SOUND);
        EXPECT_EQ(run_on("two.mrc"), 0);
        EXPECT_EQ(row_text(screen_at(0), 1, row.band, row.band + static_cast<int>(row.text.size()) - 1), row.text);
    }
}

}  // namespace
}  // namespace vellumin::test
