// The modal windows over the main screen: the frame with its shadow and the
// save/restore of what a window covers, the message box, the file information,
// the record number entry and the two choice dialogs. Each dialog puts back every
// cell it covered, so nobody redraws after it. Each is a design for the 80 x 25
// screen, placed on a larger one as screen/layout.h says. They all run in the
// loop of dialogs/modal.h, which owns their keys and the new sizes of the screen:
// the screen's backdrop drawn again, and the dialog over it in its new place,
// as it stood.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "formats/record_writer.h"
#include "marc/flavour.h"
#include "marc/marc.h"
#include "platform/colour_roles.h"
#include "platform/file_facts.h"
#include "platform/platform.h"
#include "screen/layout.h"
#include "text/convert.h"

namespace vellumin {

// The cells a window covers, saved by save_rect and put back by restore_rect.
struct SavedRect {
    std::unique_ptr<Cell[]> cells;  // row after row
    // The cells saved: the rectangle's part on the screen, widened by a column
    // where its edge would cut a wide character in two.
    Rect area{};
    explicit operator bool() const { return cells != nullptr; }
    void reset() { cells.reset(); }
};

inline constexpr std::uint8_t SHADOW_ATTRIBUTE = role_attribute(ColourRole::Shadow);

// Where a window of the 80 x 25 design stands on this screen, its shadow kept on
// the screen with it (screen/layout.h): moved up on a screen of fewer rows, and
// a window whose inside scrolls made lower where that is not enough. Every
// window of fixed rows must fit the smallest screen (dialog_parts::fits_smallest
// says whether it does, for a static_assert beside its design).
DialogPlace place_window(const TextScreen& screen, Rect window, WindowRows rows = WindowRows::Fixed);

void save_rect(TextScreen& screen, Rect rect, SavedRect& saved);
void restore_rect(TextScreen& screen, Rect rect, SavedRect& saved);  // releases saved
void draw_frame(TextScreen& screen, Rect rect, ColourRole role);

// The longest message the message box holds, in cells.
inline constexpr std::size_t MESSAGE_WIDTH = 66;

// text is UTF-8 of at most MESSAGE_WIDTH cells (longer texts are shortened in
// their middle so the window fits).
void message_box(Platform& platform, const char* text);

// Shows a message of the table (text/messages.h) in the message box, name
// (UTF-8) in place of its "%s", losing its middle where the whole would not
// fit the box.
void tell_user(Platform& platform, const char* format, const std::string& name);

// tell_user for a text that matters whole, the reason of a bad query: the
// message wraps at blanks over up to four lines of the box.
void tell_user_wrapped(Platform& platform, const char* format, const std::string& text);

// tell_user for a format that ends where the system's reason for refusing
// goes: the words of REFUSAL_REASONS for failure, or strerror's.
void tell_user_why(Platform& platform, const char* format, const std::string& name, int failure);

struct FileFacts {
    std::string in_name;       // as shown (UTF-8): the name the user gave
    std::int64_t file_size = 0;
    PackedDate file_date = 0;
    std::int64_t record_count = 0;
    bool format_guessed = false;      // the flavour is a guess from a damaged leader
    // The flavour of the record shown and what decided it.
    FlavourDecision flavour = {};
    std::int64_t damaged_count = -1;  // -1: not known
    // The format the records were converted from ("MARCXML"); empty for ISO 2709.
    std::string converted_from = {};
    // Bytes of the last record, which the file ends inside (0: it ends after a
    // terminator); the window is two lines taller to say so.
    std::int64_t unterminated_bytes = 0;
};
// Shown until any key, which it returns (F1 there asks for the help screen).
KeyCode file_info_dialog(Platform& platform, const FileFacts& facts, const MarcRecord& record);

// A window of lines of text under a title, scrolled by the keys that scroll a
// record (Up, Down, PgUp, PgDn, Home, End, and j, k, Space, b, g, G) and closed by
// any other. Lines are at most HELP_LINE_WIDTH cells.
inline constexpr std::size_t HELP_LINE_WIDTH = 68;
void help_window(Platform& platform, const char* title, const std::vector<std::string>& lines);

// What the number entry asks for: a record of the file, or the k-th match of
// the filter (its prompt and its message for a number out of range say so).
enum class NumberKind { Record, Match };

// A record number from 1 to record_count, or 0 when the user gives up. A number
// out of range beeps and is told in a message box (messages::NO_SUCH_RECORD, or
// NO_SUCH_MATCH for a match), and the field stays open to be corrected.
std::int64_t ask_record_number(Platform& platform, std::int64_t record_count, NumberKind kind = NumberKind::Record);

// The F8 labels, 15 characters each, index = viewer_index of the conversion.
// The search text: true with text set to what the user accepted, false (text
// unchanged) when they gave up. The field opens holding text, which a character
// typed before any editing key replaces.
inline constexpr int SEARCH_FIELD_CELLS = 40;
// The same field asks for the filter's query, under its own prompt.
enum class TextPrompt { Search, Filter };
bool ask_search_text(Platform& platform, std::u32string& text, TextPrompt prompt = TextPrompt::Search);

extern const char* const VIEWER_LABELS[VIEWER_CHOICES];
void select_viewer(Platform& platform, ViewerCharset& charset);

// The answers of ask_overwrite, in the order of its buttons.
enum class OverwriteAnswer { Overwrite, Append, Cancel };
// The buttons of ask_overwrite, index = the answer's place, and their columns from the start
// of the button row.
extern const char* const OVERWRITE_BUTTONS[3];
extern const int OVERWRITE_BUTTON_COLUMNS[3];
// "File <out_name> already exists." with Overwrite, Append and Cancel; a name that
// would make the message longer than MESSAGE_WIDTH cells is shortened in its middle.
OverwriteAnswer ask_overwrite(Platform& platform, const std::string& out_name);

// F2 while the filter is on: the question (messages::SAVE_MATCHES_QUESTION
// filled in) over All matches, This record and Cancel, All matches selected.
enum class SaveMatchesAnswer { AllMatches, ThisRecord, Cancel };
extern const char* const SAVE_MATCHES_BUTTONS[3];
SaveMatchesAnswer ask_save_matches(Platform& platform, const std::string& question);

// The Export dialog (F9): which records, their format and the output file.
enum class ExportScope { RecordShown, Filtered, WholeFile };
struct ExportChoice {
    ExportScope scope = ExportScope::RecordShown;
    ExportFormat format = ExportFormat::Iso2709;
    std::u32string file_name;  // empty: the format's own (out.mrc, out.xml, ...)
};
// Opens on choice and sets it when the user accepts (true). filtered: the
// filter's record count while a filter is on, -1 when none is (its records
// are then not offered).
bool ask_export(Platform& platform, ExportChoice& choice, std::int64_t filtered);

}  // namespace vellumin
