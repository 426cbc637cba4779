// --check in the process: the lines of warnings and damage in file order with
// each record's number and 001, the exit statuses, and a schema that is not
// there. The file is cut into tiny pieces over several workers as well as
// read whole, so the order of the pieces' lines is exercised. The schema is
// a small one of our own, given to the run through the shelf's paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/check_batch.h"
#include "cli/options.h"
#include "support/program/app_fixture.h"
#include "support/program/caught_output.h"

namespace vellumin::test {
namespace {

using CheckRun = BatchRun;

// Runs --check on one file in this process: the arguments go through the real option parser, then
// run_check writes to the two streams that caught_output hands it. The returned status, out and
// err are what the tests compare. The piece settings are passed straight to run_check, as they
// have no command-line option here.
CheckRun check(const std::string& path, const std::string& schema_path, const PieceScanSettings& settings = {},
               const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"vellumin", "--check", path};
    // The options go after the path, so the parser has to take "--summary" or "--strict" behind
    // the file name as well.
    args.insert(args.end(), options.begin(), options.end());
    const Invocation invocation = read_invocation(args, {});
    // A non-fatal expectation, because a function that returns a value can't use ASSERT_EQ. If the
    // arguments are parsed as something else, the failure is noted and the run still goes on.
    EXPECT_EQ(invocation.action, Invocation::Action::Check);
    SchemaShelf shelf;
    // The MARC 21 path is the one set here. A test whose records need the UNIMARC schema fills its
    // own shelf instead of calling this helper.
    shelf.paths.marc21 = schema_path;
    return caught_output([&](std::FILE* out, std::FILE* err) { return run_check(batch_request(invocation), shelf, out, err, settings); });
}

// The first cut takes the default piece size, the others force records across piece borders. A
// piece of 7 is shorter than the 24-byte leader, so even a leader is spread over several pieces.
// The expected text is the same for all three cuts, which is how a dependence on the cut shows up.
const PieceScanSettings CUTS[] = {{DEFAULT_PIECE_SIZE, 0}, {64, 3}, {7, 2}};

// Adds nothing to ViewerRun; it gives these tests a suite name of their own.
class CheckBatch : public ViewerRun {};

// Faults are placed early (7), in the middle (150) and at the very end (301) of a long file, so
// lines that came out in the order the pieces were finished would not match the expected text.
TEST_F(CheckBatch, LinesInFileOrderWithNumberAnd001) {
    const std::string schema = write_file("schema.json", TITLE_SCHEMA).string();
    std::string records;
    for (int n = 1; n <= 300; ++n) {
        // The first two characters of a title are its indicators, then 0x1f opens each subfield.
        // The literals are split after \x1f because a hex escape takes every hex digit that
        // follows: "\x1fa" would be read as one escape, not as the delimiter and the code a.
        // Record 7 has both indicators wrong and $a twice, which makes three lines.
        const std::string title = n == 7 ? "21\x1f" "aOne\x1f" "aTwo" : "1 \x1f" "aTitle";
        // Record 150 has no 001 and repeats $a under good indicators, so it gives one line, and
        // that line has to say "no 001" where the others show the identifier.
        records += n == 150 ? marc_record({{"245", "1 \x1f" "aNo\x1f" "anumber"}})
                            : marc_record({{"001", "id" + std::to_string(n)}, {"245", title}});
    }
    std::string damaged = marc_record({{"001", "bad"}, {"245", "1 \x1f" "aBroken"}});
    // The leader fills bytes 0 to 23 and the first directory entry starts at 24 with a three-digit
    // tag, so its length begins at 24 + 3 = 27. That is the offset the expected message gives,
    // counted from the start of the record and not of the file.
    damaged[27] = 'X';  // a letter in the directory's first length
    records += damaged;
    const std::string file = write_file("records.mrc", records).string();
    for (const PieceScanSettings& cut : CUTS) {
        SCOPED_TRACE(cut.piece_size);
        const CheckRun run = check(file, schema, cut);
        // A damaged record among the warnings leaves the status at CHECK_FOUND; CHECK_FAILED is
        // for runs that could not do their work, such as one without a schema.
        EXPECT_EQ(run.status, CHECK_FOUND) << run.err;
        // The whole output is compared, so the order inside a record counts too: indicator 1,
        // indicator 2, then the subfields. The damaged record still shows its 001, although it is
        // that field's directory entry that is broken.
        EXPECT_EQ(run.out,
                  "record 7, 001 id7: 245 ind1: indicator value \"2\" is not defined (0, 1)\n"
                  "record 7, 001 id7: 245 ind2: indicator value \"1\" is not defined (blank)\n"
                  "record 7, 001 id7: 245 $a: subfield $a is not repeatable\n"
                  "record 150, no 001: 245 $a: subfield $a is not repeatable\n"
                  "record 301, 001 bad: damaged: Error 8: directory is not digits at byte 27\n");
        // Damage is a finding and belongs on standard output with the warnings; standard error has
        // to stay empty.
        EXPECT_EQ(run.err, "");
    }
}

// The leader of a record of type type (06) and encoding level level (17).
std::string with_leader(std::string record, char type, char level = ' ') {
    // The record is a copy, so the caller's string is untouched. One byte is replaced by one byte,
    // which keeps the record length and the directory offsets right.
    record[6] = type;
    // Position 17 is written even when the caller gives no level: the default puts a blank there,
    // whatever the record held before.
    record[17] = level;
    return record;
}

// What a line says of a record that is not checked, of one that is cut short
// by the end of the file, and of a 001 too long to show whole.
TEST_F(CheckBatch, RecordsNotCheckedCutShortAndLong001) {
    const std::string schema = write_file("schema.json", TITLE_SCHEMA).string();
    // Sixty characters are well past the forty that a line shows of a 001, so the identifier has
    // to come out as its first 40 characters and "...".
    const std::string long_id(60, '7');
    // Ten bytes are taken off the end of this one below: the record terminator, the eight bytes of
    // the 245 with its terminator, and the terminator of the 001. The line for it accordingly says
    // "no 001", though the letters of "last" are still in the file.
    const std::string cut = marc_record({{"001", "last"}, {"245", "1 \x1f" "aCut"}});
    // The four records are one with a wrong indicator, an authority record (type z), a holdings
    // record (type y) and the cut one. The cut one has to come last, since the end of the file is
    // what cuts it short.
    const std::string records =
        marc_record({{"001", long_id}, {"245", "3 \x1f" "aT"}}) +
        with_leader(marc_record({{"001", "n79021164"}, {"100", "1 \x1f" "aName"}}), 'z') +
        with_leader(marc_record({{"001", "h1"}, {"852", "  \x1f" "bMain"}}), 'y') +
        cut.substr(0, cut.size() - 10);
    const std::string file = write_file("records.mrc", records).string();
    for (const PieceScanSettings& piece : CUTS) {
        SCOPED_TRACE(piece.piece_size);
        const CheckRun run = check(file, schema, piece);
        EXPECT_EQ(run.status, CHECK_FOUND) << run.err;
        const CheckRun summary = check(file, schema, piece, {"--summary"});
        // The last line adds up to the file: 1 checked + 1 damaged + 2 not checked = 4. The record
        // with the warning is the one that was checked, and records not checked get no row in the
        // table above the totals.
        EXPECT_EQ(summary.out,
                  "1  245 ind1  indicator value not defined\n"
                  "1  damaged   the file ends inside this record\n"
                  "records with warnings: 1\n"
                  "records checked: 1 of 4; damaged: 1; not checked: 1 authority record, 1 holdings record\n");
        // The byte counts are worked out from cut.size(), so the expected text follows the length
        // that marc_record gives the record. The identifier is likewise cut here with substr
        // instead of being written out.
        EXPECT_EQ(run.out, "record 1, 001 " + long_id.substr(0, 40) +
                               "...: 245 ind1: indicator value \"3\" is not defined (0, 1)\n"
                               "record 2, 001 n79021164: not checked (authority record)\n"
                               "record 3, 001 h1: not checked (holdings record)\n"
                               "record 4, no 001: damaged: the file ends inside this record (" +
                               std::to_string(cut.size() - 10) + " of its " + std::to_string(cut.size()) +
                               " bytes are there)\n");
    }
}

// --summary counts the warnings by kind and place, most frequent first, then
// the records with warnings and those checked; --strict warns of OCLC's
// encoding levels as well.
TEST_F(CheckBatch, SummaryCountsByKindAndPlaceAndStrictAddsOclcLevels) {
    constexpr const char* LEVEL_SCHEMA = R"({"fields": {
      "LDR": {"tag": "LDR", "repeatable": false, "positions": {
        "17": {"label": "Encoding level", "start": 17, "end": 18, "codes": {" ": {"label": "Full"}, "7": {"label": "Minimal"}}}}},
      "001": {"tag": "001", "label": "Control number", "repeatable": false},
      "245": {"tag": "245", "label": "Title", "repeatable": false,
        "indicator1": {"label": "Added entry", "codes": {"0": {"label": "No"}, "1": {"label": "Yes"}}},
        "indicator2": null, "subfields": {"a": {"label": "Title", "repeatable": false}}}
    }})";
    const std::string schema = write_file("schema.json", LEVEL_SCHEMA).string();
    std::string records;
    for (int n = 1; n <= 5; ++n) {
        // Records 1 to 3 have a wrong first indicator, record 4 repeats $a, and record 5 has a
        // good title so that its encoding level is the one thing to warn of.
        const std::string title = n <= 3 ? "3 \x1f" "aT" : n == 4 ? "1 \x1f" "aT\x1f" "aU" : "1 \x1f" "aT";
        records += with_leader(marc_record({{"001", std::to_string(n)}, {"245", title}}), 'a', n == 5 ? 'I' : ' ');
    }
    // The authority record becomes number 6 and the damaged one after it number 7. Records that
    // are not checked still take a number, or the last line would name record 6.
    records += with_leader(marc_record({{"001", "a1"}}), 'z');
    std::string damaged = marc_record({{"001", "bad"}, {"245", "1 \x1f" "aBroken"}});
    damaged[27] = 'X';
    records += damaged;
    const std::string file = write_file("records.mrc", records).string();
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::string out;
    };
    // Without --strict, records 1 to 4 have warnings, 3 for the indicator and 1 for the repeated
    // $a; with it record 5 joins them and the count goes from 4 to 5. The records checked stay 5
    // of 7 either way. Rows with an equal count have a fixed order, with the damage after the
    // warnings.
    const Row rows[] = {
        {"summary", {"--summary"},
         "3  245 ind1  indicator value not defined\n"
         "1  245 $a    subfield not repeatable\n"
         "1  damaged   Error 8\n"
         "records with warnings: 4\n"
         "records checked: 5 of 7; damaged: 1; not checked: 1 authority record\n"},
        {"strict summary", {"--strict", "--summary"},
         "3  245 ind1  indicator value not defined\n"
         "1  245 $a    subfield not repeatable\n"
         "1  LDR/17    code not defined\n"
         "1  damaged   Error 8\n"
         "records with warnings: 5\n"
         "records checked: 5 of 7; damaged: 1; not checked: 1 authority record\n"},
        {"strict lines", {"--strict"},
         "record 1, 001 1: 245 ind1: indicator value \"3\" is not defined (0, 1)\n"
         "record 2, 001 2: 245 ind1: indicator value \"3\" is not defined (0, 1)\n"
         "record 3, 001 3: 245 ind1: indicator value \"3\" is not defined (0, 1)\n"
         "record 4, 001 4: 245 $a: subfield $a is not repeatable\n"
         "record 5, 001 5: LDR/17: code \"I\" is not defined (blank, 7)\n"
         "record 6, 001 a1: not checked (authority record)\n"
         "record 7, 001 bad: damaged: Error 8: directory is not digits at byte 27\n"},
    };
    for (const Row& row : rows) {
        for (const PieceScanSettings& piece : CUTS) {
            // Both the row and the piece size go into the trace, since the same expected text is
            // tested under three cuts and a failure has to tell which one broke it.
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(piece.piece_size));
            const CheckRun run = check(file, schema, piece, row.options);
            EXPECT_EQ(run.status, CHECK_FOUND) << run.err;
            EXPECT_EQ(run.out, row.out);
            EXPECT_EQ(run.err, "");
        }
    }
}

// A record of converted input that could not be converted is named by the
// reason its stand-in holds, not by the stand-in's own structure.
TEST_F(CheckBatch, ARecordThatCouldNotBeConvertedSaysWhy) {
    const std::string schema = write_file("schema.json", TITLE_SCHEMA).string();
    // The second object has no "leader", which is why it can't be converted. The first is sound
    // and gives no line of its own, so the finding has to carry number 2.
    const std::string file = write_file("two.json",
                                        R"([{"leader":"00000nam a2200000 a 4500","fields":[{"001":"n1"},)"
                                        R"({"245":{"ind1":"1","ind2":" ","subfields":[{"a":"One"}]}}]},)"
                                        "\n"
                                        R"({"fields":[{"001":"n2"}]}])")
                                 .string();
    const CheckRun run = check(file, schema);
    EXPECT_EQ(run.status, CHECK_FOUND) << run.err;
    // Only the start of the line is matched, which leaves the wording of the reason free. It says
    // "no 001" although the JSON has one, n2: nothing of the unconverted record's fields reaches
    // the line.
    EXPECT_NE(run.out.find("record 2, no 001: damaged: Not converted: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Error 4"), std::string::npos) << run.out;
}

// A line gets its file's name in front as soon as more than one file is named, and the record
// numbers start again in each file. The status is that of the worst file: failed outweighs found,
// and found outweighs clean.
TEST_F(CheckBatch, SeveralFilesEachLineAfterItsFile) {
    const std::string schema = write_file("schema.json", TITLE_SCHEMA).string();
    const std::string clean = write_file("clean.mrc", marc_record({{"001", "c1"}, {"245", "1 \x1f" "aT"}})).string();
    // The first record is sound, so the warning is for record 2. Were the numbers carried on from
    // file to file, the second mention of this file would show a higher one.
    const std::string found =
        write_file("found.mrc", marc_record({{"001", "f1"}, {"245", "1 \x1f" "aT"}}) +
                                    marc_record({{"001", "f2"}, {"245", "3 \x1f" "aT"}}))
            .string();
    struct Row {
        const char* name;
        std::vector<std::string> files;
        int status;
        std::string out;
        std::string err;
    };
    // The same file may be named twice and is then checked twice. In the last row one of the two
    // files is missing, and the other's line still has its name in front: it is the number of
    // files named that decides, not how many could be opened.
    const Row rows[] = {
        {"one file: the lines as ever", {found}, CHECK_FOUND,
         "record 2, 001 f2: 245 ind1: indicator value \"3\" is not defined (0, 1)\n", ""},
        {"several: each line after its file", {clean, found, found}, CHECK_FOUND,
         found + ": record 2, 001 f2: 245 ind1: indicator value \"3\" is not defined (0, 1)\n" + found +
             ": record 2, 001 f2: 245 ind1: indicator value \"3\" is not defined (0, 1)\n",
         ""},
        {"all clean", {clean, clean}, CHECK_CLEAN, "", ""},
        {"a missing file is told and outweighs what was found", {"nope.mrc", found}, CHECK_FAILED,
         found + ": record 2, 001 f2: 245 ind1: indicator value \"3\" is not defined (0, 1)\n",
         "vellumin: Can't find the file nope.mrc\n"},
    };
    for (const Row& row : rows) {
        for (const PieceScanSettings& cut : CUTS) {
            SCOPED_TRACE(std::string(row.name) + ", pieces of " + std::to_string(cut.piece_size));
            // The arguments are built here because check() takes a single path.
            std::vector<std::string> args = {"vellumin", "--check"};
            args.insert(args.end(), row.files.begin(), row.files.end());
            const Invocation invocation = read_invocation(args, {});
            // Fatal, unlike the expectation in check(): with arguments parsed as another action,
            // the request made from them below would mean nothing.
            ASSERT_EQ(invocation.action, Invocation::Action::Check);
            SchemaShelf shelf;
            shelf.paths.marc21 = schema;
            const CheckRun run = caught_output(
                [&](std::FILE* out, std::FILE* err) { return run_check(batch_request(invocation), shelf, out, err, cut); });
            EXPECT_EQ(run.status, row.status);
            EXPECT_EQ(run.out, row.out);
            EXPECT_EQ(run.err, row.err);
        }
    }
}

// Each record is held to its own flavour's schema, whatever the first leader
// says; --format holds every record to the one it names.
TEST_F(CheckBatch, EachRecordByItsOwnFlavourUnlessFormatGivesOne) {
    const std::string marc21 = write_file("schema.json", TITLE_SCHEMA).string();
    // The 200 $a is repeatable here, while the 245 $a of the MARC 21 schema is not. Both records
    // below have two $a and a first indicator of 3, so the lines alone tell which schema a record
    // was held to.
    const std::string unimarc = write_file("unimarc.json", R"({"fields": {
      "001": {"tag": "001", "label": "Record identifier", "repeatable": false},
      "100": {"tag": "100", "label": "General processing data", "repeatable": false,
        "indicator1": null, "indicator2": null, "subfields": {"a": {"label": "Data", "repeatable": false}}},
      "200": {"tag": "200", "label": "Title and statement of responsibility", "repeatable": false,
        "indicator1": {"label": "Title significance", "codes": {"0": {"label": "No"}, "1": {"label": "Yes"}}},
        "indicator2": null,
        "subfields": {"a": {"label": "Title proper", "repeatable": true}}}
    }})").string();
    // The value after the subfield code is 36 characters long, the fixed length of the coded data
    // in UNIMARC field 100. The runs of blanks are part of it and can't be shortened.
    const std::string coded = "  \x1f" "a20240101d2024    k  y0engy50      ba";
    // The first record is UNIMARC with a MARC 21 entry map, the second MARC 21 with UNIMARC's.
    const std::string records =
        marc_record({{"001", "u1"}, {"100", coded}, {"200", "3 \x1f" "aOne\x1f" "aTwo"}}, "4500") +
        marc_record({{"001", "m2"}, {"245", "3 \x1f" "aOne\x1f" "aTwo"}}, "450 ");
    const std::string file = write_file("mixed.mrc", records).string();
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string out;
    };
    // When a format is forced, a record of the other flavour gets a line for each field the schema
    // lacks, in record order, and after them one for the missing title field. The name of the
    // format is given once in small and once in capital letters, and both are taken.
    const Case cases[] = {
        {"each its own", {},
         "record 1, 001 u1: 200 ind1: indicator value \"3\" is not defined (0, 1)\n"
         "record 2, 001 m2: 245 ind1: indicator value \"3\" is not defined (0, 1)\n"
         "record 2, 001 m2: 245 $a: subfield $a is not repeatable\n"},
        {"all MARC 21", {"--format", "marc21"},
         "record 1, 001 u1: 100: field 100 is not defined\n"
         "record 1, 001 u1: 200: field 200 is not defined\n"
         "record 1, 001 u1: 245: no title field 245\n"
         "record 2, 001 m2: 245 ind1: indicator value \"3\" is not defined (0, 1)\n"
         "record 2, 001 m2: 245 $a: subfield $a is not repeatable\n"},
        {"all UNIMARC", {"--format", "UNIMARC"},
         "record 1, 001 u1: 200 ind1: indicator value \"3\" is not defined (0, 1)\n"
         "record 2, 001 m2: 245: field 245 is not defined\n"
         "record 2, 001 m2: 200: no title field 200\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        for (const PieceScanSettings& cut : CUTS) {
            SCOPED_TRACE(cut.piece_size);
            std::vector<std::string> args = {"vellumin", "--check", file};
            args.insert(args.end(), row.options.begin(), row.options.end());
            const Invocation invocation = read_invocation(args, {});
            ASSERT_EQ(invocation.action, Invocation::Action::Check) << invocation.problem;
            SchemaShelf shelf;
            // Both schemas are there in all three cases, so what differs between their outputs
            // comes from the options and not from what could be loaded.
            shelf.paths.marc21 = marc21;
            shelf.paths.unimarc = unimarc;
            const CheckRun run = caught_output(
                [&](std::FILE* out, std::FILE* err) { return run_check(batch_request(invocation), shelf, out, err, cut); });
            EXPECT_EQ(run.status, CHECK_FOUND) << run.err;
            EXPECT_EQ(run.out, row.out);
            EXPECT_EQ(run.err, "");
        }
    }
}

// A record of the other flavour whose schema cannot be had is told once, as
// the first leader's is, and the run fails.
TEST_F(CheckBatch, TheOtherFlavoursMissingSchemaIsTold) {
    const std::string marc21 = write_file("schema.json", TITLE_SCHEMA).string();
    const std::string coded = "  \x1f" "a20240101d2024    k  y0engy50      ba";
    // The MARC 21 record comes first, so the run starts with a schema that loads. The missing one
    // is not needed until record 2, when output has already been found for record 1.
    const std::string records = marc_record({{"001", "m1"}, {"245", "3 \x1f" "aT"}}) +
                                marc_record({{"001", "u2"}, {"100", coded}, {"200", "1 \x1f" "aT"}});
    const std::string file = write_file("mixed.mrc", records).string();
    const Invocation invocation = read_invocation({"vellumin", "--check", file}, {});
    SchemaShelf shelf;
    shelf.paths.marc21 = marc21;
    shelf.paths.unimarc = "/nonexistent/unimarc.json";
    const CheckRun run = caught_output([&](std::FILE* out, std::FILE* err) { return run_check(batch_request(invocation), shelf, out, err); });
    EXPECT_EQ(run.status, CHECK_FAILED);
    // The warning found before the failure is still written; the failed status does not throw away
    // the lines of the other flavour.
    EXPECT_EQ(run.out, "record 1, 001 m1: 245 ind1: indicator value \"3\" is not defined (0, 1)\n");
    EXPECT_NE(run.err.find("/nonexistent/unimarc.json"), std::string::npos) << run.err;
    // The first newline is the last character, so there is exactly one line. An empty string would
    // pass this too, as npos equals 0 - 1 in an unsigned type, so the expectation above it is
    // needed as well.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// The file is named twice and the whole of standard error is compared, so a message repeated for
// the second file would fail the test.
TEST_F(CheckBatch, AMissingSchemaIsToldOnceForAllItsFiles) {
    const std::string file = write_file("clean.mrc", marc_record({{"001", "a"}, {"245", "1 \x1f" "aT"}})).string();
    const Invocation invocation = read_invocation({"vellumin", "--check", file, file}, {});
    SchemaShelf shelf;
    shelf.paths.marc21 = "/nonexistent/marc-schema.json";
    const CheckRun run = caught_output([&](std::FILE* out, std::FILE* err) { return run_check(batch_request(invocation), shelf, out, err); });
    EXPECT_EQ(run.status, CHECK_FAILED);
    EXPECT_EQ(run.err, "vellumin: the MARC 21 field schema is not installed: install the package "
                       "libmarc-schema-perl to have it\n");
}

TEST_F(CheckBatch, AnOutputOntoTheInputIsRefusedAndTheInputKept) {
    const std::string schema = write_file("schema.json", TITLE_SCHEMA).string();
    // The indicator 3 gives the check a line to write. With a sound record the file would stay
    // unchanged even if nothing were refused.
    const std::string bytes = marc_record({{"001", "f2"}, {"245", "3 \x1f" "aT"}});
    const std::string file = write_file("found.mrc", bytes).string();
    const Invocation invocation = read_invocation({"vellumin", "--check", file}, {});
    SchemaShelf shelf;
    shelf.paths.marc21 = schema;
    // Append mode leaves the contents alone on opening; "w" would empty the file before run_check
    // could look at it. The stream is opened by hand, since caught_output supplies an output of
    // its own.
    std::FILE* out = std::fopen(file.c_str(), "ab");  // as >> does
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(run_check(batch_request(invocation), shelf, out, err), CHECK_FAILED);
    // Closing flushes what is still buffered, so anything written by mistake is in the file by the
    // time it is read back below.
    std::fclose(out);
    // Read before the close, because a file from tmpfile() is removed when it is closed.
    EXPECT_EQ(read_all(err), "vellumin: standard output is the input file " + file + ": nothing is written\n");
    std::fclose(err);
    EXPECT_EQ(read_file("found.mrc"), bytes);
}

TEST_F(CheckBatch, CleanFileIsStatusZeroAndMissingSchemaAnError) {
    const std::string schema = write_file("schema.json", TITLE_SCHEMA).string();
    const std::string file = write_file("clean.mrc", marc_record({{"001", "a"}, {"245", "1 \x1f" "aT"}})).string();
    const CheckRun clean = check(file, schema);
    EXPECT_EQ(clean.status, CHECK_CLEAN);
    EXPECT_EQ(clean.out, "");

    // A path with nothing at it is told as a package to install, and standard output stays empty:
    // no record is checked without a schema.
    const CheckRun missing = check(file, "/nonexistent/marc-schema.json");
    EXPECT_EQ(missing.status, CHECK_FAILED);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "vellumin: the MARC 21 field schema is not installed: install the package "
                           "libmarc-schema-perl to have it\n");

    // This schema exists but its JSON stops after the colon, so it gets another message than a
    // missing one, with the same status. Only the start is matched, as the path and the details
    // follow it.
    const CheckRun broken = check(file, write_file("broken.json", "{\"fields\": ").string());
    EXPECT_EQ(broken.status, CHECK_FAILED);
    EXPECT_NE(broken.err.find("vellumin: can't read the field schema "), std::string::npos) << broken.err;
}

}  // namespace
}  // namespace vellumin::test
