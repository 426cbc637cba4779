// vellumin FILE: view a file of MARC records in the terminal.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/session.h"
#include "platform/terminal/terminal_platform.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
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
        });
    terminal.reset();  // gives the terminal back before the process ends
    return code;
}
