// vellumin FILE: view a file of MARC records in the terminal.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/startup.h"
#include "platform/terminal/terminal_platform.h"
#include "viewer/session.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // The defaults of the settings: the only place the process environment
    // is read for them, so every other caller of run_viewer starts plain.
    vellumin::RunEnvironment environment;
    environment.settings.settings_file =
        vellumin::settings_file_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (const char* options = std::getenv("VELLUMIN")) environment.settings.options_variable = options;
    environment.err = stderr;
    std::unique_ptr<vellumin::TerminalPlatform> terminal;
    int code = vellumin::run_viewer(
        args,
        [&terminal]() -> vellumin::Platform& {
            terminal = std::make_unique<vellumin::TerminalPlatform>();
            return *terminal;
        },
        stdout,
        []() {
            std::string problem = vellumin::TerminalPlatform::terminal_problem();
            if (problem.empty()) return true;
            std::fprintf(stderr, "%s\n", problem.c_str());
            return false;
        },
        environment);
    terminal.reset();  // gives the terminal back before the process ends
    return code;
}
