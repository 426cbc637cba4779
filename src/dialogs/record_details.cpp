// The Details window: its lines, made from the bytes of the record as read
// (the directory is walked here as the check walks it, without its verdict,
// so every entry is told and the first bad one named), and the window that
// shows them in the dialog loop, a page at a time: DETAILS_ROWS lines, or as
// many fewer as the screen is too low for.
#include "dialogs/record_details.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "marc/iso2709.h"
#include "text/messages.h"

namespace vellumin {

namespace {

using namespace iso2709;

// The window takes the design's rows 2 to 23 and columns 1 to 78, its shadow
// to column 80 and row 24: the key bar stays in sight. On a screen of fewer
// rows it gives up lines of its page, its bottom border moving up with them.
constexpr Rect DETAILS_WINDOW = {2, 1, 23, 78};
constexpr int TEXT_TOP_ROW = 4;
constexpr int DETAILS_ROWS = 18;  // rows 4 to 21, inside the border
constexpr int TEXT_COLUMN = 6;
constexpr int TOP_BORDER_ROW = 3, BOTTOM_BORDER_ROW = 22;
// Lower by what the smallest screen lacks for it, the window still shows a page.
constexpr int LEAST_DETAILS_ROWS =
    DETAILS_ROWS - (dialog_parts::with_shadow(DETAILS_WINDOW).bottom - DETAILS_WINDOW.top + 1 - SMALLEST_WORK_ROWS);
static_assert(LEAST_DETAILS_ROWS >= 10);
constexpr int TITLE_COLUMN = 8;
constexpr const char* TITLE = " Details ";
constexpr int RANGE_RIGHT_COLUMN = 72;  // "lines 1-18 of 60" ends here, on the top border
constexpr int KEYS_COLUMN = 16;
constexpr const char* KEYS_TEXT = " Up Down PgUp PgDn Home End: scroll  Esc: close ";
constexpr ColourRole TEXT_ROLE = ColourRole::Dialog, MARKED_ROLE = ColourRole::DialogFault;

constexpr std::uint8_t BLANK = ' ';

// What each leader position is taken to mean: as MARC 21 reads it, and as
// UNIMARC and RUSMARC do where they differ.
struct LeaderPosition {
    int first, count;
    const char* meaning;
    const char* unimarc_meaning;  // nullptr: the same
};
constexpr LeaderPosition LEADER_POSITIONS[] = {
    {0, 5, "record length", nullptr},
    {5, 1, "record status", nullptr},
    {6, 1, "type of record", nullptr},
    {7, 1, "bibliographic level", nullptr},
    {8, 1, "type of control", "hierarchical level"},
    {9, 1, "character coding scheme", "undefined"},
    {10, 1, "indicator count", nullptr},
    {11, 1, "subfield code count", nullptr},
    {12, 5, "base address of data", nullptr},
    {17, 1, "encoding level", nullptr},
    {18, 1, "descriptive cataloguing form", nullptr},
    {19, 1, "multipart resource record level", "undefined"},
    {20, 1, "entry map: digits of a field's length", nullptr},
    {21, 1, "entry map: digits of a field's start", nullptr},
    {22, 1, "entry map: digits of an implementation part", nullptr},
    {23, 1, "entry map: undefined", nullptr},
};
// The entry map the directory is read with, whatever the leader says.
constexpr char LENGTH_DIGITS_READ = '0' + ENTRY_LENGTH_DIGITS;
constexpr char START_DIGITS_READ = '0' + NUMBER_DIGITS;

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...) {
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// The record's bytes as the window reads them: a position outside them is not there.
struct Bytes {
    const std::uint8_t* data;
    std::int64_t size;

    bool holds(std::int64_t index, std::int64_t count = 1) const { return index >= 0 && index + count <= size; }
    std::string text(std::int64_t index, std::int64_t count) const {
        if (!holds(index, count)) return {};
        return std::string(reinterpret_cast<const char*>(data + index), static_cast<std::size_t>(count));
    }
    std::string_view image() const {
        return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(std::max<std::int64_t>(size, 0))};
    }
    // The number at index, or -1 when the bytes are not all there or not all digits.
    std::int64_t number(std::int64_t index, int count) const {
        return index < 0 ? -1 : known(number_at(image(), static_cast<std::size_t>(index), count));
    }
    static std::int64_t known(std::size_t number) {
        return number == NO_NUMBER ? -1 : static_cast<std::int64_t>(number);
    }
};

bool is_tag_character(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Adds text cut at blanks into lines of DETAILS_TEXT_WIDTH cells, the lines
// after the first indented by indent blanks.
void add_wrapped(std::vector<DetailLine>& lines, const std::string& text, std::size_t indent) {
    const auto width = static_cast<std::size_t>(DETAILS_TEXT_WIDTH);
    std::string rest = text;
    std::string prefix;
    while (prefix.size() + rest.size() > width) {
        const std::size_t room = width - prefix.size();
        std::size_t cut = rest.rfind(' ', room);
        if (cut == std::string::npos || cut == 0) cut = room;
        lines.push_back({prefix + rest.substr(0, cut), false});
        rest.erase(0, cut);
        rest.erase(0, rest.find_first_not_of(' '));
        prefix.assign(indent, ' ');
    }
    lines.push_back({prefix + rest, false});
}

void add_summary(std::vector<DetailLine>& lines, const RecordDetails& details) {
    add_wrapped(lines,
                format_text("Record %" PRId64 " of %" PRId64 ": %" PRId64 " bytes read from byte %" PRId64
                            " of the file",
                            details.record_no, details.record_count, details.size, details.file_offset),
                2);
    if (details.reason.empty()) {
        lines.push_back({"Sound: it passes the structure check", false});
    } else {
        add_wrapped(lines, "Damaged: " + details.reason, 2);
        if (details.reason_position >= 0) {
            lines.push_back({format_text("  at byte %" PRId64 " of the record, byte %" PRId64 " of the file",
                                         details.reason_position, details.file_offset + details.reason_position),
                             false});
        }
    }
    if (details.unterminated_bytes > 0) {
        add_wrapped(lines, ends_inside_record(details.record_no, details.unterminated_bytes), 2);
    }
}

// What the leader's numbers say beside their value, where there is something to say.
std::string leader_note(const LeaderPosition& position, const Bytes& bytes) {
    if (position.first == LENGTH_OFFSET) {
        const std::int64_t length = bytes.number(LENGTH_OFFSET, NUMBER_DIGITS);
        if (length < 0) return " (not a number)";
        if (length != bytes.size) return format_text(" (%" PRId64 " bytes read)", bytes.size);
        return {};
    }
    if (position.first == BASE_OFFSET) {
        const std::int64_t base = bytes.number(BASE_OFFSET, NUMBER_DIGITS);
        if (base < 0) return " (not a number)";
        const std::int64_t directory = base - (LEADER_LENGTH + 1);
        if (directory >= DIRECTORY_ENTRY_LENGTH && directory % DIRECTORY_ENTRY_LENGTH == 0) {
            return format_text(" (%" PRId64 " directory entries)", directory / DIRECTORY_ENTRY_LENGTH);
        }
        return format_text(" (a directory of %" PRId64 " bytes)", directory);
    }
    const char read = position.first == ENTRY_MAP_OFFSET       ? LENGTH_DIGITS_READ
                      : position.first == ENTRY_MAP_OFFSET + 1 ? START_DIGITS_READ
                                                               : 0;
    if (read != 0 && bytes.holds(position.first) && bytes.data[position.first] != read) {
        return format_text(" (read as %c)", read);
    }
    return {};
}

void add_leader(std::vector<DetailLine>& lines, const RecordDetails& details, const Bytes& bytes) {
    lines.push_back({"Leader", false});
    const bool unimarc = details.format == MarcFormat::Unimarc || details.format == MarcFormat::Rusmarc;
    for (const LeaderPosition& position : LEADER_POSITIONS) {
        const std::string where = position.count == 1
                                      ? std::to_string(position.first)
                                      : format_text("%d-%d", position.first, position.first + position.count - 1);
        std::string value = bytes.text(position.first, position.count);
        if (value.empty()) {
            value = "none";
        } else if (position.count == 1 && bytes.data[position.first] == BLANK) {
            value = "blank";
        }
        const char* meaning = unimarc && position.unimarc_meaning != nullptr ? position.unimarc_meaning
                                                                              : position.meaning;
        lines.push_back({format_text("  %-5s  %-5s  %s", where.c_str(), value.c_str(), meaning) +
                             leader_note(position, bytes),
                         false});
    }
}

// Where the directory ends: before the directory terminator the base address
// names, or else before the first field terminator after the leader, or else
// at the end of the bytes.
std::int64_t directory_end(const RecordDetails& details, const Bytes& bytes) {
    const std::int64_t base = bytes.number(BASE_OFFSET, NUMBER_DIGITS);
    if (base > LEADER_LENGTH && bytes.holds(base - 1) && bytes.data[base - 1] == details.field_terminator) {
        return base - 1;
    }
    for (std::int64_t i = LEADER_LENGTH; i < bytes.size; ++i) {
        if (bytes.data[i] == details.field_terminator) return i;
    }
    return std::max<std::int64_t>(bytes.size, LEADER_LENGTH);
}

struct Entry {
    std::string text;
    bool bad_characters = false;  // a tag byte that is no letter or digit, or a number that is not digits
    bool bad_terminator = false;  // no field terminator where the entry puts the field's last byte
};

// One line of the directory's table; the heading is one too. The first
// column is left for the mark of the first bad entry.
std::string entry_columns(const std::string& number, const std::string& tag, const std::string& length,
                          const std::string& start, const std::string& in_file, const std::string& terminator) {
    return format_text("  %4s  %-3s  %4s  %5s  %11s  %s", number.c_str(), tag.c_str(), length.c_str(), start.c_str(),
                       in_file.c_str(), terminator.c_str());
}

Entry read_entry(const RecordDetails& details, const Bytes& bytes, const DirectoryCursor& cursor, std::int64_t number,
                 bool base_is_sound) {
    Entry entry;
    const auto at = static_cast<std::int64_t>(cursor.entry);
    const std::string tag(cursor.tag());
    for (char c : tag) entry.bad_characters = entry.bad_characters || !is_tag_character(static_cast<std::uint8_t>(c));
    const std::int64_t length = Bytes::known(cursor.field_length());
    const std::int64_t start = Bytes::known(cursor.field_start());
    entry.bad_characters = entry.bad_characters || length < 0 || start < 0;
    const std::int64_t base = bytes.number(BASE_OFFSET, NUMBER_DIGITS);

    std::string in_file = "-";
    std::string terminator;
    if (length < 0 || start < 0) {
        terminator = "not digits";
    } else if (base < 0) {
        terminator = "no base address";
    } else {
        in_file = std::to_string(details.file_offset + base + start);
        const std::int64_t last = base + start + length - 1;
        if (!bytes.holds(last)) {
            terminator = format_text("no: byte %" PRId64 " past the end", last);
        } else if (bytes.data[last] != details.field_terminator) {
            terminator = format_text("no: byte %" PRId64 " is 0x%02X", last, bytes.data[last]);
        } else {
            terminator = "yes";
        }
        // Where the base address is itself wrong, every field is looked for in
        // the wrong place: the entries are not to blame.
        entry.bad_terminator = terminator != "yes" && base_is_sound;
    }
    entry.text = entry_columns(std::to_string(number), tag, bytes.text(at + ENTRY_LENGTH_OFFSET, ENTRY_LENGTH_DIGITS),
                               bytes.text(at + ENTRY_START_OFFSET, NUMBER_DIGITS), in_file, terminator);
    return entry;
}

void add_directory(std::vector<DetailLine>& lines, const RecordDetails& details, const Bytes& bytes) {
    const std::int64_t end = directory_end(details, bytes);
    DirectoryCursor cursor{bytes.image(), static_cast<std::size_t>(end)};
    const auto count = static_cast<std::int64_t>(cursor.count());
    const std::int64_t left_over = (end - LEADER_LENGTH) % DIRECTORY_ENTRY_LENGTH;
    std::string heading = format_text("Directory: %" PRId64 " %s", count, count == 1 ? "entry" : "entries");
    if (count > 0) heading += format_text(", bytes %d to %" PRId64, LEADER_LENGTH, end - 1);
    if (left_over > 0) heading += format_text(", and %" PRId64 " bytes of no whole entry", left_over);
    lines.push_back({heading, false});
    if (count == 0) return;
    lines.push_back({entry_columns("no.", "tag", "len.", "start", "file byte", "its terminator"), false});

    // The base address passes the check's tests of it: digits, the directory
    // terminator before it, whole entries between.
    const std::int64_t base = bytes.number(BASE_OFFSET, NUMBER_DIGITS);
    const bool base_is_sound = base > 0 && end == base - 1 && left_over == 0;
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::int64_t number = 1; cursor.at_entry(); cursor.next(), ++number) {
        entries.push_back(read_entry(details, bytes, cursor, number, base_is_sound));
    }
    // The first bad entry as the check finds it: it looks at every entry's
    // bytes before any field's terminator.
    auto bad = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.bad_characters; });
    if (bad == entries.end()) {
        bad = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.bad_terminator; });
    }
    for (auto e = entries.begin(); e != entries.end(); ++e) {
        DetailLine line{e->text, e == bad};
        if (line.marked) line.text[0] = '>';
        lines.push_back(std::move(line));
    }
}

void put_line(TextScreen& screen, int row, int column, const std::string& text, ColourRole role) {
    set_colours(screen, role);
    set_position(screen, row, column);
    put_counted(screen, text.data(), text.size());
}

// The lines of a page where the window stands.
int page_rows(const DialogPlace& at) { return DETAILS_ROWS - at.rows_given_up; }

void draw_details(TextScreen& screen, const DialogPlace& at, const std::vector<DetailLine>& lines, int top) {
    const int page = page_rows(at);
    draw_frame(screen, at.fitted(DETAILS_WINDOW), TEXT_ROLE);
    put_line(screen, at.row(TOP_BORDER_ROW), at.column(TITLE_COLUMN), TITLE, TEXT_ROLE);
    const int count = static_cast<int>(lines.size());
    if (count > page) {
        const std::string range = format_text(" lines %d-%d of %d ", top + 1, std::min(top + page, count), count);
        put_line(screen, at.row(TOP_BORDER_ROW), at.column(RANGE_RIGHT_COLUMN + 1 - static_cast<int>(range.size())),
                 range, TEXT_ROLE);
    }
    put_line(screen, at.row(BOTTOM_BORDER_ROW - at.rows_given_up), at.column(KEYS_COLUMN), KEYS_TEXT, TEXT_ROLE);
    for (int i = 0; i < page && top + i < count; ++i) {
        const DetailLine& line = lines[static_cast<std::size_t>(top + i)];
        put_line(screen, at.row(TEXT_TOP_ROW + i), at.column(TEXT_COLUMN), line.text, line.marked ? MARKED_ROLE : TEXT_ROLE);
    }
}

}  // namespace

std::vector<DetailLine> details_lines(const RecordDetails& details) {
    const Bytes bytes{details.bytes, details.bytes != nullptr ? details.size : 0};
    std::vector<DetailLine> lines;
    add_summary(lines, details);
    lines.push_back({});
    add_leader(lines, details, bytes);
    lines.push_back({});
    add_directory(lines, details, bytes);
    return lines;
}

void details_dialog(Platform& platform, const RecordDetails& details, KeyCode opened_by) {
    const std::vector<DetailLine> lines = details_lines(details);
    // The page is the screen's: a new size changes it, and the last page of a
    // taller one starts higher up.
    int page = DETAILS_ROWS;
    const auto most = [&] { return std::max(0, static_cast<int>(lines.size()) - page); };
    int top = 0;
    const auto draw = [&](TextScreen& screen, const DialogPlace& at) -> std::optional<DialogCursor> {
        page = page_rows(at);
        top = std::min(top, most());
        draw_details(screen, at, lines, top);
        return std::nullopt;
    };
    // A key that would move past either end changes nothing, and beeps.
    const auto scroll_to = [&](int wanted) {
        wanted = std::clamp(wanted, 0, most());
        if (wanted == top) return KeyStep::Beep;
        top = wanted;
        return KeyStep::Continue;
    };
    run_dialog(platform, DETAILS_WINDOW, draw, [&](KeyCode key) {
        if (key == opened_by) return KeyStep::Done;
        switch (key) {
        case KEY_ESC:
        case KEY_ENTER:
            return KeyStep::Done;
        case KEY_UP:
            return scroll_to(top - 1);
        case KEY_DOWN:
            return scroll_to(top + 1);
        case KEY_PGUP:
            return scroll_to(top - page);
        case KEY_PGDN:
            return scroll_to(top + page);
        case KEY_HOME:
            return scroll_to(0);
        case KEY_END:
            return scroll_to(most());
        default:
            return KeyStep::Beep;
        }
    }, WindowRows::Scrolled);
}

}  // namespace vellumin
