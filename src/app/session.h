// The state of one run of the viewer: the input file and the facts about it, the
// output file's state, the record shown, the record index, and the command loop's
// position. One Session is made by run_viewer and passed to the functions of the
// application; nothing of the run lives in globals.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "records/record_set.h"
#include "formats/record_writer.h"
#include "marc/byte_stream.h"
#include "marc/flavour.h"
#include "marc/input_format.h"
#include "marc/marc.h"
#include "platform/file_facts.h"
#include "platform/platform.h"
#include "scan/piece_scan.h"
#include "schema/rule_check.h"
#include "schema/schema_shelf.h"
#include "screen/views.h"
#include "text/convert.h"

namespace vellumin {

inline constexpr const char* OUTPUT_FILE_NAME = "out.mrc";
// The input is read in 128 KiB pieces: with 8 KiB ones the scan of a large file
// spends more time entering and leaving read() than looking at the bytes.
inline constexpr std::size_t INPUT_BUFFER_SIZE = 128 * 1024;
inline constexpr int LINE_BUF_SIZE = 81;

enum class OutputState {
    New,      // no entry named out.mrc at start-up: saves append
    Exists,   // it existed: the first save asks Overwrite / Append / Cancel
    IsInput,  // it is the input file: saving is refused
};

inline constexpr int INDEX_SLOTS = 10000;

// Every index_step-th record's offset: slot j holds the start of the record with
// ordinal j * index_step. The step grows tenfold each time the table fills.
struct RecordIndex {
    std::vector<std::int64_t> index_slots;  // INDEX_SLOTS entries once the scan starts
    std::int64_t index_step = 1;
    std::int32_t index_used = 0;
};

enum class ViewKind { Fields, Raw };

// The filter (F3): while it is on, only the records its query holds for are
// shown, and the keys that move between records move among them.
struct RecordFilter {
    bool on = false;
    std::u32string query;  // as typed
    RecordSet matches;     // one bit per record of the file
};

struct Session {
    explicit Session(Platform& p) : platform(p) {}

    Platform& platform;

    // Start-up facts.
    std::string in_name;    // the argument as typed
    std::string file_dir;   // absolute directory in which the file lies, ending in '/'
    std::string file_base;  // its base name
    std::string out_name = OUTPUT_FILE_NAME;
    std::int64_t file_size = 0;
    PackedDate file_date = 0;
    OutputState out_state = OutputState::New;

    // Where the first record begins when the format had to be guessed (-1: the
    // first leader was sound, and the scan starts after the blanks before it).
    std::int64_t first_record = -1;
    bool format_guessed = false;
    // What the input holds: anything but ISO 2709 is viewed from its records
    // converted into a temporary copy.
    InputFormat source_format = InputFormat::Iso2709;

    ByteStream input_file;
    std::unique_ptr<MarcRecord> record;

    // The scan.
    RecordIndex index;
    std::int64_t record_count = 0;
    std::int64_t scan_offset = 0;
    // When the bytes after the last terminator are more than padding, they are
    // one more record, the last, which the file ends inside: how many there are
    // (0: the file ends after a terminator, or in padding).
    std::int64_t unterminated_bytes = 0;
    PieceScanSettings scan_settings;  // how the scans cut the file; tests make the pieces tiny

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
    ViewScroll scroll;
    bool raw_hex = false;  // the raw view shows its bytes in hex (x)
    // The Fields view's lines of the record shown, as last laid out; stale once
    // another record is loaded. Their buffers serve every record.
    FieldLines field_lines;
    bool field_lines_current = false;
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

// ReadFailed: the file could not be read to its end; the records before the
// failure are indexed (there may be none).
enum class ScanOutcome { Indexed, Escaped, NoRecords, ReadFailed };

// The scans read the input through its byte stream's reads at an offset.
inline PieceReader piece_reader(const ByteStream& file) {
    return [&file](std::uint8_t* dest, std::size_t count, std::int64_t offset) {
        return file.read_at(dest, count, offset);
    };
}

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

ScanOutcome build_index(Session& session);
// The index scan of the input at start-up, and what the user is told when it
// ends the run or could not read the whole file: the exit code when the run
// ends here, nothing when there are records to show.
std::optional<int> index_input(Session& session);
void compact_index(RecordIndex& index);
// Positions the input at the start of record number n (1-based): one seek and at
// most index_step - 1 skips.
void seek_record(Session& session, std::int64_t n);

// What an unreadable record shows raw: at most this many of its bytes.
inline constexpr std::size_t UNREADABLE_SHOWN = 100000;
std::string describe_check(const CheckDetail& detail);
// The byte of the record that the failed test is about: where it looked, or
// the number that was wrong; -1 for a sound record.
std::int64_t damage_position(const CheckDetail& detail);
// For the record shown, read whole but failing check: the reason into
// damage_text and damage_position. A stand-in for a record that could not be
// converted says why in its own words.
void describe_damage(Session& session, const CheckDetail& check);
// For the record at record_no, whose read failed: its bytes up to its terminator
// or the end of the file into unreadable, and the reason into damage_text and
// damage_position.
void read_unreadable(Session& session);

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
// Whether out_name names the input file: by name or by file identity.
bool output_is_input(const Session& session);

}  // namespace vellumin
