// Every message the viewer tells the user, in one table: the lines printed on
// standard output before the screen exists, the message boxes, and the notices
// of the title row. A message that names a file (or a record number, or the
// text searched for) holds one "%s" for it; the dialogs' tell_user fits the
// name into the message box. Nothing here draws. The manual lists each of them (tests/install/check_manual.py
// reads this file). The words of the windows themselves (titles, prompts,
// buttons) stand with the layouts they are measured in.
#pragma once

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>


namespace vellumin::messages {

// On standard output, each on a line of its own after an empty one.
inline constexpr const char* USAGE = "Usage: vellumin <filename>";
inline constexpr const char* STDIN_IS_TERMINAL =
    "Standard input is the terminal: send the records through a pipe or give a file name";
inline constexpr const char* FILE_NOT_FOUND = "Can't find the file %s";
inline constexpr const char* FILE_NOT_OPENED = "Can't open the file %s";
inline constexpr const char* FILE_IS_TERMINAL = "%s is a terminal: send the records through a pipe or give a file name";
inline constexpr const char* NO_TEMPORARY_FILE = "Can't make a temporary file in %s";

// How the title and the messages call the input given as "-".
inline constexpr const char* STDIN_NAME = "standard input";

// Message boxes: the input.
inline constexpr const char* NOT_MARC = "%s doesn't appear to be a MARC file";
inline constexpr const char* COPY_NO_ROOM = "No room in the temporary directory for a copy of %s";
inline constexpr const char* COPY_WRITE_FAILED = "Can't write the temporary copy of %s";
// The copy stopped before its end and nothing is shown. The second "%s" of
// COPY_OVER_LIMIT is the limit (size_text), filled in before the name.
inline constexpr const char* COPY_OVER_LIMIT = "Copy of %s stopped at %s: see --copy-limit";
inline constexpr const char* COPY_LOW_SPACE = "Copy of %s stopped: the temporary directory is nearly full";
inline constexpr const char* COPY_DAMAGED = "The compressed data of %s is damaged or cut short";
// The copy of the input or the index scan met a read error: the records before
// it are shown.
inline constexpr const char* READ_FAILED = "Reading %s failed before its end";
// Records in another format: the input breaks off; the "%s" are the file's
// name, the line, the records read before it and what is wrong there. The
// records before it are shown.
inline constexpr const char* INPUT_BROKEN = "%s breaks off at line %s (records read: %s): %s";
// They cannot be read at all: the file's name and why.
inline constexpr const char* CANNOT_CONVERT = "Can't convert %s: %s";

// Message boxes: saving.
inline constexpr const char* IS_THE_INPUT = "Can't write to %s";
inline constexpr const char* WRITE_FAILED = "Error writing to %s";
inline constexpr const char* NOT_A_FILE = "Can't save to %s: it is not a plain file";
inline constexpr const char* RECORD_UNREADABLE = "Can't save record %s: it could not be read";
inline constexpr const char* RECORD_UNTERMINATED = "Can't save record %s: it has no record terminator";
inline constexpr const char* RECORD_NOT_CONVERTED = "Can't save record %s: it could not be converted";
// F2 and F9 add records only to a file whose last record is whole.
inline constexpr const char* APPEND_NOT_WHOLE = "Can't append to %s: it does not end with a whole record";
inline constexpr const char* CHANGED_MEANWHILE = "Not saved: %s was changed by another program";
// Followed by the reason the folder refused the new file.
inline constexpr const char* OVERWRITE_REFUSED = "Can't overwrite %s: ";
struct RefusalReason {
    int error;  // errno
    const char* text;
};
// The reasons in words; any other errno is told as strerror says it.
inline constexpr RefusalReason REFUSAL_REASONS[] = {
    {EACCES, "its folder does not allow new files"},
    {EPERM, "its folder does not allow new files"},
    {EROFS, "the file system is read-only"},
    {ENOSPC, "the disk is full"},
    {EDQUOT, "the disk is full"},
};

// Message boxes: the export (F9). The summary's "%s" are filled in turn with
// the records written, "s" unless that is 1, the file's name, and for the
// skipped ones the damaged records and those too long in UTF-8 for ISO 2709.
inline constexpr const char* EXPORT_DONE = "%s record%s written to %s";
inline constexpr const char* EXPORT_DONE_SKIPPED = "%s record%s written to %s; skipped: %s damaged, %s too long";
inline constexpr const char* EXPORT_STOPPED = "Export stopped: %s is as it was";
inline constexpr const char* EXPORT_NO_APPEND = "Can't append to %s: a MARCXML or JSON file is one document";
inline constexpr const char* EXPORT_NO_LIBRARY = "Can't export in this format: libyaz could not be loaded";

// Message boxes: a record number out of range (F5, --record). Its "%s" are the
// number, the file's record count, and "s" unless that is 1 (no_such_record).
inline constexpr const char* NO_SUCH_RECORD = "No record %s: the file has %s record%s";
// The same for the k-th match of the filter (F5 while it is on): "es" unless 1.
inline constexpr const char* NO_SUCH_MATCH = "No match %s: the filter has %s match%s";

// Message boxes: l, when the schema with the names cannot be read. The MARC
// 21 one comes from a Debian package; the UNIMARC one is installed with the
// viewer, so its "%s" is where it was looked for.
inline constexpr const char* MARC21_NAMES_MISSING = "MARC 21 names are not installed: apt install libmarc-schema-perl";
inline constexpr const char* UNIMARC_NAMES_MISSING = "The UNIMARC names are not installed: %s is missing";
inline constexpr const char* NAMES_UNREADABLE = "Can't read the names in %s";

// Message boxes: F6 and the search.
inline constexpr const char* NO_DAMAGED_RECORD = "No damaged record";
inline constexpr const char* NOT_FOUND = "Not found: %s";
// A search or filter text that is a query but does not parse: the problem and its place.
inline constexpr const char* BAD_QUERY = "Bad query: %s";
// After the problem of a query whose value without quotes ran to a blank and
// whose words after it broke the query.
inline constexpr const char* QUERY_QUOTE_HINT = "a value with blanks goes in double quotes, as in 245$a:\"pride and prejudice\"";
inline constexpr const char* FIND_READ_FAILED = "Reading %s failed before the last record";
// A regular expression of the query ran past its limits on a text of a
// record, so whether it matches is not known: the record's number.
inline constexpr const char* PATTERN_TOO_COSTLY = "The pattern is too costly for this text (record %s)";
// While the filter is on, F6 and the search look among its matches only.
inline constexpr const char* NO_DAMAGED_MATCH = "No damaged record among the matches";
// Shift-F6 and w.
inline constexpr const char* NO_WARNED_RECORD = "No record with rule warnings";
inline constexpr const char* NO_WARNED_MATCH = "No record with rule warnings among the matches";
inline constexpr const char* WARNINGS_OF_DAMAGED = "A damaged record is not checked: d tells what is wrong with it";
inline constexpr const char* NOT_FOUND_AMONG_MATCHES = "Not found among the matches: %s";
// The same for a text with query characters that is no query, searched as text.
inline constexpr const char* NOT_FOUND_AS_TEXT = "Not found as text: %s";
inline constexpr const char* NOT_FOUND_AS_TEXT_AMONG_MATCHES = "Not found as text among the matches: %s";

// F2 with the filter on asks: the number of matches, "es" unless it is 1, and
// the output file's name.
inline constexpr const char* SAVE_MATCHES_QUESTION = "Save the %s match%s of the filter to %s?";

// Message boxes: the filter (F3). The query as typed; the whole file stays shown.
inline constexpr const char* NO_RECORD_MATCHES = "No record matches %s";
// The same for a text with query characters that is no query, searched as text.
inline constexpr const char* NO_RECORD_HOLDS_TEXT = "No record holds the text %s";

// The file information and the Details window, when the bytes after the last
// terminator are a record without one: its number, then how many of its bytes
// the file holds.
inline constexpr const char* ENDS_INSIDE_RECORD = "The file ends inside record %s (%s bytes of it are there)";
inline constexpr const char* ENDS_INSIDE_RECORD_ONE_BYTE = "The file ends inside record %s (1 byte of it is there)";

// After the reason a damaged record has on the title row: the key that tells all of it.
inline constexpr const char* DETAILS_HINT = "d: details";
// A record's rule warnings on the title row: how many, "s" unless 1.
inline constexpr const char* WARNINGS_COUNT = "%s rule warning%s (w)";

// Notices on the title row, gone with the next key.
inline constexpr const char* WRAP_NOTICE = "Went on from the first record";
inline constexpr const char* SEARCH_WRAP_NOTICE = "Search went on from the first record";
// F7 and F3 on a text with query characters that is no query.
inline constexpr const char* SEARCHED_AS_TEXT_NOTICE = "Searched as text";
inline constexpr const char* SEARCHED_AS_TEXT_WRAP_NOTICE = "Searched as text, wrapped";
// o: the order the Fields view shows now.
inline constexpr const char* STORED_ORDER_NOTICE = "Fields as stored";
inline constexpr const char* SORTED_ORDER_NOTICE = "Fields sorted by tag";
// l: whether the Fields view shows the names of fields, subfields and codes.
inline constexpr const char* NAMES_ON_NOTICE = "Names shown";
inline constexpr const char* NAMES_OFF_NOTICE = "Names hidden";
// v: the layout of the text view.
inline constexpr const char* LINE_LAYOUT_NOTICE = "A line a field";
inline constexpr const char* FIELDS_LAYOUT_NOTICE = "Fields by subfield";
// y: the record shown in the line form, on the terminal's clipboard.
inline constexpr const char* COPIED_NOTICE = "Copied to the clipboard";
inline constexpr const char* COPY_REFUSED_NOTICE = "Terminal takes no copy";
// f: the line above the readable fields of a damaged record. Each "%s" is
// filled in turn with how many fields were read, the directory's entries, and
// the entries left out, each its number, tag and fault.
inline constexpr const char* READABLE_FIELDS_LINE = "Readable fields: %s of %s; left out: %s";
inline constexpr const char* ALL_FIELDS_READABLE = "Readable fields: all %s; the damage lies outside them";
inline constexpr const char* NO_FIELD_READABLE = "No field can be read: the base address places no directory";
inline constexpr const char* NO_ENTRY_READABLE = "No field can be read: %s";
// Why an entry was left out.
inline constexpr const char* FAULT_BAD_TAG = "tag not letters or digits";
inline constexpr const char* FAULT_NOT_DIGITS = "length or start not digits";
inline constexpr const char* FAULT_PAST_THE_END = "ends past the record";
inline constexpr const char* FAULT_NO_TERMINATOR = "no field terminator";
inline constexpr const char* FAULT_TOO_LONG = "no room left in a record";
// Bytes before the directory terminator that make no whole entry: their count.
inline constexpr const char* STRAY_DIRECTORY_BYTES = "%s bytes of no whole entry";
// F3 with the filter on: it is cleared, and the record shown stays.
inline constexpr const char* FILTER_OFF_NOTICE = "Filter off: every record is shown";
// F2's notices: each "%s" is filled in turn (fill_message) with the record's
// number, the output file's name, how many records it holds, and "s" unless
// that is 1.
inline constexpr const char* SAVED_NEW_NOTICE = "Record %s saved in the new file %s (%s record%s)";
inline constexpr const char* APPENDED_NOTICE = "Record %s appended to %s (%s record%s)";
inline constexpr const char* OVERWROTE_NOTICE = "Record %s written over %s (%s record%s)";
// F2 with the filter on: its matches saved. Each "%s" is filled in turn with
// the number of matches, "es" unless that is 1, the output file's name, how
// many records it holds, and "s" unless that is 1.
inline constexpr const char* MATCHES_SAVED_NEW_NOTICE = "%s match%s saved in the new file %s (%s record%s)";
inline constexpr const char* MATCHES_APPENDED_NOTICE = "%s match%s appended to %s (%s record%s)";
inline constexpr const char* MATCHES_OVERWROTE_NOTICE = "%s match%s written over %s (%s record%s)";
// The record's number and the file's name.
inline constexpr const char* ALREADY_SAVED_NOTICE = "Record %s was just saved to %s: not saved again";

// On standard error, an option or a setting that is not understood: after
// "vellumin: " and where it was ("<file> line <n>: ", "VELLUMIN: ", or nothing
// for the command line). Each "%s" is filled in turn (fill_message).
inline constexpr const char* UNKNOWN_OPTION = "unknown option %s";
inline constexpr const char* NEEDS_VALUE = "%s needs a value: %s";
inline constexpr const char* TAKES_NO_VALUE = "%s takes no value";
inline constexpr const char* NOT_A_SETTING = "%s is not a setting";
inline constexpr const char* NOT_AN_OPTION = "%s is not an option";
inline constexpr const char* UNCLOSED_QUOTE = "a quote is not closed";
inline constexpr const char* NOT_NAME_VALUE = "not a line of the form name = value";
inline constexpr const char* UNKNOWN_SETTING = "unknown setting %s";
inline constexpr const char* EMPTY_VALUE = "%s is empty";
inline constexpr const char* NO_SUCH_CHARSET = "no conversion named %s; the names are %s";
inline constexpr const char* NO_SUCH_ORDER = "no order named %s; the orders are stored and sorted";
inline constexpr const char* NO_SUCH_VIEW = "no view named %s; the views are fields and lines";
inline constexpr const char* NO_SUCH_FLAVOUR = "no flavour named %s; the flavours are marc21, unimarc and rusmarc";
inline constexpr const char* NOT_A_RECORD_NUMBER = "%s is not a record number (1 or more)";
inline constexpr const char* SEARCH_NOT_UTF8 = "the search text %s is not UTF-8";
inline constexpr const char* SEARCH_CONTROL = "the search text %s holds a control character";
inline constexpr const char* SEARCH_TOO_LONG = "the search text %s is longer than the Search field's %s cells";
inline constexpr const char* NOT_A_SIZE = "%s is not a size (bytes, or a number with K, M, G or T)";
inline constexpr const char* SETTINGS_UNREADABLE = "can't read the settings file: %s";
// The most the settings file may hold.
inline constexpr const char* SETTINGS_TOO_LARGE = "the settings file is larger than %s: it is not read";
// The second file named to the viewer.
inline constexpr const char* VIEWS_ONE_FILE = "one file is viewed at a time: %s is one too many "
                                              "(--find, --to and --check take several)";

// On standard error, after "vellumin: ", in a batch run (--find). The input's
// failures are told with the messages above; each "%s" is filled in turn.
inline constexpr const char* OUTPUT_WRITE_FAILED = "can't write to standard output: %s";
inline constexpr const char* OUTPUT_IS_INPUT = "standard output is the input file %s: nothing is written";
inline constexpr const char* OUTPUT_NOT_OPEN = "standard output is not open: nothing can be written";
// The input's name, how many damaged records it holds and "s" unless that is 1.
inline constexpr const char* DAMAGED_LEFT_OUT = "%s: %s damaged record%s left out: no query matches a damaged record";
// --lenient: the input's name, how many damaged records were written as
// their readable fields or left out as having none, and "s" unless that is 1.
inline constexpr const char* LENIENT_WRITTEN = "%s: %s damaged record%s written with their readable fields";
inline constexpr const char* NONE_READABLE_LEFT_OUT = "%s: %s damaged record%s left out: no field could be read";
inline constexpr const char* LENIENT_ALONE = "--lenient goes with --find or --to";
// The input's name and the record's number: the run stopped at that record.
inline constexpr const char* FIND_TOO_COSTLY = "%s: the pattern is too costly for this text (record %s)";
inline constexpr const char* FIND_NOT_UTF8 = "the query %s is not UTF-8";
// Under the caret of a --find text that does not parse and does not start as a query.
inline constexpr const char* FIND_TEXT_HINT = "to search it as plain text, give --text TEXT, or put it in double quotes";
inline constexpr const char* COUNT_WITHOUT_FIND = "--count counts what --find finds: give --find QUERY";
inline constexpr const char* FIND_WITHOUT_FILE = "--find reads a file: name one, or - for standard input";
inline constexpr const char* TO_WITHOUT_FILE = "--to reads a file: name one, or - for standard input";
inline constexpr const char* NO_SUCH_FORMAT = "no format named %s; the formats are %s";
// --to: the input's name, how many records were left out and "s" unless that is 1.
inline constexpr const char* DAMAGED_SKIPPED = "%s: %s damaged record%s left out";
inline constexpr const char* TOO_LONG_SKIPPED = "%s: %s record%s left out: too long in UTF-8 for ISO 2709";
// The stand-ins of converted input (records that could not be converted).
inline constexpr const char* NOT_CONVERTED_SKIPPED = "%s: %s record%s left out: could not be converted";
inline constexpr const char* CHECK_WITHOUT_FILE = "--check reads a file: name one, or - for standard input";
inline constexpr const char* PROFILE_WITHOUT_FILE = "--profile reads a file: name one, or - for standard input";
inline constexpr const char* PROFILE_ALONE = "--profile is a run of its own: give it without --count, --to or --check";
inline constexpr const char* JSON_WITHOUT_PROFILE = "--json prints a profile: give --profile";
// --profile: the input's name, how many damaged records were left out of the
// profile and "s" unless that is 1.
inline constexpr const char* DAMAGED_NOT_PROFILED = "%s: %s damaged record%s left out of the profile";
// --profile PLACE past the values counted exactly: the place, then about how
// many distinct values it has, the most a count may lie under the true one,
// and the occurrences of the values not listed.
inline constexpr const char* PROFILE_ESTIMATED =
    "%s has about %s distinct values: the counts are estimates, each at most %s under; others: %s";
inline constexpr const char* CHECK_ALONE = "--check is a run of its own: give it without --find, --count or --to";
// --summary or --strict without --check: the option's name.
inline constexpr const char* CHECK_OPTION_ALONE = "%s goes with --check: give --check as well";
// A field schema that is not there or cannot be read, for --check and the
// viewer's warnings. The MARC 21 one comes with a Debian package: its name.
inline constexpr const char* MARC21_SCHEMA_MISSING =
    "the MARC 21 field schema is not installed: install the package %s to have it";
// The path, then the reason.
inline constexpr const char* SCHEMA_UNREADABLE = "can't read the field schema %s: %s";

// --check's lines on standard output: the record's number, its 001 (or no
// 001), then the place and what is wrong, or the damage.
inline constexpr const char* CHECK_LINE = "record %s, %s: %s: %s";
inline constexpr const char* CHECK_CONTROL_NUMBER = "001 %s";
inline constexpr const char* CHECK_NO_CONTROL_NUMBER = "no 001";
inline constexpr const char* CHECK_DAMAGED_PLACE = "damaged";
// A record of a kind the schema does not describe: its number, its 001 and
// what it is ("authority", "holdings").
inline constexpr const char* CHECK_NOT_CHECKED_LINE = "record %s, %s: not checked (%s record)";
// A damaged record whose length runs past the end of the file: the bytes
// there, then the length its leader gives.
inline constexpr const char* CHECK_CUT_SHORT = "the file ends inside this record (%s of its %s bytes are there)";
// --check --summary: after the counts by kind and place, the records with
// warnings, then the records checked of all those read, with the damaged and
// those not checked (each kind: its count, what they are and "s" unless 1).
inline constexpr const char* SUMMARY_WARNED = "records with warnings: %s";
inline constexpr const char* SUMMARY_CHECKED = "records checked: %s of %s";
inline constexpr const char* SUMMARY_DAMAGED = "; damaged: %s";
inline constexpr const char* SUMMARY_NOT_CHECKED = "; not checked: %s";
inline constexpr const char* SUMMARY_UNCHECKED_KIND = "%s %s record%s";
// What is wrong with a record of converted input that could not be converted,
// in the viewer's title row and in --check: the reason its stand-in holds.
inline constexpr const char* NOT_CONVERTED_REASON = "Not converted: %s";

}  // namespace vellumin::messages

namespace vellumin {

// ENDS_INSIDE_RECORD filled in for record record_no, of which the file holds bytes.
std::string ends_inside_record(std::int64_t record_no, std::int64_t bytes);

// A message of the table as it is printed on standard output (name in place of
// its "%s", its control bytes shown as escapes): after an empty line, on a
// line of its own.
std::string console_line(const char* format, const std::string& name = {});

// A message of the table with each "%s" filled in turn from words, none shortened.
std::string fill_message(const char* format, std::initializer_list<std::string> words);

// NO_SUCH_RECORD for the number as given and the file's record count.
std::string no_such_record(const std::string& number, std::int64_t record_count);
// NO_SUCH_MATCH for the number as given and the filter's match count.
std::string no_such_match(const std::string& number, std::int64_t match_count);

}  // namespace vellumin
