// Building the lines of names from a schema's entries.
#include "screen/field_names.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "schema/fixed_fields.h"

namespace vellumin {

namespace {

// Turns schema entries and the record bytes they describe into plain text. field_label and
// subfield_label each return one name, while indicator_lines and position_lines append to the
// caller's vector without clearing it, both through add_value_line. field_label and position_lines
// hand the same leader and text to fixed_field_tables, so the type in the label and the positions
// listed agree. Nothing is kept between calls.
constexpr char BLANK = ' ';
constexpr std::string_view TYPE_SEPARATOR = ": ";

// "06 " or "07-10 ": the position and the blank before its label.
std::string position_key(const PositionDef& position) {
    char key[32];  // room for two ints of any value
    if (position.length() == 1) {
        std::snprintf(key, sizeof key, "%02d ", position.start);
    } else {
        std::snprintf(key, sizeof key, "%02d-%02d ", position.start, position.end - 1);
    }
    return key;
}

// "label: value  meaning". The value is the record's bytes, whose blanks the
// layout shows by their sign.
void add_value_line(std::vector<NameLine>& out, std::string key, const std::string& label, std::string_view value,
                    const std::string& meaning) {
    NameLine& line = out.emplace_back();
    line.push_back({std::move(key) + label + std::string(VALUE_SEPARATOR), false});
    line.push_back({std::string(value), true});
    if (!meaning.empty()) line.push_back({std::string(MEANING_SEPARATOR) + meaning, false});
}

std::string meaning_of(const PositionDef& position, std::string_view value) {
    if (position.codes.empty()) return {};
    // Without a smaller unit the whole value is one code. A value cut by the end of the text to
    // one unit or less comes here too.
    if (position.unit_length <= 0 || position.unit_length >= static_cast<int>(value.size())) {
        const CodeLabel* code = find_code(position.codes, value);
        return code != nullptr ? code->label : std::string{};
    }
    // A list of codes: the meaning of each one given, the blanks that fill
    // the rest of the range left out unless there is nothing else.
    const auto unit = static_cast<std::size_t>(position.unit_length);
    std::string meanings;
    bool all_blank = true;
    // A remainder shorter than a unit is ignored: with units of 2, five bytes are read at 0 and 2
    // only.
    for (std::size_t at = 0; at + unit <= value.size(); at += unit) {
        const std::string_view code_text = value.substr(at, unit);
        if (code_text.find_first_not_of(BLANK) == std::string_view::npos) continue;
        all_blank = false;
        const CodeLabel* code = find_code(position.codes, code_text);
        // An unknown code adds nothing, but it has already cleared all_blank, so the blank's
        // meaning is not shown in its place.
        if (code == nullptr) continue;
        if (!meanings.empty()) meanings += "; ";
        meanings += code->label;
    }
    if (all_blank) {
        // The value is longer than a unit here, so its first unit is a full blank code.
        const CodeLabel* code = find_code(position.codes, value.substr(0, unit));
        if (code != nullptr) meanings = code->label;
    }
    return meanings;
}

}  // namespace

std::string field_label(const Schema& schema, std::string_view tag, std::string_view leader, std::string_view text) {
    const FieldDef* field = schema.field(tag);
    if (field == nullptr) return std::string(is_local_tag(tag) ? LOCAL_FIELD_LABEL : UNDEFINED_FIELD_LABEL);
    std::string label = field->label;
    if (!field->types.empty()) {
        const FixedFieldTables tables = fixed_field_tables(*field, leader, text);
        if (!tables.type.empty()) {
            // A field without a label of its own shows the type alone, with no separator before
            // it.
            if (!label.empty()) label += TYPE_SEPARATOR;
            label += tables.type;
        }
    }
    return label;
}

void indicator_lines(const FieldDef& field, std::string_view indicators, std::vector<NameLine>& out) {
    for (std::size_t i = 0; i < 2; ++i) {
        const std::optional<IndicatorDef>& indicator = field.indicators[i];
        if (!indicator) continue;
        // A missing indicator reads as a blank, so each one defined still gets its line.
        const std::string_view value = i < indicators.size() ? indicators.substr(i, 1) : std::string_view(" ");
        const CodeLabel* code = find_code(indicator->codes, value);
        std::string key(INDICATOR_KEY);
        key += static_cast<char>('1' + i);
        key += BLANK;
        add_value_line(out, std::move(key), indicator->label, value, code != nullptr ? code->label : std::string{});
    }
}

namespace {

// The leader's positions that ISO 2709 fills with the record's structure:
// record length (00-04), indicator count (10), subfield code count (11),
// base address (12-16) and the entry map (20-23). Their one code's meaning
// only says the position's name again, at length ("Number of character
// positions used for indicators"), so their lines give the value alone.
constexpr int STRUCTURE_POSITIONS[] = {0, 10, 11, 12, 20, 21, 22, 23};

bool structure_position(const FieldDef& field, const PositionDef& position) {
    return field.tag == LEADER_TAG &&
           std::find(std::begin(STRUCTURE_POSITIONS), std::end(STRUCTURE_POSITIONS), position.start) !=
               std::end(STRUCTURE_POSITIONS);
}

}  // namespace

namespace {

// The 008 positions whose codes come from a code list rather than the
// position's own codes: the language (35-37) and the place (15-17).
struct ListedPosition {
    int start;
    std::string_view list;
};
constexpr ListedPosition LISTED_008_POSITIONS[] = {{15, COUNTRY_CODES}, {35, LANGUAGE_CODES}};

// A geographic area's code is written at its full length, the hyphens that
// fill it kept ("n-us---"); the list gives it without them ("n-us").
constexpr char AREA_FILL = '-';

std::string listed_meaning(const CodeList* list, std::string_view value) {
    if (list == nullptr) return {};
    const std::size_t end = value.find_last_not_of(BLANK);
    if (end == std::string_view::npos) return {};
    std::string_view code = value.substr(0, end + 1);
    const CodeLabel* found = list->find(code);
    if (found == nullptr && code.back() == AREA_FILL) {
        const std::size_t filled = code.find_last_not_of(AREA_FILL);
        if (filled != std::string_view::npos) found = list->find(code.substr(0, filled + 1));
    }
    return found != nullptr ? found->label : std::string{};
}

}  // namespace

std::string code_list_meaning(const CodeList* list, std::string_view value) { return listed_meaning(list, value); }

std::string position_meaning(const FieldDef& field, const PositionDef& position, std::string_view value,
                             const Schema* schema) {
    std::string meaning = meaning_of(position, value);
    if (meaning.empty() && schema != nullptr && field.tag == "008") {
        for (const ListedPosition& listed : LISTED_008_POSITIONS) {
            if (position.start == listed.start) meaning = listed_meaning(schema->code_list(listed.list), value);
        }
    }
    return meaning;
}

void position_lines(const FieldDef& field, std::string_view leader, std::string_view text, std::vector<NameLine>& out,
                    const Schema* schema) {
    // The common table's positions and the material type's, in the order they stand.
    std::vector<const PositionDef*> positions;
    for (const PositionType* table : fixed_field_tables(field, leader, text).tables) {
        for (const PositionDef& position : table->positions) positions.push_back(&position);
    }
    std::stable_sort(positions.begin(), positions.end(),
                     [](const PositionDef* a, const PositionDef* b) { return a->start < b->start; });
    for (const PositionDef* position : positions) {
        const auto start = static_cast<std::size_t>(position->start);
        if (start >= text.size()) continue;
        const std::string_view value = text.substr(start, static_cast<std::size_t>(position->length()));
        const std::string meaning =
            structure_position(field, *position) ? std::string{} : position_meaning(field, *position, value, schema);
        add_value_line(out, position_key(*position), position->label, value, meaning);
    }
}

void subfield_position_lines(const SubfieldDef& subfield, std::string_view text, std::vector<NameLine>& out) {
    for (const PositionDef& position : subfield.positions) {
        const auto start = static_cast<std::size_t>(position.start);
        if (start >= text.size()) continue;
        const std::string_view value = text.substr(start, static_cast<std::size_t>(position.length()));
        add_value_line(out, position_key(position), position.label, value, meaning_of(position, value));
    }
}

std::string_view subfield_label(const FieldDef* field, std::uint8_t code) {
    if (field == nullptr) return {};
    const SubfieldDef* def = field->subfield(static_cast<char>(code));
    // The view refers to the definition's label, not to a copy, so it must not outlive the schema.
    return def != nullptr ? std::string_view(def->label) : std::string_view{};
}

}  // namespace vellumin
