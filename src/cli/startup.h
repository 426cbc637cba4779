// The start of a run: the arguments and settings read, then --help, --version,
// a batch run (batch/) or the viewer on the file named, opened, copied or
// converted when it must be, and indexed before its command loop.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "platform/platform.h"
#include "schema/schema_shelf.h"
#include "viewer/session.h"

namespace vellumin {

// What a run reads beside its arguments: where its settings come from (none
// unless given) and where an option that is not understood is told (out
// unless given).
struct RunEnvironment {
    SettingsSources settings;
    std::FILE* err = nullptr;
    // Where the schemas are read from, when not where they are installed.
    std::optional<SchemaPaths> schema_paths;
};

// Start-up to the end of the run; returns the exit code. open_platform is called
// once, after the checks that report on standard output (out), when the screen is
// first needed. terminal_ready, when given, is asked before the input is opened
// whether there is a terminal to show it on; when there is none it has told the
// user so, and the run ends with exit code 1.
int run_viewer(const std::vector<std::string>& args, const std::function<Platform&()>& open_platform,
               std::FILE* out, const std::function<bool()>& terminal_ready = {},
               const RunEnvironment& environment = {});

// The index scan of the input at start-up, and what the user is told when it
// ends the run or could not read the whole file: the exit code when the run
// ends here, nothing when there are records to show.
std::optional<int> index_input(Session& session);
// Whether out_name names the input file: by name or by file identity.
bool output_is_input(const Session& session);

}  // namespace vellumin
