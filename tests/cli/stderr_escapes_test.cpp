// What the program writes for a terminal to show, outside the screen: every
// line on standard error (a batch run's problems, a refused option or setting),
// the lines before the screen and --check's lines. Whatever it quotes (a file name, a query, a value of an
// option, of the settings file or of VELLUMIN, a record's text) shows its
// control bytes as escapes, so nothing quoted can steer the terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/startup.h"
#include "support/program/app_fixture.h"
#include "support/program/caught_output.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

// The control bytes a terminal acts on, beside the line ends the program writes.
bool holds_a_control(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || byte == 0x9B) return true;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
    }
    return false;
}

class StderrEscapes : public ViewerRun {};

TEST_F(StderrEscapes, WhatIsQuotedShowsItsControlBytesAsEscapes) {
    SchemaPaths schemas;
    schemas.marc21 = write_file("schema.json", TITLE_SCHEMA).string();
    std::string damaged = titled_record("broken");
    damaged[28] = 'X';
    write_file("dam\x1b]0;owned\x07.mrc", titled_record("sound") + damaged);
    write_file("checked.mrc", marc_record({{"001", "id\x1b[2J\xc2\x9b\x9b"}, {"245", "3 \x1f" "aT"}}));
    write_file("con\x1b" "fig", "nonsense\n");
    write_file("charset.conf", "charset = \xc2\x9b\n");
    const std::string settings_dir = dir().string();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string settings_file;                 // its name in the directory; none when empty
        std::optional<std::string> variable;       // VELLUMIN
        bool on_out;                               // the line goes to standard output
        std::string line;                          // a line of what is written
    };
    const Row rows[] = {
        {"a file name in a batch run's problem", {"--find", "245", "\x1b[2Jnope.mrc"}, "", std::nullopt, false,
         "vellumin: Can't find the file \\x1b[2Jnope.mrc\n"},
        {"a file name in the damaged count", {"--count", "--find", "245", "dam\x1b]0;owned\x07.mrc"}, "", std::nullopt,
         false, "vellumin: dam\\x1b]0;owned\\x07.mrc: 1 damaged record left out: no query matches a damaged record\n"},
        {"a file name in --to's count", {"--to", "json", "dam\x1b]0;owned\x07.mrc"}, "", std::nullopt, false,
         "vellumin: dam\\x1b]0;owned\\x07.mrc: 1 damaged record left out\n"},
        {"the query under a bad query, the caret under the escapes", {"--find", "245$a:\x1b[31m and", "x.mrc"}, "",
         std::nullopt, false, "  245$a:\\x1b[31m and\n" + std::string(2 + 18, ' ') + "^\n"},
        {"a value of an option", {"--to", "\x1b[31m", "x.mrc"}, "", std::nullopt, false,
         "vellumin: no format named \"\\x1b[31m\"; the formats are "},
        {"a search text with a raw CSI", {"--search", "a\x9b" "2J", "x.mrc"}, "", std::nullopt, false,
         "vellumin: the search text \"a\xef\xbf\xbd" "2J\" is not UTF-8\n"},
        {"a search text with CSI in UTF-8", {"--search", "a\xc2\x9b" "2J", "x.mrc"}, "", std::nullopt, false,
         "vellumin: the search text \"a\\u009b2J\" holds a control character\n"},
        {"a value of the settings file", {"x.mrc"}, "charset.conf", std::nullopt, false,
         "line 1: no conversion named \"\\u009b\"; the names are "},
        {"the settings file's name", {"x.mrc"}, "con\x1b" "fig", std::nullopt, false,
         "con\\x1bfig line 1: not a line of the form name = value\n"},
        {"a word of VELLUMIN", {"x.mrc"}, "", std::string("--colour\x9b\x1b[0m"), false,
         "vellumin: VELLUMIN: unknown option --colour\\x9b\\x1b[0m\n"},
        {"a second file named to the viewer", {"x.mrc", "\x1b[2J"}, "", std::nullopt, false,
         "vellumin: one file is viewed at a time: \"\\x1b[2J\" is one too many"},
        {"a file name in a line before the screen", {"\x1b[2Jnope.mrc"}, "", std::nullopt, true,
         "Can't find the file \\x1b[2Jnope.mrc\n"},
        {"--check's lines: a record's 001", {"--check", "checked.mrc"}, "", std::nullopt, true,
         "record 1, 001 id\\x1b[2J\\u009b\\x9b: 245 ind1: indicator value \"3\" is not defined (0, 1)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunEnvironment environment;
        if (!row.settings_file.empty()) environment.settings.settings_file = settings_dir + "/" + row.settings_file;
        environment.settings.options_variable = row.variable;
        environment.schema_paths = schemas;
        std::vector<std::string> args = {"vellumin"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const BatchRun run = caught_output([&](std::FILE* out, std::FILE* err) {
            environment.err = err;
            return run_viewer(
                args, [this]() -> Platform& { return platform; }, out, {}, environment);
        });
        const std::string& written = row.on_out ? run.out : run.err;
        EXPECT_NE(written.find(row.line), std::string::npos) << written;
        EXPECT_FALSE(holds_a_control(run.err)) << run.err;
        EXPECT_FALSE(holds_a_control(run.out)) << run.out;
    }
}

}  // namespace
}  // namespace vellumin::test
