// The "Info" window: the input file's name, the MARC flavour of the record
// shown and what decided it, the format it was
// converted from, the date of its last change, its size, its record count and,
// when the file ends inside its
// last record, how much of it is there; shown until any key (a new size of the
// screen is none: the window moves with it).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "screen/text_fit.h"
#include "text/messages.h"

namespace vellumin {

namespace {

constexpr Rect INFO_WINDOW = {6, 16, 18, 63};
// With the lines that say the file ends inside its last record.
constexpr Rect TALL_INFO_WINDOW = {6, 16, 20, 63};
static_assert(dialog_parts::fits_smallest(INFO_WINDOW) && dialog_parts::fits_smallest(TALL_INFO_WINDOW));
constexpr int ENDS_INSIDE_ROW = 17;  // and the row below it
constexpr int TITLE_ROW = 7;
constexpr int TITLE_COLUMN = 34;
constexpr const char* TITLE = " File Info ";
constexpr int LINE_COLUMN = 24;
constexpr int INTERIOR_FIRST_COLUMN = 20, INTERIOR_LAST_COLUMN = 59;  // inside the border
constexpr int NAME_ROW = 9, FORMAT_ROW = 10, DATE_ROW = 11, SIZE_ROW = 13, COUNT_ROW = 14, DAMAGED_ROW = 15;
// What decided the flavour of the record shown, under the counts (and above
// the lines on the last record).
constexpr int FLAVOUR_ROW = 16;
// Only for records converted from another format, in the row free between the
// date and the size.
constexpr int CONVERTED_ROW = 12;
constexpr const char* CONVERTED_LABEL = "   Converted from: ";
constexpr const char* GUESSED = " (guessed)";
// Values start in column 43 and the interior ends in column 59.
constexpr std::size_t NAME_WIDTH = 17;
constexpr const char* NAME_LABEL = "     Name of file: ";
constexpr std::size_t LINE_SIZE = 64;  // the longest line and its zero byte, with room

// By format_index; any other value reads as the text of MarcFormat::Unknown.
constexpr const char* FORMAT_TEXTS[] = {
    "     Type of file: Unknown",
    "     Type of file: USMARC",
    "     Type of file: UNIMARC",
    "     Type of file: RUSMARC",
};
constexpr int FORMAT_TEXT_COUNT = sizeof FORMAT_TEXTS / sizeof FORMAT_TEXTS[0];

// By format_index: the flavour's name where the reason names it.
constexpr const char* FLAVOUR_NAMES[] = {"MARC 21", "MARC 21", "UNIMARC", "RUSMARC"};
// What decided it, after "NAME: "; at most 27 cells, to end inside the window.
struct ReasonText {
    FlavourReason reason;
    const char* text;
};
constexpr ReasonText FLAVOUR_REASONS[] = {
    {FlavourReason::Given, "as --format says"},
    {FlavourReason::TitleField, "a 245 field"},
    {FlavourReason::CodedData, "100 and 200 fields"},
    {FlavourReason::CodedRussian, "100, 200 and rus in 100 $a"},
    {FlavourReason::FixedField, "a 40-character 008"},
    {FlavourReason::EntryMap, "leader/20-23 only"},
};

std::string flavour_text(const FlavourDecision& decision) {
    const int format = format_index(decision.format);
    std::string text = FLAVOUR_NAMES[format > 0 && format < FORMAT_TEXT_COUNT ? format : 0];
    for (const ReasonText& row : FLAVOUR_REASONS) {
        if (row.reason == decision.reason) text += std::string(": ") + row.text;
    }
    return text;
}

// The packed date: day in bits 0-4, month in bits 5-8, years since 1980 in bits 9-15.
constexpr unsigned DAY_MASK = 0x1F, MONTH_SHIFT = 5, MONTH_MASK = 0x0F, YEAR_SHIFT = 9;
constexpr int DOS_EPOCH_IN_CENTURY = 80;  // 1980

void put_line(TextScreen& screen, const DialogPlace& at, int row, const char* text) {
    dialog_parts::put_text(screen, at.row(row), at.column(LINE_COLUMN), text, ColourRole::Dialog);
}

Rect info_window(const FileFacts& facts) { return facts.unterminated_bytes > 0 ? TALL_INFO_WINDOW : INFO_WINDOW; }

// The sentence on the last record in two lines: the record, then the bytes of
// it in their parentheses.
// The lines start in LINE_COLUMN, or as far left as the longer must to end
// inside the window (a record number of more than eight digits).
void put_ends_inside(TextScreen& screen, const DialogPlace& at, const FileFacts& facts) {
    const std::string text = ends_inside_record(facts.record_count, facts.unterminated_bytes);
    const std::size_t cut = text.find(" (");
    const std::string lines[2] = {text.substr(0, cut), cut == std::string::npos ? "" : text.substr(cut + 1)};
    const auto longer = static_cast<int>(std::max(lines[0].size(), lines[1].size()));
    const int column = std::max(INTERIOR_FIRST_COLUMN, std::min(LINE_COLUMN, INTERIOR_LAST_COLUMN + 1 - longer));
    for (int i = 0; i < 2; ++i) {
        dialog_parts::put_text(screen, at.row(ENDS_INSIDE_ROW + i), at.column(column), lines[i].c_str(), ColourRole::Dialog);
    }
}

void draw_info(TextScreen& screen, const DialogPlace& at, const FileFacts& facts, const MarcRecord& record) {
    draw_frame(screen, at.moved(info_window(facts)), ColourRole::Dialog);
    dialog_parts::put_text(screen, at.row(TITLE_ROW), at.column(TITLE_COLUMN), TITLE, ColourRole::Dialog);

    // A long name keeps its head and its extension and loses its middle, so the
    // line ends inside the window. It is text: a name in Cyrillic shows in Cyrillic.
    std::string name = NAME_LABEL + shorten_middle(facts.in_name, NAME_WIDTH);
    dialog_parts::put_unicode_text(screen, at.row(NAME_ROW), at.column(LINE_COLUMN), name, ColourRole::Dialog);

    const int format = format_index(record_format(record));
    std::string format_text =
        FORMAT_TEXTS[format > 0 && format < FORMAT_TEXT_COUNT ? format : format_index(MarcFormat::Unknown)];
    if (facts.format_guessed) format_text += GUESSED;
    put_line(screen, at, FORMAT_ROW, format_text.c_str());
    put_line(screen, at, FLAVOUR_ROW, flavour_text(facts.flavour).c_str());

    char line[LINE_SIZE];
    unsigned date = facts.file_date;
    int day = static_cast<int>(date & DAY_MASK);
    int month = static_cast<int>((date >> MONTH_SHIFT) & MONTH_MASK);
    int year = static_cast<int>((date >> YEAR_SHIFT) + DOS_EPOCH_IN_CENTURY) % 100;
    std::snprintf(line, sizeof line, "     Last Updated: %2d.%02d.%02d", day, month, year);
    put_line(screen, at, DATE_ROW, line);
    if (!facts.converted_from.empty()) {
        put_line(screen, at, CONVERTED_ROW, (CONVERTED_LABEL + facts.converted_from).c_str());
    }

    // The full 64-bit values: files and counts may pass 32 bits. Up to 17 digits
    // stay inside the window; more would run over its right border, which no
    // real file comes near.
    std::snprintf(line, sizeof line, "     Size of file: %" PRId64, facts.file_size);
    put_line(screen, at, SIZE_ROW, line);
    std::snprintf(line, sizeof line, "Number of Records: %" PRId64, facts.record_count);
    put_line(screen, at, COUNT_ROW, line);
    if (facts.damaged_count >= 0) {
        std::snprintf(line, sizeof line, "  Damaged Records: %" PRId64, facts.damaged_count);
        put_line(screen, at, DAMAGED_ROW, line);
    }
    if (facts.unterminated_bytes > 0) put_ends_inside(screen, at, facts);
}

}  // namespace

KeyCode file_info_dialog(Platform& platform, const FileFacts& facts, const MarcRecord& record) {
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        draw_info(screen, at, facts, record);
        return std::nullopt;
    };
    // Any key closes the window.
    KeyCode closed_by = 0;
    run_dialog(platform, info_window(facts), draw, [&](KeyCode key) {
        closed_by = key;
        return KeyStep::Done;
    });
    return closed_by;
}

}  // namespace vellumin
