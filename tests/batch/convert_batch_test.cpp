// --to in the process: each format over a file with a damaged record, cut
// into pieces of every size over several workers (the output must not depend
// on the cut), --to with --find, and the statuses and lines of its problems.
// The runs as a program, with the peers reading what is written, are in
// tests/batch/test_to.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/convert_batch.h"
#include "cli/options.h"
#include "marc/readable_fields.h"
#include "support/program/app_fixture.h"
#include "support/program/caught_output.h"

namespace vellumin::test {
namespace {

// Runs a conversion from the arguments after the program's name and catches its streams. Arguments
// the parser refuses don't reach run_conversion: their problem is put on standard error here,
// without a newline, so the expected texts for refusals have none at the end.
BatchRun convert(const std::vector<std::string>& args, const PieceScanSettings& settings = {}) {
    std::vector<std::string> all = {"vellumin"};
    all.insert(all.end(), args.begin(), args.end());
    const Invocation invocation = read_invocation(all, {});
    return caught_output([&](std::FILE* out, std::FILE* err) {
        if (invocation.action == Invocation::Action::Convert) return run_conversion(batch_request(invocation), out, err, settings);
        std::fputs(invocation.problem.c_str(), err);
        // The -1 is for an action that is neither a conversion nor a refusal. No test expects it,
        // so arguments parsed as something else show up as a wrong status.
        return invocation.action == Invocation::Action::Refused ? EXIT_BAD_SETTING : -1;
    });
}

// Pieces of 64 and 7 split records, and with 7 even the 24-byte leader. The tests that loop over
// these cuts expect the same bytes for each.
const PieceScanSettings CUTS[] = {{DEFAULT_PIECE_SIZE, 0}, {64, 3}, {7, 2}};

// Counts overlapping finds too, as the search goes on one character after the last hit: "aa" is
// found twice in "aaa". The marks searched for in these tests can't overlap themselves, so for
// them it is a plain count.
int count_of(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// Holds one file of forty records, n1 to n40, with record 17 damaged. The tests share its bytes
// and its path, and the file is written anew for each test.
class ConvertBatch : public ViewerRun {
protected:
    void SetUp() override {
        // The override hides the base class's SetUp, so it has to be called here, and before
        // write_file is used.
        ViewerRun::SetUp();
        for (int i = 1; i <= 40; ++i) {
            std::string record = marc_record({{"001", "n" + std::to_string(i)}, {"245", "10\x1f" "aTitle " + std::to_string(i)}});
            // A directory entry is a tag of 3 digits, a length of 4 and a start of 5, so 24 + 6 is
            // the last digit of the first length. For "n17" and its terminator that is 0004, which
            // becomes 0009. The record's own length is unchanged, so record 18 is still found
            // where it should be.
            if (i == 17) record[24 + 6] = '9';  // a wrong field length: damaged
            whole += record;
        }
        path = write_file("forty.mrc", whole).string();
    }
    // The input byte for byte, kept to compare with copied output and to show that a refused run
    // left the file alone.
    std::string whole;
    std::string path;
};

TEST_F(ConvertBatch, EveryFormatAlikeWhateverThePieces) {
    struct Row {
        const char* format;
        std::string record_mark;  // once in the output per record
        int records;
        std::string err;
    };
    const std::string skipped = "vellumin: " + path + ": 1 damaged record left out\n";
    // With iso2709 the records are copied as they stand, the damaged one too, so all 40 come out
    // and nothing is told. The other five formats have to read the fields, so they leave record 17
    // out and say so. That is no failure: the status is 0 in all six.
    const Row rows[] = {
        {"iso2709", std::string(1, '\x1d'), 40, ""},
        {"utf8", std::string(1, '\x1d'), 39, skipped},
        {"marcxml", "<record>", 39, skipped},
        {"json", "\"leader\"", 39, skipped},
        {"line", "\n001 n", 39, skipped},
        {"mrk", "=LDR  ", 39, skipped},
    };
    for (const Row& row : rows) {
        std::string first_out;
        for (const PieceScanSettings& cut : CUTS) {
            SCOPED_TRACE(std::string(row.format) + ", pieces of " + std::to_string(cut.piece_size));
            const BatchRun run = convert({"--to", row.format, path}, cut);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, row.err);
            EXPECT_EQ(count_of(run.out, row.record_mark), row.records);
            // The default cut runs first and its output becomes the measure for the two small
            // cuts.
            if (first_out.empty()) first_out = run.out;
            EXPECT_EQ(run.out, first_out);
        }
        if (std::string(row.format) == "iso2709") {
            EXPECT_EQ(first_out, whole);
        }
        if (std::string(row.format) == "json") {
            EXPECT_EQ(first_out.substr(0, 2), "[\n");
            // Thirty-nine records need 38 separators. One more or less would mean that the place
            // of the damaged record, or a border between pieces, left a stray comma or lost one.
            EXPECT_EQ(count_of(first_out, "},\n{"), 38);
        }
    }
}

// --lenient: the damaged record 17 (its 001 field's length one wrong) goes
// out as its readable fields, its 245, in every format, and is counted;
// with --find it is tested on them.
TEST_F(ConvertBatch, LenientWritesADamagedRecordAsItsReadableFields) {
    const std::string written = "vellumin: " + path + ": 1 damaged record written with their readable fields\n";
    const char* formats[] = {"iso2709", "utf8", "marcxml", "json", "line", "mrk"};
    for (const char* format : formats) {
        for (const PieceScanSettings& cut : CUTS) {
            SCOPED_TRACE(std::string(format) + ", pieces of " + std::to_string(cut.piece_size));
            const BatchRun run = convert({"--to", format, "--lenient", path}, cut);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, written);
            // The 245 of record 17 is intact and has to be there once, while its identifier is
            // gone. Together with the 40 titles counted below, this shows that no other record was
            // lost or doubled.
            EXPECT_EQ(count_of(run.out, "Title 17"), 1);
            EXPECT_EQ(count_of(run.out, "n17"), 0);  // its 001 could not be read
            EXPECT_EQ(count_of(run.out, "Title "), 40);
        }
    }
    // In ISO 2709 the record is the readable fields' own.
    std::string expected;
    std::size_t at = 0;
    for (int i = 1; i <= 40; ++i) {
        // The first five characters of a leader are the record's length in decimal with leading
        // zeros. Record 17 can be walked over this way as well, since its damage is in the
        // directory.
        const std::size_t length = std::stoul(whole.substr(at, 5));
        const std::string record = whole.substr(at, length);
        // The readable fields make a record with a length of its own, so the walk goes on by the
        // length read from the source and not by that of the text just added.
        expected += i == 17 ? readable_fields(record).image : record;
        at += length;
    }
    EXPECT_EQ(convert({"--to", "iso2709", "--lenient", path}).out, expected);
    // The query is on the title, which is still readable, so the damaged record can match. The
    // count on standard error is the same as without a query.
    const BatchRun found = convert({"--find", "245$a:\"title 17\"", "--to", "marcxml", "--lenient", path});
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(count_of(found.out, "<record>"), 1);
    EXPECT_EQ(found.err, written);
    // Without it nothing changes.
    const BatchRun plain = convert({"--find", "245$a:\"title 17\"", "--to", "marcxml", path});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, "vellumin: " + path + ": 1 damaged record left out\n");
}

TEST_F(ConvertBatch, WithFindOnlyTheMatchesAreWritten) {
    // The = compares the whole value: if it took a beginning as enough, 001=n3 would also match
    // n30 to n39 and give 11 records, not 2.
    const BatchRun run = convert({"--find", "001=n3 or 001=n30", "--to", "marcxml", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_of(run.out, "<record>"), 2);
    EXPECT_NE(run.out.find(">n30<"), std::string::npos);
    const BatchRun none = convert({"--find", "001=nothing", "--to", "json", path});
    EXPECT_EQ(none.status, 1);
    // With no match the array is still opened and closed, so the output can be parsed as JSON. The
    // status of 1 is what tells that nothing was found.
    EXPECT_EQ(none.out, "[\n\n]\n");
}

TEST_F(ConvertBatch, SeveralFilesMakeOneDocumentInTurn) {
    // forty.mrc (its record 17 damaged), then a file of two records and one of none.
    const std::string two =
        write_file("two.mrc", marc_record({{"001", "t1"}, {"245", "10\x1f" "aTwo 1"}}) +
                                  marc_record({{"001", "t2"}, {"245", "10\x1f" "aTwo 2"}}))
            .string();
    // A file with no records stands between the others in one row below, where it must not add a
    // comma or close the array early.
    const std::string empty = write_file("empty.mrc", "").string();
    const std::string skipped = "vellumin: " + path + ": 1 damaged record left out\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        int records;       // in the document
        std::string mark;  // once per record
        std::string err;
    };
    // The two files give 39 + 2 = 41 records where the damaged one is left out, and 40 + 2 = 42
    // where the records are copied. A missing file makes the status 2, though the records of the
    // other file are written and the document is closed.
    const Row rows[] = {
        {"one collection for both files", {"--to", "marcxml", path, two}, 0, 41, "<record>", skipped},
        {"one JSON array, a comma between the files' records", {"--to", "json", two, empty, path}, 0, 41, "\"leader\"",
         skipped},
        {"as they stand, every record of both", {"--to", "iso2709", two, path}, 0, 42, "\x1d", ""},
        {"with --find, the matches of each", {"--find", "001=n3 or 001=t2", "--to", "mrk", path, two}, 0, 2, "=LDR  ",
         skipped},
        {"a missing file is told, the document still whole", {"--to", "json", "nope.mrc", two}, 2, 2, "\"leader\"",
         "vellumin: Can't find the file nope.mrc\n"},
        {"no record in any file", {"--find", "001=none", "--to", "json", two, empty}, 1, 0, "\"leader\"", ""},
    };
    for (const Row& row : rows) {
        for (const PieceScanSettings& cut : CUTS) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(cut.piece_size));
            const BatchRun run = convert(row.args, cut);
            EXPECT_EQ(run.status, row.status);
            EXPECT_EQ(run.err, row.err);
            EXPECT_EQ(count_of(run.out, row.mark), row.records);
            // The second argument is the format where --to comes first. A row that starts with
            // --find has its query there and is held to the counts above alone.
            if (row.args[1] == "json") {
                EXPECT_EQ(run.out.substr(0, 2), "[\n");
                // Forty-one records need 40 separators, so the comma has to be right across the
                // border between files too, with the empty file in between.
                EXPECT_EQ(count_of(run.out, "},\n{"), std::max(row.records - 1, 0));
                EXPECT_EQ(run.out.substr(run.out.size() - 2), "]\n");
            }
            if (row.args[1] == "marcxml") {
                // The start tag is searched for without its closing bracket, so attributes may
                // follow the name. The end tag has a slash after the bracket and isn't counted by
                // the first search.
                EXPECT_EQ(count_of(run.out, "<collection"), 1);
                EXPECT_EQ(count_of(run.out, "</collection>"), 1);
            }
        }
    }
    // The records of the files, in the order named.
    EXPECT_EQ(convert({"--to", "iso2709", two, path}).out, read_file("two.mrc") + whole);
}

TEST_F(ConvertBatch, AnOutputOntoTheInputIsRefusedAndTheInputKept) {
    // Both a plain copy and a written document are tried. They share the fixture's file, so the
    // comparison at the end of the first turn also shows that the second starts from the full
    // input.
    for (const char* format : {"iso2709", "marcxml"}) {
        SCOPED_TRACE(format);
        const Invocation invocation = read_invocation({"vellumin", "--to", format, path}, {});
        std::FILE* out = std::fopen(path.c_str(), "ab");  // as >> does
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(run_conversion(batch_request(invocation), out, err), 2);
        // The output is closed before the file is read back, so that bytes left in the stream's
        // buffer would be seen.
        std::fclose(out);
        EXPECT_EQ(read_all(err), "vellumin: standard output is the input file " + path + ": nothing is written\n");
        std::fclose(err);
        EXPECT_EQ(read_file("forty.mrc"), whole);
    }
}

// A MARC-in-JSON record without a leader cannot be converted: its stand-in
// is left out of every format, with --find too, counted on standard error,
// and the run ends with status 2.
TEST_F(ConvertBatch, StandInsAreLeftOutOfEveryFormatAndCounted) {
    // The record in the middle is the one without a leader, so the formats have to join the first
    // and the third across the gap.
    const std::string json_path = write_file("three.json",
                                             R"([{"leader":"00000nam a2200000 a 4500","fields":[{"001":"n1"}]},)"
                                             "\n"
                                             R"({"fields":[{"001":"n2"}]},)"
                                             "\n"
                                             R"({"leader":"00000nam a2200000 a 4500","fields":[{"001":"n3"}]}])")
                                      .string();
    // The wording differs from that for a damaged record, and so does the status: 2 here, where a
    // damaged record left out still ends with 0.
    const std::string told = "vellumin: " + json_path + ": 1 record left out: could not be converted\n";
    struct Row {
        std::vector<std::string> args;
        int records;
    };
    const Row rows[] = {
        {{"--to", "iso2709"}, 2}, {{"--to", "utf8"}, 2}, {{"--to", "marcxml"}, 2},
        {{"--to", "json"}, 2},    {{"--to", "line"}, 2}, {{"--to", "mrk"}, 2},
        {{"--find", "001=n1", "--to", "iso2709"}, 1},
    };
    for (const Row& row : rows) {
        for (const PieceScanSettings& cut : CUTS) {
            std::vector<std::string> args = row.args;
            // The trace is made before the path is added, while the last argument is still the
            // format. The number of arguments tells the --find row, with four, from the plain
            // iso2709 row, with two.
            SCOPED_TRACE(args.back() + ", " + std::to_string(args.size()) + " arguments, pieces of " +
                         std::to_string(cut.piece_size));
            args.push_back(json_path);
            const BatchRun run = convert(args, cut);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, told);
            EXPECT_EQ(count_of(run.out, "n2"), 0) << run.out;
            // The two identifiers are added up, so one expectation serves both kinds of row: 2
            // where both records are written, 1 where the query picks n1.
            EXPECT_EQ(count_of(run.out, "n1") + count_of(run.out, "n3"), row.records) << run.out;
            EXPECT_EQ(count_of(run.out, "*****"), 0);
        }
    }
}

TEST_F(ConvertBatch, ProblemsEndWithStatusTwo) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // The first two rows are refused by the parser and have no newline at the end. The missing
    // file is told by the conversion itself, with a newline. As no file could be opened there, not
    // even the brackets of an empty array are written.
    const Row rows[] = {
        {"a format that is none", {"--to", "marc21", path},
         "vellumin: no format named \"marc21\"; the formats are iso2709, utf8, marcxml, json, line, mrk"},
        {"no file", {"--to", "json"}, "vellumin: --to reads a file: name one, or - for standard input"},
        {"a missing file", {"--to", "json", "nope.mrc"}, "vellumin: Can't find the file nope.mrc\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BatchRun run = convert(row.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.err);
    }
}

// With --find, as for --find alone: a record the query is too costly for
// ends the run, an error that names it.
TEST_F(ConvertBatch, WithFindARecordThePatternIsTooCostlyForEndsTheRun) {
    std::string file;
    for (int i = 1; i <= 30; ++i) {
        // Record 12 is the costly one: each of its 40 a's can match either side of (a|a), which
        // makes 2 to the 40th ways to try before the X rules them all out. Record 3 is a plain
        // match, and the other titles fail at their first character.
        const std::string title = i == 12 ? std::string(40, 'a') + "X b" : i == 3 ? "aab" : "c";
        file += marc_record({{"001", "r" + std::to_string(i)}, {"245", "10\x1f" "a" + title}});
    }
    const std::string runaway = write_file("runaway.mrc", file).string();
    for (const PieceScanSettings& cut : CUTS) {
        SCOPED_TRACE(cut.piece_size);
        const BatchRun run = convert({"--find", "245$a~^(a|a)+b", "--to", "line", runaway}, cut);
        EXPECT_EQ(run.status, 2);
        // The match in record 3 comes before the costly record and is still written. A piece with
        // later records may be finished sooner, but the output and the record number in the
        // message have to be the same for every cut.
        EXPECT_EQ(count_of(run.out, "001 r"), 1);
        EXPECT_EQ(run.err, "vellumin: " + runaway + ": the pattern is too costly for this text (record 12)\n");
    }
}

}  // namespace
}  // namespace vellumin::test
