// The options of a run: one table of them, from which --help is made and against
// which the manual is checked; the settings file and the VELLUMIN variable,
// which give defaults for the same settings; and the reading of the three into
// the settings a run starts with. The settings file counts least, then
// VELLUMIN, then the command line. Nothing here prints: a problem comes back as
// the line to tell the user.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_request.h"
#include "batch/exit_status.h"
#include "viewer/start_settings.h"

namespace vellumin {

enum class OptionId {
    Charset, Order, View, Format, Record, Search, CopyLimit, Find, Text, Count, To, Check, Summary, Strict, Lenient, Profile,
    Json, Help, Version, EndOfOptions
};

struct OptionRow {
    OptionId id;
    const char* short_form;  // "-h", "+N"; nullptr when there is none
    const char* long_form;   // "--charset"
    const char* argument;    // what the option takes, as --help names it; nullptr when nothing
    const char* setting;     // its name in the settings file; nullptr: the command line only
    const char* help;        // what it does, for --help
};

inline constexpr std::array<OptionRow, 20> OPTION_TABLE = {{
    {OptionId::Charset, nullptr, "--charset", "NAME", "charset",
     "read texts with the conversion NAME of F8, in any case:"},
    {OptionId::Order, nullptr, "--order", "ORDER", "order",
     "fields and subfields: stored (as held) or sorted (o)"},
    {OptionId::View, nullptr, "--view", "VIEW", "view", "the text view: fields (by subfield) or lines (v)"},
    {OptionId::Format, nullptr, "--format", "FLAVOUR", "format",
     "read every record as marc21, unimarc or rusmarc"},
    {OptionId::Record, "+N", "--record", "N", "record", "start at record N"},
    {OptionId::Search, nullptr, "--search", "TEXT", "search", "start on the first record that holds TEXT, as F7 finds it"},
    {OptionId::CopyLimit, nullptr, "--copy-limit", "SIZE", "copy-limit",
     "stop copying a pipe or gzip input past SIZE bytes,"},
    {OptionId::Find, nullptr, "--find", "QUERY", nullptr,
     "write the records QUERY matches to standard output"},
    {OptionId::Text, nullptr, "--text", "TEXT", nullptr, "the same for the records holding the plain text TEXT"},
    {OptionId::Count, nullptr, "--count", nullptr, nullptr, "with --find: print how many records match instead"},
    {OptionId::To, nullptr, "--to", "FORMAT", nullptr, "write the records (with --find, the matches) to standard"},
    {OptionId::Lenient, nullptr, "--lenient", nullptr, nullptr,
     "with --find or --to: damaged records' readable fields too"},
    {OptionId::Check, nullptr, "--check", nullptr, nullptr, "print the rule warnings and damaged records of the files"},
    {OptionId::Summary, nullptr, "--summary", nullptr, nullptr, "with --check: count the warnings by kind and place"},
    {OptionId::Strict, nullptr, "--strict", nullptr, nullptr, "with --check: warn of codes the format's users add too"},
    {OptionId::Profile, nullptr, "--profile", nullptr, nullptr,
     "print the counts of each tag and subfield;"},
    {OptionId::Json, nullptr, "--json", nullptr, nullptr, "with --profile: print one JSON document instead"},
    {OptionId::Help, "-h", "--help", nullptr, nullptr, "print this help and exit"},
    {OptionId::Version, "-V", "--version", nullptr, nullptr, "print the version and exit"},
    {OptionId::EndOfOptions, nullptr, "--", nullptr, nullptr, "end the options: what follows are files"},
}};

// Where the defaults come from. Both empty: there are none.
struct SettingsSources {
    std::string settings_file;                    // the path; empty: no file to read
    std::optional<std::string> options_variable;  // the value of VELLUMIN when it is set
};

// $XDG_CONFIG_HOME/vellumin/config, or ~/.config/vellumin/config when that
// variable is unset, empty or not an absolute path; empty without a home.
std::string settings_file_path(const char* xdg_config_home, const char* home);

struct Invocation {
    enum class Action { View, Help, Version, NoFile, Refused, Find, Convert, Check, Profile };
    Action action = Action::View;
    StartSettings settings;
    std::string file;     // View, Find, Convert, Check, Profile: the first file named, "-" for standard input
    // Find, Convert, Check, Profile: every file named, in order (the viewer takes one).
    std::vector<std::string> files;
    std::string problem;  // Refused: the line to tell, "vellumin: ..." without a newline
    BatchRequest batch;   // Find, Convert, Check, Profile
};

// The command line (args[0] is the program) over the defaults of sources. A
// missing settings file is no problem; one that cannot be read is. -h and -V
// are answered without reading the defaults, and so are --find and --check,
// which read the command line alone. The arguments that are not options name
// the files: a batch run takes them all, in order; the viewer is refused more
// than one.
Invocation read_invocation(const std::vector<std::string>& args, const SettingsSources& sources);

// What invocation asks a batch run for: its request, with the files named and
// the copy limit of its settings.
inline BatchRequest batch_request(const Invocation& invocation) {
    BatchRequest request = invocation.batch;
    request.files = invocation.files;
    request.copy_limit = invocation.settings.copy_limit;
    request.format = invocation.settings.format;
    return request;
}

// The options part of --help: one line or more per row of OPTION_TABLE, then
// where the settings file is and what it holds.
std::string options_help();

}  // namespace vellumin
