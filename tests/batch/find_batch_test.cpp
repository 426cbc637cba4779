// --find and --count in the process: which records a query selects and in
// what order, the bytes written against the source's, the exit statuses, the
// conversion texts are read with, and damaged records. The file is cut into
// tiny pieces over several workers as well as read whole, so a record that
// crosses a piece and the order of the pieces' output are both exercised. The
// runs as a program (standard input, gzip, pipes, no terminal) are in
// tests/batch/test_find.py.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/find_batch.h"
#include "cli/options.h"
#include "marc/marc.h"
#include "marc/readable_fields.h"
#include "support/program/app_fixture.h"
#include "support/program/caught_output.h"
#include "text/convert.h"

namespace vellumin::test {
namespace {

using FindRun = BatchRun;

// vellumin with args (after the program's name), as run_viewer reads them.
FindRun find(const std::vector<std::string>& args, const PieceScanSettings& settings = {}) {
    // read_invocation expects the program's name as the first word, and the empty sources passed
    // beside it hold no settings file or options variable, so a test's outcome depends on its args
    // alone.
    std::vector<std::string> all = {"vellumin"};
    all.insert(all.end(), args.begin(), args.end());
    const Invocation invocation = read_invocation(all, {});
    return caught_output([&](std::FILE* out, std::FILE* err) {
        // The settings reach run_find and nothing else: how the file is cut is no part of the
        // command line, so one set of args can be run under each entry of CUTS and compared with
        // the same bytes.
        if (invocation.action == Invocation::Action::Find) return run_find(batch_request(invocation), out, err, settings);
        // A refused command line doesn't reach run_find. Its problem text is put out as it stands
        // with no newline added, which is why the expected texts for such refusals below end
        // without one.
        std::fputs(invocation.problem.c_str(), err);
        // The -1 stands for an action that is neither Find nor Refused. No test expects it, so
        // args that turn out to ask for something else fail on the status instead of passing by
        // chance.
        return invocation.action == Invocation::Action::Refused ? EXIT_BAD_SETTING : -1;
    });
}

// Small and large pieces, one worker and several.
const PieceScanSettings CUTS[] = {{DEFAULT_PIECE_SIZE, 0}, {64, 3}, {7, 2}};

// Returns a copy with one byte changed, leaving the lengths and offsets in the record as they
// were. The offset counts from the start of the record and must lie inside it, as operator[]
// doesn't check. Offsets 0 to 23 are the leader and the directory starts at 24, so 28 falls in the
// length digits of the first entry, after its three tag characters.
std::string lead_with(std::string record, std::size_t at, char c) {
    record[at] = c;
    return record;
}

// Each test gets a fresh fixture, so changes to records don't carry over. Their literals are split
// after \x1f where the subfield code is a hex digit: "\x1fa" would be read as one longer escape,
// while "\x1fu" is fine unsplit. The 35 blanks in the 008 values put the language at positions 35
// to 37, where the queries look for it.
class FindBatch : public ViewerRun {
protected:
    // Five records: a book with an 856, a map, a book in Russian, a record
    // whose directory is broken, and a book with neither.
    std::vector<std::string> records = {
        marc_record({{"001", "ocm001"}, {"008", std::string(35, ' ') + "eng d"}, {"245", "10\x1f" "aNeedlework /\x1f" "cAnn."},
                     {"856", "40\x1fuhttp://example.org/1"}}),
        lead_with(marc_record({{"001", "ocm002"}, {"245", "00\x1f" "aMaps of needlepoint"}}), 6, 'e'),
        marc_record({{"001", "ocm003"}, {"008", std::string(35, ' ') + "rus d"}, {"245", "10\x1f" "aMaoïsme"}}),
        lead_with(marc_record({{"001", "ocm004"}, {"245", "10\x1f" "aNeedlework, damaged"}}), 28, 'X'),
        marc_record({{"001", "ocm005"}, {"245", "14\x1f" "aThe needle"}}),
    };
    // The records are joined with nothing between them, so an expected output can be built from
    // the same strings by plain concatenation.
    std::string whole() const {
        std::string file;
        for (const std::string& r : records) file += r;
        return file;
    }
    // Numbers count from 1, as the rows and the messages do, while records counts from 0: number 4
    // is records[3]. The bytes come in the order the numbers are given, so {5, 1, 2} describes an
    // output that isn't in file order. A number outside 1 to 5 would read past the vector.
    std::string picked(const std::vector<int>& numbers) const {
        std::string bytes;
        for (int n : numbers) bytes += records[static_cast<std::size_t>(n - 1)];
        return bytes;
    }
};

TEST_F(FindBatch, WritesTheMatchingRecordsWholeInFileOrder) {
    // Blanks and newlines stand before the first record and after the last. The exact comparisons
    // below hold only if this padding is neither copied to the output nor counted as a damaged
    // record.
    const std::string path = write_file("five.mrc", "\n  " + whole() + " \n\n").string();
    struct Row {
        const char* name;
        const char* query;
        std::vector<int> records;
    };
    // Record 4 has Needlework in its title and no 856, so both "needle" and "not 856" would pick
    // it if its directory were sound. In the combined query, record 1 passes the title test but
    // falls to its 856, 2 and 5 pass both tests, and 3 comes in through the other side of the or.
    // For "245^2=4" the indicators of record 5 are 1 and 4.
    const Row rows[] = {
        {"a plain text, as F7", "needle", {1, 2, 5}},
        {"a field is there", "856", {1}},
        {"not: damaged records stay out", "not 856", {2, 3, 5}},
        {"a subfield contains, marks folded", "245$a:maoisme", {3}},
        {"equals the whole text", "001=OCM005", {5}},
        {"positions of the leader", "LDR/06=e", {2}},
        {"positions of a control field", "008/35-37=rus", {3}},
        {"a regular expression", "245$a~[Nn]eedle(work|point)", {1, 2}},
        {"an indicator", "245^2=4", {5}},
        {"and, or, parentheses", "(245$a:needle and not 856) or 008/35-37=rus", {2, 3, 5}},
        {"nothing matches", "245$a:quilting", {}},
    };
    for (const Row& row : rows) {
        // Pieces of 7 bytes are shorter than a leader, so no record fits in one and each has to be
        // put together from several. The expected values don't mention the cut: the result must
        // not depend on it.
        for (const PieceScanSettings& cut : CUTS) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(cut.piece_size));
            const FindRun run = find({"--find", row.query, path}, cut);
            // The statuses follow grep: 0 when something matched, 1 when nothing did. The damaged
            // record doesn't turn either into an error.
            EXPECT_EQ(run.status, row.records.empty() ? 1 : 0);
            EXPECT_EQ(run.out, picked(row.records));
            // The notice is expected on the row without matches too, since it tells of records
            // that couldn't be tested and not of what the query found.
            EXPECT_EQ(run.err, "vellumin: " + path + ": 1 damaged record left out: no query matches a damaged record\n");
            // --count gives the same status as the run that writes records, but standard output
            // holds just the number, without the file's name when a single file is given.
            const FindRun counted = find({"--count", "--find", row.query, path}, cut);
            EXPECT_EQ(counted.status, run.status);
            EXPECT_EQ(counted.out, std::to_string(row.records.size()) + "\n");
        }
    }
}

// --lenient: the damaged record (its 001 entry not digits) is tested on its
// readable fields, 245 among them, and a match is written as them; one with
// no readable field is still left out, and counted apart.
TEST_F(FindBatch, LenientTestsAndWritesADamagedRecordAsItsReadableFields) {
    // The expected bytes come from readable_fields itself, so this test checks that the run tests
    // and writes that image, and leaves the question of which fields are rescued to that function.
    const std::string readable = readable_fields(records[3]).image;
    // With an empty image the expected outputs below would be the same as if record 4 had been
    // dropped, and the rows would prove nothing about it.
    ASSERT_FALSE(readable.empty());
    // Offset 13 lies in the base address, leader positions 12 to 16. Without that number the start
    // of the fields is unknown, unlike in record 4, where a single directory entry is broken.
    const std::string no_base = lead_with(records[4], 13, 'x');  // nothing to read
    const std::string path = write_file("five.mrc", whole() + no_base).string();
    const std::string written = "vellumin: " + path + ": 1 damaged record written with their readable fields\n";
    const std::string none = "vellumin: " + path + ": 1 damaged record left out: no field could be read\n";
    struct Row {
        const char* name;
        const char* query;
        std::string out;
        std::string err;
        int count;
    };
    // The file holds six records, the last being no_base, which stays out of each count. "needle"
    // gives 1, 2, 4 and 5, hence 4. The broken entry of record 4 is that of its 001, so
    // "001=ocm004" finds nothing although those bytes are still in the file. When both notices
    // appear, the one for records left out comes first.
    const Row rows[] = {
        {"a text of its 245", "needle", picked({1, 2}) + readable + picked({5}), none + written, 4},
        {"not: the readable fields too", "not 856", picked({2, 3}) + readable + picked({5}), none + written, 4},
        {"a field left out is not there", "001=ocm004", "", none, 0},
        {"a subfield of its 245", "245$a:damaged", readable, none + written, 1},
    };
    for (const Row& row : rows) {
        for (const PieceScanSettings& cut : CUTS) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(cut.piece_size));
            const FindRun run = find({"--find", row.query, "--lenient", path}, cut);
            EXPECT_EQ(run.status, row.count == 0 ? 1 : 0);
            EXPECT_EQ(run.out, row.out);
            EXPECT_EQ(run.err, row.err);
            const FindRun counted = find({"--count", "--lenient", "--find", row.query, path}, cut);
            EXPECT_EQ(counted.out, std::to_string(row.count) + "\n");
            // Counting writes no record, so the notice about records written is absent even where
            // damaged ones matched. The one about no_base stays, because that record is missing
            // from the count.
            EXPECT_EQ(counted.err, none);
        }
    }
    // Without it nothing changes.
    const FindRun plain = find({"--find", "needle", path});
    // Both record 4 and no_base are now left out under the one general notice, which is why it
    // says 2 and uses the plural.
    EXPECT_EQ(plain.out, picked({1, 2, 5}));
    EXPECT_EQ(plain.err, "vellumin: " + path + ": 2 damaged records left out: no query matches a damaged record\n");
    // It goes with --find or --to alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--lenient", path}, {"--check", "--lenient", path}}) {
        const FindRun refused = find(args);
        EXPECT_EQ(refused.status, EXIT_BAD_SETTING);
        EXPECT_NE(refused.err.find("--lenient goes with --find or --to"), std::string::npos) << refused.err;
    }
}

// --text searches a plain text as F7 does, whatever characters it holds, and
// so does a --find text wholly in double quotes; conditions on one field.
TEST_F(FindBatch, TextSearchesAnyPlainTextAndQuotesDoToo) {
    // The texts hold characters that mean something in a query: parentheses, a comma and colon, a
    // number after a tag, and the word "and". No record has an 856, which the last row below
    // depends on.
    const std::vector<std::string> three = {
        marc_record({{"001", "ocm1"}, {"035", "  \x1f" "a(OCoLC)609528259"}, {"245", "10\x1f" "aWashington, DC :"}}),
        marc_record({{"001", "ocm2"}, {"245", "00\x1f" "a245 100 years"}}),
        marc_record({{"001", "ocm3"}, {"100", "1 \x1f" "aAusten"}, {"245", "10\x1f" "aPride and prejudice"}}),
    };
    const std::string path = write_file("three.mrc", three[0] + three[1] + three[2]).string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<int> records;
    };
    // "245$a:pride" as a query would select record 3, so its empty result shows that --text takes
    // it letter by letter. In the braces both tests must hold for the same field: 100 has first
    // indicator 1 and Austen in $a, so ^1=1 finds it and ^1=0 doesn't. In the last row the earlier
    // "856" would select nothing, so finding record 1 shows that the later option replaced it.
    const Row rows[] = {
        {"an identifier", {"--text", "(OCoLC)609528259"}, {1}},
        {"an identifier in quotes", {"--find", "\"(OCoLC)609528259\""}, {1}},
        {"ISBD punctuation", {"--text", "Washington, DC :"}, {1}},
        {"a tag and a number", {"--text", "245 100"}, {2}},
        {"words and a joiner", {"--text", "pride and prejudice"}, {3}},
        {"a query as a text holds for no record", {"--text", "245$a:pride"}, {}},
        {"a value with blanks in quotes", {"--find", "245$a:\"pride and prejudice\""}, {3}},
        {"one field, a blank written #", {"--find", "035{^1=# and $a:ocolc}"}, {1}},
        {"one field, the other indicator", {"--find", "100{^1=1 and $a:austen}"}, {3}},
        {"one field that holds only one test", {"--find", "100{^1=0 and $a:austen}"}, {}},
        {"the last of --find and --text counts", {"--find", "856", "--text", "(OCoLC)"}, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        // The file name goes after the options, and --count is later put in front of them all, so
        // the same words are also run with the options in another order.
        args.push_back(path);
        const FindRun run = find(args);
        std::string wanted;
        for (int n : row.records) wanted += three[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(run.status, row.records.empty() ? 1 : 0);
        EXPECT_EQ(run.out, wanted);
        // None of the three records is damaged, so standard error has to stay empty, also when
        // nothing matches.
        EXPECT_EQ(run.err, "");
        args.insert(args.begin(), "--count");
        EXPECT_EQ(find(args).out, std::to_string(row.records.size()) + "\n");
    }
}

// With several workers a later piece can be finished before an earlier one. The whole output is
// compared as one string, so a single pair of records in the wrong order fails the test, as does
// one lost or written twice.
TEST_F(FindBatch, ManyRecordsComeOutInFileOrderWhateverThePieces) {
    std::string file;
    std::string expected;
    for (int i = 1; i <= 400; ++i) {
        // The titles "third" and "other" are equally long, so matching and other records differ in
        // content and not in size. The number in 001 makes each record distinct, which lets the
        // comparison notice an exchange of two matches.
        const std::string record = marc_record({{"001", std::to_string(i)}, {"245", i % 3 == 0 ? "10\x1f" "athird" : "10\x1f" "aother"}});
        file += record;
        if (i % 3 == 0) expected += record;
    }
    const std::string path = write_file("many.mrc", file).string();
    for (const PieceScanSettings& cut : CUTS) {
        SCOPED_TRACE(cut.piece_size);
        const FindRun run = find({"--find", "245$a=third", path}, cut);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
        // The multiples of 3 up to 400 run from 3 to 399, which makes 133.
        EXPECT_EQ(find({"--find", "245$a=third", "--count", path}, cut).out, "133\n");
    }
}

// A record whose text the query's regular expression runs away on stops the
// run there, however the file is cut: the matches before it are written, the
// ones after it are not, it is named, and the status is that of an error.
TEST_F(FindBatch, ARecordThePatternIsTooCostlyForStopsTheRunAndIsNamed) {
    // In ^(a|a)+b each a can be matched in two ways, so a backtracking matcher has about 2 to the
    // power 40 paths to try before it can say that X is not the b it needs. The text does hold a b
    // further on, so the lack of that letter can't settle the matter early.
    const std::string runaway = std::string(40, 'a') + "X b";
    std::string file;
    std::string before;  // the matches before the first record too costly
    for (int i = 1; i <= 60; ++i) {
        // The test for 37 and 50 comes first, and neither is a multiple of 4, so no match is
        // displaced by a costly text. The title "aab" matches the pattern and "c" fails at its
        // first letter.
        const std::string title = i == 37 || i == 50 ? runaway : i % 4 == 0 ? "aab" : "c";
        const std::string record = marc_record({{"001", std::to_string(i)}, {"245", "10\x1f" "a" + title}});
        file += record;
        // These are the multiples of 4 from 4 to 36, nine records. Record 40 and the later ones
        // match as well but must not be written.
        if (i < 37 && title == "aab") before += record;
    }
    const std::string path = write_file("runaway.mrc", file).string();
    const std::string told = "vellumin: " + path + ": the pattern is too costly for this text (record 37)\n";
    for (const PieceScanSettings& cut : CUTS) {
        SCOPED_TRACE("pieces of " + std::to_string(cut.piece_size));
        // Record 50 is just as costly, and a worker may reach it before another reaches 37. The
        // run still has to name the first one in file order and write what comes before that,
        // whichever worker stops first.
        const FindRun run = find({"--find", "245$a~^(a|a)+b", path}, cut);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, before);
        EXPECT_EQ(run.err, told);
        const FindRun counted = find({"--count", "--find", "245$a~^(a|a)+b", path}, cut);
        EXPECT_EQ(counted.status, 2);
        // A partial count would pass for the real one, so nothing is printed, whereas the run that
        // writes records keeps the nine already found.
        EXPECT_EQ(counted.out, "");
        EXPECT_EQ(counted.err, told);
    }
}

TEST_F(FindBatch, ProblemsEndWithStatusTwoAndALineOnStandardError) {
    // This file and the next are named in the rows without a directory, so those rows need the
    // current directory to be the one write_file writes to.
    write_file("text.txt", "Just some text, long enough to have a leader of twenty-four bytes\n");
    // The 4 MiB of zeros pack into a small file, so it is the unpacked size that passes the 1M
    // limit given in the row.
    write_file("zeros.gz", gzip_zeros(4 << 20));
    const std::string good = write_file("one.mrc", titled_record("Needlework")).string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // Places count characters from 1 and the query is shown indented by two, so the caret has one
    // more blank before it than the place says. "245$a:x and" has 11 characters: the missing
    // condition is at 12, just past the end, with 13 blanks before the caret. For the longest
    // query, 6 characters of "245$a:" and 16379 more make 16385, one above the limit. Messages
    // without a final newline come from reading the options, the others from the run.
    const Row rows[] = {
        {"a query that does not parse, with its place", {"--find", "245$a:x and", good},
         "vellumin: Bad query: a tag, LDR, not or ( was wanted at character 12\n  245$a:x and\n             ^\n"},
        {"a text that is no query, with the way to search it", {"--find", "(OCoLC)609528259", good},
         "vellumin: Bad query: a tag of three digits or dots, or LDR, was wanted at character 2\n  (OCoLC)609528259\n"
         "   ^\n  to search it as plain text, give --text TEXT, or put it in double quotes\n"},
        {"a tag and a number, no longer a plain text", {"--find", "245 100", good},
         "vellumin: Bad query: and, or or the end was wanted at character 5\n  245 100\n      ^\n"
         "  to search it as plain text, give --text TEXT, or put it in double quotes\n"},
        {"dots, no longer a plain text", {"--find", "...", good},
         "vellumin: Bad query: a tag of three digits or dots, or LDR, was wanted at character 1\n  ...\n  ^\n"
         "  to search it as plain text, give --text TEXT, or put it in double quotes\n"},
        {"a value with blanks", {"--find", "245$a:pride and prejudice", good},
         "vellumin: Bad query: a tag of three digits or dots, or LDR, was wanted at character 17; a value with blanks "
         "goes in double quotes, as in 245$a:\"pride and prejudice\"\n  245$a:pride and prejudice\n                  ^\n"},
        {"a position of seven digits", {"--find", "008/0-9999999", good},
         "vellumin: Bad query: a position has at most 6 digits at character 7\n  008/0-9999999\n        ^\n"},
        {"a backwards range", {"--find", "008/5-3", good},
         "vellumin: Bad query: the range runs backwards: the first position comes first, as in 35-37 at character 4\n"
         "  008/5-3\n     ^\n"},
        {"codes after LDR", {"--find", "LDR$a", good},
         "vellumin: Bad query: /, a compare or a blank was wanted after LDR at character 4\n  LDR$a\n     ^\n"},
        {"a tag run into a word", {"--find", "245and(001)", good},
         "vellumin: Bad query: $, ^, /, {, a compare or a blank was wanted at character 4\n  245and(001)\n     ^\n"
         "  to search it as plain text, give --text TEXT, or put it in double quotes\n"},
        {"an empty text", {"--text=", good}, "vellumin: --text is empty"},
        {"a missing file", {"--find", "245", "nope.mrc"}, "vellumin: Can't find the file nope.mrc\n"},
        {"not MARC", {"--find", "245", "text.txt"}, "vellumin: text.txt doesn't appear to be a MARC file\n"},
        {"--count without --find", {"--count", good}, "vellumin: --count counts what --find finds: give --find QUERY"},
        {"--find without a file", {"--find", "245"}, "vellumin: --find reads a file: name one, or - for standard input"},
        {"an empty query", {"--find=", good}, "vellumin: --find is empty"},
        {"a copy past --copy-limit", {"--find", "245", "--copy-limit", "1M", "zeros.gz"},
         "vellumin: Copy of zeros.gz stopped at 1 MiB: see --copy-limit\n"},
        {"a query past the most characters, not shown again", {"--find", "245$a:" + std::string(16379, 'x'), good},
         "vellumin: Bad query: longer than 16384 characters, the most a query may be\n"},
        {"a conversion that is none", {"--find", "245", "--charset", "ebcdic", good},
         "vellumin: no conversion named \"ebcdic\"; the names are DOS, Win, UTF-8, Auto, Unicode, MARC-8, ISO 5426, "
         "Win-1251 full, Latin-1, KOI8-R"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FindRun run = find(row.args);
        EXPECT_EQ(run.status, 2);
        // Nothing may reach standard output before the problem is found, or a program reading it
        // would take the bytes for a result.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.err);
    }
}

TEST_F(FindBatch, AnOutputOntoTheInputIsRefusedAndTheInputKept) {
    const std::string bytes = whole();
    const std::string path = write_file("five.mrc", bytes).string();
    // The query is run once writing records and once counting. In the first round the word is a
    // mere label, as --find is already among the words.
    for (const char* args : {"--find", "--count"}) {
        SCOPED_TRACE(args);
        std::vector<std::string> words = {"vellumin", "--find", "needle", path};
        if (std::string(args) == "--count") words.push_back("--count");
        const Invocation invocation = read_invocation(words, {});
        // Append mode leaves the contents in place. Opening with "wb" would empty the input before
        // run_find could compare the two files, and the check on its bytes would fail for that
        // reason alone.
        std::FILE* out = std::fopen(path.c_str(), "ab");  // as >> does
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        // run_find is called directly because find() supplies its own streams, and here the output
        // has to be the input file.
        EXPECT_EQ(run_find(batch_request(invocation), out, err), 2);
        // Closing flushes what is still buffered in the stream. The file is read after this, so
        // bytes that were written by mistake would show up in the comparison.
        std::fclose(out);
        EXPECT_EQ(read_all(err), "vellumin: standard output is the input file " + path + ": nothing is written\n");
        std::fclose(err);
        EXPECT_EQ(read_file("five.mrc"), bytes);
    }
}

TEST_F(FindBatch, SeveralFilesAreRunInTurnAsGrepRunsThem) {
    // Two files: records 1 to 3 and 4 to 5 (the damaged one in the second),
    // a third with no needle, one that is missing and one that is no MARC.
    const std::string a = write_file("a.mrc", picked({1, 2, 3})).string();
    const std::string b = write_file("b.mrc", picked({4, 5})).string();
    const std::string none = write_file("none.mrc", picked({3})).string();
    write_file("text.txt", "Just some text, long enough to have a leader of twenty-four bytes\n");
    // Record 4 is in b alone, so this line is expected exactly in the rows that name b, at its
    // place among the messages of the other files.
    const std::string damaged_b = "vellumin: " + b + ": 1 damaged record left out: no query matches a damaged record\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // The statuses have an order: 2 if any file failed, else 0 if any matched, else 1. With
    // several files --count puts the name before each number, prints 0 for a file without matches,
    // and has no line for one that couldn't be read. The row that names b before a expects {5, 1,
    // 2}: the order is that of the command line, not of the record numbers.
    const Row rows[] = {
        {"the matches of each file in turn", {"--find", "needle", a, b}, 0, picked({1, 2, 5}), damaged_b},
        {"the files in the order named", {"--find", "needle", b, a}, 0, picked({5, 1, 2}), damaged_b},
        {"one file matching is enough", {"--find", "needle", none, b}, 0, picked({5}), damaged_b},
        {"no file matching", {"--find", "quilting", a, none}, 1, "", ""},
        {"--count names each file", {"--count", "--find", "needle", a, none, b}, 0,
         a + ":2\n" + none + ":0\n" + b + ":1\n", damaged_b},
        {"a missing file is told and the others run", {"--find", "needle", a, "nope.mrc", b}, 2, picked({1, 2, 5}),
         "vellumin: Can't find the file nope.mrc\n" + damaged_b},
        {"a file that is no MARC is told and the others run", {"--count", "--find", "needle", "text.txt", a}, 2,
         a + ":2\n", "vellumin: text.txt doesn't appear to be a MARC file\n"},
        {"a failure outweighs a match", {"--find", "needle", a, "nope.mrc"}, 2, picked({1, 2}),
         "vellumin: Can't find the file nope.mrc\n"},
    };
    for (const Row& row : rows) {
        for (const PieceScanSettings& cut : CUTS) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(cut.piece_size));
            const FindRun run = find(row.args, cut);
            EXPECT_EQ(run.status, row.status);
            EXPECT_EQ(run.out, row.out);
            EXPECT_EQ(run.err, row.err);
        }
    }
}

TEST_F(FindBatch, AnOutputOntoAnyOfTheFilesWritesNothing) {
    const std::string a = write_file("a.mrc", picked({1, 2})).string();
    const std::string b = write_file("b.mrc", picked({5})).string();
    // The output is the second file: the first file's matches are not written into it either.
    const Invocation invocation = read_invocation({"vellumin", "--find", "needle", a, b}, {});
    std::FILE* out = std::fopen(b.c_str(), "ab");
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(run_find(batch_request(invocation), out, err), 2);
    std::fclose(out);
    EXPECT_EQ(read_all(err), "vellumin: standard output is the input file " + b + ": nothing is written\n");
    std::fclose(err);
    // Record 5 alone is what b held at the start, so this fails if a single match from a was added
    // to it.
    EXPECT_EQ(read_file("b.mrc"), picked({5}));
}

TEST_F(FindBatch, AClosedStandardOutputIsToldAsSuch) {
    // Standard output closed (`vellumin --find QUERY FILE >&-`): the first
    // file opened would take its number and pass for the output.
    const std::string path = write_file("five.mrc", whole()).string();
    for (const char* count : {"", "--count"}) {
        SCOPED_TRACE(count);
        std::vector<std::string> words = {"vellumin", "--find", "needle", path};
        // The empty string means no further option. Pushing it would hand the program an empty
        // argument, which is another command line.
        if (*count != '\0') words.push_back(count);
        const Invocation invocation = read_invocation(words, {});
        // err is opened before the descriptor of out is closed. Opened afterwards, it could be
        // given the freed number itself, and the output would then seem to be open.
        std::FILE* err = std::tmpfile();
        // The stream object stays usable while the descriptor under it is closed, which is the
        // state a program is in when started with its standard output closed.
        std::FILE* out = std::tmpfile();
        const int closed = fileno(out);
        ::close(closed);
        EXPECT_EQ(run_find(batch_request(invocation), out, err), 2);
        EXPECT_EQ(read_all(err), "vellumin: standard output is not open: nothing can be written\n");
        // Something open at the number again, for fclose to close.
        const int again = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(again, 0);
        // open gives the lowest free number, which as a rule is the one just closed, and then
        // nothing is left to do. If a lower one was free, dup2 copies it to the wanted number and
        // the extra one is closed. Doing this with equal numbers would close the very descriptor
        // that fclose needs.
        if (again != closed) {
            ::dup2(again, closed);
            ::close(again);
        }
        std::fclose(out);
        std::fclose(err);
    }
    // Had the input been opened at the freed number and taken for the output, its bytes could have
    // been changed, so they are compared with the original ones.
    EXPECT_EQ(read_file("five.mrc"), whole());
}

TEST_F(FindBatch, AnInputOfNothingButPaddingHoldsNoMatch) {
    // The second input is two newlines, two blanks and the byte 0x1A, five in all. Neither it nor
    // the empty file is refused as not being MARC: a file without records is a valid input with
    // nothing to find, hence status 1 and a count of 0.
    for (const std::string& bytes : {std::string(), std::string("\n\n  \x1a", 5)}) {
        SCOPED_TRACE(bytes.size());
        const std::string path = write_file("empty.mrc", bytes).string();
        const FindRun run = find({"--find", "245", "--count", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "0\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(FindBatch, TextsAreReadWithAutoUnlessACharsetIsNamed) {
    // The same name in CP1251 under a leader that declares no Unicode, and in
    // UTF-8 under one that does (leader/09 "a").
    const std::string cp1251 = marc_record({{"001", "a"}, {"245", "10\x1f" "a\xcf\xf3\xf8\xea\xe8\xed"}});
    const std::string utf8 = lead_with(marc_record({{"001", "b"}, {"245", "10\x1f" "aПушкин"}}), 9, 'a');
    const std::string path = write_file("names.mrc", cp1251 + utf8).string();
    struct Row {
        const char* name;
        std::vector<std::string> charset;
        std::string out;
    };
    // The query is in small letters and the names start with a capital, so a match needs the right
    // conversion and also case folding beyond ASCII. Each named charset is applied to both records
    // whatever their leaders declare, which is why Win and UTF-8 each lose one of the two that
    // Auto finds.
    const Row rows[] = {
        {"Auto decides for each record: both", {}, cp1251 + utf8},
        {"Win reads both as CP1251", {"--charset", "win"}, cp1251},
        {"UTF-8 reads both as UTF-8", {"--charset=UTF-8"}, utf8},
        {"KOI8-R reads neither", {"--charset", "koi8-r"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"--find", "245$a=пушкин", path};
        args.insert(args.end(), row.charset.begin(), row.charset.end());
        const FindRun run = find(args);
        EXPECT_EQ(run.out, row.out);
        // A text read with the wrong conversion is no error: it just doesn't match, and the run
        // ends with 1 as for any query without results.
        EXPECT_EQ(run.status, row.out.empty() ? 1 : 0);
    }
}

TEST_F(FindBatch, TheSettingsOfTheViewerDoNotReachABatchRun) {
    // A settings file that the viewer would refuse, and one that picks DOS:
    // --find reads neither.
    const std::string path = write_file("one.mrc", lead_with(titled_record("Пушкин"), 9, 'a')).string();
    write_file("bad.conf", "charset = nothing\n");
    write_file("dos.conf", "charset = dos\n");
    for (const char* conf : {"bad.conf", "dos.conf"}) {
        SCOPED_TRACE(conf);
        SettingsSources sources;
        sources.settings_file = (dir() / conf).string();
        // A third source, which names yet another charset. Auto is different from what each file
        // and this variable say, so the check below fails if any of them is taken over.
        sources.options_variable = "--charset=koi8-r";
        const Invocation invocation = read_invocation({"vellumin", "--find", "пушкин", path}, sources);
        // If the bad file were read, the invocation would be refused. This is asserted first, so
        // that the charset is looked at only in an invocation that really is a find.
        ASSERT_EQ(invocation.action, Invocation::Action::Find);
        EXPECT_EQ(invocation.batch.charset, ViewerCharset::Auto);
    }
}

// A query under Auto reads a text of printable ASCII as it is, without
// deciding the record's conversion: right only while every conversion Auto
// can pick shows those bytes as themselves.
TEST(FindBatchAscii, PrintableAsciiShowsAsItselfUnderEveryConversion) {
    std::string ascii;
    // The range is the 95 characters from blank to tilde. The loop ends at 0x7F, which still fits
    // a signed char, so c can't overflow.
    for (char c = 0x20; c <= 0x7E; ++c) ascii += c;
    for (const ViewerCharset charset : VIEWER_ORDER) {
        // Auto is skipped because it picks one of the other conversions for a text and has no
        // table of its own to check.
        if (charset == ViewerCharset::Auto) continue;
        SCOPED_TRACE(viewer_index(charset));
        const DecodedText decoded = decode_for_display(ascii, charset);
        // One decoded item per byte is required before the loop, which uses the same index for
        // both and would otherwise read past the end of decoded.
        ASSERT_EQ(decoded.size(), ascii.size());
        for (std::size_t i = 0; i < ascii.size(); ++i) {
            EXPECT_EQ(decoded[i].code_point, static_cast<char32_t>(ascii[i])) << i;
            EXPECT_FALSE(decoded[i].ill_formed);
        }
    }
}

}  // namespace
// The records of a batch's output, cut by their length digits.
std::vector<std::string> records_of(const std::string& bytes) {
    // Walks the output by each record's own length instead of searching for a terminator, so the
    // converted records must carry true lengths. The leaders in the inputs below say 00000, so
    // those digits can't simply have been copied.
    std::vector<std::string> records;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::int32_t length = image_length(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                                                 static_cast<std::int64_t>(bytes.size() - at));
        // A length of 0 means no record can be cut here, and going on would not move forward.
        if (length == 0) break;
        records.push_back(bytes.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    // Bytes left over after the last record make the calling test fail instead of being dropped.
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(at, bytes.size());
    return records;
}

// The values go into the markup unescaped, so they must hold no & or <. extra follows the 245 on
// the same line, so unless it holds newlines a record takes seven lines, which the line numbers
// expected further down are counted from.
std::string xml_record(const std::string& id, const std::string& title, const std::string& extra = "") {
    return "<record>\n  <leader>00000nam  2200000   4500</leader>\n  <controlfield tag=\"001\">" + id +
           "</controlfield>\n  <datafield tag=\"245\" ind1=\"1\" ind2=\"0\">\n    <subfield code=\"a\">" + title +
           "</subfield>\n  </datafield>" + extra + "\n</record>\n";
}

TEST_F(FindBatch, ReadsMarcxmlJsonAndMrkConvertedAsTheViewerOpensThem) {
    const std::string xml = "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n" + xml_record("a1", "First") +
                            xml_record("a2", "Second, maïsme") + xml_record("a3", "Third") + "</collection>\n";
    const std::string json =
        "{\"leader\":\"00000nam  2200000   4500\",\"fields\":[{\"001\":\"a1\"},{\"245\":{\"ind1\":\"1\",\"ind2\":\"0\","
        "\"subfields\":[{\"a\":\"First\"}]}}]}\n"
        "{\"leader\":\"00000nam  2200000   4500\",\"fields\":[{\"001\":\"a2\"},{\"245\":{\"ind1\":\"1\",\"ind2\":\"0\","
        "\"subfields\":[{\"a\":\"Second, maïsme\"}]}}]}\n";
    // In .mrk a backslash stands for a blank, and each is doubled in the literal. The empty line
    // between the two records separates them.
    const std::string mrk = "=LDR  00000nam\\\\2200000\\\\\\4500\n=001  a1\n=245  10$aFirst\n\n"
                            "=LDR  00000nam\\\\2200000\\\\\\4500\n=001  a2\n=245  10$aSecond, maïsme\n";
    struct Row {
        const char* name;
        const char* file;
        std::string bytes;
        std::size_t records;
    };
    const Row rows[] = {
        {"MARCXML", "records.xml", xml, 3},
        {"MARCXML inside gzip", "records.gz", gzip(xml), 3},
        {"MARC-in-JSON", "records.json", json, 2},
        {".mrk", "records.mrk", mrk, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = write_file(row.file, row.bytes).string();
        const FindRun found = find({"--find", "245$a:maisme", path});
        EXPECT_EQ(found.status, 0) << found.err;
        EXPECT_EQ(found.err, "");
        const std::vector<std::string> matched = records_of(found.out);
        ASSERT_EQ(matched.size(), 1u);
        // Together with the size of 1, the identifier shows that it was the second record that was
        // found and not merely some record.
        EXPECT_NE(matched[0].find("a2"), std::string::npos);
        // The query has a plain i and the title an ï, so the match folds marks, while the record
        // written keeps the letter, as the UTF-8 bytes C3 AF.
        EXPECT_NE(matched[0].find("Second, ma\xC3\xAFsme"), std::string::npos);
        // Each record has a leader, so the query LDR selects them all and gives the number of
        // records converted.
        EXPECT_EQ(find({"--count", "--find", "LDR", path}).out, std::to_string(row.records) + "\n");
        EXPECT_EQ(records_of(find({"--find", "LDR", path}).out).size(), row.records);
        EXPECT_EQ(find({"--find", "245$a:fourth", path}).status, 1);
    }
}

TEST_F(FindBatch, ConvertedInputThatBreaksOffOrHoldsAStandInIsTold) {
    // The element <odd/> has no place in a record, so a2 can't be converted as it is. It stands
    // between two good records, which shows that reading goes on after it.
    const std::string odd = write_file("odd.xml", "<collection>\n" + xml_record("a1", "One") +
                                                      xml_record("a2", "Two", "<odd/>") + xml_record("a3", "Three") +
                                                      "</collection>\n")
                                .string();
    const std::string cut = write_file("cut.xml", "<collection>\n" + xml_record("a1", "One") + xml_record("a2", "Two") +
                                                      "<record>\n  <leader>" + std::string(200, ' '))
                                .string();
    const std::string nothing = write_file("nothing.xml", "<collection>\n<record>\n<leader>00000n").string();

    // A record that could not be converted is a damaged one: no query matches it.
    const FindRun all = find({"--count", "--find", "LDR", odd});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out, "2\n");
    EXPECT_EQ(all.err, "vellumin: " + odd + ": 1 damaged record left out: no query matches a damaged record\n");

    // The records before the break are run, then the break is told.
    const FindRun broken = find({"--find", "LDR", cut});
    // The break outweighs the two matches that were written, so a caller that looks at the status
    // alone doesn't take the output for complete.
    EXPECT_EQ(broken.status, 2);
    EXPECT_EQ(records_of(broken.out).size(), 2u);
    EXPECT_NE(broken.err.find("cut.xml breaks off at line 17 (records read: 2): "), std::string::npos) << broken.err;

    const FindRun none = find({"--find", "LDR", nothing});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("nothing.xml breaks off at line 3 (records read: 0): "), std::string::npos) << none.err;
}

}  // namespace vellumin::test
