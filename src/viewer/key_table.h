// The keys of the main screen: one table of what each does, by the names a
// person reads, and the function that does it. The command loop finds a key's
// row in it and runs the row's handler, and --help, the help screen (h) and the
// manual's KEYS section are all made from or checked against it, so that a key
// cannot be added in one place and missed in another.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/console.h"

namespace vellumin {

// The Ctrl key of a letter, as the keyboard gives it: Ctrl-A is 1.
constexpr KeyCode ctrl_key(char letter) { return static_cast<KeyCode>(letter - 'A' + 1); }

struct KeyName {
    KeyCode key = 0;
    const char* name = nullptr;  // as a person writes it: "PgDn", "Ctrl-F", "q"
};

inline constexpr std::size_t MOST_KEYS_OF_A_COMMAND = 3;

struct Session;

// Carries out a key on the main screen; true when the command loop must load
// the record at record_no (or end, when quit is set). The key is the one pressed
// of the row's keys.
using KeyHandler = bool (*)(Session& session, KeyCode key);

// The handlers of the rows below, in the command loop (command_loop.cpp).
bool on_previous_record(Session& session, KeyCode key);
bool on_next_record(Session& session, KeyCode key);
bool on_first_record(Session& session, KeyCode key);
bool on_last_record(Session& session, KeyCode key);
bool on_go_to(Session& session, KeyCode key);
bool on_next_damaged(Session& session, KeyCode key);
bool on_next_warned(Session& session, KeyCode key);
bool on_line_up(Session& session, KeyCode key);
bool on_line_down(Session& session, KeyCode key);
bool on_page_down(Session& session, KeyCode key);
bool on_page_up(Session& session, KeyCode key);
bool on_switch_view(Session& session, KeyCode key);
bool on_switch_layout(Session& session, KeyCode key);
bool on_details(Session& session, KeyCode key);
bool on_readable_fields(Session& session, KeyCode key);
bool on_hex_form(Session& session, KeyCode key);
bool on_order(Session& session, KeyCode key);
bool on_names(Session& session, KeyCode key);
bool on_warnings(Session& session, KeyCode key);
bool on_charset(Session& session, KeyCode key);
bool on_search(Session& session, KeyCode key);
bool on_search_backward(Session& session, KeyCode key);
bool on_repeat_forward(Session& session, KeyCode key);
bool on_repeat_backward(Session& session, KeyCode key);
bool on_filter(Session& session, KeyCode key);
bool on_file_info(Session& session, KeyCode key);
bool on_profile(Session& session, KeyCode key);
bool on_help(Session& session, KeyCode key);
bool on_save(Session& session, KeyCode key);
bool on_export(Session& session, KeyCode key);
bool on_copy(Session& session, KeyCode key);
bool on_quit(Session& session, KeyCode key);

struct KeyRow {
    const char* group;  // the heading the row stands under; rows of a group follow each other
    std::array<KeyName, MOST_KEYS_OF_A_COMMAND> keys;  // unused places have no name
    const char* what;  // what the keys do; a line break starts a line of its own
    KeyHandler run;    // carries the keys out
};

// Ctrl-letters are the keyboard's own control characters: Ctrl-F is 6, Ctrl-B
// 2, Ctrl-N 14, Ctrl-P 16; none of them is Tab (9), Enter (13) or Backspace (8).
inline constexpr KeyRow KEY_TABLE[] = {
    {"Moving between records", {{{KEY_PGUP, "PgUp"}}}, "the previous record", on_previous_record},
    {"Moving between records", {{{KEY_PGDN, "PgDn"}}}, "the next record", on_next_record},
    {"Moving between records", {{{KEY_HOME, "Home"}, {'g', "g"}}}, "the first record", on_first_record},
    {"Moving between records", {{{KEY_END, "End"}, {'G', "G"}}}, "the last record", on_last_record},
    {"Moving between records", {{{KEY_F5, "F5"}}}, "go to a record number", on_go_to},
    {"Moving between records", {{{KEY_F6, "F6"}}}, "the next damaged record", on_next_damaged},
    {"Moving between records", {{{KEY_SHIFT_F6, "Shift-F6"}}},
     "the next record with rule warnings (see w)", on_next_warned},
    {"Within the record", {{{KEY_UP, "Up"}, {'k', "k"}, {ctrl_key('P'), "Ctrl-P"}}},
     "scroll up one line", on_line_up},
    {"Within the record", {{{KEY_DOWN, "Down"}, {'j', "j"}, {ctrl_key('N'), "Ctrl-N"}}},
     "scroll down one line", on_line_down},
    {"Within the record", {{{' ', "Space"}, {ctrl_key('F'), "Ctrl-F"}}},
     "a screen further on; Space at the record's end\n"
     "goes on to the next record", on_page_down},
    {"Within the record", {{{'b', "b"}, {ctrl_key('B'), "Ctrl-B"}}}, "a screen back", on_page_up},
    {"Within the record", {{{KEY_F4, "F4"}}}, "switch between the Fields view and the raw view", on_switch_view},
    {"Within the record", {{{'v', "v"}}},
     "the text view a line a field, as .mrk shows it\n"
     "(=245  10$aTitle), or a line group a subfield", on_switch_layout},
    {"Within the record", {{{'d', "d"}}},
     "details: why the record is damaged and where, its\n"
     "leader and its directory, entry by entry", on_details},
    {"Within the record", {{{'f', "f"}}},
     "in the raw view of a damaged record: the fields\n"
     "whose entries and terminators are sound, under a\n"
     "line of what was left out; f or F4 goes back",
     on_readable_fields},
    {"Within the record", {{{'x', "x"}}},
     "in the raw view: the bytes in hex beside their\n"
     "glyphs, or as glyphs alone", on_hex_form},
    {"Within the record", {{{'o', "o"}}},
     "fields and subfields as stored, or sorted by tag\n"
     "and code (the start)", on_order},
    {"Within the record", {{{'l', "l"}}},
     "names on or off: field labels, subfield names,\n"
     "what indicators and coded positions mean", on_names},
    {"Within the record", {{{'w', "w"}}},
     "the record's rule warnings, with the field and\n"
     "position of each; from then on the title row\n"
     "counts them and the lines they concern are marked", on_warnings},
    {"Within the record", {{{KEY_F8, "F8"}}},
     "how texts are read: DOS, Win, UTF-8, Auto,\n"
     "Unicode, MARC-8, ISO 5426, Win-1251 full,\n"
     "Latin-1, KOI8-R", on_charset},
    {"Searching", {{{KEY_F7, "F7"}, {'/', "/"}}},
     "search forward for a text; the field opens on the\n"
     "last text: Enter repeats it, typing replaces it", on_search},
    {"Searching", {{{'?', "?"}}}, "search backward for a text", on_search_backward},
    {"Searching", {{{KEY_SHIFT_F7, "Shift-F7"}, {'n', "n"}}}, "the last search again, forward", on_repeat_forward},
    {"Searching", {{{'N', "N"}}}, "the last search again, backward", on_repeat_backward},
    {"Searching", {{{KEY_F3, "F3"}}},
     "filter: show only the records a query holds for;\n"
     "the keys that move between records move among\n"
     "them (F5: the k-th), F6 and the search look in\n"
     "them, F2 saves them all; F3 again shows every\n"
     "record", on_filter},
    {"Other keys", {{{KEY_F1, "F1"}}}, "file information; F1 there opens this help", on_file_info},
    {"Other keys", {{{'s', "s"}}},
     "the profile: each tag's records, occurrences,\n"
     "subfields, indicator and coded values, of the\n"
     "file or the filter's records; Enter on a value\n"
     "sets the filter to the records holding it", on_profile},
    {"Other keys", {{{'h', "h"}}}, "this help: every key", on_help},
    {"Other keys", {{{KEY_F2, "F2"}}}, "copy the record shown into out.mrc in the current\n"
     "folder; with the filter on, all its matches", on_save},
    {"Other keys", {{{KEY_F9, "F9"}}},
     "export the record shown, the filter's records or\n"
     "the whole file: ISO 2709, UTF-8, MARCXML, JSON,\n"
     "line format or .mrk", on_export},
    {"Other keys", {{{'y', "y"}}},
     "copy the record shown, a line a field, to the\n"
     "terminal's clipboard", on_copy},
    {"Other keys", {{{KEY_F10, "F10"}, {KEY_ESC, "Esc"}, {'q', "q"}}}, "quit", on_quit},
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
