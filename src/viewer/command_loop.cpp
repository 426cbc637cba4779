// The command loop: fetch the record through the index, check it, show it in the
// view chosen (a damaged record always raw), mark the F4 label, the record
// counter and, between the title and the counter, the conversion in force or
// what is wrong with a damaged record, and carry out keys by the key table, as
// the bottom panel of the one loop of keys (dialogs/modal.h), until one asks
// for another record or the end.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "dialogs/dialogs.h"
#include "dialogs/modal.h"
#include "dialogs/record_details.h"
#include "platform/colour_roles.h"
#include "platform/unicode_text.h"
#include "records/record_finder.h"
#include "schema/rule_warnings.h"
#include "screen/hex_view.h"
#include "screen/layout.h"
#include "screen/main_screen.h"
#include "screen/text_fit.h"
#include "screen/view_lines.h"
#include "text/messages.h"
#include "viewer/key_table.h"
#include "viewer/profile_view.h"
#include "viewer/session.h"

namespace vellumin {

namespace {

// The conversion's name: one blank after the counter's band starts; "Auto:
// Win-1251 full" is the longest, and ends clear of the longest counter of 8
// digits a side.
constexpr int CHARSET_LABEL_OFFSET = 1;
constexpr int CHARSET_LABEL_WIDTH = 19;
constexpr const char* HELP_TITLE = "Keys";
// While the filter is on, the title row says its query where the conversion stands.
constexpr const char* FILTER_TITLE = "Filter: ";

struct F4Label {
    const char* text;
    ColourRole role;
};
constexpr F4Label LABEL_FIELDS_SHOWN = {"MARC  ", ColourRole::KeyBarLabel};  // F4 goes to the raw view
constexpr F4Label LABEL_RAW_SHOWN = {"Fields", ColourRole::KeyBarLabel};
constexpr F4Label LABEL_DAMAGED = {"Error!", ColourRole::DamagedKeyLabel};

void write_f4_label(Session& session, const F4Label& label) {
    TextScreen& screen = session.platform.screen();
    set_colours(screen, label.role);
    put_string_at(screen, screen_layout(screen).bar_row, F4_LABEL_COLUMN, label.text);
}

// The readable fields of a damaged record (f) show in the text view.
bool raw_on_screen(const Session& session) {
    if (session.readable_shown) return false;
    return session.damaged || session.current_view == ViewKind::Raw;
}

// The record the text view shows: the one read, or the readable fields of a damaged one.
MarcRecord& shown_record(Session& session) {
    return session.readable_shown ? *session.readable : *session.file.record;
}

// The conversion the Fields view reads the record with: the F8 choice, or
// Auto's pick for this record.
ViewerCharset charset_in_force(const Session& session) {
    return resolve_charset(session.charset, session.auto_charset);
}

// Auto's pick for the record shown, made only while Auto is chosen: it reads
// every byte of the record. A damaged record has no fields to read it from
// but its readable ones, while they are shown.
void decide_auto(Session& session) {
    if (session.charset != ViewerCharset::Auto) return;
    if (session.readable_shown) {
        if (session.readable->raw) session.auto_charset = decide_auto_charset(*session.readable);
    } else if (!session.damaged) {
        session.auto_charset = decide_auto_charset(*session.file.record);
    }
}

bool shows_match(const Session& session) {
    return session.match_record == session.record_no && !session.match_text.empty();
}

// The schema whose names the Fields view shows, when they are on and it loaded.
const Schema* names_schema(Session& session) {
    if (!session.show_names) return nullptr;
    const SchemaLoad& load = shelf_schema(session.schemas, schema_flavour(shown_record(session).format));
    return load.ok() ? &load.schema : nullptr;
}

// The Fields view's lines of the record shown at the screen's width, with the
// matches of the search marked in the record it found; laid out again only
// when one of those changed.
// Each warning on the line it concerns: the first line of its subfield, or of
// its field (the leader's line for the leader); a missing field has none.
void mark_warned_lines(FieldLines& lines, const std::vector<RuleWarning>& warnings) {
    for (const RuleWarning& warning : warnings) {
        const bool leader = warning.tag == LEADER_TAG;
        if (warning.field < 0 && !leader) continue;
        for (FieldLine& line : lines.lines) {
            // In the line layout a field is one line: a subfield's warning is on it.
            const bool any_subfield = warning.subfield < 0 || lines.layout == TextLayout::Lines;
            const bool here = leader ? line.source.field < 0
                                     : line.source.field == warning.field &&
                                           (any_subfield || line.source.subfield == warning.subfield);
            if (!here) continue;
            if (line.notes < 0) {
                line.notes = static_cast<int>(lines.notes.size());
                lines.notes.emplace_back();
            }
            std::string& note = lines.notes[static_cast<std::size_t>(line.notes)].warning;
            if (!note.empty()) note += "; ";
            note += warning_text(warning);
            break;
        }
    }
}

// The warnings of the record shown, while they are looked for; its lines are
// laid out again for their marks.
void refresh_warnings(Session& session) {
    session.warnings.clear();
    session.field_lines_current = false;
    if (!session.check_rules || session.damaged) return;
    const SchemaFlavour flavour = schema_flavour(session.file.record->format);
    const SchemaLoad& load = shelf_schema(session.schemas, flavour);
    if (load.ok()) session.warnings = check_rules(*session.file.record, load.schema, flavour);
}

const FieldLines& fields_lines(Session& session) {
    static const std::u32string NO_MATCH;
    const std::u32string& highlight = shows_match(session) ? session.match_text : NO_MATCH;
    const ViewerCharset charset = charset_in_force(session);
    const int width = screen_layout(session.platform.screen()).view_line_width;
    const Schema* names = names_schema(session);
    const TextLayout layout = session.text_layout;
    if (!session.field_lines_current || !session.field_lines.laid_out_for(charset, width, highlight, names, layout)) {
        lay_out_field_lines(shown_record(session), charset, width, highlight, session.field_lines, names, layout);
        mark_warned_lines(session.field_lines, session.warnings);
        session.field_lines_current = true;
    }
    return session.field_lines;
}

// The text view's lines; the readable fields of a damaged record stand under
// the line that tells what was left out.
std::unique_ptr<ViewLines> text_source(Session& session) {
    auto fields = std::make_unique<FieldsViewLines>(fields_lines(session));
    if (!session.readable_shown) return fields;
    const int width = screen_layout(session.platform.screen()).view_line_width;
    return std::make_unique<HeadedViewLines>(session.readable_line, ColourRole::Damaged, width, std::move(fields));
}

void show_fields(Session& session) { show_view(session.platform, *text_source(session), session.text_scroll); }

// The Fields view of the record a search found starts where its first match
// shows, with a line above it where there is room.
void scroll_to_match(Session& session) {
    if (!shows_match(session)) return;
    const FieldLines& lines = fields_lines(session);
    const int rows = screen_layout(session.platform.screen()).view_rows();
    if (lines.first_match_line < rows) return;
    const int most = lines.line_count() - rows;
    session.text_scroll.top = std::max(0, std::min(lines.first_match_line - 1, most));
}

// The bytes the raw view shows: those of a record that could not be read come
// from their own buffer.
const MarcRecord& raw_bytes(const Session& session) {
    return session.unreadable ? *session.unreadable : *session.file.record;
}

// The raw view in the form chosen with x: the bytes as glyphs, or in hex
// with the byte the damage is about marked.
std::unique_ptr<ViewLines> raw_source(const Session& session) {
    const int width = screen_layout(session.platform.screen()).view_line_width;
    if (session.raw_hex) return std::make_unique<HexViewLines>(raw_bytes(session), session.damage_position, width);
    return std::make_unique<RawViewLines>(raw_bytes(session), width);
}

void show_raw(Session& session) { show_view(session.platform, *raw_source(session), session.raw_scroll); }

// The lines of the view shown and its scroll.
std::unique_ptr<ViewLines> shown_source(Session& session) {
    if (raw_on_screen(session)) return raw_source(session);
    return text_source(session);
}

ViewScroll& shown_scroll(Session& session) {
    return raw_on_screen(session) ? session.raw_scroll : session.text_scroll;
}

void redraw_view(Session& session) { show_view(session.platform, *shown_source(session), shown_scroll(session)); }

// The F8 name of a conversion: its label without the blanks around it.
std::string charset_name(ViewerCharset charset) {
    if (!is_viewer_choice(charset)) charset = ViewerCharset::Dos;  // converts like DOS
    std::string name = VIEWER_LABELS[viewer_index(charset)];
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// The reason for a damaged record in room cells, ending in the key of the
// Details window: what does not fit loses its end, marked. A band too narrow
// for the key and the reason's first words keeps the reason alone.
std::string with_details_hint(const std::string& reason, std::size_t room) {
    const std::string hint = std::string(" ") + messages::DETAILS_HINT;
    constexpr std::size_t LEAST_OF_REASON = 9;  // "Error 7.."
    if (room < hint.size() + LEAST_OF_REASON) return reason;
    const std::size_t reason_room = room - hint.size();
    if (reason.size() <= reason_room) return reason + hint;
    return reason.substr(0, reason_room - 2) + ".." + hint;
}

// A count with its thousands grouped: "548,700".
// Built by appending: g++ 12 at -O2 takes inserts into the string for an
// overlapping copy and warns (-Wrestrict), which fails the release build.
std::string grouped(std::int64_t number) {
    const std::string digits = std::to_string(number);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        const std::size_t after = digits.size() - i - 1;
        if (digits[i] >= '0' && digits[i] <= '9' && after > 0 && after % 3 == 0) out += ',';
    }
    return out;
}

// The record counter: "     7 / 120", or while the filter is on the match
// shown, the matches and the file's records: "12 / 1,504 of 548,700" (37
// characters at most for 35 million records, which the band holds).
int write_counter(Session& session) {
    if (!filter_on(session)) {
        return std::snprintf(session.line_buf, sizeof session.line_buf, "%6" PRId64 " / %" PRId64,
                             session.record_no, session.file.record_count);
    }
    const RecordSet& matches = session.filter.matches;
    const std::string counter = grouped(member_rank(matches, session.record_no)) + " / " + grouped(matches.count) +
                                " of " + grouped(session.file.record_count);
    return std::snprintf(session.line_buf, sizeof session.line_buf, "%s", counter.c_str());
}

// A notice too long for the band, whole on the rows below the title across
// the view's width, as many as it takes.
void put_notice_below_title(Session& session, const std::string& text) {
    TextScreen& screen = session.platform.screen();
    const ScreenLayout layout = screen_layout(screen);
    const auto width = static_cast<std::size_t>(std::max(layout.view_line_width, 1));
    const std::uint8_t attribute = role_attribute(ColourRole::Notice);
    int row = VIEW_TOP_ROW;
    for (std::size_t start = 0; start < text.size() && row <= layout.view_bottom_row; start += width, ++row) {
        const std::string line = text.substr(start, width);
        for (int column = 1; column <= screen.columns; ++column) set_cell(screen, row, column, ' ', attribute);
        for (std::size_t i = 0; i < line.size(); ++i) {
            set_cell(screen, row, VIEW_COLUMN + static_cast<int>(i), static_cast<std::uint8_t>(line[i]), attribute);
        }
    }
    session.notice_below_title = true;
}

// The title row after the title, drawn whole each time: the band from the
// title's end to the counter, then one text in it from column 43: a notice
// until the next key, else what is wrong with a damaged record (which is shown
// raw), else the filter's query while it is on, else the conversion in force
// by its F8 name ("Auto: MARC-8" under Auto). A counter of seven or more
// digits is longer than the one it replaces may be when moving back, so the
// whole band is blanked first.
void write_title_status(Session& session) {
    TextScreen& screen = session.platform.screen();
    set_colours(screen, ColourRole::Title);
    int length = write_counter(session);
    const ScreenLayout layout = screen_layout(screen);
    const int counter_column = layout.counter_end_column + 1 - length;
    for (int column = layout.counter_band_start; column < counter_column; ++column) {
        set_cell(screen, TITLE_ROW, column, ' ', screen.attribute());
    }
    put_string_at(screen, TITLE_ROW, counter_column, session.line_buf);

    std::string text;
    ColourRole role = ColourRole::Title;
    std::size_t width = 0;  // 0: as far as one blank before the counter
    bool with_hint = false;  // the text ends in the key that tells all of it
    std::string query;       // UTF-8: the filter's query, fitted by cells
    if (!session.notice.empty()) {
        text = session.notice;
        role = ColourRole::Notice;
    } else if (session.damaged) {
        text = session.damage_text;
        role = ColourRole::Damaged;
        with_hint = true;
    } else if (!session.warnings.empty()) {
        const std::size_t count = session.warnings.size();
        text = fill_message(messages::WARNINGS_COUNT, {std::to_string(count), count == 1 ? "" : "s"});
        role = ColourRole::Warned;
    } else if (filter_on(session)) {
        for (char32_t c : session.filter.query) query += utf8_of(c);
    } else {
        text = session.charset == ViewerCharset::Auto
                   ? charset_name(ViewerCharset::Auto) + ": " + charset_name(session.auto_charset)
                   : charset_name(session.charset);
        width = CHARSET_LABEL_WIDTH;
    }
    int text_column = layout.counter_band_start + CHARSET_LABEL_OFFSET;
    int room = counter_column - 1 - text_column;
    if (!session.notice.empty() && session.notice_over_title &&
        text.size() > static_cast<std::size_t>(std::max(room, 0))) {
        // A save's notice too long for the band takes the title's place until it goes.
        text_column = TITLE_COLUMN;
        room = counter_column - 1 - text_column;
        for (int column = text_column; column < layout.counter_band_start; ++column) {
            set_cell(screen, TITLE_ROW, column, ' ', screen.attribute());
        }
    }
    if (!query.empty() && room > 0) {
        const std::string shown = FILTER_TITLE + query;
        put_utf8_at(screen, TITLE_ROW, text_column, shorten_end(shown, static_cast<std::size_t>(room)));
        return;
    }
    if (text.empty() || room <= 0) return;
    if (!session.notice.empty() && text.size() > static_cast<std::size_t>(room)) {
        put_notice_below_title(session, text);
        return;
    }
    if (with_hint) text = with_details_hint(text, static_cast<std::size_t>(room));
    if (width == 0) {
        // A text longer than the band loses its end, marked.
        width = static_cast<std::size_t>(room);
        if (text.size() > width) text = text.substr(0, width >= 2 ? width - 2 : 0) + "..";
    }
    text.resize(std::min({text.size(), width, static_cast<std::size_t>(room)}));
    const std::uint8_t attribute = role_attribute(role);
    for (std::size_t i = 0; i < text.size(); ++i) {
        set_cell(screen, TITLE_ROW, text_column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]),
                 attribute);
    }
}

// The schema of the record's flavour, for w and Shift-F6: loaded on the first
// call, and from then on the records' warnings are looked for. Nothing, and a
// message box says why, when it cannot be had.
const Schema* rule_schema(Session& session) {
    const SchemaFlavour flavour = schema_flavour(session.file.record->format);
    const SchemaLoad& load = shelf_schema(session.schemas, flavour);
    if (!load.ok()) {
        message_box(session.platform, schema_problem(session.schemas, flavour, load).c_str());
        return nullptr;
    }
    if (!session.check_rules) {
        session.check_rules = true;
        refresh_warnings(session);
    }
    return &load.schema;
}

// w: the warnings of the record shown in a window, each with its place.
void show_warnings(Session& session) {
    if (session.damaged) {
        message_box(session.platform, messages::WARNINGS_OF_DAMAGED);
        return;
    }
    if (rule_schema(session) == nullptr) return;
    if (!raw_on_screen(session)) show_fields(session);  // the marks, the first time
    write_title_status(session);
    constexpr std::size_t PLACE_WIDTH = 16;  // "100 $a/34-35" and a blank or two
    std::vector<std::string> lines;
    for (const RuleWarning& warning : session.warnings) {
        std::string place = warning_place(warning);
        if (place.size() < PLACE_WIDTH) place.resize(PLACE_WIDTH, ' ');
        std::string line;
        for (char c : place + warning_text(warning)) {
            const auto byte = static_cast<unsigned char>(c);
            line += byte < 0x20 || byte >= 0x7F ? '?' : c;  // the window shows code page 866 bytes
        }
        if (line.size() > HELP_LINE_WIDTH) line = line.substr(0, HELP_LINE_WIDTH - 2) + "..";
        lines.push_back(line);
    }
    if (lines.empty()) lines.push_back("No rule warnings: the record keeps every rule of its schema.");
    const std::string title = "Rule warnings of record " + std::to_string(session.record_no);
    help_window(session.platform, title.c_str(), lines);
}

// What F6 and Shift-F6 make of their find: true when a record was found
// (record_no set), otherwise the user was told none_found or why it stopped.
bool took_found(Session& session, const FindResult& found, const char* none_found) {
    switch (found.kind) {
    case FindResult::Kind::Found:
        session.record_no = found.record_no;
        if (found.wrapped) session.notice = messages::WRAP_NOTICE;
        return true;
    case FindResult::Kind::NotFound:
        message_box(session.platform, none_found);
        return false;
    case FindResult::Kind::Escaped:
    case FindResult::Kind::TooCostly:  // a test that always tells
        return false;
    case FindResult::Kind::ReadFailed:
        tell_user(session.platform, messages::FIND_READ_FAILED, session.in_name);
        return false;
    }
    return false;
}

// Shift-F6: the next record with warnings, as F6 finds the next damaged one.
bool next_warned(Session& session) {
    const Schema* schema = rule_schema(session);
    if (schema == nullptr) return false;
    write_title_status(session);
    if (!raw_on_screen(session)) show_fields(session);
    const RecordSet* const within = filter_on(session) ? &session.filter.matches : nullptr;
    const RecordTestMaker test = warnings_test(*session.file.record, *schema, schema_flavour(session.file.record->format));
    const FindResult found = find_record(session, test, SearchDirection::Forward, within);
    return took_found(session, found, within != nullptr ? messages::NO_WARNED_MATCH : messages::NO_WARNED_RECORD);
}

// F6: the next damaged record (among the filter's matches while it is on),
// wrapping past the end; true when one was found.
bool next_damaged(Session& session) {
    const RecordSet* const within = filter_on(session) ? &session.filter.matches : nullptr;
    const FindResult found =
        find_record(session, damaged_test(*session.file.record), SearchDirection::Forward, within);
    // Every record of the file was tested when none was found: those that
    // failed are all it holds.
    if (found.kind == FindResult::Kind::NotFound) session.damaged_count = found.damaged;
    return took_found(session, found, within != nullptr ? messages::NO_DAMAGED_MATCH : messages::NO_DAMAGED_RECORD);
}

// The scroll of the view shown, kept so that the record's last line stays in
// reach: never more than the lines below a full work area.
void clamp_scroll(Session& session) {
    const int rows = screen_layout(session.platform.screen()).view_rows();
    ViewScroll& scroll = shown_scroll(session);
    scroll.top = std::min(scroll.top, most_scroll(*shown_source(session), rows));
}

// v: the text view in its other layout, from the field that stood at its top
// (the view need not show: the layout holds for the records to come). The
// title row says which layout until the next key.
void switch_layout(Session& session) {
    const bool lines = session.text_layout == TextLayout::Fields;
    session.notice = lines ? messages::LINE_LAYOUT_NOTICE : messages::FIELDS_LAYOUT_NOTICE;
    if (raw_on_screen(session)) {
        session.text_layout = lines ? TextLayout::Lines : TextLayout::Fields;
        write_title_status(session);
        return;
    }
    const FieldLines& before = fields_lines(session);
    const int top = std::clamp(session.text_scroll.top, 0, std::max(0, before.line_count() - 1));
    const int field = before.line_count() > 0 ? before.lines[static_cast<std::size_t>(top)].source.field : -1;
    session.text_layout = lines ? TextLayout::Lines : TextLayout::Fields;
    const FieldLines& after = fields_lines(session);
    int first = 0;
    while (first < after.line_count() && after.lines[static_cast<std::size_t>(first)].source.field < field) ++first;
    session.text_scroll.top = first;
    clamp_scroll(session);
    show_fields(session);
    write_title_status(session);
}

// y: the record shown in the line form, as the conversion in force reads it,
// on the terminal's clipboard; a damaged record has no fields to copy.
void copy_record(Session& session) {
    if (session.damaged) {
        error_beep(session.platform);
        return;
    }
    const bool copied = session.platform.copy_to_clipboard(record_lines_text(*session.file.record, charset_in_force(session)));
    session.notice = copied ? messages::COPIED_NOTICE : messages::COPY_REFUSED_NOTICE;
    write_title_status(session);
}

// The record of the text view parsed again from its image in the order chosen.
void parse_in_order(Session& session) {
    MarcRecord& record = shown_record(session);
    std::unique_ptr<std::uint8_t[]> raw = std::move(record.raw);
    const std::uint32_t size = record.raw_size;
    record_clear(record);
    record.raw = std::move(raw);
    record.raw_size = size;
    record.record_length = size;
    record.order = session.field_order;
    parse_record(record);
    refresh_warnings(session);
    session.field_lines_current = false;
}

// o: the other order for the Fields view, the record shown parsed in it and
// the scroll kept in reach; the title row says which order it is until the
// next key. A damaged record, shown raw, keeps its view; its readable fields
// take the order.
void switch_order(Session& session) {
    const bool stored = session.field_order == NodeOrder::Sorted;
    session.field_order = stored ? NodeOrder::Stored : NodeOrder::Sorted;
    session.notice = stored ? messages::STORED_ORDER_NOTICE : messages::SORTED_ORDER_NOTICE;
    if (!session.damaged || (session.readable_shown && session.readable->raw)) {
        parse_in_order(session);
        if (!raw_on_screen(session)) {
            clamp_scroll(session);
            show_fields(session);
        }
    }
    write_title_status(session);
}

// l: names on or off for the rest of the run, the Fields view redrawn with its
// scroll kept in reach; the title row says which until the next key. Names
// whose schema cannot be read stay off, and a message box says why.
void switch_names(Session& session) {
    if (!session.show_names) {
        const SchemaFlavour flavour = schema_flavour(session.file.record->format);
        forget_failed_schema(session.schemas, flavour);  // installed since the last l, perhaps
        const SchemaLoad& load = shelf_schema(session.schemas, flavour);
        if (!load.ok()) {
            const bool marc21 = flavour == SchemaFlavour::Marc21;
            const std::string& path = marc21 ? session.schemas.paths.marc21 : session.schemas.paths.unimarc;
            if (load.error == SchemaError::Missing && marc21) {
                message_box(session.platform, messages::MARC21_NAMES_MISSING);
            } else {
                tell_user(session.platform,
                          load.error == SchemaError::Missing ? messages::UNIMARC_NAMES_MISSING : messages::NAMES_UNREADABLE,
                          path);
            }
            return;
        }
    }
    session.show_names = !session.show_names;
    session.notice = session.show_names ? messages::NAMES_ON_NOTICE : messages::NAMES_OFF_NOTICE;
    if (!raw_on_screen(session)) {
        clamp_scroll(session);
        show_fields(session);
    }
    write_title_status(session);
}

// f in the raw view of a damaged record read whole: its readable fields in
// the text view's layout, from their top; f again goes back to the raw view.
// The record stays damaged: the title row and the F4 label say so.
void switch_readable(Session& session) {
    if (session.readable_shown) {
        session.readable_shown = false;
        session.field_lines_current = false;
        show_raw(session);
        return;
    }
    if (!session.damaged || !read_readable_fields(session)) {
        error_beep(session.platform);
        return;
    }
    session.readable_shown = true;
    session.field_lines_current = false;
    session.text_scroll = ViewScroll{};
    decide_auto(session);
    show_fields(session);
}

// x in the raw view: the other form of it, the scroll kept in reach.
void switch_raw_form(Session& session) {
    if (!raw_on_screen(session)) {
        error_beep(session.platform);
        return;
    }
    session.raw_hex = !session.raw_hex;
    clamp_scroll(session);
    show_raw(session);
}

// The search of a direction: F7 and / (and ? backward) ask for the text,
// offering the last one; Shift-F7 and n (and N backward) repeat the last
// search, and ask as F7 does when there was none.
bool search(Session& session, bool ask, SearchDirection direction) {
    if (ask || session.last_search.empty()) {
        std::u32string text = session.last_search;
        if (!ask_search_text(session.platform, text)) return false;
        session.last_search = text;
    }
    return search_records(session, direction);
}

// The record after the one shown, or the one before it: the next of the
// filter's matches while it is on. True when there is one (record_no set),
// otherwise a beep.
bool step_record(Session& session, int step) {
    std::int64_t next = 0;
    if (filter_on(session)) {
        const RecordSet& matches = session.filter.matches;
        next = step > 0 ? next_member(matches, session.record_no) : previous_member(matches, session.record_no);
    } else if (step > 0 ? session.record_no < session.file.record_count : session.record_no > 1) {
        next = session.record_no + step;
    }
    if (next == 0) {
        error_beep(session.platform);
        return false;
    }
    session.record_no = next;
    return true;
}

// The first record and the last, or the filter's first and last match.
std::int64_t first_record(const Session& session) {
    return filter_on(session) ? nth_member(session.filter.matches, 1) : 1;
}
std::int64_t last_record(const Session& session) {
    return filter_on(session) ? nth_member(session.filter.matches, session.filter.matches.count)
                              : session.file.record_count;
}

// F5: a record number, or while the filter is on the number of a match.
bool go_to(Session& session) {
    if (filter_on(session)) {
        const std::int64_t k = ask_record_number(session.platform, session.filter.matches.count, NumberKind::Match);
        if (k == 0) return false;
        session.record_no = nth_member(session.filter.matches, k);
        return true;
    }
    const std::int64_t n = ask_record_number(session.platform, session.file.record_count);
    if (n == 0) return false;
    session.record_no = n;
    return true;
}

// Space, Ctrl-F: the view a screen further on, as far as the record's last
// line shows at the bottom. Space at the end of a record goes on to the next
// one (true), and beeps on the last.
bool page_down(Session& session, KeyCode key) {
    ViewScroll& scroll = shown_scroll(session);
    if (!scroll.more) {
        if (key != ' ') return false;
        return step_record(session, 1);
    }
    const int rows = screen_layout(session.platform.screen()).view_rows();
    scroll.top += rows;
    clamp_scroll(session);
    redraw_view(session);
    return false;
}

// b, Ctrl-B: the view a screen back, as far as the record's first line.
void page_up(Session& session) {
    const int rows = screen_layout(session.platform.screen()).view_rows();
    ViewScroll& scroll = shown_scroll(session);
    scroll.top = std::max(0, scroll.top - rows);
    redraw_view(session);
}

void show_help(Session& session) { help_window(session.platform, HELP_TITLE, key_help_lines()); }

// d: the Details window of the record shown, sound or damaged.
void show_details(Session& session, KeyCode key) {
    const MarcRecord& bytes = raw_bytes(session);
    RecordDetails details;
    details.record_no = session.record_no;
    details.record_count = session.file.record_count;
    details.file_offset = session.record_start;
    details.bytes = bytes.raw.get();
    details.size = bytes.raw ? bytes.raw_size : 0;
    details.format = session.file.record->format;
    details.field_terminator = session.file.record->field_terminator;
    if (session.damaged) {
        details.reason = session.damage_text;
        details.reason_position = session.damage_position;
    }
    if (session.record_no == session.file.record_count) details.unterminated_bytes = session.file.unterminated_bytes;
    details_dialog(session.platform, details, key);
}

// F2: the record shown; while the filter is on, the question offers all its
// matches first.
void save(Session& session) {
    if (!filter_on(session)) {
        save_record(session);
        return;
    }
    const std::int64_t matches = session.filter.matches.count;
    const std::string question =
        fill_message(messages::SAVE_MATCHES_QUESTION, {grouped(matches), matches == 1 ? "" : "es", session.out_name});
    switch (ask_save_matches(session.platform, question)) {
    case SaveMatchesAnswer::AllMatches:
        save_matches(session);
        return;
    case SaveMatchesAnswer::ThisRecord:
        save_record(session);
        return;
    case SaveMatchesAnswer::Cancel:
        return;
    }
}

}  // namespace

// The handlers of the key table's rows, in its order.

bool on_previous_record(Session& session, KeyCode) { return step_record(session, -1); }
bool on_next_record(Session& session, KeyCode) { return step_record(session, 1); }

bool on_first_record(Session& session, KeyCode) {
    session.record_no = first_record(session);
    return true;
}

bool on_last_record(Session& session, KeyCode) {
    session.record_no = last_record(session);
    return true;
}

bool on_go_to(Session& session, KeyCode) { return go_to(session); }
bool on_next_damaged(Session& session, KeyCode) { return next_damaged(session); }
bool on_next_warned(Session& session, KeyCode) { return next_warned(session); }

bool on_line_up(Session& session, KeyCode) {
    if (ViewScroll& scroll = shown_scroll(session); scroll.top > 0) --scroll.top;
    redraw_view(session);
    return false;
}

bool on_line_down(Session& session, KeyCode) {
    if (ViewScroll& scroll = shown_scroll(session); scroll.more) ++scroll.top;
    redraw_view(session);
    return false;
}

bool on_page_down(Session& session, KeyCode key) { return page_down(session, key); }

bool on_page_up(Session& session, KeyCode) {
    page_up(session);
    return false;
}

bool on_switch_view(Session& session, KeyCode) {
    // A damaged record has only the raw view, and its readable fields (f).
    if (session.damaged) {
        if (session.readable_shown) switch_readable(session);
        return false;
    }
    if (session.current_view == ViewKind::Fields) {
        session.current_view = ViewKind::Raw;
        show_raw(session);
        write_f4_label(session, LABEL_RAW_SHOWN);
    } else {
        session.current_view = ViewKind::Fields;
        show_fields(session);
        write_f4_label(session, LABEL_FIELDS_SHOWN);
    }
    return false;
}

bool on_switch_layout(Session& session, KeyCode) {
    switch_layout(session);
    return false;
}

bool on_details(Session& session, KeyCode key) {
    show_details(session, key);
    return false;
}

bool on_readable_fields(Session& session, KeyCode) {
    switch_readable(session);
    return false;
}

bool on_hex_form(Session& session, KeyCode) {
    switch_raw_form(session);
    return false;
}

bool on_order(Session& session, KeyCode) {
    switch_order(session);
    return false;
}

bool on_names(Session& session, KeyCode) {
    switch_names(session);
    return false;
}

bool on_warnings(Session& session, KeyCode) {
    show_warnings(session);
    return false;
}

bool on_charset(Session& session, KeyCode) {
    select_viewer(session.platform, session.charset);
    decide_auto(session);
    if (!raw_on_screen(session)) show_fields(session);
    write_title_status(session);
    return false;
}

bool on_search(Session& session, KeyCode) { return search(session, true, SearchDirection::Forward); }
bool on_search_backward(Session& session, KeyCode) { return search(session, true, SearchDirection::Backward); }
bool on_repeat_forward(Session& session, KeyCode) { return search(session, false, SearchDirection::Forward); }
bool on_repeat_backward(Session& session, KeyCode) { return search(session, false, SearchDirection::Backward); }

bool on_filter(Session& session, KeyCode) {
    if (run_filter(session)) return true;
    write_title_status(session);
    return false;
}

bool on_file_info(Session& session, KeyCode) {
    FileFacts facts{session.in_name, session.file.size, session.file_date, session.file.record_count};
    facts.format_guessed = session.format_guessed;
    facts.flavour = session.flavour;
    facts.damaged_count = session.damaged_count;
    facts.converted_from = input_format_name(session.source_format);
    facts.unterminated_bytes = session.file.unterminated_bytes;
    if (file_info_dialog(session.platform, facts, *session.file.record) == KEY_F1) show_help(session);
    return false;
}

bool on_profile(Session& session, KeyCode) {
    if (show_profile(session)) return true;
    write_title_status(session);
    return false;
}

bool on_help(Session& session, KeyCode) {
    show_help(session);
    return false;
}

bool on_save(Session& session, KeyCode) {
    save(session);
    if (!session.notice.empty()) write_title_status(session);
    return false;
}

bool on_export(Session& session, KeyCode) {
    export_records(session);
    return false;
}

bool on_copy(Session& session, KeyCode) {
    copy_record(session);
    return false;
}

bool on_quit(Session& session, KeyCode) {
    session.quit = true;
    return true;
}

namespace {

// A notice stands until the next key: it goes, and what it covered is drawn again.
void end_notice(Session& session) {
    if (session.notice.empty()) return;
    session.notice.clear();
    if (session.notice_over_title) draw_title(session.platform, session.file_dir, session.file_base);
    session.notice_over_title = false;
    if (session.notice_below_title && session.record_shown) redraw_view(session);
    session.notice_below_title = false;
    write_title_status(session);
}

// Carries out one key by its row in the key table: Done when the loop must
// load a record (or end). A key of no row beeps.
KeyStep carry_out(Session& session, KeyCode key) {
    end_notice(session);
    const KeyRow* row = key_row(key);
    if (row == nullptr) return KeyStep::Beep;
    return row->run(session, key) ? KeyStep::Done : KeyStep::Continue;
}

// The start the settings ask for: the conversion, the record (a number past the
// last is told, and the first record is shown), then a first search from it
// (one that finds nothing is told, and that record is shown).
void take_start(Session& session) {
    const StartSettings& start = session.start;
    session.charset = start.charset;
    session.field_order = start.order;
    session.text_layout = start.line_view ? TextLayout::Lines : TextLayout::Fields;
    session.record_no = 1;
    if (start.record > session.file.record_count) {
        message_box(session.platform, no_such_record(std::to_string(start.record), session.file.record_count).c_str());
    } else {
        session.record_no = start.record;
    }
    if (start.search.empty()) return;
    const std::int64_t from = session.record_no;
    session.last_search = start.search;
    // The search looks after the record shown, then from the first record up to
    // it: it begins at from when the one before from stands for the record shown.
    session.record_no = from > 1 ? from - 1 : session.file.record_count;
    if (!search_records(session, SearchDirection::Forward)) {
        session.record_no = from;
    } else if (from == 1) {
        // The search began at the first record: it went round nothing.
        if (session.notice == messages::SEARCHED_AS_TEXT_WRAP_NOTICE) {
            session.notice = messages::SEARCHED_AS_TEXT_NOTICE;
        } else if (session.notice == messages::SEARCH_WRAP_NOTICE) {
            session.notice.clear();
        }
    }
}

const F4Label& label_for(const Session& session) {
    if (session.damaged) return LABEL_DAMAGED;
    return session.current_view == ViewKind::Fields ? LABEL_FIELDS_SHOWN : LABEL_RAW_SHOWN;
}

}  // namespace

void redraw_screen(Session& session) {
    draw_main_screen(session.platform, session.file_dir, session.file_base);
    if (!session.record_shown) return;
    clamp_scroll(session);
    redraw_view(session);
    write_f4_label(session, label_for(session));
    write_title_status(session);
}

ScreenBackdrop::ScreenBackdrop(Session& s) : session(s) {
    session.platform.screen().backdrop = [&s] { redraw_screen(s); };
}

ScreenBackdrop::~ScreenBackdrop() { session.platform.screen().backdrop = nullptr; }

void load_record(Session& session) {
    MarcRecord& record = *session.file.record;
    record_clear(record);
    seek_record(session.file, session.record_no);
    session.record_start = session.file.stream.tell();
    read_record(record, session.file.stream);
    session.raw_scroll = ViewScroll{};
    session.text_scroll = ViewScroll{};
    session.field_lines_current = false;
    session.unreadable.reset();
    session.readable_shown = false;
    session.readable.reset();
    session.readable_line.clear();
    session.damage_text.clear();
    session.damage_position = -1;
    session.warnings.clear();
    const CheckDetail check = check_record_detail(record);
    if (check.result != CheckResult::Ok) {
        session.damaged = true;
        if (!record.raw) {
            read_unreadable(session);
        } else {
            describe_damage(session, check);
        }
        show_raw(session);
        write_f4_label(session, LABEL_DAMAGED);
    } else {
        session.damaged = false;
        session.flavour =
            record_flavour(record, std::string_view(reinterpret_cast<const char*>(record.raw.get()), record.raw_size));
        record.format = session.flavour.format;
        record.order = session.field_order;
        parse_record(record);
        refresh_warnings(session);
        decide_auto(session);
        if (session.current_view == ViewKind::Fields) {
            scroll_to_match(session);
            show_fields(session);
            write_f4_label(session, LABEL_FIELDS_SHOWN);
        } else {
            show_raw(session);
            write_f4_label(session, LABEL_RAW_SHOWN);
        }
    }
    write_title_status(session);
    session.record_shown = true;
}

void command_loop(Session& session) {
    session.last_saved = 0;
    session.current_view = ViewKind::Fields;
    session.quit = false;
    take_start(session);
    while (!session.quit) {
        load_record(session);
        run_bottom_panel(
            session.platform,
            [&session] {
                end_notice(session);
                redraw_screen(session);
            },
            [&session](KeyCode key) { return carry_out(session, key); });
    }
}

}  // namespace vellumin
