// --profile in the process: the tag and subfield table of a small file against
// counts worked out by hand, with the names and the not-repeatable mark of a
// small schema; the values of a place; --find narrowing both; --json; damaged
// records left out and told; the exit statuses. The file is cut into tiny
// pieces over several workers as well as read whole, so the workers' counts
// are merged. The runs against another reader over the corpus are in
// tests/batch/test_profile.py.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/options.h"
#include "batch/profile_batch.h"
#include "support/program/app_fixture.h"
#include "support/program/caught_output.h"

namespace vellumin::test {
namespace {

// The last two cuts are small enough that record ends fall inside pieces: a 7-byte piece can't
// even hold the 24 bytes of a record's leader. Results must be the same under each row, so a count
// lost or doubled at a seam shows.
const PieceScanSettings CUTS[] = {{DEFAULT_PIECE_SIZE, 0}, {64, 3}, {7, 2}};

// Writes one small file and one schema for every test, and runs the command line against them in
// the process. The expected numbers in the tests are worked out from the records below, so
// changing a record means reworking the tables, the value lists and the JSON counts.
class ProfileBatch : public ViewerRun {
protected:
    // Four sound records and a damaged one: 245 twice in record 2 (the
    // schema calls it not repeatable), its $a twice in record 3, 650 in two
    // records only.
    std::vector<std::string> records = {
        marc_record({{"001", "r1"}, {"008", std::string(35, ' ') + "eng d"}, {"245", "10\x1f" "aNeedlework"},
                     {"650", " 0\x1f" "aSewing\x1fxHistory"}}),
        marc_record({{"001", "r2"}, {"008", std::string(35, ' ') + "fre d"}, {"245", "00\x1f" "aUn"},
                     {"245", "00\x1f" "aDeux"}}),
        marc_record({{"001", "r3"}, {"008", std::string(35, ' ') + "eng d"}, {"245", "14\x1f" "aThe\x1f" "aneedle"},
                     {"650", " 0\x1f" "aSewing"}}),
        marc_record({{"001", "r4"}, {"245", "10\x1f" "aLast"}}),
    };
    std::string schema_path;

    void SetUp() override {
        ViewerRun::SetUp();
        schema_path = write_file("schema.json", TITLE_SCHEMA).string();
        std::string damaged = marc_record({{"001", "r5"}, {"245", "10\x1f" "aBroken"}});
        // Offset 28 is 24 bytes of leader, 3 of the first entry's tag and the first of its four
        // length digits, so the X takes the second digit. One byte is replaced and none added,
        // which leaves the record's total length true and the next record findable.
        damaged[28] = 'X';  // a directory entry's length that is no number
        std::string file;
        for (const std::string& r : records) file += r;
        // The damaged record goes in just before the last one, so r4 is counted only if the scan
        // carries on past the damage.
        file.insert(file.size() - records.back().size(), damaged);
        write_file("books.mrc", file);
    }

    // Takes the arguments without the program name, reads them as the real command line would be
    // read, and runs the profile with its output and error text caught. The settings choose how
    // the file is cut; left out, they are the defaults.
    BatchRun profile(const std::vector<std::string>& args, const PieceScanSettings& settings = {}) {
        std::vector<std::string> all = {"vellumin"};
        all.insert(all.end(), args.begin(), args.end());
        const Invocation invocation = read_invocation(all, {});
        return caught_output([&](std::FILE* out, std::FILE* err) {
            if (invocation.action != Invocation::Action::Profile) {
                // A refusal is printed as it stands, with no line end added, which is why the
                // expected texts of refused rows lack the newline that messages from the run
                // itself have.
                std::fputs(invocation.problem.c_str(), err);
                // An action that is neither Profile nor Refused gives -1, so a command line read
                // as some other run fails the status check instead of passing unseen.
                return invocation.action == Invocation::Action::Refused ? EXIT_BAD_SETTING : -1;
            }
            SchemaShelf shelf;
            shelf.paths.marc21 = schema_path;
            return run_profile(batch_request(invocation), shelf, out, err, settings);
        });
    }
};

TEST_F(ProfileBatch, TableOfTagsAndSubfieldsWorkedByHand) {
    // Percentages are of the four sound records: 008 is in 3, so 75.0. 245 occurs 1+2+1+1 = 5
    // times and $a 1+2+2+1 = 6. $a is repeated once, not twice, because only r3 has it twice
    // within one field; r2 has it once in each of two fields. The ! stands where the schema
    // forbids the repeat that was found.
    const std::string expected =
        "records: 4\n"
        "tag   records      %  occurrences  most  repeated  name\n"
        "001         4  100.0            4     1         0  Control number\n"
        "008         3   75.0            3     1         0\n"
        "245         4  100.0            5     2         1! Title\n"
        "  $a        4  100.0            6     2         1! Title\n"
        "650         2   50.0            2     1         0\n"
        "  $a        2   50.0            2     1         0\n"
        "  $x        1   25.0            1     1         0\n";
    for (const PieceScanSettings& cut : CUTS) {
        SCOPED_TRACE("pieces of " + std::to_string(cut.piece_size));
        const BatchRun run = profile({"--profile", (dir() / "books.mrc").string()}, cut);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "vellumin: " + (dir() / "books.mrc").string() + ": 1 damaged record left out of the profile\n");
    }
}

TEST_F(ProfileBatch, ValuesOfAPlaceMostFrequentFirst) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    // Equal counts are put in byte order, so the capitals come before "needle". The first
    // indicators of the five 245 fields are 1, 0, 0, 1, 1, hence 3 and 2. Status 1 means that
    // --find matched no record; a place missing from the records that did match is still 0.
    const std::vector<Row> rows = {
        {"a coded position", {"--profile", "008/35-37", "books.mrc"}, "2\teng\n1\tfre\n", 0},
        {"a subfield", {"--profile", "245$a", "books.mrc"}, "1\tDeux\n1\tLast\n1\tNeedlework\n1\tThe\n1\tUn\n1\tneedle\n", 0},
        {"an indicator", {"--profile", "245^1", "books.mrc"}, "3\t1\n2\t0\n", 0},
        {"narrowed by --find", {"--profile", "--find", "650", "245^1", "books.mrc"}, "2\t1\n", 0},
        {"nothing matched", {"--profile", "--find", "999", "245^1", "books.mrc"}, "", 1},
        {"a place none holds", {"--profile", "500$a", "books.mrc"}, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        // The rows give the bare file name, so the file has to be the last argument of a row for
        // its path to be filled in here.
        args.back() = (dir() / args.back()).string();
        for (const PieceScanSettings& cut : CUTS) {
            const BatchRun run = profile(args, cut);
            EXPECT_EQ(run.out, row.out);
            EXPECT_EQ(run.status, row.status);
        }
    }
}

TEST_F(ProfileBatch, FindNarrowsTheTable) {
    // Only r1 and r3 are in English, so percentages are now of 2 and $x rises to 50.0. With r2
    // gone no record repeats 245 and its ! goes, while $a keeps its mark because of r3.
    const BatchRun run = profile({"--profile", "--find", "008/35-37=eng", (dir() / "books.mrc").string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "records: 2\n"
              "tag   records      %  occurrences  most  repeated  name\n"
              "001         2  100.0            2     1         0  Control number\n"
              "008         2  100.0            2     1         0\n"
              "245         2  100.0            2     1         0  Title\n"
              "  $a        2  100.0            3     2         1! Title\n"
              "650         2  100.0            2     1         0\n"
              "  $a        2  100.0            2     1         0\n"
              "  $x        1   50.0            1     1         0\n");
}

TEST_F(ProfileBatch, JsonHoldsTheSameCounts) {
    const BatchRun table = profile({"--profile", "--json", (dir() / "books.mrc").string()}, CUTS[1]);
    ASSERT_EQ(table.status, 0);
    const nlohmann::json doc = nlohmann::json::parse(table.out);
    EXPECT_EQ(doc["records"], 4);
    EXPECT_EQ(doc["damaged"], 1);
    ASSERT_EQ(doc["tags"].size(), 4u);
    // Tags come in the order 001, 008, 245, 650, so index 2 is the title.
    const nlohmann::json& title = doc["tags"][2];
    EXPECT_EQ(title["tag"], "245");
    EXPECT_EQ(title["name"], "Title");
    EXPECT_EQ(title["repeatable"], false);
    EXPECT_EQ(title["occurrences"], 5);
    EXPECT_EQ(title["repeated"], 1);
    // The outer key is the indicator's number and the inner keys are its values, the same 2 and 3
    // that 245^1 lists.
    EXPECT_EQ(title["indicators"]["1"], (nlohmann::json{{"0", 2}, {"1", 3}}));
    EXPECT_EQ(title["subfields"][0]["code"], "a");
    // This counts the 245 fields that hold $a, not the $a themselves: r3's field with two of them
    // adds one, which gives 5 where the table's occurrences give 6.
    EXPECT_EQ(title["subfields"][0]["fields"], 5);
    EXPECT_FALSE(doc["tags"][0].contains("subfields"));  // 001 is a control field

    const BatchRun values = profile({"--profile", "--json", "008/35-37", (dir() / "books.mrc").string()});
    ASSERT_EQ(values.status, 0);
    const nlohmann::json v = nlohmann::json::parse(values.out);
    EXPECT_EQ(v["place"], "008/35-37");
    EXPECT_EQ(v["exact"], true);
    EXPECT_EQ(v["distinct"], 2);
    // Inner lists of name and value pairs turn into JSON objects; json::array keeps the outer list
    // an array, whose order is compared too.
    EXPECT_EQ(v["values"], (nlohmann::json::array({{{"value", "eng"}, {"count", 2}}, {{"value", "fre"}, {"count", 1}}})));
}

TEST_F(ProfileBatch, RefusedCombinationsAndFailures) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string books = (dir() / "books.mrc").string();
    // Refused rows stop at the command line and end without a newline. The lone place is
    // different: it is accepted as a file name, and the run then fails to find it, with status 2
    // and a full line of text.
    const std::vector<Row> rows = {
        {"no file", {"--profile"}, EXIT_BAD_SETTING, "vellumin: --profile reads a file: name one, or - for standard input"},
        {"a place alone is a file", {"--profile", "008/35-37"}, 2, "vellumin: Can't find the file 008/35-37\n"},
        {"json alone", {"--json", books}, EXIT_BAD_SETTING, "vellumin: --json prints a profile: give --profile"},
        {"with --count", {"--profile", "--count", books}, EXIT_BAD_SETTING,
         "vellumin: --profile is a run of its own: give it without --count, --to or --check"},
        {"with --check", {"--profile", "--check", books}, EXIT_BAD_SETTING,
         "vellumin: --profile is a run of its own: give it without --count, --to or --check"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BatchRun run = profile(row.args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(run.out, "");
    }
    // The query breaks off after the $, with no subfield code. Only the status and the empty
    // output are held here, not the wording.
    const BatchRun bad_query = profile({"--profile", "--find", "245$", books});
    EXPECT_EQ(bad_query.status, 2);
    EXPECT_EQ(bad_query.out, "");
}

}  // namespace
}  // namespace vellumin::test
