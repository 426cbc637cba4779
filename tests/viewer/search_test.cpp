// The search: what matches (case folded in Latin, Cyrillic and Greek, under the
// conversion in force, never across a subfield boundary, never in a damaged
// record), where it goes (the last record from the first, a wrap with its
// notice), what it shows (the record in the Fields view with the matches
// marked), Esc, "Not found", and repeating with Shift-F7 and F7 Enter.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "marc/flavour.h"
#include "platform/colour_roles.h"
#include "platform/unicode_text.h"
#include "records/record_finder.h"
#include "screen/field_lines.h"
#include "support/program/app_fixture.h"
#include "support/record_builder.h"
#include "support/screen_helpers.h"
#include "text/search_text.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;
constexpr KeyValue SHIFT_F7 = 0x5A00;

// Each character a key press: ASCII by its key, anything else as the terminal
// reports a character (UNICODE_KEY).
void type(HeadlessPlatform& platform, const std::u32string& text) {
    for (char32_t c : text) {
        if (c < 0x80) {
            platform.press(HP::character(static_cast<char>(c)));
        } else {
            platform.press_unicode(c);
        }
    }
}

std::string subfields_record(const std::string& tag_245) { return marc_record({{"001", "id"}, {"245", tag_245}}); }

TEST(SearchText, SimpleCaseFoldingInEveryScript) {
    EXPECT_EQ(fold_keeping_marks(U"ÉCOLE"), U"école");
    EXPECT_EQ(fold_keeping_marks(U"ПРИВЕТ Ёж"), U"привет ёж");
    EXPECT_EQ(fold_keeping_marks(U"ΟΔΥΣΣΕΥΣ"), fold_keeping_marks(U"οδυσσευς"));  // final sigma folds with sigma
    EXPECT_EQ(fold_case(U'ß'), U'ß');                              // simple folding keeps it one character
    EXPECT_EQ(fold_case(0x212A), U'k');                              // the Kelvin sign
}

TEST(SearchText, ATypedTextIsComposedThenFolded) {
    EXPECT_TRUE(fold_query_keeping_marks(U"CAFÉ") == U"café");
    EXPECT_TRUE(fold_query_keeping_marks(U"ậ") == fold_query_keeping_marks(U"ậ"));
    EXPECT_TRUE(fold_query_keeping_marks(U"ậ") == U"ậ");
    EXPECT_TRUE(fold_query_keeping_marks(U"́") == U"́");  // a mark with nothing to join stays
    // The one folding drops the marks, however they were typed.
    EXPECT_TRUE(fold_query(U"CAF\u00C9") == U"cafe");
    EXPECT_TRUE(fold_query(U"a\u0323\u0302") == U"a");
    EXPECT_TRUE(fold_query(U"\u0301").empty());
}

TEST(SearchText, CharactersWhoseFullFoldingIsLongerFoldAsSimpleFoldingSays) {
    struct Row {
        const char* name;
        char32_t in;
        char32_t folded;
    };
    const Row rows[] = {
        {"capital I with dot above has no simple folding", 0x0130, 0x0130},
        {"dotless i is lower case already", 0x0131, 0x0131},
        {"capital sharp s folds to sharp s", 0x1E9E, U'ß'},
        {"Greek capital alpha with psili and prosgegrammeni folds to its small form", 0x1F88, 0x1F80},
        {"n preceded by apostrophe stays", 0x0149, 0x0149},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<std::uint32_t>(fold_case(row.in)), static_cast<std::uint32_t>(row.folded));
    }
}

struct FindCase {
    const char* name;
    std::string file;
    ViewerCharset charset;
    std::u32string query;
    std::int64_t found;  // 0: none
};

class SearchFinder : public ViewerRun {};

TEST_F(SearchFinder, MatchesTheTextAsTheViewShowsItHoweverTheFileIsCut) {
    const std::string plain = titled_record("Nothing to see");
    const FindCase cases[] = {
        {"Latin under Unicode", plain + titled_record("\xc3\x89" "cole normale"), ViewerCharset::Unicode, U"ÉCOLE", 2},
        {"decomposed accent under Unicode", plain + titled_record("e\xcc\x81" "cole"), ViewerCharset::Unicode, U"école", 2},
        {"Kelvin sign under Unicode", plain + titled_record("5 \xe2\x84\xaa"), ViewerCharset::Unicode, U"5 k", 2},
        {"Cyrillic in code page 866 under DOS", plain + titled_record("\x8f\xe0\xa8\xa2\xa5\xe2"), ViewerCharset::Dos,
         U"ПРИВЕТ", 2},
        {"Cyrillic under Win", plain + titled_record("\xcf\xf0\xe8\xe2\xe5\xf2"), ViewerCharset::Win, U"пРиВеТ", 2},
        {"Greek under Unicode", plain + titled_record("\xce\x9f\xce\x94\xce\xa5\xce\xa3\xce\xa3\xce\x95\xce\xa5\xce\xa3"),
         ViewerCharset::Unicode, U"οδυσσευς", 2},
        {"Cyrillic under Auto", plain + titled_record("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"), ViewerCharset::Auto,
         U"привет", 2},
        // The accent comes before its letter in MARC-8: "caf" is all the bytes
        // hold of the text as shown.
        {"combining mark under MARC-8", plain + titled_record("caf\xe2" "e au lait"), ViewerCharset::Marc8, U"CAFÉ", 2},
        {"letters behind an escape under MARC-8", plain + titled_record("\x1b(NpRIWET"), ViewerCharset::Marc8, U"привет", 2},
        {"a blank and a rare letter under DOS", plain + titled_record("the quiet zone"), ViewerCharset::Dos, U"T Z", 2},
        {"a blank first under DOS", plain + titled_record("the quiet zone"), ViewerCharset::Dos, U" ZONE", 2},
        {"blanks only under DOS", plain + titled_record("the  quiet"), ViewerCharset::Dos, U"  ", 2},
        {"a tag", plain + marc_record({{"001", "id"}, {"650", " 0\x1f" "aX"}}), ViewerCharset::Dos, U"650", 2},
        {"not across a subfield boundary", plain + subfields_record("10\x1f" "aabc\x1f" "bdef"), ViewerCharset::Dos, U"cdef", 0},
        {"within one subfield", plain + subfields_record("10\x1f" "aabc\x1f" "bdef"), ViewerCharset::Dos, U"DE", 2},
        {"not in a damaged record", plain + titled_record("needle").replace(24, 1, "#"), ViewerCharset::Dos, U"needle", 0},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_file("s.mrc", c.file).string();
        for (std::size_t piece_size : {std::size_t{3}, std::size_t{50}, DEFAULT_PIECE_SIZE}) {
            SCOPED_TRACE(piece_size);
            const std::unique_ptr<IndexedFile> indexed = index_file(path, piece_size, 3);
            ASSERT_NE(indexed, nullptr);
            Session& session = indexed->session;
            session.record_no = 1;
            const FindResult found = find_record(session, search_test(*session.file.record, c.charset, fold_text(c.query)));
            if (c.found == 0) {
                EXPECT_EQ(found.kind, FindResult::Kind::NotFound);
            } else {
                EXPECT_EQ(found.kind, FindResult::Kind::Found);
                EXPECT_EQ(found.record_no, c.found);
            }
        }
    }
}

using Search = ViewerRun;

TEST_F(Search, FindsTheLastRecordFromTheFirstAndMarksEveryMatch) {
    write_file("s.mrc", numbered_records(40) + titled_record("Hay, hay and a needle in the HAY"));
    platform.press(HP::F7);
    type(platform, U"hay");
    platform.press(HP::ENTER);
    EXPECT_EQ(run_on("s.mrc"), 0);
    const TextScreen& found = screen_at(5);
    EXPECT_EQ(row_text(found, 1, 70, 79), "   41 / 41");
    EXPECT_EQ(row_text(found, 4, 11, 42), "Hay, hay and a needle in the HAY");
    EXPECT_TRUE(span_has_attr(found, 4, 11, 13, MATCH_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(found, 4, 16, 18, MATCH_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(found, 4, 40, 42, MATCH_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(found, 4, 19, 39, role_attribute(ColourRole::WorkArea)));  // the rest as ever
    EXPECT_TRUE(platform.tones().empty());
}

// A text typed with its accents as marks after the letters is put into NFC
// before it is matched, as the record texts are: it finds the composed form,
// whatever the order of marks that NFC puts in one order.
TEST_F(Search, AccentsTypedAsMarksFindTheComposedText) {
    struct Case {
        const char* name;
        std::u32string typed;
        std::string title;  // UTF-8
        int match_cells;    // the cells marked, from the title's first
    };
    const Case cases[] = {
        {"cafe and an acute", U"cafe\u0301", "Caf\xc3\xa9 noir", 4},
        {"capitals and an acute", U"CAFE\u0301", "caf\xc3\xa9", 4},
        {"dot below, then circumflex", U"a\u0323\u0302m", "\xe1\xba\xad" "m", 2},
        {"circumflex, then dot below", U"a\u0302\u0323m", "\xe1\xba\xad" "m", 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        write_file("s.mrc", titled_record("Nothing to see") + titled_record(row.title));
        platform.press(HP::F8);
        for (int i = 0; i < 4; ++i) platform.press(HP::DOWN);
        platform.press(HP::ENTER);  // Unicode
        platform.press(HP::F7);
        type(platform, row.typed);
        platform.press(HP::ENTER);
        run_dos_sorted("s.mrc");
        const TextScreen& found = platform.snapshots().back();
        EXPECT_EQ(row_text(found, 1, 70, 79), "     2 / 2");
        EXPECT_EQ(row_text(found, 1, 43, 49), "Unicode");
        EXPECT_TRUE(span_has_attr(found, 4, 11, 10 + row.match_cells, MATCH_ATTRIBUTE));
    }
}

TEST_F(Search, TheDialogShowsTheTextTypedAndEditsIt) {
    write_file("s.mrc", titled_record("Odysseus"));
    platform.press(HP::F7);
    type(platform, U"Οδυσ");
    platform.press(HP::LEFT);
    platform.press(HP::BACKSPACE);  // the υ goes
    platform.press(HP::HOME);
    platform.press(HP::DEL);
    platform.press(HP::ENTER);
    run_on("s.mrc");
    // After the four characters: the field holds them, the cursor after them.
    const TextScreen& typed = screen_at(5);
    std::string top = "╔";
    for (int i = 0; i < 57; ++i) top += "═";
    EXPECT_EQ(row_utf8(typed, 12, 11, 69), top + "╗");
    EXPECT_EQ(row_utf8(typed, 13, 11, 12), "║ ");
    EXPECT_EQ(row_utf8(typed, 13, 66, 69), "   ║");
    EXPECT_EQ(row_text(typed, 13, 13, 23), "Search for:");
    EXPECT_EQ(row_utf8(typed, 13, 26, 29), "Οδυσ");
    EXPECT_TRUE(span_has_attr(typed, 13, 26, 65, role_attribute(ColourRole::DialogHighlight)));
    EXPECT_EQ(row_utf8(screen_at(9), 13, 26, 29), "δσ  ");
    EXPECT_NE(row_utf8(screen_at(10), 12).find("Not found: δσ"), std::string::npos);
}

TEST_F(Search, AWrapSaysSoUntilTheNextKey) {
    write_file("s.mrc", titled_record("First") + titled_record("Second") + titled_record("Third"));
    platform.press(HP::END);
    platform.press(HP::F7);
    type(platform, U"first");
    platform.press(HP::ENTER);
    platform.press(HP::DOWN);
    run_dos_sorted("s.mrc");
    EXPECT_EQ(row_text(screen_at(8), 1, 70, 79), "     1 / 3");
    EXPECT_EQ(row_text(screen_at(8), 2, 2, 37), "Search went on from the first record");
    EXPECT_EQ(row_text(screen_at(9), 1, 43, 46), "DOS ");
    EXPECT_EQ(row_text(screen_at(9), 2, 2, 4), "ldr");  // the view back under it
}

TEST_F(Search, NotFoundIsToldAndTheRecordStays) {
    write_file("s.mrc", titled_record("One") + titled_record("Two"));
    platform.press(HP::PGDN);
    platform.press(HP::F7);
    type(platform, U"Три");
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    platform.press(HP::F1);
    run_on("s.mrc");
    EXPECT_NE(row_utf8(screen_at(6), 12).find("Not found: Три"), std::string::npos);
    EXPECT_EQ(row_text(screen_at(7), 1, 70, 79), "     2 / 2");
    EXPECT_EQ(row_text(screen_at(8), 15, 24, 43), "  Damaged Records: 0");
}

// A record whose text the pattern runs away on ends the search and is named;
// a match before it is found as ever.
TEST_F(Search, ARecordThePatternIsTooCostlyForEndsTheSearchAndIsNamed) {
    const std::string runaway = std::string(40, 'a') + "X b";
    struct Row {
        const char* name;
        std::vector<std::string> titles;
        const char* counter;  // after the search
        const char* told;     // in a message box; empty: none
    };
    const Row rows[] = {
        {"the record too costly comes first", {"One", runaway, "aab"}, "     1 / 3",
         "The pattern is too costly for this text (record 2)"},
        {"a match comes first", {"One", "aab", runaway}, "     2 / 3", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        std::string file;
        for (const std::string& title : row.titles) file += titled_record(title);
        write_file("s.mrc", file);
        platform.press(HP::F7);
        type(platform, U"245$a~^(a|a)+b");
        platform.press(HP::ENTER);
        platform.press(HP::ENTER);
        run_on("s.mrc");
        std::string boxes;
        for (std::size_t i = 0; i < waits(); ++i) {
            for (int r = 9; r <= 16; ++r) boxes += row_text(screen_at(i), r);
        }
        if (*row.told != 0) {
            EXPECT_NE(boxes.find(row.told), std::string::npos) << boxes;
        } else {
            EXPECT_EQ(boxes.find("costly"), std::string::npos) << boxes;
        }
        EXPECT_EQ(row_text(screen_at(waits() - 1), 1, 70, 79), row.counter);
    }
}

TEST_F(Search, EscAbandonsTheSearchAndTheRecordStays) {
    write_file("s.mrc", titled_record("One") + titled_record("Two"));
    platform.press(HP::F7);
    type(platform, U"two");
    platform.press(HP::ENTER, {HP::ESC});
    platform.press(HP::PGDN);
    run_on("s.mrc");
    EXPECT_EQ(screen_at(5).cells, screen_at(0).cells);
    EXPECT_EQ(row_text(screen_at(6), 1, 70, 79), "     2 / 2");
}

TEST_F(Search, ShiftF7AndF7EnterRepeatTheLastSearch) {
    write_file("s.mrc", titled_record("x1") + titled_record("hit") + titled_record("x3") + titled_record("hit") +
                            titled_record("x5") + titled_record("hit"));
    platform.press(HP::F7);
    type(platform, U"hit");
    platform.press(HP::ENTER);
    platform.press(SHIFT_F7);
    platform.press(HP::F7);
    platform.press(HP::ENTER);  // the field opened holding "hit"
    platform.press(SHIFT_F7);   // wraps
    run_on("s.mrc");
    EXPECT_EQ(row_text(screen_at(5), 1, 70, 79), "     2 / 6");
    EXPECT_EQ(row_text(screen_at(6), 1, 70, 79), "     4 / 6");
    EXPECT_EQ(row_text(screen_at(7), 13, 26, 28), "hit");
    EXPECT_EQ(row_text(screen_at(8), 1, 70, 79), "     6 / 6");
    EXPECT_EQ(row_text(screen_at(9), 1, 70, 79), "     2 / 6");
}

TEST_F(Search, AMatchBelowTheWorkAreaIsScrolledIntoView) {
    std::vector<FieldParts> fields{{"001", "id"}};
    for (int i = 0; i < 40; ++i) fields.push_back({"500", "  \x1f" "afiller " + std::to_string(i)});
    fields.push_back({"520", "  \x1f" "aThe needle"});
    write_file("s.mrc", titled_record("One") + marc_record(fields));
    platform.press(HP::F7);
    type(platform, U"needle");
    platform.press(HP::ENTER);
    run_on("s.mrc");
    const TextScreen& found = screen_at(8);
    bool shown = false;
    for (int row = 2; row <= 24; ++row) shown = shown || row_text(found, row, 11, 20) == "The needle";
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

using SearchMarks = ViewerRun;

TEST_F(SearchMarks, ATagOrIndicatorsThatMatchAreMarkedToo) {
    write_file("s.mrc", titled_record("One") + marc_record({{"001", "id"}, {"650", "x7\x1f" "aSubject"}}));
    platform.press(HP::F7);
    type(platform, U"650");
    platform.press(HP::ENTER);
    platform.press(HP::F7);
    platform.press(HP::END);
    platform.press(HP::BACKSPACE);
    platform.press(HP::BACKSPACE);
    platform.press(HP::BACKSPACE);
    type(platform, U"X7");
    platform.press(HP::ENTER);
    run_on("s.mrc");
    const TextScreen& by_tag = screen_at(5);
    EXPECT_EQ(row_text(by_tag, 1, 70, 79), "     2 / 2");
    EXPECT_EQ(row_text(by_tag, 4, 2, 20), "650 x7 a Subject   ");
    EXPECT_TRUE(span_has_attr(by_tag, 4, 2, 4, MATCH_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(by_tag, 4, 5, 20, role_attribute(ColourRole::WorkArea)));
    const TextScreen& by_indicators = screen_at(13);
    EXPECT_TRUE(span_has_attr(by_indicators, 4, 6, 7, MATCH_ATTRIBUTE));
    EXPECT_TRUE(span_has_attr(by_indicators, 4, 2, 5, role_attribute(ColourRole::WorkArea)));
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

using LongSearch = ViewerRun;

TEST_F(LongSearch, ShowsTheProgressWindowAfterAFifthOfASecondAndRemovesIt) {
    std::string bytes;
    for (int i = 0; i < 30; ++i) bytes += titled_record("Record " + std::to_string(i));
    const std::string path = write_file("long.mrc", bytes).string();
    const std::unique_ptr<IndexedFile> indexed = index_file(path, 100, 2);
    ASSERT_NE(indexed, nullptr);
    Session& session = indexed->session;
    HeadlessPlatform& quiet = indexed->platform;
    session.record_no = 1;
    fill_pattern(quiet.screen());
    const TextScreen before = quiet.screen();

    // The records are tested only once the program has looked for keys six
    // times, each look 100 ms later by the clock.
    std::atomic<bool> release{false};
    std::vector<TextScreen> seen;
    quiet.clock_step_ms = 100;
    quiet.on_poll = [&] {
        seen.push_back(quiet.screen());
        if (seen.size() == 6) release = true;
    };
    const RecordTestMaker held = [&]() -> RecordTest {
        return [&](const std::uint8_t*, std::int64_t) {
            while (!release) std::this_thread::yield();
            return 0;
        };
    };
    EXPECT_EQ(find_record(session, held).kind, FindResult::Kind::NotFound);
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen[0].cells, before.cells);  // not at once
    EXPECT_EQ(row_text(seen[5], 13, 30, 49), std::string(20, '\xB0'));  // the bar, nothing done yet
    EXPECT_EQ(quiet.screen().cells, before.cells);  // and gone afterwards
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

using SearchSamples = ViewerRun;

TEST_F(SearchSamples, F7FindsInEachSample) {
    struct Case {
        const char* name;
        const char* file;
        int viewer_downs;  // Down presses in F8 before the search; 0 keeps DOS
        std::u32string text;
        const char* counter;
        const char* conversion;
    };
    const Case cases[] = {
        {"a tag of usmarc.mrc", "usmarc.mrc", 0, U"245", "     2 / 8", "DOS  "},
        {"a tag of unimarc.mrc", "unimarc.mrc", 0, U"200", "     2 / 8", "DOS  "},
        {"Russian of rusmarc.mrc under UTF-8", "rusmarc.mrc", 2, U"ВЕТЕР с онего", "     5 / 8", "UTF-8"},
    };
    const std::string data = std::string(VELLUMIN_SOURCE_DIR) + "/data/";
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        if (row.viewer_downs > 0) {
            platform.press(HP::F8);
            for (int i = 0; i < row.viewer_downs; ++i) platform.press(HP::DOWN);
            platform.press(HP::ENTER);
        }
        platform.press(HP::F7);
        type(platform, row.text);
        platform.press(HP::ENTER);
        run_dos_sorted(data + row.file);
        const TextScreen& found = platform.snapshots().back();
        EXPECT_EQ(row_text(found, 1, 70, 79), row.counter);
        EXPECT_EQ(row_text(found, 1, 43, 47), row.conversion);
    }
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

// A sound record of 99,176 bytes with 33,001 display lines: the leader and ten
// fields of 3,300 subfields of one letter each, "x" but for the last, "Q".
std::string record_of_33001_lines() {
    std::vector<FieldParts> fields;
    for (int f = 0; f < 10; ++f) {
        std::string data = "  ";
        for (int s = 0; s < 3300; ++s) data += f == 9 && s == 3299 ? "\x1f" "aQ" : "\x1f" "ax";
        fields.push_back({"500", data});
    }
    return marc_record(fields);
}

using LongRecord = ViewerRun;

TEST_F(LongRecord, AMatchOnTheLastOf33001LinesIsShownAndDownReachesTheEnd) {
    const std::string record = record_of_33001_lines();
    ASSERT_EQ(record.size(), 99176u);
    write_file("long.mrc", titled_record("One") + record);
    platform.press(HP::F7);
    type(platform, U"q");
    platform.press(HP::ENTER);
    for (KeyValue key : {HP::UP, HP::UP, HP::DOWN, HP::DOWN, HP::DOWN}) platform.press(key);
    run_on("long.mrc");

    // The match on line 33,000 (the leader's is 0) stands on the last row.
    const TextScreen& found = screen_at(3);
    EXPECT_EQ(row_text(found, 1, 70, 79), "     2 / 2");
    EXPECT_EQ(row_text(found, 23, 2, 12), "       a x ");
    EXPECT_EQ(row_text(found, 24, 2, 12), "       a Q ");
    EXPECT_EQ(attr_at(found, 24, 11), MATCH_ATTRIBUTE);
    // Two lines up, the match is below the work area; two Downs bring it
    // back, and a third, with nothing below, leaves the view as it is.
    EXPECT_EQ(row_text(screen_at(5), 24, 2, 12), "       a x ");
    EXPECT_EQ(screen_at(7).cells, found.cells);
    EXPECT_EQ(screen_at(8).cells, found.cells);
    EXPECT_TRUE(platform.tones().empty());
}

using Layouts = ViewerRun;

TEST_F(Layouts, AKeyLaysTheRecordOutOnlyWhenWhatItShowsChanges) {
    std::vector<FieldParts> fields{{"001", "id"}};
    for (int i = 0; i < 40; ++i) fields.push_back({"500", "  \x1f" "afiller " + std::to_string(i)});
    fields.push_back({"520", "  \x1f" "aThe needle"});
    write_file("s.mrc", titled_record("One") + marc_record(fields));
    // The count of layouts so far, taken as each key is handed over.
    std::vector<std::uint64_t> counts;
    const auto count = [&counts] { counts.push_back(field_layout_count()); };
    platform.press_after(count, HP::DOWN);
    platform.press_after(count, HP::F7);
    type(platform, U"needle");
    platform.press(HP::ENTER);
    platform.press_after(count, HP::DOWN);
    platform.press_after(count, HP::UP);
    platform.press_after(count, HP::PGUP);
    platform.press_after(count, HP::DOWN);
    platform.press_resize(30, 100);
    platform.press_after(count, HP::ESC);
    run_on("s.mrc");

    ASSERT_EQ(counts.size(), 7u);
    struct Step {
        const char* name;
        std::uint64_t layouts;
    };
    const Step steps[] = {
        {"Down in a record of one screen", 0},
        {"a search that shows its match below the work area", 1},
        {"Down", 0},
        {"Up", 0},
        {"PgUp to another record", 1},
        {"Down, then a new size", 1},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        EXPECT_EQ(counts[i + 1] - counts[i], steps[i].layouts);
    }
}

}  // namespace
}  // namespace vellumin::test

namespace vellumin::test {
namespace {

// The records of a file, cut after each record terminator.
std::vector<std::string> records_of(const std::string& bytes) {
    std::vector<std::string> records;
    for (std::size_t start = 0, end; (end = bytes.find('\x1d', start)) != std::string::npos; start = end + 1) {
        records.push_back(bytes.substr(start, end + 1 - start));
    }
    return records;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string shown(const std::u32string& text) {
    std::string utf8;
    for (char32_t c : text) utf8 += utf8_of(c);
    return utf8;
}

// The search and the Fields view read a record over one walk: the search finds
// a record exactly when the view, laid out with the search text, marks a match.
TEST(SearchAndView, ARecordIsFoundExactlyWhenItsViewMarksAMatch) {
    std::vector<std::string> records;
    const std::string data = std::string(VELLUMIN_SOURCE_DIR) + "/data/";
    for (const char* file : {"usmarc.mrc", "unimarc.mrc", "rusmarc.mrc"}) {
        for (const std::string& record : records_of(file_bytes(data + file))) records.push_back(record);
    }
    ASSERT_GE(records.size(), 24u);
    // Heads that show fewer than two indicators, blank-padded, and a field
    // without subfields, whose head text is its whole text.
    records.push_back(marc_record({{"001", "id"}, {"245", "1\x1f" "aOne indicator"}, {"246", "\x1f" "aNone"}}));
    records.push_back(marc_record({{"001", "id"}, {"500", "1 whole"}, {"650", " 7\x1f" "ax\xcc\x81y"}}));
    const std::u32string queries[] = {U"245", U"1 ", U"  ", U" 7", U"0", U"e", U"the", U"\u0301",
                                      U"ка", U"é", U"one indicator", U"whole", U"zzq"};
    int sound = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        auto record = record_new(MarcFormat::Usmarc);
        load_raw(*record, records[r]);
        if (check_record(*record) != CheckResult::Ok) continue;  // a sample of a damaged record
        ++sound;
        record->format = decide_flavour(records[r]).format;  // as the viewer reads each record
        parse_record(*record);
        const ViewerCharset auto_pick = decide_auto_charset(*record);
        for (ViewerCharset choice : VIEWER_ORDER) {
            SCOPED_TRACE("conversion " + std::to_string(viewer_index(choice)));
            for (const std::u32string& query : queries) {
                const std::u32string folded = fold_text(query);
                const FieldLines lines = lay_out_field_lines(*record, resolve_charset(choice, auto_pick), 78, folded);
                const RecordTest test = search_test(*record, choice, folded)();
                const int verdict =
                    test(reinterpret_cast<const std::uint8_t*>(records[r].data()), static_cast<std::int64_t>(records[r].size()));
                EXPECT_EQ(verdict == TEST_MATCH, lines.first_match_line >= 0) << "query " << shown(query);
                const FieldLines line_layout = lay_out_field_lines(*record, resolve_charset(choice, auto_pick), 78,
                                                                   folded, nullptr, TextLayout::Lines);
                EXPECT_EQ(verdict == TEST_MATCH, line_layout.first_match_line >= 0) << "lines, query " << shown(query);
            }
        }
    }
    EXPECT_GE(sound, 20);
}

// Under MARC-8 and Auto a record that holds an escape byte is parsed, and of
// its texts only those that hold an escape or pass the raw prefilter are
// decoded. Each row's record has an escape in another field, so only the test
// of each text on its own stands between the search and a wrong verdict; the
// verdict must be the one given and the one the view marks.
TEST(SearchAndView, ATextIsSkippedOnlyWhenItCannotMatch) {
    const FieldParts escaped = {"246", "10\x1f" "a\x1b(NpRIWET"};  // Cyrillic by an escape
    const auto with_escape = [&](const std::string& text_245, char leader_09 = ' ') {
        std::string record = marc_record({{"001", "id"}, {"245", "10\x1f" "a" + text_245}, escaped});
        record[9] = leader_09;
        return record;
    };
    struct Row {
        const char* name;
        std::string record;
        ViewerCharset charset;
        std::u32string query;
        bool matches;
    };
    const Row rows[] = {
        {"an escape to ASCII inside the text", with_escape("ab\x1b(Bcd"), ViewerCharset::Marc8, U"abcd", true},
        {"the text behind the escape", with_escape("nothing"), ViewerCharset::Marc8, U"привет", true},
        {"the same under Auto", with_escape("nothing"), ViewerCharset::Auto, U"ПРИВЕТ", true},
        {"a combining mark before its letter", with_escape("caf\xe2" "e au lait"), ViewerCharset::Marc8, U"Café au",
         true},
        {"a combining mark before its letter is dropped", with_escape("caf\xe2" "e au lait"), ViewerCharset::Marc8,
         U"cafe", true},
        {"upper case in the record", with_escape("KEYBOARD"), ViewerCharset::Marc8, U"keyboard", true},
        {"a Kelvin sign under Auto's UTF-8", with_escape("\xe2\x84\xaa" "eyboard", 'a'), ViewerCharset::Auto,
         U"keyboard", true},
        {"a long s under Auto's UTF-8", with_escape("\xc5\xbf" "unrise", 'a'), ViewerCharset::Auto, U"sunrise", true},
        {"a later subfield", marc_record({{"001", "id"}, {"245", "10\x1f" "anothing\x1f" "bthe needle"}, escaped}),
         ViewerCharset::Marc8, U"needle", true},
        {"no text holds it", with_escape("the thimble"), ViewerCharset::Marc8, U"needle", false},
        {"a tag", with_escape("nothing"), ViewerCharset::Marc8, U"245", true},
        {"indicators", with_escape("nothing"), ViewerCharset::Marc8, U"10", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto record = record_new(MarcFormat::Usmarc);
        load_raw(*record, row.record);
        ASSERT_EQ(check_record(*record), CheckResult::Ok);
        parse_record(*record);
        const std::u32string folded = fold_query(row.query);
        const RecordTest test = search_test(*record, row.charset, folded)();
        const int verdict =
            test(reinterpret_cast<const std::uint8_t*>(row.record.data()), static_cast<std::int64_t>(row.record.size()));
        EXPECT_EQ(verdict == TEST_MATCH, row.matches);
        const FieldLines lines =
            lay_out_field_lines(*record, resolve_charset(row.charset, decide_auto_charset(*record)), 78, folded);
        EXPECT_EQ(lines.first_match_line >= 0, row.matches);
    }
}

// Whether the search finds a sound record exactly when the Fields view, laid out
// with the text, marks a match; a damaged one is not compared.
bool search_agrees_with_view(const std::string& image, MarcFormat format, ViewerCharset charset,
                             const std::u32string& query) {
    auto record = record_new(format);
    load_raw(*record, image);
    if (check_record(*record) != CheckResult::Ok) return true;
    parse_record(*record);
    const std::u32string folded = fold_query(query);
    const FieldLines lines =
        lay_out_field_lines(*record, resolve_charset(charset, decide_auto_charset(*record)), 78, folded);
    const int verdict = search_test(*record, charset, folded)()(reinterpret_cast<const std::uint8_t*>(image.data()),
                                                               static_cast<std::int64_t>(image.size()));
    return (verdict == TEST_MATCH) == (lines.first_match_line >= 0);
}

// A record of printable ASCII alone is held to the whole text in its raw bytes
// (k and s included) before it is parsed: the verdict must stay the view's,
// for texts of either case, a blank where a short head is padded, and texts
// that no ASCII byte shows as.
TEST(SearchAndView, APlainAsciiRecordIsTestedOnItsBytes) {
    struct Row {
        const char* name;
        std::string record;
        std::u32string query;
        bool matches;
    };
    const std::string moscow = marc_record({{"001", "id"}, {"245", "10\x1f" "aMOSCOW SKETCHES"}});
    const Row rows[] = {
        {"upper case in the record", moscow, U"moscow", true},
        {"k and s in the text", moscow, U"w sk", true},
        {"a text the record lacks", moscow, U"moscov", false},
        {"a mark dropped by the folding", moscow, U"moscöw", true},
        {"a letter outside ASCII", moscow, U"mosco\u0449", false},
        {"a Kelvin sign in the text", moscow, U"\u212Aetches", true},
        {"a long s in the text", moscow, U"mo\u017Fcow", true},
        {"a tag", moscow, U"245", true},
        {"indicators", moscow, U"10", true},
        {"one indicator, padded", marc_record({{"001", "id"}, {"245", "1\x1f" "aShort"}}), U"1 ", true},
        {"no indicators, padded", marc_record({{"001", "id"}, {"246", "\x1f" "aNone"}}), U"  ", true},
        {"a separator's glyph", moscow, U"\u25B2", false},
        {"a blank before a subfield", moscow, U"w s", true},
        {"across a subfield boundary",
         marc_record({{"001", "id"}, {"245", "10\x1f" "aMos\x1f" "bcow"}}), U"moscow", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (ViewerCharset charset : VIEWER_ORDER) {
            SCOPED_TRACE("conversion " + std::to_string(viewer_index(charset)));
            EXPECT_TRUE(search_agrees_with_view(row.record, MarcFormat::Usmarc, charset, row.query));
        }
        auto record = record_new(MarcFormat::Usmarc);
        load_raw(*record, row.record);
        parse_record(*record);
        const int verdict = search_test(*record, ViewerCharset::Auto, fold_query(row.query))()(
            reinterpret_cast<const std::uint8_t*>(row.record.data()), static_cast<std::int64_t>(row.record.size()));
        EXPECT_EQ(verdict == TEST_MATCH, row.matches);
    }
}

// Over files of the corpus in each flavour and encoding, plain ASCII or not,
// the search's verdict on every sound record is the view's.
TEST(SearchAndView, TheVerdictsOnTheCorpusAreTheViews) {
    const std::filesystem::path corpus = VELLUMIN_CORPUS_DIR;
    struct Source {
        const char* path;
        MarcFormat format;
    };
    const Source sources[] = {
        {"pymarc/1251.dat", MarcFormat::Usmarc},     {"pymarc/alphatag.dat", MarcFormat::Usmarc},
        {"pymarc/diacritic.dat", MarcFormat::Usmarc}, {"pymarc/marc8.dat", MarcFormat::Usmarc},
        {"pymarc/utf8_errors.dat", MarcFormat::Usmarc}, {"pymarc/testunimarc.dat", MarcFormat::Unimarc},
        {"yaz/marc8.marc", MarcFormat::Usmarc},      {"yaz/marccol1.u8.marc", MarcFormat::Usmarc},
    };
    const std::u32string queries[] = {U"moscow", U"the", U"Ks", U"245", U"0 ", U"  ", U"1", U"é", U"zzq", U"press,"};
    int compared = 0;
    for (const Source& source : sources) {
        const std::filesystem::path path = corpus / source.path;
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(source.path);
        const std::vector<std::string> records = records_of(file_bytes(path.string()));
        for (std::size_t r = 0; r < records.size() && r < 40; ++r) {
            SCOPED_TRACE("record " + std::to_string(r));
            for (ViewerCharset charset : {ViewerCharset::Auto, ViewerCharset::Unicode, ViewerCharset::Marc8,
                                          ViewerCharset::Dos, ViewerCharset::Win1251}) {
                for (const std::u32string& query : queries) {
                    EXPECT_TRUE(search_agrees_with_view(records[r], source.format, charset, query))
                        << "conversion " << viewer_index(charset) << " query " << shown(query);
                    ++compared;
                }
            }
        }
    }
    if (compared == 0) GTEST_SKIP() << "corpus not found at " << corpus.string();
}

}  // namespace
}  // namespace vellumin::test
