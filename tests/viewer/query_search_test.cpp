// F7 with a query: which record the finder stops on for each kind of test,
// however the file is cut into pieces, the damaged records it passes over, a
// query that does not parse told with its place, and n repeating a query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/query.h"
#include "records/record_finder.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

void type(HeadlessPlatform& platform, const std::string& ascii) {
    for (char c : ascii) platform.press(HP::character(c));
}

// Four records: a title that mentions needlework only in a note, a Russian
// one, one whose leader says it is a map, and one without a 245.
std::string four_records() {
    std::string map = marc_record({{"001", "m1"}, {"245", "00\x1f" "aWorld atlas"}});
    map[6] = 'e';
    return marc_record({{"001", "ocm001"}, {"245", "10\x1f" "aQuilts"}, {"500", "  \x1f" "aOn needlework."}}) +
           marc_record({{"001", "ocm002"},
                        {"008", "850101s1985    ru            000 0 rus d"},
                        {"245", "14\x1f" "aThe needlework book\x1f" "cby A. Smith"}}) +
           map + marc_record({{"001", "ocm004"}, {"500", "  \x1f" "aNo title."}});
}

class QueryFinder : public ViewerRun {};

TEST_F(QueryFinder, StopsOnTheRecordTheQueryHoldsForHoweverTheFileIsCut) {
    struct Case {
        const char* name;
        const char* query;
        std::int64_t found;  // from record 1; 0: none
    };
    const Case cases[] = {
        {"a subfield, not the note", "245$a:needlework", 2},
        {"the note", "500:needlework", 1},
        {"equals on a control field", "001=OCM004", 4},
        {"positions of 008", "008/35-37=rus", 2},
        {"a leader position", "LDR/06=e", 3},
        {"an indicator", "245^2=4", 2},
        {"a regular expression", "245$c~\"^by [A-Z]\\.\"", 2},
        {"a missing field", "not 245", 4},
        {"and, or and parentheses", "(245$a:atlas or 245$a:quilts) and not 500", 3},
        {"none", "856", 0},
        {"a plain text, tags included", "500", 4},
    };
    const std::string path = write_file("q.mrc", four_records() + titled_record("needlework").replace(24, 1, "#")).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t piece_size : {std::size_t{7}, DEFAULT_PIECE_SIZE}) {
            SCOPED_TRACE(piece_size);
            const std::unique_ptr<IndexedFile> indexed = index_file(path, piece_size, 3);
            ASSERT_NE(indexed, nullptr);
            Session& session = indexed->session;
            session.record_no = 1;
            std::u32string text;
            for (const char* p = c.query; *p != 0; ++p) text += static_cast<char32_t>(*p);
            const Query query = parse_query(text);
            ASSERT_NE(query.kind, Query::Kind::Error);
            FindResult found = find_record(session, query_test(*session.file.record, ViewerCharset::Auto, query));
            if (c.found == 1) {
                // The record shown is looked at last.
                EXPECT_TRUE(found.wrapped);
            }
            if (c.found == 0) {
                EXPECT_EQ(found.kind, FindResult::Kind::NotFound);
                EXPECT_EQ(found.damaged, 1);
            } else {
                EXPECT_EQ(found.kind, FindResult::Kind::Found);
                EXPECT_EQ(found.record_no, c.found);
            }
        }
    }
}

using QuerySearch = ViewerRun;

TEST_F(QuerySearch, F7FindsByQueryAndNRepeatsIt) {
    write_file("q.mrc", titled_record("x") + titled_record("Needlework") + titled_record("y") +
                            titled_record("Needlepoint"));
    platform.press(HP::F7);
    type(platform, "245$a~^Needle(work|point)$");
    platform.press(HP::ENTER);
    platform.press(HP::character('n'));
    platform.press(HP::character('N'));
    run_on("q.mrc");
    const std::size_t found = 1 + 1 + 26;  // the first screen, F7, the characters
    EXPECT_EQ(row_text(screen_at(found), 1, 70, 79), "     2 / 4");
    EXPECT_EQ(row_text(screen_at(found + 1), 1, 70, 79), "     4 / 4");
    EXPECT_EQ(row_text(screen_at(found + 2), 1, 70, 79), "     2 / 4");
    EXPECT_TRUE(platform.tones().empty());
}

TEST_F(QuerySearch, AQueryThatDoesNotParseIsToldWithItsPlaceAndTheRecordStays) {
    write_file("q.mrc", titled_record("One") + titled_record("Two"));
    platform.press(HP::PGDN);
    platform.press(HP::F7);
    type(platform, "245$a:one and");
    platform.press(HP::ENTER);
    platform.press(HP::ENTER);
    run_on("q.mrc");
    const std::size_t told = 1 + 1 + 1 + 13;  // the first screen, PgDn, F7, the characters
    std::string box;
    for (int row = 10; row <= 15; ++row) box += row_utf8(screen_at(told), row);
    EXPECT_NE(box.find("Bad query:"), std::string::npos) << box;
    EXPECT_NE(box.find("character 14"), std::string::npos) << box;
    EXPECT_EQ(row_text(screen_at(told + 1), 1, 70, 79), "     2 / 2");
}

// A text with query characters that is no query is searched as text, and
// the title row says so; one in double quotes is a text too, said as such by
// nothing; one not found says it was searched as text.
TEST_F(QuerySearch, F7SearchesATextThatIsNoQueryAsTextAndSaysSo) {
    struct Row {
        const char* name;
        std::string typed;
        const char* counter;   // after the search; "" when a box tells it
        const char* notice;    // on the title row, or in the box
    };
    const Row rows[] = {
        {"an identifier", "(OCoLC)609528259", "     2 / 3", "Searched as text"},
        {"from the record shown, round to it", "(Wrapped)", "     1 / 3", "Searched as text, wrapped"},
        {"ISBD punctuation", "Washington, DC :", "     3 / 3", "Searched as text"},
        {"an identifier in quotes", "\"(OCoLC)609528259\"", "     2 / 3", nullptr},
        {"not found", "(OCoLC)1", "", "Not found as text: (OCoLC)1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        write_file("q.mrc", titled_record("One (Wrapped)") +
                                marc_record({{"035", "  \x1f" "a(OCoLC)609528259"}, {"245", "10\x1f" "aTwo"}}) +
                                marc_record({{"245", "10\x1f" "aWashington, DC : a guide"}}));
        platform.press(HP::F7);
        type(platform, row.typed);
        platform.press(HP::ENTER);
        platform.press(HP::ENTER);
        run_on("q.mrc");
        const TextScreen& after = screen_at(1 + 1 + row.typed.size());
        if (*row.counter != 0) {
            EXPECT_EQ(row_text(after, 1, 70, 79), row.counter);
            const bool said = row_utf8(after, 1).find("as text") != std::string::npos;
            EXPECT_EQ(said, row.notice != nullptr) << row_utf8(after, 1);
            if (row.notice != nullptr) {
                EXPECT_NE(row_utf8(after, 1).find(row.notice), std::string::npos);
            }
            continue;
        }
        std::string box;
        for (int r = 10; r <= 15; ++r) box += row_utf8(after, r);
        EXPECT_NE(box.find(row.notice), std::string::npos) << box;
    }
}

// The reason of a bad query is wrapped in its box, never cut, on a screen of
// 80 columns and of 132.
TEST_F(QuerySearch, TheBadQueryBoxWrapsItsReasonWhole) {
    struct Row {
        const char* name;
        int rows, columns;
    };
    for (const Row& row : {Row{"80 x 25", 25, 80}, Row{"132 x 43", 43, 132}}) {
        SCOPED_TRACE(row.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        resize_screen(platform.screen(), row.rows, row.columns);
        write_file("q.mrc", titled_record("One") + titled_record("Two"));
        const std::string typed = "245$a:pride and prejudice";
        platform.press(HP::F7);
        type(platform, typed);
        platform.press(HP::ENTER);
        platform.press(HP::ENTER);
        run_on("q.mrc");
        const TextScreen& told = screen_at(1 + 1 + typed.size());
        std::vector<std::string> lines;
        for (int r = 1; r <= row.rows; ++r) {
            std::string line = row_utf8(told, r, 1, row.columns);
            // The text between the frame's sides, its blanks trimmed.
            const std::size_t left = line.find("\u2551");
            const std::size_t right = line.rfind("\u2551");
            if (left == std::string::npos || right == left) continue;
            line = line.substr(left + 3, right - left - 3);
            line.erase(0, line.find_first_not_of(' '));
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty() && line != "Ok") lines.push_back(line);
        }
        std::string joined;
        for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
        EXPECT_GE(lines.size(), 2u) << joined;
        EXPECT_EQ(joined, "Bad query: a tag of three digits or dots, or LDR, was wanted at character 17; a value with "
                          "blanks goes in double quotes, as in 245$a:\"pride and prejudice\"");
        EXPECT_EQ(row_text(screen_at(2 + 1 + typed.size()), 1, row.columns - 10, row.columns - 1), "     1 / 2");
    }
}

}  // namespace
}  // namespace vellumin::test
