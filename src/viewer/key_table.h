// The keys of the main screen: one table of what each does, by the names a
// person reads. The command loop finds a key's command in it, and --help, the
// help screen (h) and the manual's KEYS section are all made from or checked
// against it, so that a key cannot be added in one place and missed in another.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/console.h"

namespace vellumin {

enum class Command {
    PreviousRecord,
    NextRecord,
    FirstRecord,
    LastRecord,
    GoTo,
    NextDamaged,
    NextWarned,
    LineUp,
    LineDown,
    PageDown,
    PageUp,
    SwitchView,
    SwitchLayout,
    Details,
    ReadableFields,
    HexForm,
    Order,
    Names,
    Warnings,
    Charset,
    Search,
    SearchBackward,
    RepeatForward,
    RepeatBackward,
    Filter,
    FileInfo,
    Profile,
    Help,
    Save,
    Export,
    Copy,
    Quit,
};

// The Ctrl key of a letter, as the keyboard gives it: Ctrl-A is 1.
constexpr KeyCode ctrl_key(char letter) { return static_cast<KeyCode>(letter - 'A' + 1); }

struct KeyName {
    KeyCode key = 0;
    const char* name = nullptr;  // as a person writes it: "PgDn", "Ctrl-F", "q"
};

inline constexpr std::size_t MOST_KEYS_OF_A_COMMAND = 3;

struct KeyRow {
    const char* group;  // the heading the row stands under; rows of a group follow each other
    Command command;
    std::array<KeyName, MOST_KEYS_OF_A_COMMAND> keys;  // unused places have no name
    const char* what;  // what the keys do; a line break starts a line of its own
};

// Ctrl-letters are the keyboard's own control characters: Ctrl-F is 6, Ctrl-B
// 2, Ctrl-N 14, Ctrl-P 16; none of them is Tab (9), Enter (13) or Backspace (8).
inline constexpr KeyRow KEY_TABLE[] = {
    {"Moving between records", Command::PreviousRecord, {{{KEY_PGUP, "PgUp"}}}, "the previous record"},
    {"Moving between records", Command::NextRecord, {{{KEY_PGDN, "PgDn"}}}, "the next record"},
    {"Moving between records", Command::FirstRecord, {{{KEY_HOME, "Home"}, {'g', "g"}}}, "the first record"},
    {"Moving between records", Command::LastRecord, {{{KEY_END, "End"}, {'G', "G"}}}, "the last record"},
    {"Moving between records", Command::GoTo, {{{KEY_F5, "F5"}}}, "go to a record number"},
    {"Moving between records", Command::NextDamaged, {{{KEY_F6, "F6"}}}, "the next damaged record"},
    {"Moving between records", Command::NextWarned, {{{KEY_SHIFT_F6, "Shift-F6"}}},
     "the next record with rule warnings (see w)"},
    {"Within the record", Command::LineUp, {{{KEY_UP, "Up"}, {'k', "k"}, {ctrl_key('P'), "Ctrl-P"}}},
     "scroll up one line"},
    {"Within the record", Command::LineDown, {{{KEY_DOWN, "Down"}, {'j', "j"}, {ctrl_key('N'), "Ctrl-N"}}},
     "scroll down one line"},
    {"Within the record", Command::PageDown, {{{' ', "Space"}, {ctrl_key('F'), "Ctrl-F"}}},
     "a screen further on; Space at the record's end\n"
     "goes on to the next record"},
    {"Within the record", Command::PageUp, {{{'b', "b"}, {ctrl_key('B'), "Ctrl-B"}}}, "a screen back"},
    {"Within the record", Command::SwitchView, {{{KEY_F4, "F4"}}}, "switch between the Fields view and the raw view"},
    {"Within the record", Command::SwitchLayout, {{{'v', "v"}}},
     "the text view a line a field, as .mrk shows it\n"
     "(=245  10$aTitle), or a line group a subfield"},
    {"Within the record", Command::Details, {{{'d', "d"}}},
     "details: why the record is damaged and where, its\n"
     "leader and its directory, entry by entry"},
    {"Within the record", Command::ReadableFields, {{{'f', "f"}}},
     "in the raw view of a damaged record: the fields\n"
     "whose entries and terminators are sound, under a\n"
     "line of what was left out; f or F4 goes back"},
    {"Within the record", Command::HexForm, {{{'x', "x"}}},
     "in the raw view: the bytes in hex beside their\n"
     "glyphs, or as glyphs alone"},
    {"Within the record", Command::Order, {{{'o', "o"}}},
     "fields and subfields as stored, or sorted by tag\n"
     "and code (the start)"},
    {"Within the record", Command::Names, {{{'l', "l"}}},
     "names on or off: field labels, subfield names,\n"
     "what indicators and coded positions mean"},
    {"Within the record", Command::Warnings, {{{'w', "w"}}},
     "the record's rule warnings, with the field and\n"
     "position of each; from then on the title row\n"
     "counts them and the lines they concern are marked"},
    {"Within the record", Command::Charset, {{{KEY_F8, "F8"}}},
     "how texts are read: DOS, Win, UTF-8, Auto,\n"
     "Unicode, MARC-8, ISO 5426, Win-1251 full,\n"
     "Latin-1, KOI8-R"},
    {"Searching", Command::Search, {{{KEY_F7, "F7"}, {'/', "/"}}},
     "search forward for a text; the field opens on the\n"
     "last text: Enter repeats it, typing replaces it"},
    {"Searching", Command::SearchBackward, {{{'?', "?"}}}, "search backward for a text"},
    {"Searching", Command::RepeatForward, {{{KEY_SHIFT_F7, "Shift-F7"}, {'n', "n"}}}, "the last search again, forward"},
    {"Searching", Command::RepeatBackward, {{{'N', "N"}}}, "the last search again, backward"},
    {"Searching", Command::Filter, {{{KEY_F3, "F3"}}},
     "filter: show only the records a query holds for;\n"
     "the keys that move between records move among\n"
     "them (F5: the k-th), F6 and the search look in\n"
     "them, F2 saves them all; F3 again shows every\n"
     "record"},
    {"Other keys", Command::FileInfo, {{{KEY_F1, "F1"}}}, "file information; F1 there opens this help"},
    {"Other keys", Command::Profile, {{{'s', "s"}}},
     "the profile: each tag's records, occurrences,\n"
     "subfields, indicator and coded values, of the\n"
     "file or the filter's records; Enter on a value\n"
     "sets the filter to the records holding it"},
    {"Other keys", Command::Help, {{{'h', "h"}}}, "this help: every key"},
    {"Other keys", Command::Save, {{{KEY_F2, "F2"}}}, "copy the record shown into out.mrc in the current\n"
     "folder; with the filter on, all its matches"},
    {"Other keys", Command::Export, {{{KEY_F9, "F9"}}},
     "export the record shown, the filter's records or\n"
     "the whole file: ISO 2709, UTF-8, MARCXML, JSON,\n"
     "line format or .mrk"},
    {"Other keys", Command::Copy, {{{'y', "y"}}},
     "copy the record shown, a line a field, to the\n"
     "terminal's clipboard"},
    {"Other keys", Command::Quit, {{{KEY_F10, "F10"}, {KEY_ESC, "Esc"}, {'q', "q"}}}, "quit"},
};

// The row of the table that has the key; nullptr for a key of none.
const KeyRow* key_row(KeyCode key);

// The table as lines of text, a group's heading before its rows: the keys in
// the first KEY_NAMES_WIDTH columns, what they do after them, each line no
// wider than the help screen holds (HELP_LINE_WIDTH, 68). --help prints them
// and the help screen shows them.
inline constexpr std::size_t KEY_NAMES_WIDTH = 19;
std::vector<std::string> key_help_lines();

}  // namespace vellumin
