// The filter (F3): the bit set of its matches against a plain list, the pass
// over the whole file however it is cut into pieces, and on the whole program
// the matches-only view: its counter and title, the keys that move among the
// matches, F5's k-th match, F6 and the search inside the set, clearing it, and
// a query that matches nothing, does not parse, or is given up with Esc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/query.h"
#include "records/record_finder.h"
#include "records/record_set.h"
#include "support/program/app_fixture.h"
#include "support/screen_helpers.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

void type(HeadlessPlatform& platform, const std::string& ascii) {
    for (char c : ascii) platform.press(HP::character(c));
}

TEST(RecordSet, AnswersAsAPlainListOfTheMembersDoes) {
    struct Case {
        const char* name;
        std::int64_t records;
        std::vector<std::int64_t> members;
    };
    std::vector<std::int64_t> every_third;
    for (std::int64_t n = 1; n <= 9000; n += 3) every_third.push_back(n);
    const Case cases[] = {
        {"empty", 100, {}},
        {"the first and the last", 130, {1, 130}},
        {"the edges of words", 200, {63, 64, 65, 128, 129}},
        {"one in a later block", 10000, {9000}},
        {"across blocks", 9000, every_third},
        {"a file of one record", 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordSet set;
        reset_record_set(set, c.records);
        for (std::int64_t n : c.members) add_record(set, n);
        finish_record_set(set);
        ASSERT_EQ(set.count, static_cast<std::int64_t>(c.members.size()));
        std::vector<std::int64_t> walked;
        for_each_member(set, [&](std::int64_t n) {
            walked.push_back(n);
            return true;
        });
        EXPECT_EQ(walked, c.members);
        for (std::size_t k = 0; k < c.members.size(); ++k) {
            EXPECT_EQ(nth_member(set, static_cast<std::int64_t>(k + 1)), c.members[k]);
        }
        EXPECT_EQ(nth_member(set, set.count + 1), 0);
        EXPECT_EQ(nth_member(set, 0), 0);
        std::size_t below = 0;  // members less than n
        for (std::int64_t n = 0; n <= c.records + 1; ++n) {
            while (below < c.members.size() && c.members[below] < n) ++below;
            const bool member = below < c.members.size() && c.members[below] == n;
            ASSERT_EQ(holds_record(set, n), member) << n;
            const std::size_t at_most = below + (member ? 1 : 0);
            ASSERT_EQ(member_rank(set, n), static_cast<std::int64_t>(at_most)) << n;
            ASSERT_EQ(next_member(set, n), at_most < c.members.size() ? c.members[at_most] : 0) << n;
            ASSERT_EQ(previous_member(set, n), below > 0 ? c.members[below - 1] : 0) << n;
        }
    }
}

// Twelve records, r1 to r12; the 245 $a of r3, r7 and r11 holds "Needle", the
// others "Plain", and r5's note "needle" too.
std::string twelve_records(const std::string& damaged_at = {}) {
    std::string file;
    for (int n = 1; n <= 12; ++n) {
        const bool member = n == 3 || n == 7 || n == 11;
        std::vector<FieldParts> fields = {{"001", "r" + std::to_string(n)},
                                          {"245", std::string("10\x1f" "a") + (member ? "Needle" : "Plain")}};
        if (n == 5) fields.push_back({"500", "  \x1f" "aneedle"});
        if (n == 7) fields.push_back({"500", "  \x1f" "aA point"});
        if (n == 8) fields.push_back({"500", "  \x1f" "aA point"});
        if (n == 9) fields.push_back({"520", "  \x1f" "a" + std::string(40, 'a') + "X b"});  // ^(a|a)+b runs away
        std::string record = marc_record(fields);
        if (damaged_at == "r" + std::to_string(n)) record.replace(24, 1, "#");
        file += record;
    }
    return file;
}

constexpr const char* QUERY = "245$a:needle";

TEST(FilterPass, ListsEveryMatchHoweverTheFileIsCut) {
    const std::string path = ::testing::TempDir() + "filter_pass.mrc";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string bytes = twelve_records("r9");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    for (std::size_t piece_size : {std::size_t{5}, std::size_t{97}, DEFAULT_PIECE_SIZE}) {
        SCOPED_TRACE(piece_size);
        const std::unique_ptr<IndexedFile> indexed = index_file(path, piece_size, 3);
        ASSERT_NE(indexed, nullptr);
        Session& session = indexed->session;
        session.record_no = 5;
        const Query query = parse_query(U"245$a:needle");
        RecordSet matches;
        const FilterScan scan =
            filter_records(session, query_test(*session.file.record, ViewerCharset::Auto, query), matches);
        EXPECT_EQ(scan.kind, FilterScan::Kind::Done);
        EXPECT_EQ(scan.damaged, 1);
        std::vector<std::int64_t> members;
        for_each_member(matches, [&](std::int64_t n) {
            members.push_back(n);
            return true;
        });
        EXPECT_EQ(members, (std::vector<std::int64_t>{3, 7, 11}));
    }
    std::remove(path.c_str());
}

// The Fields view's 001 line names the record shown.
std::string shown_id(const TextScreen& screen) {
    std::string line = row_text(screen, 3, 11, 20);
    return line.substr(0, line.find(' '));
}

// The counter: the title row's last words, after the last run of two blanks.
std::string counter_of(const TextScreen& screen) {
    const std::string band = row_text(screen, 1, 42, 79);
    return band.substr(band.rfind("  ") + 2);
}

class Filter : public ViewerRun {
protected:
    // F3 with the query typed and Enter (and the keys typed while the pass runs):
    // the screen after it is waits() - 1 once the keys given after are used up.
    void filter_by(const std::string& query, std::vector<KeyValue> while_busy = {}) {
        platform.press(HP::F3);
        type(platform, query);
        platform.press(HP::ENTER, std::move(while_busy));
    }
    const TextScreen& last_screen() const { return screen_at(waits() - 1); }
};

TEST_F(Filter, TheKeysThatMoveBetweenRecordsMoveAmongTheMatches) {
    struct Case {
        const char* name;
        std::vector<KeyValue> keys;
        const char* shown;
        const char* counter;
        std::size_t beeps;
    };
    const Case cases[] = {
        {"the first match is shown", {}, "r3", "1 / 3 of 12", 0},
        {"PgDn: the next match", {HP::PGDN}, "r7", "2 / 3 of 12", 0},
        {"PgUp on the first match beeps", {HP::PGUP}, "r3", "1 / 3 of 12", 1},
        {"End, and PgDn on the last beeps", {HP::END, HP::PGDN}, "r11", "3 / 3 of 12", 1},
        {"PgUp from the last", {HP::END, HP::PGUP}, "r7", "2 / 3 of 12", 0},
        {"Home from the last", {HP::END, HP::HOME}, "r3", "1 / 3 of 12", 0},
        {"G and g", {HP::character('G')}, "r11", "3 / 3 of 12", 0},
        {"Space at the end of the record", {HP::character(' ')}, "r7", "2 / 3 of 12", 0},
        {"F5: the k-th match", {HP::F5, HP::character('3'), HP::ENTER}, "r11", "3 / 3 of 12", 0},
        {"F3 clears: the record shown stays", {HP::PGDN, HP::F3}, "r7", "7 / 12", 0},
        {"then every record is reached", {HP::PGDN, HP::F3, HP::PGDN, HP::PGDN}, "r9", "9 / 12", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        write_file("f.mrc", twelve_records());
        filter_by(QUERY);
        for (KeyValue key : c.keys) platform.press(key);
        run_on("f.mrc");
        EXPECT_EQ(shown_id(last_screen()), c.shown);
        EXPECT_EQ(counter_of(last_screen()), c.counter);
        EXPECT_EQ(platform.tones().size(), c.beeps);
    }
}

TEST_F(Filter, TheTitleRowShowsTheQueryAndTheCounterGroupsThousands) {
    write_file("f.mrc", twelve_records());
    filter_by(QUERY);
    run_on("f.mrc");
    EXPECT_EQ(row_text(last_screen(), 1, 42, 79), " Filter: 245$a:needle      1 / 3 of 12");
    // The bar names the key.
    EXPECT_NE(row_text(last_screen(), 25).find("3Filter"), std::string::npos) << row_text(last_screen(), 25);

    // A query too long for the band loses its end, marked; the counter stays whole.
    platform = HeadlessPlatform{};
    platform.keep_snapshots = true;
    filter_by("245$a:needle or 245$a:needlework or 500");
    run_on("f.mrc");
    EXPECT_EQ(row_text(last_screen(), 1, 42, 79), " Filter: 245$a:needle or.. 1 / 5 of 12");

    platform = HeadlessPlatform{};
    platform.keep_snapshots = true;
    write_file("n.mrc", numbered_records(1200));
    filter_by("not 001=1");
    platform.press(HP::END);
    run_on("n.mrc");
    EXPECT_EQ(row_text(last_screen(), 1, 42, 79), " Filter: not .. 1,199 / 1,199 of 1,200");
}

TEST_F(Filter, F5OutOfTheMatchesSaysHowManyThereAre) {
    write_file("f.mrc", twelve_records());
    filter_by(QUERY);
    platform.press(HP::F5);
    platform.press(HP::character('4'));
    platform.press(HP::ENTER);
    run_on("f.mrc");
    const std::size_t told = 2 + 12 + 3;  // the first screen, F3, the query; F5, the digit, Enter
    std::string box;
    for (int row = 9; row <= 16; ++row) box += row_text(screen_at(told), row);
    EXPECT_NE(box.find("No match 4: the filter has 3 matches"), std::string::npos) << box;
    EXPECT_NE(row_text(screen_at(2 + 12 + 1), 13).find("Enter match number to go to:"), std::string::npos);
}

TEST_F(Filter, TheSearchAndF6LookOnlyAmongTheMatches) {
    struct Case {
        const char* name;
        std::vector<KeyValue> keys;
        const char* shown;
        const char* told;  // in the message box after the keys; empty: none
    };
    // r5 holds "needle" in a note and r8 "point": neither is a match.
    const Case cases[] = {
        {"a text only outside the matches", {HP::F7, HP::character('p'), HP::character('l'), HP::ENTER}, "r3",
         "Not found among the matches: pl"},
        {"a text in a match and outside", {HP::F7, HP::character('p'), HP::character('o'), HP::ENTER}, "r7", ""},
        {"backward, wrapping", {HP::character('?'), HP::character('p'), HP::character('o'), HP::ENTER}, "r7", ""},
        {"F6 passes the damaged record outside", {HP::F6}, "r3", "No damaged record among the matches"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        write_file("f.mrc", twelve_records("r8"));
        filter_by(QUERY);
        for (KeyValue key : c.keys) platform.press(key);
        run_on("f.mrc");
        const std::size_t after = 2 + 12 + c.keys.size();
        std::string box;
        for (int row = 9; row <= 16; ++row) box += row_text(screen_at(after), row);
        if (*c.told != 0) {
            EXPECT_NE(box.find(c.told), std::string::npos) << box;
        } else {
            EXPECT_EQ(box.find("Not found"), std::string::npos) << box;
        }
        EXPECT_EQ(shown_id(last_screen()), c.shown);
    }
}

// A text with query characters that is no query filters as a plain text,
// and the title row says so until the next key.
TEST_F(Filter, ATextThatIsNoQueryFiltersAsTextAndSaysSo) {
    write_file("t.mrc", titled_record("Quilts (needlework)") + titled_record("Maps") + titled_record("Needle (old)"));
    filter_by("(needlework)");
    platform.press(HP::HOME);
    run_on("t.mrc");
    const TextScreen& filtered = screen_at(waits() - 2);
    EXPECT_NE(row_text(filtered, 1, 42, 79).find("Searched as text"), std::string::npos) << row_text(filtered, 1, 42, 79);
    EXPECT_EQ(counter_of(filtered), "1 / 1 of 3");
    EXPECT_EQ(row_text(last_screen(), 1, 42, 79), " Filter: (needlework)       1 / 1 of 3");
}

TEST_F(Filter, WithoutAFilterTheWholeFileStays) {
    struct Case {
        const char* name;
        const char* query;
        std::vector<KeyValue> while_busy;  // keys typed while the pass runs
        std::vector<KeyValue> after;       // keys after it
        const char* told;                  // in a message box; empty: none
    };
    const Case cases[] = {
        {"no record matches", "245$a:thimble", {}, {HP::ENTER}, "No record matches 245$a:thimble"},
        {"a query that does not parse", "245$a:x and", {}, {HP::ENTER}, "Bad query:"},
        {"a text no record holds", "(thimble)", {}, {HP::ENTER}, "No record holds the text (thimble)"},
        {"Esc during the pass", QUERY, {HP::ESC}, {}, ""},
        {"a pattern too costly for a record's text", "520$a~^(a|a)+b", {}, {HP::ENTER},
         "The pattern is too costly for this text (record 9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform = HeadlessPlatform{};
        platform.keep_snapshots = true;
        write_file("f.mrc", twelve_records());
        platform.press(HP::PGDN);
        filter_by(c.query, c.while_busy);
        for (KeyValue key : c.after) platform.press(key);
        platform.press(HP::PGDN);  // the next record of the file
        run_on("f.mrc");
        std::string screens;
        for (std::size_t i = 0; i < waits(); ++i) {
            for (int row = 9; row <= 16; ++row) screens += row_text(screen_at(i), row);
        }
        if (*c.told != 0) {
            EXPECT_NE(screens.find(c.told), std::string::npos);
        }
        EXPECT_EQ(shown_id(last_screen()), "r3");
        EXPECT_EQ(counter_of(last_screen()), "3 / 12");
    }
}

}  // namespace
}  // namespace vellumin::test
