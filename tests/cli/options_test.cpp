// The options: the command line, the settings file and the VELLUMIN variable
// read into the start settings, the order in which they override each other,
// every refusal with where it was, and the --help text made from the table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "dialogs/dialogs.h"
#include "platform/unicode_text.h"

namespace vellumin::test {
namespace {

namespace fs = std::filesystem;
using Action = Invocation::Action;

// Sets these three and leaves order, flavour and copy limit at their defaults, so a row that
// expects this also expects that nothing else was changed.
StartSettings settings_of(ViewerCharset charset, std::int64_t record, std::u32string search = U"") {
    StartSettings settings;
    settings.charset = charset;
    settings.record = record;
    settings.search = std::move(search);
    return settings;
}

// The settings when nothing was given. Rows that end in help, version or a refusal carry it only
// to fill the column, since their settings are not compared.
const StartSettings PLAIN{};

StartSettings stored_order() {
    StartSettings settings;
    settings.order = NodeOrder::Stored;
    return settings;
}

// The names users type differ from the enumerators in one case: marc21 gives MarcFormat::Usmarc,
// while "usmarc" itself is refused as a name.
StartSettings given_flavour(MarcFormat format) {
    StartSettings settings;
    settings.format = format;
    return settings;
}

StartSettings sorted_order() {
    StartSettings settings;
    settings.order = NodeOrder::Sorted;
    return settings;
}

// What --charset dos --order sorted (or the same two settings) start with.
StartSettings dos_sorted() {
    // Record 1 is also the default, so only the conversion and the order differ from a plain
    // start.
    StartSettings settings = settings_of(ViewerCharset::Dos, 1);
    settings.order = NodeOrder::Sorted;
    return settings;
}

TEST(Options, CommandLines) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        Action action;
        std::string file;
        StartSettings settings;
    };
    // Options may stand before or after the file, and where one is given twice the last counts,
    // whichever spelling it has: +3 and then --record=9 gives 9. Help and version go the other
    // way: the first of them wins, and --help wins even over a bad value that stands before it.
    const Row rows[] = {
        {"no argument", {}, Action::NoFile, "", PLAIN},
        {"a file alone starts under Auto in stored order", {"a.mrc"}, Action::View, "a.mrc", settings_of(ViewerCharset::Auto, 1)},
        {"dos and sorted give the DOS start in tag order", {"--charset", "dos", "--order", "sorted", "a.mrc"}, Action::View,
         "a.mrc", dos_sorted()},
        {"standard input", {"-"}, Action::View, "-", PLAIN},
        {"options only: no file", {"--charset", "auto"}, Action::NoFile, "", settings_of(ViewerCharset::Auto, 1)},
        {"--charset NAME in any case", {"--charset", "aUtO", "a.mrc"}, Action::View, "a.mrc",
         settings_of(ViewerCharset::Auto, 1)},
        {"--charset=NAME", {"--charset=koi8-r", "a.mrc"}, Action::View, "a.mrc", settings_of(ViewerCharset::Koi8r, 1)},
        {"a name with a blank", {"--charset", "win-1251 FULL", "a.mrc"}, Action::View, "a.mrc",
         settings_of(ViewerCharset::Win1251, 1)},
        {"the first F8 name", {"--charset=DOS", "a.mrc"}, Action::View, "a.mrc", settings_of(ViewerCharset::Dos, 1)},
        {"--order stored", {"--order", "stored", "a.mrc"}, Action::View, "a.mrc", stored_order()},
        {"--format unimarc", {"--format", "unimarc", "a.mrc"}, Action::View, "a.mrc", given_flavour(MarcFormat::Unimarc)},
        {"--format=MARC21 in any case", {"--format=MARC21", "a.mrc"}, Action::View, "a.mrc",
         given_flavour(MarcFormat::Usmarc)},
        {"--order=SORTED in any case, the last one counts", {"--order=stored", "--order=SORTED", "a.mrc"},
         Action::View, "a.mrc", sorted_order()},
        {"+N", {"+12", "a.mrc"}, Action::View, "a.mrc", settings_of(ViewerCharset::Auto, 12)},
        {"--record N", {"--record", "7", "a.mrc"}, Action::View, "a.mrc", settings_of(ViewerCharset::Auto, 7)},
        {"--record=N, the last one counts", {"+3", "--record=9", "a.mrc"}, Action::View, "a.mrc",
         settings_of(ViewerCharset::Auto, 9)},
        {"the largest record number", {"+9223372036854775807", "a.mrc"}, Action::View, "a.mrc",
         settings_of(ViewerCharset::Auto, INT64_MAX)},
        {"--search in any script", {"--search", "Ковалёва", "a.mrc"}, Action::View, "a.mrc",
         settings_of(ViewerCharset::Auto, 1, U"Ковалёва")},
        {"--search of a text like an option", {"--search", "--help", "a.mrc"}, Action::View, "a.mrc",
         settings_of(ViewerCharset::Auto, 1, U"--help")},
        {"options after the file", {"a.mrc", "--charset", "win", "+2"}, Action::View, "a.mrc",
         settings_of(ViewerCharset::Win, 2)},
        {"-- ends the options", {"--", "-h"}, Action::View, "-h", PLAIN},
        {"a file named +5 after --", {"+2", "--", "+5"}, Action::View, "+5", settings_of(ViewerCharset::Auto, 2)},
        {"+ alone is a file", {"+"}, Action::View, "+", PLAIN},
        {"-h", {"-h"}, Action::Help, "", PLAIN},
        {"--help after a file", {"a.mrc", "--help"}, Action::Help, "", PLAIN},
        {"--help before a value that is no conversion", {"--charset", "nonsense", "--help"}, Action::Help, "", PLAIN},
        {"-V", {"-V"}, Action::Version, "", PLAIN},
        {"--version, the first of the two counts", {"--version", "--help"}, Action::Version, "", PLAIN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"vellumin"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // The empty sources mean no settings file and no variable, so the result rests on the
        // arguments alone, whatever the machine running the test has set.
        const Invocation got = read_invocation(args, {});
        EXPECT_EQ(got.action, row.action);
        EXPECT_EQ(got.problem, "");
        EXPECT_EQ(got.file, row.file);
        // For help and version only the action, the empty problem and the empty file name are
        // checked.
        if (row.action == Action::View || row.action == Action::NoFile) {
            EXPECT_TRUE(got.settings == row.settings);
        }
    }
}

TEST(Options, RefusedCommandLinesSayWhatIsWrong) {
    // One cell more than the Search field holds: 41 letters of one cell each against a limit of
    // 40.
    const std::string long_search(SEARCH_FIELD_CELLS + 1, 'x');
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string problem;
    };
    // An unknown option is named without its value, so --colour=red is told as --colour. The byte
    // that is not UTF-8 is shown as the replacement character, which keeps the message itself
    // valid UTF-8. Length is counted in cells: twenty wide characters already fill the 40, so the
    // row of ideographs is too long with far fewer than 40 characters. The record one past
    // INT64_MAX is refused, not wrapped.
    const Row rows[] = {
        {"an unknown long option", {"--colour", "a.mrc"}, "vellumin: unknown option --colour"},
        {"an unknown option with a value", {"--colour=red", "a.mrc"}, "vellumin: unknown option --colour"},
        {"an unknown short option", {"-x", "a.mrc"}, "vellumin: unknown option -x"},
        {"short options do not combine", {"-hV"}, "vellumin: unknown option -hV"},
        {"a value missing at the end", {"a.mrc", "--charset"}, "vellumin: --charset needs a value: NAME"},
        {"a value to an option without one", {"--help=yes"}, "vellumin: --help takes no value"},
        {"an empty value", {"--charset=", "a.mrc"}, "vellumin: --charset is empty"},
        {"no such conversion", {"--charset", "latin-2", "a.mrc"},
         "vellumin: no conversion named \"latin-2\"; the names are DOS, Win, UTF-8, Auto, Unicode, MARC-8, "
         "ISO 5426, Win-1251 full, Latin-1, KOI8-R"},
        {"no such order", {"--order", "tag", "a.mrc"},
         "vellumin: no order named \"tag\"; the orders are stored and sorted"},
        {"no such flavour", {"--format", "usmarc", "a.mrc"},
         "vellumin: no flavour named \"usmarc\"; the flavours are marc21, unimarc and rusmarc"},
        {"record 0", {"+0", "a.mrc"}, "vellumin: \"0\" is not a record number (1 or more)"},
        {"a record that is not a number", {"--record", "five", "a.mrc"},
         "vellumin: \"five\" is not a record number (1 or more)"},
        {"a negative record", {"--record=-3", "a.mrc"}, "vellumin: \"-3\" is not a record number (1 or more)"},
        {"a record past 64 bits", {"+9223372036854775808", "a.mrc"},
         "vellumin: \"9223372036854775808\" is not a record number (1 or more)"},
        {"a search text that is not UTF-8", {"--search", "caf\xe9", "a.mrc"},
         "vellumin: the search text \"caf\xef\xbf\xbd\" is not UTF-8"},
        {"a search text with a tab", {"--search", "a\tb", "a.mrc"},
         "vellumin: the search text \"a\tb\" holds a control character"},
        {"a search text longer than the field", {"--search", long_search, "a.mrc"},
         "vellumin: the search text \"" + long_search + "\" is longer than the Search field's 40 cells"},
        {"wide characters count two cells", {"--search", "漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢", "a.mrc"},
         "vellumin: the search text \"漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢\" is longer than the Search field's 40 cells"},
        {"a second file to the viewer", {"a.mrc", "b.mrc"},
         "vellumin: one file is viewed at a time: \"b.mrc\" is one too many (--find, --to and --check take several)"},
        {"a second file after --", {"+2", "--", "+5", "--charset"},
         "vellumin: one file is viewed at a time: \"--charset\" is one too many (--find, --to and --check take several)"},
        {"--summary without --check", {"--summary", "a.mrc"}, "vellumin: --summary goes with --check: give --check as well"},
        {"--strict with --find", {"--find", "245", "--strict", "a.mrc"},
         "vellumin: --strict goes with --check: give --check as well"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"vellumin"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Invocation got = read_invocation(args, {});
        EXPECT_EQ(got.action, Action::Refused);
        // The whole message is compared, so a reworded text has to be changed here as well. The
        // list of conversion names is also spelled out in the settings file's bad lines below; a
        // new conversion touches both.
        EXPECT_EQ(got.problem, row.problem);
    }
}

// Gives each test a directory of its own to put a settings file in, and removes it afterwards with
// whatever the test left there, the FIFO included.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time out of each other's
        // directory. Tests within one process share the name, but run one after another and clean
        // up in between.
        dir_ = fs::temp_directory_path() / ("vellumin-options-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Every call writes the same path and replaces what was there, so a row sees only its own
    // text. A test that needs two settings files at once can't get them from here.
    std::string write(const std::string& text) {
        const fs::path path = dir_ / "config";
        // Binary mode keeps the CRLF row's bytes as given. The stream is a temporary, closed at
        // the end of this statement, so the text is on disk before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir_;
};

TEST_F(SettingsFile, LinesOfNameAndValue) {
    struct Row {
        const char* name;
        std::string text;
        StartSettings settings;
    };
    // Names are the long options without their dashes. Blanks around the name and the value are
    // dropped but those inside a value stay, as in "two words". The line is split at its first =,
    // so "search = a=b" gives a=b.
    const Row rows[] = {
        {"empty", "", PLAIN},
        {"comments and blank lines", "# the viewer's settings\n\n   \n  # charset = win\n", PLAIN},
        {"each setting", "charset = Auto\nrecord = 4\nsearch = two words\n", settings_of(ViewerCharset::Auto, 4, U"two words")},
        {"blanks around and none", "  charset=utf-8\t\n\trecord\t=  2  \n", settings_of(ViewerCharset::Utf8, 2)},
        {"CRLF line ends, no last line end", "charset = win\r\nrecord = 3", settings_of(ViewerCharset::Win, 3)},
        {"the order", "order = stored\n", stored_order()},
        {"the DOS start in tag order", "charset = dos\norder = sorted\n", dos_sorted()},
        {"the flavour", "format = rusmarc\n", given_flavour(MarcFormat::Rusmarc)},
        {"a later line overrides", "record = 3\nrecord = 5\n", settings_of(ViewerCharset::Auto, 5)},
        {"an = in the value", "search = a=b\n", settings_of(ViewerCharset::Auto, 1, U"a=b")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SettingsSources sources;
        sources.settings_file = write(row.text);
        // A file is named so that the outcome is View; without one the action would be NoFile,
        // however good the settings are.
        const Invocation got = read_invocation({"vellumin", "a.mrc"}, sources);
        EXPECT_EQ(got.problem, "");
        EXPECT_EQ(got.action, Action::View);
        EXPECT_TRUE(got.settings == row.settings);
    }
}

TEST_F(SettingsFile, ABadLineIsToldWithTheFileAndItsNumber) {
    struct Row {
        const char* name;
        std::string text;
        // The path changes with the process number, so a row holds only the part after it and the
        // loop puts the front together.
        std::string problem;  // after "vellumin: <path> line "
    };
    const Row rows[] = {
        {"an unknown name", "charset = win\n\n# colours\ncolour = red\n", "4: unknown setting \"colour\""},
        {"an option's spelling is no name", "--charset = win\n", "1: unknown setting \"--charset\""},
        {"no =", "record 5\n", "1: not a line of the form name = value"},
        {"a bad conversion", "record = 2\ncharset = ebcdic\n",
         "2: no conversion named \"ebcdic\"; the names are DOS, Win, UTF-8, Auto, Unicode, MARC-8, ISO 5426, "
         "Win-1251 full, Latin-1, KOI8-R"},
        {"a bad record", "record = first\n", "1: \"first\" is not a record number (1 or more)"},
        {"an empty value names the setting", "search =\n", "1: search is empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SettingsSources sources;
        sources.settings_file = write(row.text);
        const Invocation got = read_invocation({"vellumin", "a.mrc"}, sources);
        EXPECT_EQ(got.action, Action::Refused);
        EXPECT_EQ(got.problem, "vellumin: " + sources.settings_file + " line " + row.problem);
        // --help still answers, so the user can read how to mend it.
        EXPECT_EQ(read_invocation({"vellumin", "--help"}, sources).action, Action::Help);
    }
}

// Having no settings file is the usual case and passes in silence, but one that is there and can't
// be read stops the start, so that the user's settings are not dropped unnoticed.
TEST_F(SettingsFile, MissingIsNothingButUnreadableIsTold) {
    SettingsSources missing;
    missing.settings_file = (dir_ / "none" / "config").string();
    EXPECT_EQ(read_invocation({"vellumin", "a.mrc"}, missing).action, Action::View);
    SettingsSources under_a_file;
    // This gives a path that goes through "config" as though it were a directory. The system
    // reports that with another error than a missing file, and both have to count as no file.
    under_a_file.settings_file = write("") + "/config";  // a path through a plain file
    EXPECT_EQ(read_invocation({"vellumin", "a.mrc"}, under_a_file).action, Action::View);

    const fs::path fifo = dir_ / "fifo";
    // Opening a FIFO to read normally waits until something opens it to write. Nothing does here,
    // so a reader that opened it in the plain way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        const char* name;
        std::string path;
        std::string reason;
    };
    // The first reason is the system's own text for the error, the second is the program's, for a
    // kind of file that it refuses itself.
    const Row rows[] = {
        {"a directory", dir_.string(), "Is a directory"},
        {"a FIFO, which is not waited on", fifo.string(), "it is not a plain file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SettingsSources sources;
        sources.settings_file = row.path;
        const Invocation got = read_invocation({"vellumin", "a.mrc"}, sources);
        EXPECT_EQ(got.action, Action::Refused);
        EXPECT_EQ(got.problem, "vellumin: " + row.path + ": can't read the settings file: " + row.reason);
    }
}

TEST_F(SettingsFile, OneLargerThanAMebibyteIsRefusedUnread) {
    // Comment lines, which would be read and let pass: only the size refuses them.
    const std::string line = "# " + std::string(1021, '-') + "\n";  // 1 KiB
    struct Row {
        const char* name;
        int kibibytes;
        std::string extra;
        bool refused;
    };
    // A line is 2 + 1021 + 1 = 1024 bytes, so 1024 of them make 1048576, exactly 1 MiB, which is
    // still allowed. The extra line end makes 1048577; being a blank line it would do no harm if
    // read, so the refusal can come from the size alone.
    const Row rows[] = {
        {"exactly 1 MiB is read", 1024, "", false},
        {"one byte more is refused", 1024, "\n", true},
        {"8 MiB is refused", 8192, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text;
        for (int i = 0; i < row.kibibytes; ++i) text += line;
        SettingsSources sources;
        sources.settings_file = write(text + row.extra);
        const Invocation got = read_invocation({"vellumin", "a.mrc"}, sources);
        if (row.refused) {
            EXPECT_EQ(got.action, Action::Refused);
            EXPECT_EQ(got.problem, "vellumin: " + sources.settings_file +
                                       ": the settings file is larger than 1 MiB: it is not read");
        } else {
            // The problem is printed on failure, since the action alone would not say why the file
            // was refused.
            EXPECT_EQ(got.action, Action::View) << got.problem;
        }
    }
}

TEST(Options, BatchRunsTakeEveryFileInOrder) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> files;
    };
    // Unlike the viewer, these runs take several files and keep them in the order given, even with
    // options in between. After -- a word is a file whatever it looks like, so --check there is a
    // name and not a second run.
    const Row rows[] = {
        {"--find", {"--find", "245", "a.mrc", "b.mrc", "-"}, Action::Find, {"a.mrc", "b.mrc", "-"}},
        {"--count, files around the options", {"a.mrc", "--count", "b.mrc", "--find", "245", "c.mrc"}, Action::Find,
         {"a.mrc", "b.mrc", "c.mrc"}},
        {"--to, a file named like an option after --", {"--to", "json", "a.mrc", "--", "--check"}, Action::Convert,
         {"a.mrc", "--check"}},
        {"--check", {"--check", "b.mrc", "a.mrc"}, Action::Check, {"b.mrc", "a.mrc"}},
        {"--check with --summary and --strict", {"--summary", "--check", "a.mrc", "--strict"}, Action::Check, {"a.mrc"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"vellumin"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Invocation got = read_invocation(args, {});
        EXPECT_EQ(got.action, row.action) << got.problem;
        EXPECT_EQ(got.files, row.files);
        // The single file that the viewer uses is also filled in on a batch run, with the first of
        // the list.
        EXPECT_EQ(got.file, row.files.front());
        // Rows that set the two flags are known by their first argument, and both flags are
        // expected together. A new row with --summary or --strict has to begin with --summary and
        // give both, or this test needs a column for them.
        const bool asked = row.args.front() == "--summary";
        EXPECT_EQ(got.batch.summary, asked);
        EXPECT_EQ(got.batch.strict, asked);
    }
}

TEST_F(SettingsFile, FileThenVariableThenCommandLine) {
    const std::string file = write("charset = win\nrecord = 2\nsearch = from the file\n");
    struct Row {
        const char* name;
        std::optional<std::string> variable;
        std::vector<std::string> args;
        StartSettings settings;
    };
    // The sources override each other setting by setting, not as a whole. In the last row the file
    // gives win, 2 and the search text, the variable then gives auto and 3, and the command line
    // gives 4: the result is auto, record 4 and the file's search text. A variable that is not set
    // and one that is set but empty both leave the file's settings alone.
    const Row rows[] = {
        {"the file alone", std::nullopt, {}, settings_of(ViewerCharset::Win, 2, U"from the file")},
        {"VELLUMIN over the file", "+3 --search=var", {}, settings_of(ViewerCharset::Win, 3, U"var")},
        {"an empty VELLUMIN changes nothing", "", {}, settings_of(ViewerCharset::Win, 2, U"from the file")},
        {"the command line over both", "+3 --charset auto", {"--record", "4"}, settings_of(ViewerCharset::Auto, 4, U"from the file")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SettingsSources sources{file, row.variable};
        std::vector<std::string> args = {"vellumin"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // The file name goes last, after the row's options, so that a row without options is still
        // a viewer start.
        args.push_back("a.mrc");
        const Invocation got = read_invocation(args, sources);
        EXPECT_EQ(got.problem, "");
        EXPECT_TRUE(got.settings == row.settings);
    }
}

TEST(OptionsVariable, WordsQuotesAndRefusals) {
    struct Row {
        const char* name;
        std::string variable;
        StartSettings settings;
        std::string problem;
    };
    // The variable is one string, so it is split into words here much as a shell would do it:
    // quotes may begin in the middle of a word, as in --charset='Win-1251 full', and a backslash
    // keeps the next character. It may hold settings only; files, -- and --help are refused, and
    // each refusal names VELLUMIN so the user knows where to look.
    const Row rows[] = {
        {"blanks of any kind between words", "  --charset\tauto \n +2 ", settings_of(ViewerCharset::Auto, 2), ""},
        {"single quotes", "--search 'two words'", settings_of(ViewerCharset::Auto, 1, U"two words"), ""},
        {"double quotes with an escaped quote", R"(--search "say \"hi\"")", settings_of(ViewerCharset::Auto, 1, U"say \"hi\""),
         ""},
        {"a backslash keeps a blank", R"(--search two\ words)", settings_of(ViewerCharset::Auto, 1, U"two words"), ""},
        {"a quoted name with a blank", "--charset='Win-1251 full'", settings_of(ViewerCharset::Win1251, 1), ""},
        {"an unclosed quote", "--search 'two words", PLAIN, "vellumin: VELLUMIN: a quote is not closed"},
        {"--help is no setting", "--help", PLAIN, "vellumin: VELLUMIN: --help is not a setting"},
        {"-- is no setting", "-- +2", PLAIN, "vellumin: VELLUMIN: -- is not a setting"},
        {"a file is no option", "+2 a.mrc", PLAIN, "vellumin: VELLUMIN: \"a.mrc\" is not an option"},
        {"an unknown option", "--colour blue", PLAIN, "vellumin: VELLUMIN: unknown option --colour"},
        {"a bad value", "--record x", PLAIN, "vellumin: VELLUMIN: \"x\" is not a record number (1 or more)"},
        {"a value missing", "--search", PLAIN, "vellumin: VELLUMIN: --search needs a value: TEXT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SettingsSources sources{"", row.variable};
        const Invocation got = read_invocation({"vellumin", "a.mrc"}, sources);
        EXPECT_EQ(got.problem, row.problem);
        // The expected problem also chooses the expected action: an empty one means that the words
        // are accepted.
        EXPECT_EQ(got.action, row.problem.empty() ? Action::View : Action::Refused);
        if (row.problem.empty()) {
            EXPECT_TRUE(got.settings == row.settings);
        }
    }
}

TEST(Options, WhereTheSettingsFileIs) {
    struct Row {
        const char* name;
        const char* xdg_config_home;
        const char* home;
        std::string path;
    };
    // The two values are passed in, so the test need not change its own environment; nullptr
    // stands for a variable that is not set. A relative XDG_CONFIG_HOME is passed over, as the XDG
    // rules ask, and does not depend on the current directory. An empty path means that there is
    // no settings file to look for.
    const Row rows[] = {
        {"XDG_CONFIG_HOME first", "/x/conf", "/home/u", "/x/conf/vellumin/config"},
        {"unset: in the home", nullptr, "/home/u", "/home/u/.config/vellumin/config"},
        {"empty: in the home", "", "/home/u", "/home/u/.config/vellumin/config"},
        {"a relative one is not used", "conf", "/home/u", "/home/u/.config/vellumin/config"},
        {"no home either: none", nullptr, nullptr, ""},
        {"an empty home: none", nullptr, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(settings_file_path(row.xdg_config_home, row.home), row.path);
    }
}

// --copy-limit takes bytes or a number of KiB to TiB; what a message says of a
// size is the unit it was given in when it is whole.
TEST(Options, CopyLimitSizes) {
    struct Row {
        const char* value;
        std::int64_t limit;  // 0: refused
        const char* told;    // size_text of the limit
    };
    // A size is told in the largest unit that divides it: 2048M becomes 2 GiB, while 1536 is one
    // and a half KiB and stays in bytes. 8388607T is 2^63 - 2^40 and still fits; one T more is
    // 2^63, just past the largest signed value. The 64-bit constants are needed because shifts
    // such as 7 << 30 don't fit an int.
    const Row rows[] = {
        {"100", 100, "100 bytes"},
        {"1", 1, "1 byte"},
        {"1536", 1536, "1536 bytes"},
        {"1k", 1024, "1 KiB"},
        {"3M", 3 << 20, "3 MiB"},
        {"2048M", std::int64_t{2} << 30, "2 GiB"},
        {"7g", std::int64_t{7} << 30, "7 GiB"},
        {"8T", std::int64_t{8} << 40, "8 TiB"},
        {"8388607T", std::int64_t{8388607} << 40, "8388607 TiB"},
        {"0", 0, nullptr},
        {"8388608T", 0, nullptr},  // past 64 bits
        {"99999999999999999999", 0, nullptr},
        {"M", 0, nullptr},
        {"1.5G", 0, nullptr},
        {"1GB", 0, nullptr},
        {"1P", 0, nullptr},
        {"-1", 0, nullptr},
        {"1 G", 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const Invocation got = read_invocation({"vellumin", "--copy-limit", row.value, "a.mrc"}, {});
        // Zero can mark the refused rows because 0 is itself a size that is refused, so no
        // accepted row needs it.
        if (row.limit == 0) {
            EXPECT_EQ(got.action, Action::Refused);
            EXPECT_EQ(got.problem, std::string("vellumin: \"") + row.value +
                                       "\" is not a size (bytes, or a number with K, M, G or T)");
        } else {
            // A failure here ends the test at once, before settings that were never properly read
            // are compared.
            ASSERT_EQ(got.action, Action::View) << got.problem;
            EXPECT_EQ(got.settings.copy_limit, row.limit);
            EXPECT_EQ(size_text(row.limit), row.told);
        }
    }
    // Without the option the limit is 4 GiB.
    EXPECT_EQ(read_invocation({"vellumin", "a.mrc"}, {}).settings.copy_limit, std::int64_t{4} << 30);
}

// Builds what the help should say from the same table that the help is made from, so a new option
// is covered without a new row here.
TEST(Options, HelpNamesEveryOptionWithinEightyColumns) {
    const std::string help = options_help();
    for (const OptionRow& option : OPTION_TABLE) {
        SCOPED_TRACE(option.long_form);
        // Puts together the forms as the help prints them: the short form and a comma if there is
        // one, the long form, then the name of the value if it takes one, as in "--charset NAME".
        std::string forms = option.long_form;
        if (option.argument != nullptr) forms += std::string(" ") + option.argument;
        if (option.short_form != nullptr) forms = std::string(option.short_form) + ", " + forms;
        // The two blanks before and the one after tie the match to the whole column, so a form
        // that is only the start of a longer one doesn't pass.
        EXPECT_NE(help.find("  " + forms + " "), std::string::npos);
        EXPECT_NE(help.find(option.help), std::string::npos);
        if (option.setting != nullptr) {
            EXPECT_NE(help.find(option.setting), std::string::npos);
        }
    }
    for (int i = 0; i < VIEWER_CHOICES; ++i) {
        std::string label = VIEWER_LABELS[i];
        // Drops the label's first two characters and the blanks that pad its end. If the last
        // character that is not a blank is at index 4, the length is 4 - 1 = 3, which takes
        // indexes 2 to 4.
        label = label.substr(2, label.find_last_not_of(' ') - 1);
        EXPECT_NE(help.find(label), std::string::npos) << label;
    }
    std::size_t start = 0;
    // Walks the text from one line end to the next; words after the last line end would not be
    // measured, so the help has to end its last line.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        // The width is what display_width gives, not the number of bytes, and 79 leaves the last
        // of the eighty columns free. The line itself is printed on failure.
        EXPECT_LE(display_width(help.substr(start, end - start)), 79) << help.substr(start, end - start);
    }
}

}  // namespace
}  // namespace vellumin::test
