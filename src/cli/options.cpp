// Reading the options: the settings file's lines, the words of VELLUMIN and the
// command line all become (option, value) pairs first (what is wrong with one
// is a message of text/messages.h), and the values are then
// checked and applied in that order, so a later source overrides an earlier one
// setting by setting. The words are read by hand rather than with getopt_long:
// "+N" is no getopt option, the same reading serves VELLUMIN's words, and
// getopt keeps its place and prints its complaints in globals of its own.
#include "cli/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "dialogs/dialogs.h"
#include "marc/flavour.h"
#include "platform/unicode_text.h"
#include "profile/profile.h"
#include "text/messages.h"

namespace vellumin {

namespace {

constexpr const char* PROGRAM = "vellumin";
constexpr const char* OPTIONS_VARIABLE = "VELLUMIN";
constexpr const char* SETTINGS_FILE_IN_CONFIG = "/vellumin/config";  // below the configuration directory
constexpr const char* NOT_A_PLAIN_FILE = "it is not a plain file";  // why a FIFO or a device is not read
// A few settings take a few lines: a file larger than this is a mistake (a
// log or a dump put in its place), not read whole into memory.
constexpr std::int64_t MOST_SETTINGS_BYTES = 1 << 20;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The F8 label without the blanks around it.
std::string charset_label(int index) {
    std::string name = VIEWER_LABELS[index];
    name.erase(0, name.find_first_not_of(' '));
    // For a label of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // result is an empty string.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

std::string format_names() {
    std::string names;
    for (const ExportFormatRow& row : EXPORT_FORMATS) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

// Lists the labels in index order, the order in which apply tries them, so the message names
// exactly the words that --charset accepts.
std::string charset_names() {
    std::string names;
    for (int i = 0; i < VIEWER_CHOICES; ++i) names += (i == 0 ? "" : ", ") + charset_label(i);
    return names;
}

// Folds ASCII letters only, whatever the locale; any other byte, such as part of a UTF-8
// character, has to be the same on both sides.
bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Whole words only: no abbreviations and no bundled short options. A short form that does not
// begin with "-" is passed over, because read_words handles words with "+" itself. Null means
// unknown.
const OptionRow* option_named(const std::string& word) {
    for (const OptionRow& option : OPTION_TABLE) {
        if (word == option.long_form || (option.short_form != nullptr && option.short_form[0] == '-' && word == option.short_form)) {
            return &option;
        }
    }
    return nullptr;
}

// Meant for ids that are in the table; one that is not there gets the first row, so the reference
// is valid but names another option.
const OptionRow& option_of(OptionId id) {
    for (const OptionRow& option : OPTION_TABLE) {
        if (option.id == id) return option;
    }
    return OPTION_TABLE[0];
}

// One value given for an option, with where it was given for the messages.
struct Given {
    // Points at a row of OPTION_TABLE rather than at a copy, so a Given can be moved between lists
    // and the pointer stays good.
    const OptionRow* option;
    // Empty both for an option that takes no argument and for one given as "--name="; apply
    // refuses the second.
    std::string value;
    std::string where;  // "" for the command line
};

// The line to tell: the program, where, and the problem.
std::string told(const std::string& where, const std::string& problem) {
    // told("VELLUMIN", p) gives "vellumin: VELLUMIN: p", and with an empty where just "vellumin:
    // p".
    return std::string(PROGRAM) + ": " + (where.empty() ? "" : where + ": ") + problem;
}

// Check problem first: when it is set, given and files hold just what came before the faulty word.
struct ReadWords {
    std::vector<Given> given;
    std::vector<std::string> files;  // the words that are no options, in order
    std::string problem;             // the first one met, said whole
};

// Options and their values from a list of words. From VELLUMIN (settings_only)
// every word must be a setting's option.
ReadWords read_words(const std::vector<std::string>& words, std::size_t first, const std::string& where,
                     bool settings_only) {
    ReadWords read;
    bool options_ended = false;
    // The loop condition ends the reading at the first problem, which is why each case below can
    // set it and simply continue.
    for (std::size_t i = first; i < words.size() && read.problem.empty(); ++i) {
        const std::string& word = words[i];
        // A lone "-" or "+" and an empty word are not options but files, and so is every word once
        // "--" has been met.
        const bool option_like = !options_ended && word.size() > 1 && (word[0] == '-' || word[0] == '+');
        if (!option_like) {
            if (settings_only) {
                read.problem = told(where, fill_message(messages::NOT_AN_OPTION, {quoted(word)}));
            } else {
                read.files.push_back(word);
            }
            continue;
        }
        const OptionRow* option = nullptr;
        std::string value;
        bool has_value = false;
        // "+120" becomes the record option with the value "120". What follows the plus is not
        // checked here: apply refuses "+abc" as a record number.
        if (word[0] == '+') {
            option = &option_of(OptionId::Record);
            value = word.substr(1);
            has_value = true;
        } else {
            // Only a "--" word can carry its value after "=". For a short option equals is npos,
            // so substr takes the whole word and "-x=y" is looked up as it stands.
            const std::string::size_type equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
            option = option_named(word.substr(0, equals));
            if (option == nullptr) {
                read.problem = told(where, fill_message(messages::UNKNOWN_OPTION, {word.substr(0, equals)}));
                continue;
            }
            if (equals != std::string::npos) {
                // "--name=" counts as having a value, an empty one, so the next word is not taken
                // in its place.
                value = word.substr(equals + 1);
                has_value = true;
            }
        }
        // A row without a setting name is for the command line alone, so VELLUMIN may not hold it.
        if (settings_only && option->setting == nullptr) {
            read.problem = told(where, fill_message(messages::NOT_A_SETTING, {option->long_form}));
            continue;
        }
        if (option->argument == nullptr && has_value) {
            read.problem = told(where, fill_message(messages::TAKES_NO_VALUE, {option->long_form}));
            continue;
        }
        if (option->argument != nullptr && !has_value) {
            if (i + 1 == words.size()) {
                read.problem = told(where, fill_message(messages::NEEDS_VALUE, {option->long_form, option->argument}));
                continue;
            }
            // The next word is the value whatever it looks like, even "--" or something starting
            // with "-". Stepping i past it keeps it from being read again as an option or a file.
            value = words[++i];
        }
        // "--" leaves no entry in given, so the code that applies options does not meet it.
        if (option->id == OptionId::EndOfOptions) {
            options_ended = true;
            continue;
        }
        read.given.push_back({option, value, where});
    }
    return read;
}

// VELLUMIN's words: split at blanks; quotes (single or double) keep blanks in a
// word, and a backslash outside single quotes keeps the character after it.
bool split_variable(const std::string& text, std::vector<std::string>& words) {
    std::string word;
    // Kept apart from word being empty, so that a pair of quotes with nothing between them still
    // makes a word, an empty one.
    bool in_word = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < text.size()) {
                // Within double quotes a backslash lets a double quote into the word without
                // closing it; within single quotes the backslash is an ordinary character.
                word += text[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '\'' || c == '"') {
            // A quote opens or goes on with a word but does not end it: a"b c"d is the single word
            // ab cd.
            quote = c;
            in_word = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            // A backslash followed by a blank keeps the blank in the word. One at the very end of
            // the text has nothing to keep and falls through to be taken as itself.
            word += text[++i];
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    // A quote still open refuses the whole text; words may then hold the words before it, which
    // the caller does not use.
    if (quote != 0) return false;
    if (in_word) words.push_back(word);
    return true;
}

// Takes "\r" too, so a file with CRLF line ends reads the same. "  name \r" starts at 2 and ends
// at 5, which gives 5 + 1 - 2 = 4 characters.
std::string trimmed(const std::string& text) {
    const std::string::size_type start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t\r") + 1 - start);
}

// The settings file's lines as values; false with the problem said when one is
// not understood or the file cannot be read.
bool read_settings_file(const std::string& path, std::vector<Given>& given, std::string& problem) {
    // settings_file_path gives an empty path when the environment names no directory; that is a
    // run without a settings file, not a problem.
    if (path.empty()) return true;
    // Opened without blocking, so a FIFO put in its place cannot hold the start;
    // only a plain file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // No file, or a missing directory on the way to it, is the ordinary case and leaves given
        // as it was. Other failures, such as a refused permission, are told.
        if (errno == ENOENT || errno == ENOTDIR) return true;
        problem = told(path, fill_message(messages::SETTINGS_UNREADABLE, {std::strerror(errno)}));
        return false;
    }
    struct stat st {};
    std::string reason;
    // Asks about the open descriptor, not the path, so what is checked is the very file that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        reason = NOT_A_PLAIN_FILE;
    }
    // Read no further than one byte past the limit, so that a file that grows
    // while it is read is refused too.
    bool too_large = reason.empty() && st.st_size > MOST_SETTINGS_BYTES;
    std::string text;
    char buffer[4096];
    while (reason.empty() && !too_large) {
        // A read interrupted by a signal (EINTR) matches none of the branches and is tried again;
        // any other error sets reason and so ends the loop.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            too_large = static_cast<std::int64_t>(text.size()) > MOST_SETTINGS_BYTES;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
        }
    }
    ::close(fd);
    // Both refusals wait until after the close, so no return leaves the descriptor open. A file of
    // exactly the limit passes, since the tests are for more than it.
    if (too_large) {
        problem = told(path, fill_message(messages::SETTINGS_TOO_LARGE, {size_text(MOST_SETTINGS_BYTES)}));
        return false;
    }
    if (!reason.empty()) {
        problem = told(path, fill_message(messages::SETTINGS_UNREADABLE, {reason}));
        return false;
    }
    int line_number = 0;
    for (std::string::size_type start = 0; start < text.size();) {
        std::string::size_type end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1
        // and the loop ends.
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        // Counted before blank lines and comments are skipped, so the number in a message is the
        // one an editor shows.
        ++line_number;
        // "#" starts a comment only as the first character after blanks; further along it is part
        // of the name or value.
        if (line.empty() || line[0] == '#') continue;
        const std::string where = path + " line " + std::to_string(line_number);
        // Splits at the first "=", so a value may hold more of them: "a = b=c" gives the name "a"
        // and the value "b=c".
        const std::string::size_type equals = line.find('=');
        if (equals == std::string::npos) {
            problem = told(where, fill_message(messages::NOT_NAME_VALUE, {}));
            return false;
        }
        const std::string name = trimmed(line.substr(0, equals));
        const OptionRow* option = nullptr;
        for (const OptionRow& row : OPTION_TABLE) {
            if (row.setting != nullptr && name == row.setting) option = &row;
        }
        if (option == nullptr) {
            problem = told(where, fill_message(messages::UNKNOWN_SETTING, {quoted(name)}));
            return false;
        }
        // The value is not checked yet, not even for being empty; apply does that later and uses
        // where to point at this line.
        given.push_back({option, trimmed(line.substr(equals + 1)), where});
    }
    return true;
}

// Stops at the first bytes that are not UTF-8 and returns false, with out holding the characters
// before them, so out is to be used only on true. Empty text gives true and an empty out.
bool decode_utf8(const std::string& text, std::u32string& out) {
    out.clear();
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &c);
        // utf8proc_iterate gives the bytes it used, or a negative error; refusing 0 as well means
        // each pass shortens what is left and the loop has to end.
        if (used <= 0) return false;
        out += static_cast<char32_t>(c);
        bytes += used;
        left -= used;
    }
    return true;
}

// A size: digits, then K, M, G or T (in any case) for that many KiB to TiB.
std::optional<std::int64_t> parse_size(const std::string& text) {
    std::int64_t number = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before multiplying, as signed overflow is undefined. At 922337203685477580 a
        // further 7 gives INT64_MAX and passes; a further 8 makes the bound 922337203685477579 and
        // is refused.
        if (number > (INT64_MAX - (text[i] - '0')) / 10) return std::nullopt;
        number = number * 10 + (text[i] - '0');
    }
    if (i == 0) return std::nullopt;
    int shift = 0;
    if (i < text.size()) {
        static constexpr char UNITS[] = "kmgt";
        // strchr also finds the string's closing zero, so a zero byte in the text would count as a
        // unit without the *unit test on the next line. That line also refuses text after the
        // unit, as in "10MB".
        const char* unit = std::strchr(UNITS, text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i]);
        if (unit == nullptr || *unit == '\0' || i + 1 != text.size()) return std::nullopt;
        // The place in UNITS gives the shift: k is 10, m 20, g 30 and t 40, so "2k" is 2 << 10 =
        // 2048.
        shift = 10 * static_cast<int>(unit - UNITS + 1);
    }
    // Compares with the limit shifted down, since shifting number up first could overflow: with t
    // the largest number that passes is 8388607.
    if (number > (INT64_MAX >> shift)) return std::nullopt;
    return number << shift;
}

// Covers the C0 controls, DEL and the C1 controls; 0xA0, the no-break space, is let through.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Checks a value and sets it; the problem said when it is not one.
std::string apply(const Given& given, StartSettings& settings) {
    const std::string& value = given.value;
    // Names the option the way it was written: the long form for the command line and VELLUMIN,
    // the setting's name for a line of the settings file.
    const std::string name = given.where.empty() || given.where == OPTIONS_VARIABLE ? given.option->long_form
                                                                                     : given.option->setting;
    // Options without an argument have an empty value as well, so callers must handle those
    // themselves and not pass them on, as apply_batch and the --check loop do.
    if (value.empty()) return told(given.where, fill_message(messages::EMPTY_VALUE, {name}));
    switch (given.option->id) {
    case OptionId::Charset:
        for (int i = 0; i < VIEWER_CHOICES; ++i) {
            // The index of the label that matches is also the one viewer_at takes, so labels and
            // choices have to stay in the same order.
            if (same_ignoring_case(value, charset_label(i))) {
                settings.charset = viewer_at(i);
                return "";
            }
        }
        return told(given.where, fill_message(messages::NO_SUCH_CHARSET, {quoted(value), charset_names()}));
    case OptionId::Order:
        if (same_ignoring_case(value, "stored") || same_ignoring_case(value, "sorted")) {
            settings.order = same_ignoring_case(value, "stored") ? NodeOrder::Stored : NodeOrder::Sorted;
            return "";
        }
        return told(given.where, fill_message(messages::NO_SUCH_ORDER, {quoted(value)}));
    case OptionId::View:
        if (same_ignoring_case(value, "lines") || same_ignoring_case(value, "fields")) {
            settings.line_view = same_ignoring_case(value, "lines");
            return "";
        }
        return told(given.where, fill_message(messages::NO_SUCH_VIEW, {quoted(value)}));
    case OptionId::Format:
        // Set before it is tested: an unknown word leaves format empty, and the problem returned
        // makes the caller refuse the run.
        settings.format = flavour_of_option(value);
        if (settings.format) return "";
        return told(given.where, fill_message(messages::NO_SUCH_FLAVOUR, {quoted(value)}));
    case OptionId::Record: {
        std::int64_t number = 0;
        for (char c : value) {
            // The same overflow test as in parse_size. A sign, a blank or any other character that
            // is not a digit is refused as well.
            if (c < '0' || c > '9' || number > (INT64_MAX - (c - '0')) / 10) {
                return told(given.where, fill_message(messages::NOT_A_RECORD_NUMBER, {quoted(value)}));
            }
            number = number * 10 + (c - '0');
        }
        // Records are counted from 1, so "0" and "000" are refused although they are all digits.
        if (number < 1) return told(given.where, fill_message(messages::NOT_A_RECORD_NUMBER, {quoted(value)}));
        settings.record = number;
        return "";
    }
    case OptionId::Search: {
        std::u32string text;
        // The message quotes the value through valid_utf8, because the value itself has just been
        // found not to be valid and would be printed to a terminal.
        if (!decode_utf8(value, text)) return told(given.where, fill_message(messages::SEARCH_NOT_UTF8, {quoted(valid_utf8(value))}));
        for (char32_t c : text) {
            if (is_control(c)) return told(given.where, fill_message(messages::SEARCH_CONTROL, {quoted(valid_utf8(value))}));
        }
        // The limit is in terminal cells, not bytes: an accented letter of two bytes takes one
        // cell, while a wide character takes two.
        if (display_width(value) > SEARCH_FIELD_CELLS) {
            return told(given.where, fill_message(messages::SEARCH_TOO_LONG, {quoted(value), std::to_string(SEARCH_FIELD_CELLS)}));
        }
        settings.search = text;
        return "";
    }
    case OptionId::CopyLimit: {
        const std::optional<std::int64_t> size = parse_size(value);
        // Two refusals in one: text that is no size or overflows gives no value, and "0" gives a
        // size that would allow nothing.
        if (!size || *size < 1) return told(given.where, fill_message(messages::NOT_A_SIZE, {quoted(value)}));
        settings.copy_limit = *size;
        return "";
    }
    // These set nothing in the viewer's settings. They are listed instead of falling under a
    // default, so that a compiler can warn when a new id has no case here.
    case OptionId::Find:
    case OptionId::Text:
    case OptionId::Count:
    case OptionId::To:
    case OptionId::Check:
    case OptionId::Profile:
    case OptionId::Json:
    case OptionId::Summary:
    case OptionId::Strict:
    case OptionId::Lenient:
    case OptionId::Help:
    case OptionId::Version:
    case OptionId::EndOfOptions:
        break;
    }
    return "";
}

// A batch run's options, from the command line alone.
std::string apply_batch(const std::vector<Given>& given, Invocation& invocation) {
    BatchRequest& batch = invocation.batch;
    // Goes in command line order and stops at the first problem. An option given twice is checked
    // both times, and the later value replaces the earlier one.
    for (const Given& one : given) {
        switch (one.option->id) {
        case OptionId::Find:
        case OptionId::Text:
            if (one.value.empty()) return told("", fill_message(messages::EMPTY_VALUE, {one.option->long_form}));
            if (!decode_utf8(one.value, batch.find)) {
                return told("", fill_message(messages::FIND_NOT_UTF8, {quoted(valid_utf8(one.value))}));
            }
            batch.plain_text = one.option->id == OptionId::Text;  // the last of them counts
            break;
        case OptionId::Count:
            batch.count = true;
            break;
        case OptionId::Lenient:
            batch.lenient = true;
            break;
        // Nothing to store: read_invocation has already seen --profile and chosen the action by
        // it.
        case OptionId::Profile:
            break;
        case OptionId::Json:
            batch.json = true;
            break;
        case OptionId::To:
            // Cleared first, so that an unknown name after an earlier, known --to is refused and
            // does not quietly leave the earlier format in force.
            batch.to.reset();
            for (const ExportFormatRow& row : EXPORT_FORMATS) {
                if (same_ignoring_case(one.value, row.name)) batch.to = row.format;
            }
            if (!batch.to) {
                return told("", fill_message(messages::NO_SUCH_FORMAT, {quoted(one.value), format_names()}));
            }
            break;
        case OptionId::Charset: {
            const std::string problem = apply(one, invocation.settings);
            if (!problem.empty()) return problem;
            // Takes the value apply has just checked, so a batch run and the viewer accept the
            // same charset names.
            batch.charset = invocation.settings.charset;
            break;
        }
        default: {
            // The viewer's other options are checked, and have no effect here.
            const std::string problem = apply(one, invocation.settings);
            if (!problem.empty()) return problem;
            break;
        }
        }
    }
    return "";
}

}  // namespace

// A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME. "/cfg" gives
// "/cfg/vellumin/config"; a HOME of "/home/me" gives "/home/me/.config/vellumin/config"; with
// neither the result is empty and no file is read.
std::string settings_file_path(const char* xdg_config_home, const char* home) {
    if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
        return std::string(xdg_config_home) + SETTINGS_FILE_IN_CONFIG;
    }
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config" + SETTINGS_FILE_IN_CONFIG;
    return "";
}

// Reads the command line first and settles help, refusals and the batch actions from it alone.
// Only a run that is none of these goes on to the settings file and VELLUMIN, so a mistake in
// either cannot stop a batch run. The order of the blocks matters, as each one returns and the
// later ones rely on it.
Invocation read_invocation(const std::vector<std::string>& args, const SettingsSources& sources) {
    Invocation invocation;
    // Starts at 1 to skip the program's own name in args[0].
    ReadWords command_line = read_words(args, 1, "", false);
    if (!command_line.problem.empty()) {
        invocation.action = Invocation::Action::Refused;
        invocation.problem = command_line.problem;
        return invocation;
    }
    bool finds = false;
    bool counts = false;
    bool converts = false;
    bool checks = false;
    bool profiles = false;
    bool jsons = false;
    bool lenient = false;
    // Points into command_line.given, which must therefore not grow or be changed while this is in
    // use.
    const Given* check_only = nullptr;  // the first of the options that go with --check alone
    for (const Given& given : command_line.given) {
        // Answered as soon as it is met, before values and combinations are checked, so --help
        // works beside options that would be refused; the first of the two wins. A word that
        // read_words could not read has been refused already.
        if (given.option->id == OptionId::Help || given.option->id == OptionId::Version) {
            invocation.action = given.option->id == OptionId::Help ? Invocation::Action::Help
                                                                 : Invocation::Action::Version;
            return invocation;
        }
        finds = finds || given.option->id == OptionId::Find || given.option->id == OptionId::Text;
        counts = counts || given.option->id == OptionId::Count;
        converts = converts || given.option->id == OptionId::To;
        checks = checks || given.option->id == OptionId::Check;
        profiles = profiles || given.option->id == OptionId::Profile;
        jsons = jsons || given.option->id == OptionId::Json;
        lenient = lenient || given.option->id == OptionId::Lenient;
        const bool of_check = given.option->id == OptionId::Summary || given.option->id == OptionId::Strict;
        if (of_check && check_only == nullptr) check_only = &given;
    }
    if (check_only != nullptr && !checks) {
        invocation.action = Invocation::Action::Refused;
        invocation.problem = told("", fill_message(messages::CHECK_OPTION_ALONE, {check_only->option->long_form}));
        return invocation;
    }
    // Needs --find, --text or --to, and goes with none of --check, --profile and --json.
    if (lenient && (!(finds || converts) || checks || profiles || jsons)) {
        invocation.action = Invocation::Action::Refused;
        invocation.problem = told("", fill_message(messages::LENIENT_ALONE, {}));
        return invocation;
    }
    if (profiles || jsons) {
        // --find narrows a profile to its matches; --charset reads the query's texts.
        std::string problem;
        // --json has a meaning only for a profile, so giving it without --profile is refused here,
        // even beside --find.
        if (!profiles) {
            problem = told("", fill_message(messages::JSON_WITHOUT_PROFILE, {}));
        } else if (counts || converts || checks) {
            problem = told("", fill_message(messages::PROFILE_ALONE, {}));
        }
        if (problem.empty()) problem = apply_batch(command_line.given, invocation);
        // A copy, since a leading place is taken out of it. A word that stands alone is the file,
        // even if it would read as a place.
        std::vector<std::string> files = command_line.files;
        // A first word that reads as a place, with a file after it, is the place.
        if (files.size() >= 2 && parse_profile_place(files.front())) {
            invocation.batch.profile_place = files.front();
            files.erase(files.begin());
        }
        // The empty list has to be refused here, because front() below needs at least one file.
        if (problem.empty() && files.empty()) problem = told("", fill_message(messages::PROFILE_WITHOUT_FILE, {}));
        if (!problem.empty()) {
            invocation.action = Invocation::Action::Refused;
            invocation.problem = problem;
            return invocation;
        }
        invocation.action = Invocation::Action::Profile;
        invocation.files = files;
        invocation.file = invocation.files.front();
        return invocation;
    }
    if (checks) {
        // The viewer's other options are checked, and have no effect here.
        std::string problem = finds || counts || converts ? told("", fill_message(messages::CHECK_ALONE, {})) : "";
        // A problem with the combination of options skips the loop, so that one is told rather
        // than a bad value.
        for (std::size_t i = 0; i < command_line.given.size() && problem.empty(); ++i) {
            const OptionId id = command_line.given[i].option->id;
            // Each pass sees one option, so the flags are joined with what earlier passes found
            // and are not overwritten.
            invocation.batch.summary = invocation.batch.summary || id == OptionId::Summary;
            invocation.batch.strict = invocation.batch.strict || id == OptionId::Strict;
            if (id != OptionId::Check && id != OptionId::Summary && id != OptionId::Strict) {
                problem = apply(command_line.given[i], invocation.settings);
            }
        }
        if (problem.empty() && command_line.files.empty()) problem = told("", fill_message(messages::CHECK_WITHOUT_FILE, {}));
        if (!problem.empty()) {
            invocation.action = Invocation::Action::Refused;
            invocation.problem = problem;
            return invocation;
        }
        invocation.action = Invocation::Action::Check;
        invocation.files = command_line.files;
        invocation.file = invocation.files.front();
        return invocation;
    }
    if (finds || counts || converts) {
        std::string problem = finds || !counts ? apply_batch(command_line.given, invocation)
                                               : told("", fill_message(messages::COUNT_WITHOUT_FIND, {}));
        // With neither --find nor --text, --to is what brought the run here, as a lone --count has
        // its own problem by now; so two messages are enough.
        if (problem.empty() && command_line.files.empty()) {
            problem = told("", fill_message(finds ? messages::FIND_WITHOUT_FILE : messages::TO_WITHOUT_FILE, {}));
        }
        if (!problem.empty()) {
            invocation.action = Invocation::Action::Refused;
            invocation.problem = problem;
            return invocation;
        }
        // --count counts, whatever else is asked; --to writes the records converted.
        const bool converted = invocation.batch.to.has_value() && !invocation.batch.count;
        invocation.action = converted ? Invocation::Action::Convert : Invocation::Action::Find;
        invocation.files = command_line.files;
        invocation.file = invocation.files.front();
        return invocation;
    }

    // Filled in the order file, VELLUMIN, command line. Every value is checked, also one that is
    // overridden later, so a bad line in the file refuses the run even when the command line sets
    // the same option well.
    std::vector<Given> all;
    std::string problem;
    // VELLUMIN is not looked at once the file has failed, so the file's problem is the one told.
    if (read_settings_file(sources.settings_file, all, problem) && sources.options_variable) {
        std::vector<std::string> words;
        if (!split_variable(*sources.options_variable, words)) {
            problem = told(OPTIONS_VARIABLE, fill_message(messages::UNCLOSED_QUOTE, {}));
        } else {
            // Starts at 0, unlike the command line: the variable holds no program name.
            ReadWords variable = read_words(words, 0, OPTIONS_VARIABLE, true);
            problem = variable.problem;
            all.insert(all.end(), variable.given.begin(), variable.given.end());
        }
    }
    all.insert(all.end(), command_line.given.begin(), command_line.given.end());
    for (std::size_t i = 0; i < all.size() && problem.empty(); ++i) problem = apply(all[i], invocation.settings);
    if (!problem.empty()) {
        invocation.action = Invocation::Action::Refused;
        invocation.problem = problem;
        return invocation;
    }
    // Comes after the settings are applied, so a bad setting is told before the lack of a file.
    if (command_line.files.empty()) {
        invocation.action = Invocation::Action::NoFile;
        return invocation;
    }
    if (command_line.files.size() > 1) {
        invocation.action = Invocation::Action::Refused;
        invocation.problem = told("", fill_message(messages::VIEWS_ONE_FILE, {quoted(command_line.files[1])}));
        return invocation;
    }
    invocation.files = command_line.files;
    invocation.file = invocation.files.front();
    return invocation;
}

// Builds the text from OPTION_TABLE and the name lists that the checks use, so a new row shows up
// in the help without a change here. Extra lines for single options are put in right after their
// row.
std::string options_help() {
    constexpr std::size_t FORMS_WIDTH = 22;  // the descriptions start in column 23
    constexpr std::size_t HELP_WIDTH = 79;
    std::string help = "Options:\n";
    // The conversion names under --charset, as many to a line as fit.
    std::string names_lines;
    // A line begins as FORMS_WIDTH blanks, so being longer than that is the sign that it already
    // holds a name and needs a blank before the next.
    std::string line(FORMS_WIDTH, ' ');
    for (int i = 0; i < VIEWER_CHOICES; ++i) {
        const std::string name = charset_label(i) + (i + 1 < VIEWER_CHOICES ? "," : "");
        if (line.size() > FORMS_WIDTH && line.size() + 1 + name.size() > HELP_WIDTH) {
            names_lines += line + "\n";
            line.assign(FORMS_WIDTH, ' ');
        }
        line += (line.size() > FORMS_WIDTH ? " " : "") + name;
    }
    names_lines += line + "\n";
    for (const OptionRow& option : OPTION_TABLE) {
        std::string forms = "  ";
        if (option.short_form != nullptr) forms += std::string(option.short_form) + ", ";
        forms += option.long_form;
        if (option.argument != nullptr) forms += std::string(" ") + option.argument;
        // Pads to the column of the descriptions but leaves at least one blank: forms of 10
        // characters grow to 22, forms of 25 to 26, which pushes that description to the right.
        forms.resize(std::max(forms.size() + 1, FORMS_WIDTH), ' ');
        help += forms + option.help + "\n";
        if (option.id == OptionId::Charset) help += names_lines;
        if (option.id == OptionId::To) help += std::string(FORMS_WIDTH, ' ') + "output as FORMAT: " + format_names() + "\n";
        if (option.id == OptionId::Profile) {
            help += std::string(FORMS_WIDTH, ' ') + "given PLACE (008/35-37) before the files: its values\n";
        }
        if (option.id == OptionId::CopyLimit) {
            help += std::string(FORMS_WIDTH, ' ') + "with K, M, G or T for KiB to TiB (" + size_text(DEFAULT_COPY_LIMIT) +
                    " unless set)\n";
        }
    }
    std::string names;
    for (const OptionRow& option : OPTION_TABLE) {
        // Takes the rows with a setting name, the same ones read_settings_file accepts.
        if (option.setting != nullptr) names += std::string(names.empty() ? "" : ", ") + option.setting;
    }
    const std::string settings = "Settings for every run: \"name = value\" lines (" + names +
                                 ") in $XDG_CONFIG_HOME/vellumin/config or ~/.config/vellumin/config, and options "
                                 "in the VELLUMIN variable. VELLUMIN overrides the file, the command line both.";
    // Filled into lines of HELP_WIDTH at the blanks.
    help += "\n";
    std::string filled;
    for (std::string::size_type start = 0; start < settings.size();) {
        std::string::size_type end = settings.find(' ', start);
        if (end == std::string::npos) end = settings.size();
        const std::string word = settings.substr(start, end - start);
        // The 1 is the blank between words: 70 characters and a word of 8 make 79 and fit, a word
        // of 9 starts a new line. A word longer than the width gets a line to itself.
        if (!filled.empty() && filled.size() + 1 + word.size() > HELP_WIDTH) {
            help += filled + "\n";
            filled.clear();
        }
        filled += (filled.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // The last line is still in filled when the words run out, since the loop writes a line only
    // when the next word does not fit.
    help += filled + "\n";
    return help;
}

}  // namespace vellumin
