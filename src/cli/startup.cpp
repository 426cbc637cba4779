// Program start: the argument, the output file's state, the input file and its
// facts, the main screen, the format check, then the scan and the command loop.
// Failures before the screen exists go to standard output as plain lines; later
// ones go to a message box. Every way out after the main screen puts it back.
#include "cli/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "batch/check_batch.h"
#include "batch/convert_batch.h"
#include "batch/find_batch.h"
#include "batch/profile_batch.h"
#include "dialogs/dialogs.h"
#include "platform/file_facts.h"
#include "platform/unicode_text.h"
#include "records/input_open.h"
#include "records/record_opening.h"
#include "screen/main_screen.h"
#include "screen/text_fit.h"
#include "text/messages.h"
#include "viewer/key_table.h"
#include "viewer/scan_progress.h"
#include "viewer/session.h"

namespace vellumin {

namespace {

// The absolute directory the file lies in and its base name.
void locate_input(const std::string& path, std::string& dir, std::string& base) {
    std::string::size_type slash = path.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    base = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (realpath(parent.c_str(), resolved) != nullptr) {
        dir = resolved;
    } else {
        dir = parent;
    }
    if (dir.empty() || dir.back() != '/') dir += '/';
}

constexpr const char* USAGE_HELP =
    "Usage: vellumin [OPTIONS] FILE\n"
    "       vellumin [OPTIONS] -   read the records from standard input\n"
    "       vellumin (--find QUERY | --text TEXT) [--count] [--charset NAME] FILE...|-\n"
    "       vellumin --to FORMAT [--find QUERY] [--charset NAME] FILE...|-\n"
    "       vellumin --check [--summary] [--strict] FILE...|-\n"
    "       vellumin --profile [--json] [--find QUERY] [PLACE] FILE...|-\n"
    "\n"
    "Shows a file of MARC records (ISO 2709: USMARC, UNIMARC, RUSMARC; or MARCXML,\n"
    "MARC-in-JSON, .mrk), plain or gzip-compressed, one record at a time in a\n"
    "terminal of 80 x 20 or more.\n"
    "With --find it shows nothing: it writes the records that match QUERY (a query\n"
    "or a text, as F7 takes them) to standard output, and its exit status is 0\n"
    "when one matched, 1 when none did, 2 on an error.\n"
    "With --check it holds every record to the field schema of its flavour and\n"
    "prints a line per warning and per damaged record, with the record's number\n"
    "and 001; its exit status is 0 when the file is clean, 1 when anything was\n"
    "found, 2 on an error.\n"
    "Given several files, a batch run reads them in turn, as grep does: the\n"
    "records of each in order, --count and --check lines naming the file; its\n"
    "status is 2 when a file failed, else as for all the files' records together.\n"
    "\n";

constexpr const char* HELP_END =
    "A file named like an option is given after -- or as ./--help. See vellumin(1).\n";

void show_not_marc(Session& session) { tell_user(session.platform, messages::NOT_MARC, session.in_name); }

// The room a file's name gets in a message that says more after it.
constexpr std::size_t NAME_ROOM_IN_LONG_MESSAGE = 24;

// Tells a problem of the input's reading on the main screen: the name is
// shortened where the message says more after it.
void tell_input_problem(Session& session, const InputProblem& problem) {
    Platform& platform = session.platform;
    const std::string name = shorten_middle(session.in_name, NAME_ROOM_IN_LONG_MESSAGE);
    switch (problem.kind) {
    case InputProblem::Kind::None:
        return;
    case InputProblem::Kind::Message:
        tell_user(platform, problem.message.c_str(), problem_subject(problem, session.in_name));
        return;
    case InputProblem::Kind::NoReader:
        message_box(platform, fill_message(messages::CANNOT_CONVERT, {name, problem.detail}).c_str());
        return;
    case InputProblem::Kind::Broken: {
        // The line and the count of records read stay whole; what is wrong
        // there takes the room that is left.
        const std::string line = std::to_string(problem.line);
        const std::string read = std::to_string(problem.records);
        const std::string bare = fill_message(messages::INPUT_BROKEN, {name, line, read, ""});
        const auto used = static_cast<std::size_t>(display_width(bare));
        const std::string what = shorten_end(problem.detail, used < MESSAGE_WIDTH ? MESSAGE_WIDTH - used : 0);
        message_box(platform, fill_message(messages::INPUT_BROKEN, {name, line, read, what}).c_str());
        return;
    }
    }
}

// Ends the run after the main screen was drawn: the screen goes back to plain.
int finish(Session& session, int code) {
    session.record_shown = false;
    restore_screen(session.platform);
    return code;
}

}  // namespace

bool output_is_input(const Session& session) {
    if (session.in_name == session.out_name) return true;
    struct stat out_st {};
    struct stat in_st {};
    if (stat(session.out_name.c_str(), &out_st) != 0) return false;
    if (!session.file.stream.is_open() || fstat(session.file.stream.fd(), &in_st) != 0) return false;
    return out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino;
}

std::optional<int> index_input(Session& session) {
    switch (build_index(session)) {
    case WorkEnd::Escaped:
        return 0;
    case WorkEnd::ReadFailed:
        tell_user(session.platform, messages::READ_FAILED, session.in_name);
        if (session.file.record_count == 0) return 1;
        return std::nullopt;
    case WorkEnd::Done:
        break;
    }
    if (session.file.record_count == 0) {
        show_not_marc(session);
        return 1;
    }
    return std::nullopt;
}

int run_viewer(const std::vector<std::string>& args, const std::function<Platform&()>& open_platform,
               std::FILE* out, const std::function<bool()>& terminal_ready, const RunEnvironment& environment) {
    const Invocation invocation = read_invocation(args, environment.settings);
    switch (invocation.action) {
    case Invocation::Action::NoFile:
        std::fputs(console_line(messages::USAGE).c_str(), out);
        std::fflush(out);
        return 1;
    case Invocation::Action::Refused: {
        std::FILE* err = environment.err != nullptr ? environment.err : out;
        std::fprintf(err, "%s\n", visible_text(invocation.problem).c_str());
        std::fflush(err);
        return EXIT_BAD_SETTING;
    }
    case Invocation::Action::Help:
        std::fputs(USAGE_HELP, out);
        std::fputs(options_help().c_str(), out);
        std::fputs("\n", out);
        std::fputs("Keys:\n", out);
        for (const std::string& line : key_help_lines()) std::fprintf(out, line.empty() ? "\n" : "  %s\n", line.c_str());
        std::fputs("\n", out);
        std::fputs(HELP_END, out);
        std::fflush(out);
        return 0;
    case Invocation::Action::Version:
        std::fprintf(out, "vellumin %s\n", VELLUMIN_VERSION);
        std::fflush(out);
        return 0;
    case Invocation::Action::Find:
        // No terminal: the records go to out, the problems to standard error.
        return run_find(batch_request(invocation), out, environment.err != nullptr ? environment.err : stderr);
    case Invocation::Action::Convert:
        return run_conversion(batch_request(invocation), out, environment.err != nullptr ? environment.err : stderr);
    case Invocation::Action::Check: {
        SchemaShelf shelf;
        if (environment.schema_paths) shelf.paths = *environment.schema_paths;
        return run_check(batch_request(invocation), shelf, out, environment.err != nullptr ? environment.err : stderr);
    }
    case Invocation::Action::Profile: {
        SchemaShelf shelf;
        if (environment.schema_paths) shelf.paths = *environment.schema_paths;
        return run_profile(batch_request(invocation), shelf, out, environment.err != nullptr ? environment.err : stderr);
    }
    case Invocation::Action::View:
        break;
    }
    // Without a terminal to show it on, the input is not even opened.
    if (terminal_ready && !terminal_ready()) return 1;

    const bool from_stdin = invocation.file == STDIN_ARGUMENT;
    const std::string in_name = from_stdin ? messages::STDIN_NAME : invocation.file;

    // Open the input before anything else touches the terminal, so that the
    // failures can be told on the console. Input that cannot be read in place
    // gets its temporary copy now, while failing is still a plain line on the
    // console; so does input that may need converting: records of another
    // format, or a copy of unknown content.
    InputHandles handles;
    if (const InputProblem refused = open_record_file(invocation.file, handles)) {
        std::fputs(console_line(refused.message.c_str(), problem_subject(refused, in_name)).c_str(), out);
        std::fflush(out);
        return 1;
    }

    Platform& platform = open_platform();
    Session session(platform);
    session.in_name = in_name;
    if (environment.schema_paths) session.schemas.paths = *environment.schema_paths;
    session.start = invocation.settings;
    take_input(session.file, handles);
    if (from_stdin) {
        session.file_base = in_name;
    } else {
        locate_input(in_name, session.file_dir, session.file_base);
    }
    if (output_is_input(session)) {
        session.out_state = OutputState::IsInput;
    } else {
        session.out_state =
            posix_directory_entry(session.out_name) == EntryCheck::Exists ? OutputState::Exists : OutputState::New;
    }
    session.file_date = posix_file_date(session.file.stream.fd());

    draw_main_screen(platform, session.file_dir, session.file_base);
    // From here on a new size of the screen draws it again.
    const ScreenBackdrop backdrop(session);

    InputReading reading;
    reading.bounds.most_bytes = session.start.copy_limit;
    reading.copy_sink = copy_window_sink(platform);
    reading.convert_sink = convert_window_sink(platform);
    reading.note = [&session](const InputProblem& met) { tell_input_problem(session, met); };
    reading.format = session.start.format;
    const InputRead read = read_record_file(session.file, handles, reading);
    session.source_format = read.source_format;
    switch (read.end) {
    case InputEnd::Escaped:
        return finish(session, 0);
    case InputEnd::Failed:
        tell_input_problem(session, read.problem);
        return finish(session, 1);
    case InputEnd::Empty:
        show_not_marc(session);
        return finish(session, 1);
    case InputEnd::Ready:
        break;
    }
    session.format_guessed = read.format_guessed;
    // The first leader's flavour until a record is read; each record read
    // then decides its own (marc/flavour.h), unless --format gave one.
    if (session.file.record) {
        session.flavour = {session.file.record->format, session.start.format ? FlavourReason::Given : FlavourReason::EntryMap};
    }

    if (const std::optional<int> code = index_input(session)) return finish(session, *code);

    command_loop(session);

    record_free(session.file.record);
    session.file.index.index_slots.clear();
    session.file.index.index_slots.shrink_to_fit();
    int code = session.file.stream.close() ? 0 : 1;
    return finish(session, code);
}

}  // namespace vellumin
