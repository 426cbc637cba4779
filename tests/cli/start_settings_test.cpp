// The whole program started with options: the conversion, the record and the
// first search it starts on, a start record past the last and a search that
// finds nothing told in a message box, a refused option told before anything is
// drawn, and a number out of range in F5 told with the range.
#include <gtest/gtest.h>

#include <string>

#include "platform/colour_roles.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;
using StartSettingsRun = ViewerRun;

// Five records whose 245 $a is "Title N", and one "Needle" in record 4.
std::string five_titles() {
    std::string file;
    for (int i = 1; i <= 5; ++i) file += titled_record(i == 4 ? "Needle 4" : "Title " + std::to_string(i));
    return file;
}

TEST_F(StartSettingsRun, StartsWhereTheOptionsSay) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::string counter;       // row 1, columns 66 to 80
        std::string status;        // row 1 from column 43, 19 cells
        bool marked;               // the match is marked in 245
    };
    const Row rows[] = {
        {"no option: record 1 under Auto", {}, "         1 / 5 ", "Auto: MARC-8       ", false},
        {"dos and sorted: record 1 under DOS", {"--charset", "dos", "--order", "sorted"}, "         1 / 5 ",
         "DOS                ", false},
        {"+3", {"+3"}, "         3 / 5 ", "Auto: MARC-8       ", false},
        {"the last record", {"--record", "5"}, "         5 / 5 ", "Auto: MARC-8       ", false},
        {"a conversion", {"--charset", "latin-1"}, "         1 / 5 ", "Latin-1            ", false},
        {"Auto shows its pick for the record", {"--charset=auto"}, "         1 / 5 ", "Auto: MARC-8       ", false},
        {"a first search", {"--search", "needle"}, "         4 / 5 ", "Auto: MARC-8       ", true},
        {"a search from the record it names", {"+4", "--search", "needle"}, "         4 / 5 ", "Auto: MARC-8       ",
         true},
        {"a search under DOS", {"--charset", "dos", "--order", "sorted", "--search", "needle"}, "         4 / 5 ",
         "DOS                ", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform();
        platform.keep_snapshots = true;
        write_file("t.mrc", five_titles());
        std::vector<std::string> args = {"vellumin"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back("t.mrc");
        EXPECT_EQ(run(args), 0);
        ASSERT_EQ(waits(), 1u);
        const TextScreen& shown = screen_at(0);
        EXPECT_EQ(row_text(shown, 1, 66, 80), row.counter);
        EXPECT_EQ(row_text(shown, 1, 43, 61), row.status);
        EXPECT_EQ(row_text(shown, 4, 2, 4), "245");
        EXPECT_EQ(attr_at(shown, 4, 12) != attr_at(shown, 4, 19), row.marked);  // "Needle" against " 4"
        EXPECT_TRUE(platform.tones().empty());
    }
}

// With no option and no setting a MARC-8 record reads under Auto, per record,
// with its fields and subfields as stored; F7 finds its accented name as
// --find does.
TEST_F(StartSettingsRun, NoOptionReadsUnderAutoInStoredOrder) {
    write_file("start.mrc", marc_record({
                                {"001", "ocm2"},
                                {"245", "10\x1f" "aLe premier cercle /\x1f" "hTexte imprim\xE2" "e\x1f" "cSolj\xE2" "enitsyne."},
                                {"100", "1 \x1f" "aSolj\xE2" "enitsyne, A."},
                                {"650", " 0\x1f" "aPrisons\x1fzRussia\x1fzSiberia\x1fvFiction."},
                            }));
    platform.keep_snapshots = true;
    platform.press(HP::F7);
    for (char32_t c : std::u32string(U"Soljénitsyne")) {
        if (c < 0x80) {
            platform.press(HP::character(static_cast<char>(c)));
        } else {
            platform.press_unicode(c);
        }
    }
    platform.press(HP::ENTER);
    EXPECT_EQ(run({"vellumin", "start.mrc"}), 0);
    const TextScreen& shown = screen_at(0);
    EXPECT_EQ(row_text(shown, 1, 43, 61), "Auto: MARC-8       ");
    const std::vector<std::string> stored = {"001      ocm2", "245 10 a Le premier cercle /", "       h Texte imprim",
                                             "       c Solj", "100 1  a Solj", "650  0 a Prisons",
                                             "       z Russia", "       z Siberia", "       v Fiction."};
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i]);
        EXPECT_EQ(row_text(shown, 3 + static_cast<int>(i), 2, 1 + static_cast<int>(stored[i].size())), stored[i]);
    }
    EXPECT_EQ(row_utf8(shown, 6, 11, 23), "Soljénitsyne.");
    // F7 finds it, going on from the start: no box, no tone, the name marked.
    const TextScreen& found = screen_at(waits() - 1);
    EXPECT_EQ(row_text(found, 1, 70, 79), "     1 / 1");
    EXPECT_TRUE(span_has_attr(found, 6, 11, 22, role_attribute(ColourRole::Match)));
    EXPECT_TRUE(platform.tones().empty());
}

// F1 says the flavour of the record shown and why: a UNIMARC record under a
// MARC 21 leader by its fields, MARC 21 when --format says so.
TEST_F(StartSettingsRun, F1SaysTheFlavourTheFieldsOrTheOptionGive) {
    write_file("uni.mrc", marc_record({{"001", "IT\\ICCU\\1"},
                                       {"100", "  \x1f" "a19961119d1996    ||||0itac50      ba"},
                                       {"200", "1 \x1f" "aL'altra faccia della spirale"}}));
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::string type, why;
    };
    const Row rows[] = {
        {"by its fields", {}, "UNIMARC", "UNIMARC: 100 and 200 fields"},
        {"given", {"--format", "marc21"}, "USMARC", "MARC 21: as --format says"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform();
        platform.keep_snapshots = true;
        platform.press(HP::F1);
        std::vector<std::string> args = {"vellumin"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back("uni.mrc");
        EXPECT_EQ(run(args), 0);
        ASSERT_GE(waits(), 2u);
        EXPECT_EQ(row_text(screen_at(1), 10, 24, 59), "     Type of file: " + row.type + std::string(17 - row.type.size(), ' '));
        EXPECT_EQ(row_text(screen_at(1), 16, 24, 59), row.why + std::string(36 - row.why.size(), ' '));
    }
}

// The README's first command opens data/unimarc.mrc with --charset auto: Auto
// reads its records as the Windows-1251 they are.
TEST_F(StartSettingsRun, AutoReadsTheUnimarcSampleAsWindows1251) {
    EXPECT_EQ(run({"vellumin", "--charset", "auto", VELLUMIN_SOURCE_DIR "/data/unimarc.mrc"}), 0);
    const TextScreen& shown = screen_at(0);
    EXPECT_EQ(row_text(shown, 1, 43, 61), "Auto: Win-1251 full");
    EXPECT_NE(row_utf8(shown, 11).find("Северный ветер"), std::string::npos) << row_utf8(shown, 11);
}

TEST_F(StartSettingsRun, APastRecordOrAFailedSearchIsToldAndTheStartStands) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::string box;      // the message box's text, row 12
        std::string counter;  // after the box
        int boxes;            // each closed with Enter
    };
    const Row rows[] = {
        {"a record past the last", {"+9"}, "No record 9: the file has 5 records", "         1 / 5 ", 1},
        {"nothing found", {"+2", "--search", "absent"}, "Not found: absent", "         2 / 5 ", 1},
        {"a record past the last, then a search", {"+99", "--search", "absent"}, "No record 99: the file has 5 records",
         "         1 / 5 ", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform();
        platform.keep_snapshots = true;
        write_file("t.mrc", five_titles());
        std::vector<std::string> args = {"vellumin"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back("t.mrc");
        for (int i = 0; i < row.boxes; ++i) platform.press(HP::ENTER);
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(waits(), static_cast<std::size_t>(row.boxes) + 1);
        const TextScreen& box = screen_at(0);
        EXPECT_NE(row_text(box, 12).find(row.box), std::string::npos) << row_text(box, 12);
        const TextScreen& shown = screen_at(waits() - 1);
        EXPECT_EQ(row_text(shown, 1, 66, 80), row.counter);
        EXPECT_EQ(row_text(shown, 12).find("Ok"), std::string::npos);
    }
}

TEST_F(StartSettingsRun, ASearchThatWentRoundSaysSo) {
    write_file("t.mrc", five_titles());
    EXPECT_EQ(run({"vellumin", "+5", "--search", "needle", "t.mrc"}), 0);
    const TextScreen& shown = screen_at(0);
    EXPECT_EQ(row_text(shown, 1, 43, 80), std::string(32, ' ') + "4 / 5 ");
    EXPECT_EQ(row_text(shown, 2, 2, 37), "Search went on from the first record");
}

TEST_F(StartSettingsRun, ARefusedOptionIsToldBeforeAnythingIsDrawn) {
    write_file("t.mrc", five_titles());
    EXPECT_EQ(run({"vellumin", "--charset", "ebcdic", "t.mrc"}), 2);
    EXPECT_EQ(printed.rfind("vellumin: no conversion named \"ebcdic\"; the names are DOS, ", 0), 0u) << printed;
    EXPECT_EQ(printed.back(), '\n');
    EXPECT_EQ(platform.screen().generation, 0u);
    EXPECT_EQ(run({"vellumin", "-V", "t.mrc"}), 0);
    EXPECT_EQ(printed, "vellumin " VELLUMIN_VERSION "\n");
    EXPECT_EQ(run({"vellumin", "-h"}), 0);
    EXPECT_EQ(printed.rfind("Usage: vellumin [OPTIONS] FILE\n", 0), 0u) << printed;
    EXPECT_EQ(platform.screen().generation, 0u);
}

TEST_F(StartSettingsRun, GoToOutOfRangeNamesTheRangeAndKeepsTheField) {
    write_file("t.mrc", five_titles());
    platform.press(HP::F5);
    platform.press_text("6");
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);  // closes the box
    platform.press(HP::BACKSPACE);
    platform.press_text("3");
    platform.press(HP::ENTER);
    EXPECT_EQ(run_on("t.mrc"), 0);
    // Waits: the record, the field, "6" typed, the box, the field again, rubbed
    // out, "3" typed, record 3.
    ASSERT_EQ(waits(), 8u);
    const TextScreen& box = screen_at(3);
    EXPECT_NE(row_text(box, 12).find("No record 6: the file has 5 records"), std::string::npos) << row_text(box, 12);
    EXPECT_EQ(row_text(screen_at(4), 13, 53, 58), "6     ");
    EXPECT_EQ(row_text(screen_at(7), 1, 66, 80), "         3 / 5 ");
    EXPECT_EQ(platform.tones().size(), 1u);  // the beep of the number out of range
}

}  // namespace
}  // namespace vellumin::test
