// The command loop driven by keys: the record counter, the F4 label states,
// moving between records, scrolling, the display conversion, and the beeps for
// keys without a meaning; Auto and the name of the conversion on the title row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"
#include "text/convert.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;
const ToneRecord BEEP{1000, 75};

// A record whose 245 has enough subfields to need scrolling in the Fields view.
std::string long_record() {
    std::string data = "10";
    for (int i = 0; i < 30; ++i) data += "\x1f" "aLine " + std::to_string(i);
    return marc_record({{"001", "long"}, {"245", data}});
}

std::string damaged_record() {
    std::string r = titled_record("Broken");
    // The directory entry of 245 claims one byte too few: its last byte is no terminator.
    std::size_t entry = 24 + 12;
    r[entry + 6] = static_cast<char>(r[entry + 6] - 1);
    return r;
}

// Gives a file the last-write time of noon, local time, on a day.
void set_write_day(const std::filesystem::path& path, int year, int month, int day) {
    std::tm noon {};
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = day;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&noon), 0}, {std::mktime(&noon), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

using CommandLoop = ViewerRun;

TEST_F(CommandLoop, CounterOfRecordFiveOf1234) {
    write_file("many.mrc", numbered_records(1234));
    platform.press(HP::F5);
    platform.press_text("5");
    platform.press(HP::ENTER);
    EXPECT_EQ(run_on("many.mrc"), 0);
    const TextScreen& shown = screen_at(3);
    EXPECT_EQ(row_text(shown, 1, 66, 80), "      5 / 1234 ");
    EXPECT_TRUE(span_has_attr(shown, 1, 67, 80, role_attribute(ColourRole::Title)));
    EXPECT_EQ(row_text(shown, 3, 2, 13), "001      5  ");
    EXPECT_TRUE(platform.tones().empty());
}

// A million records: one real one, then 999,999 bare terminators (the scan
// counts records by their terminators). F5 takes seven digits; moving back from
// the seven-digit counter to a six-digit one leaves no digit of it behind.
TEST_F(CommandLoop, MillionthRecordByGoToAndTheCounterBandBlankedOnTheWayBack) {
    write_file("million.mrc", numbered_records(1) + std::string(999999, '\x1d'));
    platform.press(HP::F5);
    platform.press_text("1000000");
    platform.press(HP::ENTER);
    platform.press(HP::PGUP);
    platform.press(HP::F5);
    platform.press_text("9");
    platform.press(HP::ENTER);
    EXPECT_EQ(run_on("million.mrc"), 0);
    EXPECT_EQ(row_text(screen_at(8), 13, 53, 59), "1000000");
    const TextScreen& last = screen_at(9);
    EXPECT_EQ(row_text(last, 1, 63, 79), "1000000 / 1000000");
    EXPECT_EQ(row_text(last, 25, 26, 31), "Error!");
    const TextScreen& back = screen_at(10);
    EXPECT_EQ(row_text(back, 1, 63, 79), " 999999 / 1000000");
    EXPECT_TRUE(span_has_attr(back, 1, 63, 63, role_attribute(ColourRole::Title)));
    EXPECT_EQ(row_text(screen_at(13), 1, 63, 79), "      9 / 1000000");
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(CommandLoop, OneRecordPagesBeepAndHomeEndReloadToTheTop) {
    write_file("one.mrc", long_record());
    platform.press(HP::PGUP);
    platform.press(HP::PGDN);
    platform.press(HP::DOWN);
    platform.press(HP::DOWN);
    platform.press(HP::HOME);
    platform.press(HP::DOWN);
    platform.press(HP::END);
    EXPECT_EQ(run_on("one.mrc"), 0);
    EXPECT_EQ(platform.tones(), (std::vector<ToneRecord>{BEEP, BEEP}));
    EXPECT_EQ(row_text(screen_at(0), 2, 2, 4), "ldr");
    EXPECT_EQ(row_text(screen_at(4), 2, 2, 4), "245");  // scrolled by two lines
    EXPECT_EQ(row_text(screen_at(5), 2, 2, 4), "ldr");  // Home: reloaded at the top
    EXPECT_EQ(row_text(screen_at(7), 2, 2, 4), "ldr");  // End: the same
    EXPECT_EQ(row_text(screen_at(7), 1, 67, 79), "        1 / 1");
}

TEST_F(CommandLoop, F4SwitchesViewsAndItsLabel) {
    write_file("two.mrc", titled_record("First") + titled_record("Second"));
    platform.press(HP::F4);
    platform.press(HP::PGDN);
    platform.press(HP::F4);
    run_on("two.mrc");
    EXPECT_EQ(row_text(screen_at(0), 25, 26, 31), "MARC  ");
    EXPECT_EQ(row_text(screen_at(0), 2, 2, 4), "ldr");
    EXPECT_EQ(row_text(screen_at(1), 25, 26, 31), "Fields");
    EXPECT_EQ(row_text(screen_at(1), 2, 2, 6), titled_record("First").substr(0, 5));
    // The next record comes in the view used last.
    EXPECT_EQ(row_text(screen_at(2), 25, 26, 31), "Fields");
    EXPECT_EQ(row_text(screen_at(3), 25, 26, 31), "MARC  ");
    EXPECT_TRUE(span_has_attr(screen_at(3), 25, 26, 31, role_attribute(ColourRole::KeyBarLabel)));
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(CommandLoop, DamagedRecordIsRawMarkedAndDeafToF4) {
    std::string broken = damaged_record();
    write_file("mixed.mrc", titled_record("Sound") + broken);
    platform.press(HP::PGDN);
    platform.press(HP::F4);
    run_on("mixed.mrc");
    const TextScreen& damaged = screen_at(1);
    EXPECT_EQ(row_text(damaged, 25, 26, 31), "Error!");
    EXPECT_TRUE(span_has_attr(damaged, 25, 26, 31, role_attribute(ColourRole::DamagedKeyLabel)));
    EXPECT_EQ(row_text(damaged, 2, 2, 79), broken + std::string(78 - broken.size(), ' '));
    EXPECT_EQ(screen_at(2).cells, damaged.cells);  // F4 changed nothing
    EXPECT_TRUE(platform.tones().empty());         // and said nothing
}

TEST_F(CommandLoop, UpAndDownScrollTheRawViewOfADamagedRecord) {
    std::string data = "10\x1f" "a" + std::string(3000, 'x');
    std::string big = marc_record({{"245", data}});
    big[24 + 6] = '0';  // a wrong field length: damaged
    write_file("big.mrc", big);
    platform.press(HP::DOWN);
    platform.press(HP::UP);
    platform.press(HP::UP);
    run_on("big.mrc");
    EXPECT_EQ(row_text(screen_at(1), 2, 2, 79), big.substr(78, 78));
    EXPECT_EQ(row_text(screen_at(2), 2, 2, 79), big.substr(0, 78));
    EXPECT_EQ(screen_at(3).cells, screen_at(2).cells);  // Up at the top: unchanged
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(CommandLoop, F8InTheRawViewStoresTheChoiceForTheNextFieldsView) {
    // "Книга" in Windows-1251.
    write_file("win.mrc", titled_record("\xCA\xED\xE8\xE3\xE0"));
    platform.press(HP::F4);
    platform.press(HP::F8);
    platform.press(HP::DOWN);
    platform.press(HP::ENTER);
    platform.press(HP::F4);
    run_dos_sorted("win.mrc");
    // After F8 the raw view stands as it was; only the name of the conversion changed.
    EXPECT_EQ(row_text(screen_at(1), 1, 43, 61), "DOS                ");
    EXPECT_EQ(row_text(screen_at(4), 1, 43, 61), "Win                ");
    for (int r = 2; r <= 25; ++r) {
        EXPECT_EQ(row_text(screen_at(4), r), row_text(screen_at(1), r)) << "row " << r;
        EXPECT_EQ(row_attrs(screen_at(4), r), row_attrs(screen_at(1), r)) << "row " << r;
    }
    // Fields view, 245 $a converted to code page 866.
    EXPECT_EQ(row_text(screen_at(5), 4, 2, 15), "245 10 a \x8A\xAD\xA8\xA3\xA0");
}

TEST_F(CommandLoop, KeysWithoutAMeaningBeep) {
    write_file("one.mrc", titled_record("One"));
    for (KeyValue key : {HP::LEFT, HP::RIGHT, HP::INS, HP::DEL, HP::ENTER, HP::INS,
                         HP::character('a'), HP::TAB, HP::BACKSPACE, HP::character('z')}) {
        platform.press(key);
    }
    run_on("one.mrc");
    EXPECT_EQ(platform.tones().size(), 10u);
    EXPECT_EQ(platform.tones().front(), BEEP);
    EXPECT_EQ(screen_at(10).cells, screen_at(0).cells);
}

TEST_F(CommandLoop, LineBreakAfterEveryTerminatorDamagesAllButTheFirst) {
    write_file("lines.mrc", titled_record("A") + "\n" + titled_record("B") + "\n" + titled_record("C") + "\n");
    platform.press(HP::PGDN);
    platform.press(HP::PGDN);
    platform.press(HP::PGDN);  // the trailing line break is no record: beep
    run_on("lines.mrc");
    EXPECT_EQ(row_text(screen_at(0), 25, 26, 31), "MARC  ");
    EXPECT_EQ(row_text(screen_at(1), 25, 26, 31), "Error!");
    EXPECT_EQ(row_text(screen_at(2), 25, 26, 31), "Error!");
    EXPECT_EQ(row_text(screen_at(2), 1, 70, 79), "     3 / 3");
    // The record begins with the line break: its bytes are shown, and why.
    EXPECT_EQ(row_text(screen_at(2), 2, 2, 6), "\n0005");
    EXPECT_EQ(row_text(screen_at(2), 1, 43, 68), "Error 1: reco.. d: details");
    EXPECT_EQ(platform.tones().size(), 1u);
}

TEST_F(CommandLoop, GoToAcceptsTheLastRecordAndBeepsPastIt) {
    write_file("hundred.mrc", numbered_records(120));
    platform.press(HP::F5);
    platform.press_text("121");
    platform.press(HP::ENTER);  // beeps and tells the range; the dialog stays
    platform.press(HP::ESC);    // closes the box
    platform.press(HP::ESC);
    platform.press(HP::F5);
    platform.press_text("120");
    platform.press(HP::ENTER);
    run_on("hundred.mrc");
    EXPECT_EQ(platform.tones(), std::vector<ToneRecord>{BEEP});
    const TextScreen& last = screen_at(12);
    EXPECT_EQ(row_text(last, 1, 67, 79), "    120 / 120");
    EXPECT_EQ(row_text(last, 3, 2, 13), "001      120");
}

TEST_F(CommandLoop, GoToCancelledKeepsTheScrollAndTheSameNumberReloads) {
    write_file("one.mrc", long_record());
    platform.press(HP::DOWN);
    platform.press(HP::F5);
    platform.press(HP::ESC);
    platform.press(HP::F5);
    platform.press_text("1");
    platform.press(HP::ENTER);
    run_on("one.mrc");
    EXPECT_EQ(screen_at(3).cells, screen_at(1).cells);  // cancelled: as before
    EXPECT_EQ(row_text(screen_at(6), 2, 2, 4), "ldr");   // reloaded at the top
}

TEST_F(CommandLoop, FileInfoShowsTheFactsAndPutsTheScreenBack) {
    set_write_day(write_file("info.mrc", numbered_records(3)), 2003, 11, 17);
    platform.press(HP::F1);
    platform.press(HP::ENTER);
    run_on("info.mrc");
    const TextScreen& info = screen_at(1);
    EXPECT_EQ(row_text(info, 9, 24, 50), "     Name of file: info.mrc");
    EXPECT_EQ(row_text(info, 10, 24, 49), "     Type of file: USMARC ");
    EXPECT_EQ(row_text(info, 11, 24, 50), "     Last Updated: 17.11.03");
    EXPECT_EQ(row_text(info, 14, 24, 44), "Number of Records: 3 ");
    EXPECT_EQ(screen_at(2).cells, screen_at(0).cells);
}

TEST_F(CommandLoop, EscAndF10End) {
    write_file("one.mrc", titled_record("One"));
    platform.press(HP::F10);
    EXPECT_EQ(run_on("one.mrc"), 0);
    EXPECT_EQ(platform.exhausted_waits(), 0);
}


std::u32string glyphs(const TextScreen& screen, int row, int first, int last) {
    std::u32string text;
    for (int column = first; column <= last; ++column) text += glyph_at(screen, row, column);
    return text;
}

std::string with_unicode_flag(std::string record) {
    record[9] = 'a';  // leader/09
    return record;
}

TEST_F(CommandLoop, AutoReadsEachRecordWithItsOwnConversionAndSaysWhich) {
    write_file("mixed.mrc", titled_record("communaut\xE2" "e") +
                                with_unicode_flag(titled_record("imprim\xC3\xA9")) +
                                titled_record("\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0"));
    platform.press(HP::F8);
    for (int i = 0; i < viewer_index(ViewerCharset::Auto); ++i) platform.press(HP::DOWN);
    platform.press(HP::ENTER);
    platform.press(HP::PGDN);
    platform.press(HP::PGDN);
    platform.press(HP::F8);
    platform.press(HP::DOWN);  // Unicode
    platform.press(HP::ENTER);
    run_dos_sorted("mixed.mrc");

    const std::size_t after_enter = 2 + viewer_index(ViewerCharset::Auto);
    EXPECT_EQ(row_text(screen_at(0), 1, 43, 61), "DOS                ");
    EXPECT_EQ(row_text(screen_at(after_enter), 1, 43, 61), "Auto: MARC-8       ");
    EXPECT_EQ(glyphs(screen_at(after_enter), 4, 11, 21), U"communauté ");
    EXPECT_EQ(row_text(screen_at(after_enter + 1), 1, 43, 61), "Auto: Unicode      ");
    EXPECT_EQ(glyphs(screen_at(after_enter + 1), 4, 11, 18), U"imprimé ");
    EXPECT_EQ(row_text(screen_at(after_enter + 2), 1, 43, 61), "Auto: Win-1251 full");
    EXPECT_EQ(glyphs(screen_at(after_enter + 2), 4, 11, 21), U"Привет мир ");
    // The counter keeps its place beside the name.
    EXPECT_EQ(row_text(screen_at(after_enter + 2), 1, 62, 80), "             3 / 3 ");
    // Another choice is named as it is, and reads this record its own way.
    const TextScreen& unicode = screen_at(after_enter + 5);
    EXPECT_EQ(row_text(unicode, 1, 43, 61), "Unicode            ");
    EXPECT_EQ(glyphs(unicode, 4, 11, 11), U"\uFFFD");
}

TEST_F(CommandLoop, AutoChosenOnARecordShownReadsItWithItsOwnPick) {
    write_file("two.mrc", titled_record("communaut\xE2" "e") + with_unicode_flag(titled_record("imprim\xC3\xA9")));
    platform.press(HP::PGDN);
    platform.press(HP::F8);
    for (int i = 0; i < viewer_index(ViewerCharset::Auto); ++i) platform.press(HP::DOWN);
    platform.press(HP::ENTER);
    run_dos_sorted("two.mrc");

    const TextScreen& auto_chosen = screen_at(3 + viewer_index(ViewerCharset::Auto));
    EXPECT_EQ(row_text(auto_chosen, 1, 43, 61), "Auto: Unicode      ");
    EXPECT_EQ(glyphs(auto_chosen, 4, 11, 18), U"imprimé ");
}

TEST_F(CommandLoop, DamagedRecordSaysWhatIsWrongInTheConversionBand) {
    write_file("two.mrc", titled_record("Fine") + damaged_record());
    platform.press(HP::PGDN);
    run_dos_sorted("two.mrc");
    EXPECT_EQ(row_text(screen_at(0), 1, 43, 61), "DOS                ");
    EXPECT_EQ(row_text(screen_at(1), 1, 42, 50), " Error 9:");
}

}  // namespace
}  // namespace vellumin::test
