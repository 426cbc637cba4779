// The state of one run of the viewer: the input file and the facts about it, the
// output file's state, the record shown, the record index, and the command loop's
// position. One Session is made by run_viewer (cli/startup.h) and passed to the functions of the
// application; nothing of the run lives in globals.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/record_writer.h"
#include "marc/byte_stream.h"
#include "marc/flavour.h"
#include "marc/input_format.h"
#include "marc/marc.h"
#include "marc/readable_fields.h"
#include "platform/file_facts.h"
#include "platform/platform.h"
#include "records/record_file.h"
#include "records/record_finder.h"
#include "records/record_index.h"
#include "records/record_set.h"
#include "scan/piece_scan.h"
#include "schema/rule_check.h"
#include "schema/schema_shelf.h"
#include "screen/views.h"
#include "text/convert.h"
#include "viewer/start_settings.h"

namespace vellumin {

inline constexpr const char* OUTPUT_FILE_NAME = "out.mrc";
inline constexpr int LINE_BUF_SIZE = 81;

enum class OutputState {
    New,      // no entry named out.mrc at start-up: saves append
    Exists,   // it existed: the first save asks Overwrite / Append / Cancel
    IsInput,  // it is the input file: saving is refused
};

enum class ViewKind { Fields, Raw };

// The filter (F3): while it is on, only the records its query holds for are
// shown, and the keys that move between records move among them.
struct RecordFilter {
    bool on = false;
    std::u32string query;  // as typed
    RecordSet matches;     // one bit per record of the file
};

struct ProfileCache;  // app/profile_view.h

struct Session {
    explicit Session(Platform& p) : platform(p) {}

    Platform& platform;

    // Start-up facts.
    std::string in_name;    // the argument as typed
    std::string file_dir;   // absolute directory in which the file lies, ending in '/'
    std::string file_base;  // its base name
    std::string out_name = OUTPUT_FILE_NAME;
    PackedDate file_date = 0;
    OutputState out_state = OutputState::New;

    bool format_guessed = false;
    // What the input holds: anything but ISO 2709 is viewed from its records
    // converted into a temporary copy.
    InputFormat source_format = InputFormat::Iso2709;

    // The input, its record (the one shown is loaded into it) and its index.
    RecordFile file;

    // How the command loop starts: the record, the conversion and a first search.
    StartSettings start;

    // The command loop.
    std::int64_t record_no = 1;
    ViewKind current_view = ViewKind::Fields;
    ViewerCharset charset = ViewerCharset::Auto;
    // What Auto reads the record shown with, decided when it is loaded or Auto is
    // chosen, and only while Auto is chosen.
    ViewerCharset auto_charset = ViewerCharset::Marc8;
    bool damaged = false;
    // The flavour of the record shown and why (F1 says both); a damaged
    // record keeps the last sound one's.
    FlavourDecision flavour;
    std::string damage_text;  // why the record shown is damaged, for the title row
    // The byte of the record shown that damage_text is about (-1: none), and
    // where the record begins in the file.
    std::int64_t damage_position = -1;
    std::int64_t record_start = 0;
    std::string notice;       // said on the title row until the next key
    // The notice may cover the title when the band after it is too narrow (the
    // notices of F2, which name the output file).
    bool notice_over_title = false;
    // A notice longer than the band stands whole on the rows below the title,
    // over the view, until the next key.
    bool notice_below_title = false;
    std::u32string last_search;      // the text of the last search, as typed
    RecordFilter filter;
    std::u32string last_filter;      // the query F3 offers: the last one typed
    std::u32string match_text;       // folded, marked in match_record while it is shown
    std::int64_t match_record = 0;
    // Damaged records in the file, once a pass of F6 or a search tested them all
    // (-1 until then).
    std::int64_t damaged_count = -1;
    // The bytes of a record that could not be read, for the raw view only: the
    // record itself keeps no image, so there is nothing for F2 to save.
    std::unique_ptr<MarcRecord> unreadable;
    // f: the readable fields of the damaged record shown, as a record of
    // their own, shown in the text view under the line that tells what was
    // left out, while readable_shown. The record stays damaged.
    bool readable_shown = false;
    std::unique_ptr<MarcRecord> readable;
    std::string readable_line;
    std::int64_t last_saved = 0;
    // Records in out_name once a save has written to it (-1: not yet known),
    // and its size then: another size says another program wrote to it since.
    std::int64_t out_records = -1;
    std::int64_t out_size = -1;
    // A save has written to out_name in this run: an existing file is asked
    // about only before the first.
    bool output_written = false;
    // The Export dialog's last format and file name (empty: the format's own).
    ExportFormat export_format = ExportFormat::Iso2709;
    std::u32string export_name;
    bool quit = false;
    bool record_shown = false;  // a record stands in the work area
    // Where the text view (Fields or lines) and the raw view stand: each keeps
    // its place while the other is shown.
    ViewScroll text_scroll;
    ViewScroll raw_scroll;
    bool raw_hex = false;  // the raw view shows its bytes in hex (x)
    // The Fields view's lines of the record shown, as last laid out; stale once
    // another record is loaded. Their buffers serve every record.
    FieldLines field_lines;
    bool field_lines_current = false;
    // The layout of the text view (v): fields by subfield, or a line a field.
    TextLayout text_layout = TextLayout::Fields;
    // How the Fields view and the search order a record's fields and
    // subfields (o): sorted, or as the record stores them.
    NodeOrder field_order = NodeOrder::Stored;
    // Whether the Fields view shows the schema's names (l), and the schemas
    // loaded for it so far.
    bool show_names = false;
    SchemaShelf schemas;
    // Whether the records' rule warnings are looked for: from the first w or
    // Shift-F6 of the run whose schema loaded, for the rest of it. Then those
    // of the record shown (none for a damaged one), in its field order.
    bool check_rules = false;
    std::vector<RuleWarning> warnings;
    // The profile window's counts (s), with what they were counted over.
    std::shared_ptr<ProfileCache> profile;

    char line_buf[LINE_BUF_SIZE] = {};
};

// Whether a filter is on, and its records in file order: visit is called with
// each record number until it returns false (the walk then gives false).
inline bool filter_on(const Session& session) { return session.filter.on; }
// How many records the filter holds; -1 while it is off.
inline std::int64_t filtered_record_count(const Session& session) {
    return session.filter.on ? session.filter.matches.count : -1;
}
inline bool for_each_filtered_record(const Session& session, const std::function<bool(std::int64_t)>& visit) {
    return for_each_member(session.filter.matches, visit);
}

// The index scan of session.file with the progress bar drawn and Esc to give
// it up (records/record_index.h).
WorkEnd build_index(Session& session);

// The finders on session.file from the record shown, with the progress window
// once they run long and Esc to give up (records/record_finder.h).
FindResult find_record(Session& session, const RecordTestMaker& make_test,
                       SearchDirection direction = SearchDirection::Forward, const RecordSet* within = nullptr);
FilterScan filter_records(Session& session, const RecordTestMaker& make_test, RecordSet& matches);
// Runs the search (a plain text or a query) for session.last_search from the record shown, either way; true when a
// record was found (record_no set, its matches to be marked), otherwise the
// user was told or gave up.
bool search_records(Session& session, SearchDirection direction);
// F3: with no filter on, asks for a query and runs it over the whole file;
// true when it matched (the filter is on, and its first match is to be shown),
// otherwise the user was told or gave up. With the filter on, clears it: the
// record shown stays, and the notice says so.
bool run_filter(Session& session);
// The filter set to the records the query text holds for, as F3 sets it once
// the text is typed (the filter off before); false when it is not, the user told why.
bool set_filter(Session& session, const std::u32string& text);

// What an unreadable record shows raw: at most this many of its bytes.
inline constexpr std::size_t UNREADABLE_SHOWN = 100000;
// For the record shown, read whole but failing check: the reason into
// damage_text and damage_position. A stand-in for a record that could not be
// converted says why in its own words.
void describe_damage(Session& session, const CheckDetail& check);
// For the record at record_no, whose read failed: its bytes up to its terminator
// or the end of the file into unreadable, and the reason into damage_text and
// damage_position.
void read_unreadable(Session& session);
// f on a damaged record read whole: its readable fields (marc/readable_fields.h)
// into readable, parsed in the order chosen, and the line that tells what was
// left out into readable_line; false for a record that could not be read.
bool read_readable_fields(Session& session);
// The line above them: how many fields were read of how many entries, and
// each entry left out with its number, its tag and why.
std::string readable_fields_line(const ReadableFields& fields);

void command_loop(Session& session);
void load_record(Session& session);
// The whole screen drawn again for its size: the frame, and the record shown with
// its view, F4 label and counter, the scroll kept where it was as far as the
// record's last line lets it.
void redraw_screen(Session& session);
// While it lives, redraw_screen is what lies below a window when the screen gets
// a new size; the screen outlives the session, so the hook goes with it.
struct ScreenBackdrop {
    explicit ScreenBackdrop(Session& session);
    ~ScreenBackdrop();
    ScreenBackdrop(const ScreenBackdrop&) = delete;
    ScreenBackdrop& operator=(const ScreenBackdrop&) = delete;
    Session& session;
};

void save_record(Session& session);
// F2 while the filter is on and All matches is chosen: every match, in file
// order, with the same guards, the progress window and Esc.
void save_matches(Session& session);
// F9: the Export dialog, then the records chosen written to the file named.
void export_records(Session& session);

}  // namespace vellumin
