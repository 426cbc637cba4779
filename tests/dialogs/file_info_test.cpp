// The file information window: its five lines, the date and number formats,
// the format names, long names, and the key that closes it.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "dialogs/dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/colour_roles.h"
#include "platform/headless/headless_platform.h"
#include "support/screen_helpers.h"

namespace vellumin {
namespace {

using test::changed_cells;
using test::row_text;
using test::span_has_attr;

// Opens the file information window on a headless screen and checks the cells it paints and the
// cells it gives back on closing. Tests start from the facts_of() values, change what they are
// about and pass them to show_info(), which returns the screen before, during and after the
// window. The type on row 10 follows the record's format, while the reason on row 16 follows the
// facts. Text starts at column 24, colons stand at 41, values run from 43 to 59 and the border is
// at 60. The last test drives the platform itself, because it needs typed-ahead keys and the
// clock.
struct Shown {
    TextScreen screen;
    TextScreen before;
    TextScreen after;
};

// Opens the window once (closed by the exhausted script's Esc) and keeps the
// screen it showed.
Shown show_info(const FileFacts& facts, MarcFormat format) {
    HeadlessPlatform platform;
    // This has to come before the dialog and before the copy below: it turns on the snapshots that
    // the open window is read from, and it paints the pattern that the closing window must put
    // back.
    test::prepare_screen(platform);
    Shown result;
    result.before = platform.screen();
    MarcRecord record;
    record.format = format;
    file_info_dialog(platform, facts, record);
    // One snapshot means one wait for a key. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value; if there is no snapshot, the screen stays a default one and
    // the caller's own checks fail instead of indexing an empty list.
    EXPECT_EQ(platform.snapshots().size(), 1u);
    if (!platform.snapshots().empty()) result.screen = platform.snapshots()[0];
    result.after = platform.screen();
    return result;
}

// The baseline facts. unterminated_bytes keeps its default, with which the window has no lines
// about a cut-off record and its bottom border is on row 17. The flavour here does not set row 10;
// that needs the format given to show_info().
FileFacts facts_of(std::string name) {
    FileFacts facts;
    facts.in_name = std::move(name);
    facts.file_size = 123456;
    facts.file_date = pack_date(1999, 3, 5);
    facts.record_count = 42;
    facts.flavour = {MarcFormat::Usmarc, FlavourReason::TitleField};
    return facts;
}

// A line of the window from column 24 to the end of the interior, column 59.
std::string padded(const std::string& text) { return text + std::string(36 - text.size(), ' '); }

// The value of a line: columns 43 to 59, trailing blanks dropped.
std::string value_on(const TextScreen& screen, int row) {
    std::string value = row_text(screen, row, 43, 59);
    // On a blank line find_last_not_of() returns npos, and npos + 1 wraps to 0, so the result is
    // an empty string.
    return value.substr(0, value.find_last_not_of(' ') + 1);
}

// The reason line names the format in its own words: Usmarc reads USMARC on row 10 but MARC 21 on
// row 16. The longest reason, the CodedRussian one, has 35 characters and so just fits the 36
// columns that padded() fills; a text over 36 would make its blank count wrap round.
TEST(FileInfo, SaysTheFlavourOfTheRecordAndWhy) {
    struct Row {
        FlavourDecision flavour;
        const char* type;  // row 10
        const char* why;   // row 16
    };
    const Row rows[] = {
        {{MarcFormat::Usmarc, FlavourReason::TitleField}, "     Type of file: USMARC", "MARC 21: a 245 field"},
        {{MarcFormat::Unimarc, FlavourReason::CodedData}, "     Type of file: UNIMARC", "UNIMARC: 100 and 200 fields"},
        {{MarcFormat::Rusmarc, FlavourReason::CodedRussian}, "     Type of file: RUSMARC",
         "RUSMARC: 100, 200 and rus in 100 $a"},
        {{MarcFormat::Usmarc, FlavourReason::FixedField}, "     Type of file: USMARC", "MARC 21: a 40-character 008"},
        {{MarcFormat::Unimarc, FlavourReason::EntryMap}, "     Type of file: UNIMARC", "UNIMARC: leader/20-23 only"},
        {{MarcFormat::Rusmarc, FlavourReason::Given}, "     Type of file: RUSMARC", "RUSMARC: as --format says"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        FileFacts facts = facts_of("books.mrc");
        facts.flavour = row.flavour;
        // The format goes in twice, in the facts and in the record, because rows 10 and 16 take it
        // from different places.
        const Shown shown = show_info(facts, row.flavour.format);
        EXPECT_EQ(row_text(shown.screen, 10, 24, 59), padded(row.type));
        EXPECT_EQ(row_text(shown.screen, 16, 24, 59), padded(row.why));
    }
}

TEST(FileInfo, WindowLinesAndColonsLineUp) {
    Shown shown = show_info(facts_of("books.mrc"), MarcFormat::Usmarc);
    const TextScreen& s = shown.screen;
    // The window is rows 6 to 18 and columns 16 to 63, with a blank margin outside the border: one
    // row above and below, three columns at the sides.
    EXPECT_EQ(row_text(s, 6, 16, 63), std::string(48, ' '));
    // The title with its blanks takes 11 of the 40 cells between the corners. The 29 left over are
    // odd, so the right side gets the extra one: 14 and 15.
    EXPECT_EQ(row_text(s, 7, 16, 63),
              "   \xC9" + std::string(14, '\xCD') + " File Info " + std::string(15, '\xCD') + "\xBB   ");
    EXPECT_EQ(row_text(s, 9, 24, 59), padded("     Name of file: books.mrc"));
    EXPECT_EQ(row_text(s, 10, 24, 59), padded("     Type of file: USMARC"));
    EXPECT_EQ(row_text(s, 11, 24, 59), padded("     Last Updated:  5.03.99"));
    EXPECT_EQ(row_text(s, 13, 24, 59), padded("     Size of file: 123456"));
    EXPECT_EQ(row_text(s, 14, 24, 59), padded("Number of Records: 42"));
    // The labels are right-aligned to 18 characters, columns 24 to 41, which puts the colons under
    // each other.
    for (int row : {9, 10, 11, 13, 14}) EXPECT_EQ(char_at(s, row, 41), ':') << row;
    for (int row : {8, 12, 15}) EXPECT_EQ(row_text(s, row, 20, 59), std::string(40, ' ')) << row;
    EXPECT_EQ(row_text(s, 16, 24, 59), padded("MARC 21: a 245 field"));
    for (int row = 6; row <= 18; ++row) EXPECT_TRUE(span_has_attr(s, row, 16, 63, role_attribute(ColourRole::Dialog))) << row;
    for (int row = 8; row <= 16; ++row) {
        EXPECT_EQ(char_at(s, row, 19), 0xBA) << row;
        EXPECT_EQ(char_at(s, row, 60), 0xBA) << row;
    }
    EXPECT_EQ(row_text(s, 17, 19, 60), "\xC8" + std::string(40, '\xCD') + "\xBC");
    // The shadow starts one row below the window's top and two columns right of its left edge:
    // columns 64 and 65 on rows 7 to 18, then columns 18 to 65 on row 19.
    EXPECT_TRUE(span_has_attr(s, 7, 64, 65, SHADOW_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(s, 18, 64, 65, SHADOW_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(s, 19, 18, 65, SHADOW_ATTRIBUTE));
    EXPECT_EQ(changed_cells(shown.before, shown.after), "");
}

TEST(FileInfo, FormatLineNamesTheRecordFormat) {
    struct Case {
        const char* name;
        MarcFormat format;
        const char* text;
    };
    // The facts keep the Usmarc flavour throughout, so this fails if row 10 is taken from them
    // instead of the record. The last two values match none of the three named formats and lie on
    // both sides of the range, so the name lookup has to be guarded at both ends.
    const Case cases[] = {
        {"USMARC", MarcFormat::Usmarc, "USMARC"},   {"UNIMARC", MarcFormat::Unimarc, "UNIMARC"},
        {"RUSMARC", MarcFormat::Rusmarc, "RUSMARC"}, {"unknown", MarcFormat::Unknown, "Unknown"},
        {"beyond the table", MarcFormat{4}, "Unknown"}, {"negative", MarcFormat{-1}, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown = show_info(facts_of("a.mrc"), c.format);
        EXPECT_EQ(row_text(shown.screen, 10, 24, 41), "     Type of file:");
        EXPECT_EQ(value_on(shown.screen, 10), c.text);
    }
}

TEST(FileInfo, DateShowsDayMonthAndTwoDigitYear) {
    struct Case {
        const char* name;
        int year, month, day;
        const char* text;  // columns 42 to 50: the blank after the colon, then the date
    };
    // The day is padded with a blank and the month and year with a zero, so the date is always 8
    // characters in this table: 5 March 1999 gives " 5.03.99". The year is taken modulo 100, which
    // turns 2107 into 07. A DOS date keeps the year as a 7-bit offset from 1980, hence the limits
    // 1980 and 2107.
    const Case cases[] = {
        {"single-digit day padded with a blank", 1999, 3, 5, "  5.03.99"},
        {"two-digit day and month", 2003, 11, 17, " 17.11.03"},
        {"year 2000", 2000, 1, 1, "  1.01.00"},
        {"year 2009", 2009, 12, 31, " 31.12.09"},
        {"first DOS year", 1980, 1, 1, "  1.01.80"},
        {"last DOS year", 2107, 12, 31, " 31.12.07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFacts facts = facts_of("a.mrc");
        facts.file_date = pack_date(c.year, c.month, c.day);
        Shown shown = show_info(facts, MarcFormat::Usmarc);
        EXPECT_EQ(row_text(shown.screen, 11, 42, 50), c.text);
        EXPECT_EQ(char_at(shown.screen, 11, 51), ' ');
    }
}

TEST(FileInfo, SizeAndCountShowTheFullValue) {
    struct Case {
        const char* name;
        std::int64_t size, count;
        const char* size_text;
        const char* count_text;
    };
    // Cut to 32 bits, 5000000000 would show as 705032704 and 4294967296 as 0. Seventeen digits
    // take columns 43 to 59 exactly. A size of -1 is printed as it is, without a word in its
    // place.
    const Case cases[] = {
        {"zero", 0, 0, "0", "0"},
        {"largest 32-bit", 2147483647, 2147483647, "2147483647", "2147483647"},
        {"past 32 bits", 5000000000, 4294967296, "5000000000", "4294967296"},
        {"seventeen digits fill the line", 12345678901234567, 1, "12345678901234567", "1"},
        {"unknown length", -1, 0, "-1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFacts facts = facts_of("a.mrc");
        facts.file_size = c.size;
        facts.record_count = c.count;
        Shown shown = show_info(facts, MarcFormat::Unimarc);
        EXPECT_EQ(value_on(shown.screen, 13), c.size_text);
        EXPECT_EQ(value_on(shown.screen, 14), c.count_text);
        // value_on() stops at column 59, so a number that ran on into the border would be noticed
        // only here.
        EXPECT_EQ(char_at(shown.screen, 13, 60), 0xBA);
    }
}

TEST(FileInfo, LongNameIsShortenedInItsMiddleToFitTheWindow) {
    struct Case {
        const char* name;
        const char* in_name;
        const char* shown;
    };
    // A name over 17 characters keeps its first 7 and last 7 with three dots between, 17 in all.
    // In the 18-character name the four letters hijk give way to the dots; the end is kept so that
    // the extension stays readable.
    const Case cases[] = {
        {"17 characters fit", "abcdefghijklm.mrc", "abcdefghijklm.mrc"},
        {"18 characters lose their middle", "abcdefghijklmn.mrc", "abcdefg...lmn.mrc"},
        {"a path", "catalogue_of_rare_books_1999.mrc", "catalog...999.mrc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown = show_info(facts_of(c.in_name), MarcFormat::Usmarc);
        EXPECT_EQ(value_on(shown.screen, 9), c.shown);
        EXPECT_EQ(char_at(shown.screen, 9, 60), 0xBA) << "the border stays";
    }
}

TEST(FileInfo, AFileEndingInsideItsLastRecordSaysSoOnTwoMoreLines) {
    struct Case {
        const char* name;
        std::int64_t count, bytes;
        int column;  // where the lines start
        const char* first;
        const char* second;
    };
    // The fixed words of the first line take 28 characters, so a twelve-digit number makes 40, the
    // whole interior from column 20 to 59. The second line starts at the same column as the first.
    // The number shown is record_count itself, so the incomplete record is counted, and a single
    // byte takes the singular.
    const Case cases[] = {
        {"bytes", 19, 3034, 24, "The file ends inside record 19", "(3034 bytes of it are there)"},
        {"one byte", 7, 1, 24, "The file ends inside record 7", "(1 byte of it is there)"},
        {"a number of twelve digits starts further left", 123456789012, 5, 20,
         "The file ends inside record 123456789012", "(5 bytes of it are there)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileFacts facts = facts_of("a.mrc");
        facts.record_count = c.count;
        facts.unterminated_bytes = c.bytes;
        Shown shown = show_info(facts, MarcFormat::Usmarc);
        const TextScreen& s = shown.screen;
        const std::string first = c.first, second = c.second;
        EXPECT_EQ(row_text(s, 17, c.column, c.column + static_cast<int>(first.size()) - 1), first);
        EXPECT_EQ(row_text(s, 18, c.column, c.column + static_cast<int>(second.size()) - 1), second);
        // The reason line stays at column 24 even when the two lines below it move left to column
        // 20.
        EXPECT_EQ(row_text(s, 16, 20, 59), "    MARC 21: a 245 field" + std::string(16, ' '));
        for (int row = 8; row <= 18; ++row) EXPECT_EQ(char_at(s, row, 60), 0xBA) << row;
        // Two more lines push the bottom border from row 17 to 19 and the shadow from row 19 to
        // 21.
        EXPECT_EQ(row_text(s, 19, 19, 60), "\xC8" + std::string(40, '\xCD') + "\xBC");
        EXPECT_TRUE(span_has_attr(s, 21, 18, 65, SHADOW_ATTRIBUTE));
        EXPECT_EQ(changed_cells(shown.before, shown.after), "");
    }
}

// A key typed during long work before the window opened (LONG_WORK_MS on the clock).
TEST(FileInfo, TypedAheadKeyDoesNotCloseItAnyNextKeyDoes) {
    for (KeyValue key : {HeadlessPlatform::ESC, HeadlessPlatform::ENTER, HeadlessPlatform::F1,
                         HeadlessPlatform::character('1')}) {
        SCOPED_TRACE(key);
        HeadlessPlatform platform;
        test::prepare_screen(platform);
        const TextScreen before = platform.screen();
        platform.type_ahead(HeadlessPlatform::ESC);
        // The clock moves after the early Esc and before the real key, which makes the Esc one
        // that was typed during long work.
        platform.now_ms = LONG_WORK_MS;
        platform.press(key);
        MarcRecord record;
        file_info_dialog(platform, facts_of("a.mrc"), record);
        EXPECT_EQ(platform.snapshots().size(), 1u);
        // Had the early Esc closed the window, the pressed key would still be waiting. The next
        // check rules out the other wrong way to close, the Esc that an exhausted script supplies.
        EXPECT_EQ(platform.keys_left(), 0u);
        EXPECT_EQ(platform.exhausted_waits(), 0);
        EXPECT_EQ(changed_cells(before, platform.screen()), "");
    }
}

}  // namespace
}  // namespace vellumin
