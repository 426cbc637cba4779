// The "Info" window: the input file's name, its MARC format, the date of its
// last change, its size and its record count, shown until any key.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "screen/text_fit.h"

namespace vellumin {

namespace {

constexpr Rect INFO_WINDOW = {6, 16, 17, 63};
constexpr int TITLE_ROW = 7;
constexpr int TITLE_COLUMN = 34;
constexpr const char* TITLE = " File Info ";
constexpr int LINE_COLUMN = 24;
constexpr int NAME_ROW = 9, FORMAT_ROW = 10, DATE_ROW = 11, SIZE_ROW = 13, COUNT_ROW = 14;
// Values start in column 43 and the interior ends in column 59.
constexpr std::size_t NAME_WIDTH = 17;

// By MarcFormat; any other value reads as FORMAT_TEXTS[FORMAT_UNKNOWN].
constexpr const char* FORMAT_TEXTS[] = {
    "     Type of file: Unknown",
    "     Type of file: USMARC",
    "     Type of file: UNIMARC",
    "     Type of file: RUSMARC",
};
constexpr int FORMAT_TEXT_COUNT = sizeof FORMAT_TEXTS / sizeof FORMAT_TEXTS[0];

// The packed date: day in bits 0-4, month in bits 5-8, years since 1980 in bits 9-15.
constexpr unsigned DAY_MASK = 0x1F, MONTH_SHIFT = 5, MONTH_MASK = 0x0F, YEAR_SHIFT = 9;
constexpr int DOS_EPOCH_IN_CENTURY = 80;  // 1980

void put_line(TextScreen& screen, int row, const char* text) {
    dialog_parts::put_text(screen, row, LINE_COLUMN, text, BLACK, LIGHT_GREY);
}

}  // namespace

void file_info_dialog(Platform& platform, const FileFacts& facts, const MarcRecord& record) {
    TextScreen& screen = platform.screen();
    Rect covered = dialog_parts::with_shadow(INFO_WINDOW);
    SavedRect saved;
    save_rect(screen, covered, saved);
    draw_frame(screen, INFO_WINDOW, BLACK, LIGHT_GREY);
    dialog_parts::put_text(screen, TITLE_ROW, TITLE_COLUMN, TITLE, BLACK, LIGHT_GREY);

    char line[SCREEN_COLUMNS + 1];
    // A long name keeps its head and its extension and loses its middle, so the
    // line ends inside the window.
    std::string name = shorten_middle(facts.in_name, NAME_WIDTH);
    std::snprintf(line, sizeof line, "     Name of file: %s", name.c_str());
    put_line(screen, NAME_ROW, line);

    MarcFormat format = record_format(record);
    put_line(screen, FORMAT_ROW, FORMAT_TEXTS[format > 0 && format < FORMAT_TEXT_COUNT ? format : FORMAT_UNKNOWN]);

    unsigned date = facts.file_date;
    int day = static_cast<int>(date & DAY_MASK);
    int month = static_cast<int>((date >> MONTH_SHIFT) & MONTH_MASK);
    int year = static_cast<int>((date >> YEAR_SHIFT) + DOS_EPOCH_IN_CENTURY) % 100;
    std::snprintf(line, sizeof line, "     Last Updated: %2d.%02d.%02d", day, month, year);
    put_line(screen, DATE_ROW, line);

    // The full 64-bit values: files and counts may pass 32 bits. Up to 17 digits
    // stay inside the window; more would run over its right border, which no
    // real file comes near.
    std::snprintf(line, sizeof line, "     Size of file: %" PRId64, facts.file_size);
    put_line(screen, SIZE_ROW, line);
    std::snprintf(line, sizeof line, "Number of Records: %" PRId64, facts.record_count);
    put_line(screen, COUNT_ROW, line);

    get_key(platform, KEY_WAIT_MODE_FLUSH);  // any key closes the window
    restore_rect(screen, covered, saved);
}

}  // namespace vellumin
