// The rule checks. Each field of the record is gathered first (its head and
// its subfield nodes, in list order), then held to its definition: whether it
// is defined at all, whether it may repeat, its indicators, its subfield codes
// and their repeats, the length and then the coded positions of a fixed field
// or coded subfield, and the codes of the few code lists checked (languages,
// countries, geographic areas). Last come the rules over the whole record:
// its title, and one main entry at most.
#include "schema/rule_check.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <optional>
#include <string_view>

#include "marc/field_walk.h"
#include "marc/iso2709.h"
#include "schema/fixed_fields.h"

namespace vellumin {

namespace {

constexpr char BLANK = ' ';
constexpr char LINKAGE_CODE = '6';          // MARC 21 $6: the linked field's tag, then its occurrence
constexpr std::string_view ALTERNATE_GRAPHIC = "880";  // MARC 21: holds a field in another script
constexpr std::string_view PHYSICAL_DESCRIPTION = "007";  // MARC 21: its length follows its category
constexpr int TAG_LENGTH = 3;

// The leader 06 codes of records a bibliographic schema does not describe,
// which are not checked at all, and what they are.
struct OtherRecordType {
    std::string_view codes;
    const char* kind;
};
constexpr OtherRecordType MARC21_OTHER_TYPES[] = {
    {"z", "authority"}, {"uvxy", "holdings"}, {"w", "classification"}, {"q", "community information"}};
constexpr OtherRecordType UNIMARC_OTHER_TYPES[] = {{"xyz", "authority"}};

// Per flavour: the title field, the records that are not checked, and the
// first digit of the main entry's block, of which a record holds one field at
// most (none: the flavour has no such rule).
struct FlavourRules {
    SchemaFlavour flavour;
    const char* title;
    std::span<const OtherRecordType> other_record_types;
    char main_entry_block;
};
constexpr std::array<FlavourRules, SCHEMA_FLAVOURS> FLAVOUR_RULES = {{
    {SchemaFlavour::Marc21, "245", MARC21_OTHER_TYPES, '1'},
    {SchemaFlavour::Unimarc, "200", UNIMARC_OTHER_TYPES, 0},
}};
constexpr std::string_view MAIN_ENTRY_PLACE = "1XX";

// Values the users of a format define widely beyond the format itself,
// accepted unless the check is strict: the encoding levels OCLC gives every
// record it holds (I, K, L, M), which MARC 21 leaves undefined.
struct WidelyUsedCodes {
    SchemaFlavour flavour;
    std::string_view tag;
    int start;               // a position of one character
    std::string_view codes;  // each one character
};
constexpr WidelyUsedCodes WIDELY_USED_CODES[] = {{SchemaFlavour::Marc21, LEADER_TAG, 17, "IKLM"}};
// Likewise the fields OCLC defines for its records (019, 029, 039 and 049),
// which MARC 21 does not.
struct WidelyUsedTags {
    SchemaFlavour flavour;
    std::array<std::string_view, 4> tags;
};
constexpr WidelyUsedTags WIDELY_USED_TAGS[] = {{SchemaFlavour::Marc21, {"019", "029", "039", "049"}}};

// The code lists whose codes are checked, and where: the subfields of a field
// that draw on the list, or a fixed field's positions. A field whose second
// indicator is 7 takes its codes from the source its $2 names instead.
struct ListedCodes {
    std::string_view tag;
    int start;  // -1 for the subfields; else the positions start to end - 1
    int end;
    std::string_view list;
    const char* words;  // what the list holds, for the warning
};
constexpr ListedCodes LISTED_CODES[] = {
    {"041", -1, -1, LANGUAGE_CODES, "language"},
    {"043", -1, -1, GEOGRAPHIC_AREA_CODES, "geographic area"},
    {"044", -1, -1, COUNTRY_CODES, "country"},
    {"008", 35, 38, LANGUAGE_CODES, "language"},
};
constexpr char SOURCE_IN_SUBFIELD_2 = '7';
constexpr std::size_t LANGUAGE_CODE_LENGTH = 3;
constexpr std::size_t GEOGRAPHIC_AREA_LENGTH = 7;  // "e-fr---"
// 008/35-37 may say "no attempt to code" (fill characters) or leave it blank.
constexpr std::string_view UNCODED_LANGUAGES[] = {"|||", "   "};

// The fixed fields whose blank positions are told together.
constexpr std::string_view BLANK_TOLD_TOGETHER[] = {"006", "007", "008"};
// The most defined values a warning names; past that it names none.
constexpr std::size_t MOST_ALLOWED_SHOWN = 12;

const FlavourRules& rules_of(SchemaFlavour flavour) {
    for (const FlavourRules& rules : FLAVOUR_RULES) {
        if (rules.flavour == flavour) return rules;
    }
    return FLAVOUR_RULES[0];
}

struct GatheredField {
    const FieldNode* head = nullptr;
    int field = 0;
    std::span<const FieldNode* const> subfields;  // in Scratch::subfields
};

// What a check gathers, kept from one record to the next on each thread, so
// that a record costs no allocations once the buffers have grown.
struct Scratch {
    std::vector<GatheredField> fields;
    std::vector<const FieldNode*> subfields;
    std::vector<std::size_t> firsts;
    // The fields met so far by tag: a tag of three digits by its number, the
    // others (and 880s, apart by the tag they link to) by name.
    std::array<int, 1000> numbered{};
    std::vector<int> numbers_met;  // the numbers to clear for the next record
    std::vector<std::pair<std::string, int>> occurrences;

    void clear_occurrences() {
        for (const int number : numbers_met) numbered[static_cast<std::size_t>(number)] = 0;
        numbers_met.clear();
        occurrences.clear();
    }

    int& occurrence(const std::string& counted) {
        if (counted.size() == 3 && std::all_of(counted.begin(), counted.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int number = (counted[0] - '0') * 100 + (counted[1] - '0') * 10 + (counted[2] - '0');
            int& count = numbered[static_cast<std::size_t>(number)];
            if (count == 0) numbers_met.push_back(number);
            return count;
        }
        for (auto& [tag, count] : occurrences) {
            if (tag == counted) return count;
        }
        return occurrences.emplace_back(counted, 0).second;
    }
};

std::string tag_of(const FieldNode& node) { return std::string(node.tag, ::strnlen(node.tag, TAG_LENGTH)); }

// The length a set of position tables gives a field: one past its last position.
int length_of(const std::vector<const PositionType*>& tables) {
    int length = 0;
    for (const PositionType* table : tables) {
        for (const PositionDef& position : table->positions) length = std::max(length, position.end);
    }
    return length;
}

int length_of(const std::vector<PositionDef>& positions) {
    int length = 0;
    for (const PositionDef& position : positions) length = std::max(length, position.end);
    return length;
}

// A code as a warning names it: a blank as "blank".
std::string shown_code(std::string_view code) {
    if (!code.empty() && code.find_first_not_of(BLANK) == std::string_view::npos) return "blank";
    return std::string(code);
}

// The defined codes of a list, "0, 1", when there are at most MOST_ALLOWED_SHOWN.
std::string allowed_codes(const std::vector<CodeLabel>& codes, std::string_view also_skipped = {}) {
    std::string allowed;
    std::size_t count = 0;
    for (const CodeLabel& code : codes) {
        if (code.historical || (code.code.size() == 1 && also_skipped.find(code.code[0]) != std::string_view::npos)) {
            continue;
        }
        if (++count > MOST_ALLOWED_SHOWN) return {};
        if (!allowed.empty()) allowed += ", ";
        allowed += shown_code(code.code);
    }
    return allowed;
}

// Positions "01, 03-13" from ranges [start, end), by start, adjacent ones joined.
std::string positions_text(const std::vector<std::pair<int, int>>& ranges) {
    std::string text;
    char number[32];  // room for two ints of any size
    for (std::size_t i = 0; i < ranges.size();) {
        const int start = ranges[i].first;
        int end = ranges[i].second;
        for (++i; i < ranges.size() && ranges[i].first == end; ++i) end = ranges[i].second;
        if (!text.empty()) text += ", ";
        if (end - start > 1) {
            std::snprintf(number, sizeof number, "%02d-%02d", start, end - 1);
        } else {
            std::snprintf(number, sizeof number, "%02d", start);
        }
        text += number;
    }
    return text;
}

bool is_blank(std::string_view text) { return !text.empty() && text.find_first_not_of(BLANK) == std::string_view::npos; }

struct Checker {
    const Schema& schema;
    std::string_view leader;
    SchemaFlavour flavour;
    RuleOptions options;
    std::vector<RuleWarning> warnings;

    RuleWarning& add(RuleKind kind, std::string tag, int field) {
        RuleWarning& warning = warnings.emplace_back();
        warning.kind = kind;
        warning.tag = std::move(tag);
        warning.field = field;
        return warning;
    }

    // The codes of the position that the format's users define beyond it,
    // and that are accepted here; empty when there are none or the check is strict.
    std::string_view widely_used(const std::string& tag, const PositionDef& position) const {
        if (options.strict) return {};
        for (const WidelyUsedCodes& row : WIDELY_USED_CODES) {
            if (row.flavour == flavour && row.tag == tag && row.start == position.start && position.length() == 1) {
                return row.codes;
            }
        }
        return {};
    }

    bool widely_used_tag(const std::string& tag) const {
        if (options.strict) return false;
        for (const WidelyUsedTags& row : WIDELY_USED_TAGS) {
            if (row.flavour == flavour && std::find(row.tags.begin(), row.tags.end(), tag) != row.tags.end()) return true;
        }
        return false;
    }

    // Each coded position of positions that text reaches, held to its codes.
    void check_positions(const std::vector<PositionDef>& positions, std::string_view text, const RuleWarning& where) {
        for (const PositionDef& position : positions) {
            if (position.codes.empty() || position.end > static_cast<int>(text.size())) continue;
            const std::string_view accepted = widely_used(where.tag, position);
            const int unit = position.repeatable_content && position.unit_length > 0 ? position.unit_length : position.length();
            for (int at = position.start; at + unit <= position.end; at += unit) {
                const std::string_view value = text.substr(at, unit);
                const CodeLabel* code = find_code(position.codes, value);
                if (code != nullptr && !code->historical) continue;
                if (code == nullptr && unit == 1 && accepted.find(value[0]) != std::string_view::npos) continue;
                RuleWarning& warning = warnings.emplace_back(where);
                warning.kind = RuleKind::UndefinedCode;
                warning.start = position.start;
                warning.end = position.end;
                warning.value = std::string(value);
                warning.obsolete = code != nullptr;
                warning.allowed = allowed_codes(position.codes);
                break;  // one warning for a position
            }
        }
    }

    // The warnings from first on of a fixed field that are about positions
    // left blank where codes are required: one warning for them all when
    // there are two or more.
    void join_blank_positions(std::size_t first) {
        std::vector<std::pair<int, int>> blank;
        for (std::size_t i = first; i < warnings.size(); ++i) {
            const RuleWarning& warning = warnings[i];
            if (warning.kind == RuleKind::UndefinedCode && !warning.obsolete && is_blank(warning.value)) {
                blank.emplace_back(warning.start, warning.end);
            }
        }
        if (blank.size() < 2) return;
        RuleWarning joined = warnings[first];
        const auto kept = std::remove_if(warnings.begin() + static_cast<std::ptrdiff_t>(first), warnings.end(),
                                         [](const RuleWarning& warning) {
                                             return warning.kind == RuleKind::UndefinedCode && !warning.obsolete &&
                                                    is_blank(warning.value);
                                         });
        warnings.erase(kept, warnings.end());
        std::sort(blank.begin(), blank.end());
        joined.kind = RuleKind::BlankPositions;
        joined.start = joined.end = -1;
        joined.value = positions_text(blank);
        joined.allowed.clear();
        warnings.insert(warnings.begin() + static_cast<std::ptrdiff_t>(first), std::move(joined));  // the field's first
    }

    // Whether length is what expected says; when it is not, the length
    // warning (and no other: every position after the fault is off).
    bool length_right(int expected, std::string_view text, const RuleWarning& where) {
        if (expected <= 0 || static_cast<int>(text.size()) == expected) return true;
        RuleWarning& warning = warnings.emplace_back(where);
        warning.kind = RuleKind::WrongLength;
        warning.length = static_cast<int>(text.size());
        warning.expected = expected;
        return false;
    }

    // The list named name, where the schema has one with codes.
    const CodeList* list_of(std::string_view name) const { return schema.code_list(name); }

    // One code of list, as the record holds it; a warning when the list does
    // not hold it or holds it as obsolete.
    void check_list_code(const CodeList& list, const ListedCodes& row, std::string_view code, const RuleWarning& where) {
        const CodeLabel* entry = list.find(code);
        if (entry != nullptr && !entry->historical) return;
        RuleWarning& warning = warnings.emplace_back(where);
        warning.kind = RuleKind::UndefinedListCode;
        warning.value = std::string(code);
        warning.obsolete = entry != nullptr;
        warning.list = row.words;
    }

    // A subfield's value as codes of the list: a run of three-letter language
    // codes ("engfre", as older records write them), a geographic area code
    // with its trailing hyphens ("e-fr---"), a country code with its blanks.
    void check_listed_value(const CodeList& list, const ListedCodes& row, std::string_view value, const RuleWarning& where) {
        if (row.list == LANGUAGE_CODES) {
            if (value.empty() || value.size() % LANGUAGE_CODE_LENGTH != 0) {
                check_list_code(list, row, value, where);
                return;
            }
            for (std::size_t at = 0; at < value.size(); at += LANGUAGE_CODE_LENGTH) {
                check_list_code(list, row, value.substr(at, LANGUAGE_CODE_LENGTH), where);
            }
            return;
        }
        const bool areas = row.list == GEOGRAPHIC_AREA_CODES;
        // An area code is written in all its seven characters: one of
        // another length is no code, whatever it holds.
        if (areas && value.size() != GEOGRAPHIC_AREA_LENGTH) {
            check_list_code(list, row, value, where);
            return;
        }
        const char padding = areas ? '-' : BLANK;
        while (value.size() > 1 && value.back() == padding) value.remove_suffix(1);
        check_list_code(list, row, value, where);
    }

    void check_fixed_lists(const std::string& tag, std::string_view text, const RuleWarning& where) {
        for (const ListedCodes& row : LISTED_CODES) {
            if (row.start < 0 || row.tag != tag || row.end > static_cast<int>(text.size())) continue;
            const CodeList* list = list_of(row.list);
            if (list == nullptr) continue;
            const std::string_view value = text.substr(row.start, row.end - row.start);
            if (row.list == LANGUAGE_CODES &&
                std::find(std::begin(UNCODED_LANGUAGES), std::end(UNCODED_LANGUAGES), value) != std::end(UNCODED_LANGUAGES)) {
                continue;
            }
            RuleWarning at = where;
            at.start = row.start;
            at.end = row.end;
            check_list_code(*list, row, value, at);
        }
    }

    void check_leader() {
        const FieldDef* def = schema.field(LEADER_TAG);
        if (def == nullptr) return;
        RuleWarning where;
        where.tag = std::string(LEADER_TAG);
        for (const PositionType* table : fixed_field_tables(*def, leader, leader).tables) {
            check_positions(table->positions, leader, where);
        }
    }

    void check_fixed(const FieldDef& def, const GatheredField& gathered, std::string_view text) {
        if (def.types.empty()) return;
        const FixedFieldTables tables = fixed_field_tables(def, leader, text);
        RuleWarning where;
        where.tag = def.tag;
        where.field = gathered.field;
        int length = 0;
        if (def.tag == PHYSICAL_DESCRIPTION) {
            // 007's length is its category's, known once its 00 names one.
            if (!tables.type.empty()) length = length_of(tables.tables);
        } else {
            // The other fixed fields have one length whatever the material (006
            // is 18, 008 40): the most any of their tables reaches, though a type
            // may define fewer positions (006 of a computer file ends its own at 11).
            for (const PositionType& type : def.types) length = std::max(length, length_of(type.positions));
        }
        if (!length_right(length, text, where)) return;
        const std::size_t first = warnings.size();
        for (const PositionType* table : tables.tables) check_positions(table->positions, text, where);
        if (std::find(std::begin(BLANK_TOLD_TOGETHER), std::end(BLANK_TOLD_TOGETHER), def.tag) != std::end(BLANK_TOLD_TOGETHER)) {
            join_blank_positions(first);
        }
        check_fixed_lists(def.tag, text, where);
    }

    void check_indicators(const FieldDef& def, const GatheredField& gathered, const std::string& tag) {
        const std::string_view indicators = gathered.head->text;
        for (int i = 0; i < 2 && i < static_cast<int>(indicators.size()); ++i) {
            const char value = indicators[i];
            const std::optional<IndicatorDef>& indicator = def.indicators[i];
            const CodeLabel* code = nullptr;
            bool defined = false;
            if (!indicator) {
                defined = value == BLANK;
            } else if (indicator->codes.empty()) {
                defined = true;  // the schema names the indicator but not its values
            } else {
                code = find_code(indicator->codes, std::string_view(&value, 1));
                defined = code != nullptr && !code->historical;
            }
            if (defined) continue;
            RuleWarning& warning = add(RuleKind::UndefinedIndicator, tag, gathered.field);
            warning.indicator = i + 1;
            warning.value = std::string(1, value);
            warning.obsolete = code != nullptr;
            warning.allowed = indicator ? allowed_codes(indicator->codes) : shown_code(" ");
        }
    }

    // The subfield codes def defines, "a, z, 6, 8" (letters first, as the
    // format lists them), when they are few.
    static std::string allowed_subfields(const FieldDef& def) {
        std::string codes;
        for (const SubfieldDef& sub : def.subfields) {
            if (!sub.historical) codes += sub.code;
        }
        if (codes.size() > MOST_ALLOWED_SHOWN) return {};
        const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
        std::stable_sort(codes.begin(), codes.end(), [&](char a, char b) {
            return is_digit(a) != is_digit(b) ? is_digit(b) : a < b;
        });
        std::string allowed;
        for (char code : codes) {
            if (!allowed.empty()) allowed += ", ";
            allowed += code;
        }
        return allowed;
    }

    // The list the subfields of tag draw on and are checked against; nullptr
    // when there is none, or the field names its own source (ind2 7).
    const ListedCodes* listed_subfields(const std::string& tag, const GatheredField& gathered) const {
        const std::string_view indicators = gathered.head->text;
        if (indicators.size() > 1 && indicators[1] == SOURCE_IN_SUBFIELD_2) return nullptr;
        for (const ListedCodes& row : LISTED_CODES) {
            if (row.start < 0 && row.tag == tag && list_of(row.list) != nullptr) return &row;
        }
        return nullptr;
    }

    // linked: the field is an 880 held to def, whose $6 is its link whether
    // def names one or not.
    void check_subfields(const FieldDef& def, const GatheredField& gathered, const std::string& tag, bool linked) {
        std::bitset<256> seen;  // the codes met so far in the field
        const ListedCodes* listed = listed_subfields(tag, gathered);
        for (std::size_t i = 0; i < gathered.subfields.size(); ++i) {
            const FieldNode& node = *gathered.subfields[i];
            const char code = static_cast<char>(node.code);
            const SubfieldDef* sub = def.subfield(code);
            if (sub == nullptr && linked && code == LINKAGE_CODE) continue;
            if (sub == nullptr || sub->historical) {
                RuleWarning& warning = add(RuleKind::UndefinedSubfield, tag, gathered.field);
                warning.subfield = static_cast<int>(i);
                warning.code = code;
                warning.obsolete = sub != nullptr;
                warning.allowed = allowed_subfields(def);
                if (sub == nullptr) continue;
            }
            const bool again = seen.test(node.code);
            seen.set(node.code);
            if (again && !sub->repeatable) {
                RuleWarning& warning = add(RuleKind::RepeatedSubfield, tag, gathered.field);
                warning.subfield = static_cast<int>(i);
                warning.code = code;
            }
            RuleWarning where;
            where.tag = tag;
            where.field = gathered.field;
            where.subfield = static_cast<int>(i);
            where.code = code;
            if (!sub->positions.empty()) {
                if (length_right(length_of(sub->positions), node.text, where)) check_positions(sub->positions, node.text, where);
            }
            if (listed != nullptr && sub->code_list.get() == list_of(listed->list)) {
                check_listed_value(*sub->code_list, *listed, node.text, where);
            }
        }
    }

    // The tag whose rules an 880 follows: the one its $6 names.
    static std::string linked_tag(const GatheredField& gathered) {
        for (const FieldNode* node : gathered.subfields) {
            if (node->code == LINKAGE_CODE && node->text.size() >= TAG_LENGTH) return node->text.substr(0, TAG_LENGTH);
        }
        return {};
    }

    void check_fields(Scratch& scratch) {
        scratch.clear_occurrences();
        for (const GatheredField& gathered : scratch.fields) {
            std::string tag = tag_of(*gathered.head);
            std::string counted = tag;
            const bool linked = tag == ALTERNATE_GRAPHIC && schema.field(ALTERNATE_GRAPHIC) != nullptr;
            if (linked) {
                const std::string target = linked_tag(gathered);
                if (target.empty() || iso2709::is_control_tag(target)) continue;
                tag = target;
                counted = std::string(ALTERNATE_GRAPHIC) + tag;
            }
            const FieldDef* def = schema.field(tag);
            if (def == nullptr) {
                // Local tags carry no rules; an 880 linked to an unknown tag is
                // not the 880's fault.
                if (!linked && !is_local_tag(tag) && !widely_used_tag(tag)) add(RuleKind::UndefinedTag, tag, gathered.field);
                continue;
            }
            if (scratch.occurrence(counted)++ > 0 && !def->repeatable) add(RuleKind::RepeatedField, tag, gathered.field);
            if (iso2709::is_control_tag(tag)) {
                check_fixed(*def, gathered, gathered.head->text);
                continue;
            }
            check_indicators(*def, gathered, tag);
            check_subfields(*def, gathered, tag, linked);
        }
    }

    // One warning, at the second, when the record holds more than one field of
    // the main entry's block that the schema defines (an 880 is no main entry).
    void check_main_entries(const Scratch& scratch, char block) {
        if (block == 0) return;
        std::string tags;
        int second = -1;
        int count = 0;
        for (const GatheredField& gathered : scratch.fields) {
            const std::string tag = tag_of(*gathered.head);
            if (tag.size() != TAG_LENGTH || tag[0] != block || schema.field(tag) == nullptr) continue;
            if (++count == 2) second = gathered.field;
            if (!tags.empty()) tags += ", ";
            tags += tag;
        }
        if (count < 2) return;
        add(RuleKind::SeveralMainEntries, std::string(MAIN_ENTRY_PLACE), second).value = tags;
    }
};

}  // namespace

const char* title_tag(SchemaFlavour flavour) { return rules_of(flavour).title; }

const char* unchecked_kind(std::string_view leader, SchemaFlavour flavour) {
    constexpr std::size_t TYPE_OF_RECORD = 6;
    if (leader.size() <= TYPE_OF_RECORD) return nullptr;
    for (const OtherRecordType& other : rules_of(flavour).other_record_types) {
        if (other.codes.find(leader[TYPE_OF_RECORD]) != std::string_view::npos) return other.kind;
    }
    return nullptr;
}

std::vector<RuleWarning> check_rules(const MarcRecord& record, const Schema& schema, SchemaFlavour flavour,
                                     const RuleOptions& options) {
    const FlavourRules& rules = rules_of(flavour);
    Checker checker{schema, std::string_view(record.leader, ::strnlen(record.leader, LEADER_LENGTH)), flavour, options, {}};
    if (schema.fields.empty()) return {};
    if (unchecked_kind(checker.leader, flavour) != nullptr) return {};

    thread_local Scratch scratch;
    scratch.fields.clear();
    scratch.subfields.clear();
    std::vector<std::size_t>& firsts = scratch.firsts;  // where each field's subfields begin
    firsts.clear();
    walk_field_texts(record, [&](const FieldText& text) {
        if (text.opens_field()) {
            scratch.fields.push_back(GatheredField{&text.head, text.field, {}});
            firsts.push_back(scratch.subfields.size());
        }
        if (!text.whole_field()) scratch.subfields.push_back(&text.node);
        return true;
    });
    // The spans are cut once the vector no longer moves.
    for (std::size_t f = 0; f < scratch.fields.size(); ++f) {
        const std::size_t end = f + 1 < firsts.size() ? firsts[f + 1] : scratch.subfields.size();
        scratch.fields[f].subfields =
            std::span<const FieldNode* const>(scratch.subfields.data() + firsts[f], end - firsts[f]);
    }
    checker.check_leader();
    checker.check_fields(scratch);
    const bool titled = std::any_of(scratch.fields.begin(), scratch.fields.end(),
                                    [&](const GatheredField& f) { return tag_of(*f.head) == rules.title; });
    if (!titled) checker.add(RuleKind::MissingTitle, rules.title, -1);
    checker.check_main_entries(scratch, rules.main_entry_block);
    return std::move(checker.warnings);
}

std::string warning_place(const RuleWarning& warning) {
    std::string place = warning.tag;
    // A blank code is said in the warning's text ("subfield code blank").
    if (warning.code != 0 && warning.code != BLANK) {
        place += " $";
        place += warning.code;
    }
    if (warning.indicator > 0) place += " ind" + std::to_string(warning.indicator);
    if (warning.start >= 0) {
        char positions[32];
        if (warning.end - warning.start > 1) {
            std::snprintf(positions, sizeof positions, "/%02d-%02d", warning.start, warning.end - 1);
        } else {
            std::snprintf(positions, sizeof positions, "/%02d", warning.start);
        }
        place += positions;
    }
    return place;
}

std::string warning_text(const RuleWarning& warning) {
    constexpr const char* UNDEFINED = " is not defined";
    constexpr const char* OBSOLETE = " is obsolete";
    const std::string quoted = "\"" + warning.value + "\"";
    const std::string allowed = warning.allowed.empty() ? "" : " (" + warning.allowed + ")";
    switch (warning.kind) {
    case RuleKind::RepeatedField:
        return "field " + warning.tag + " is not repeatable";
    case RuleKind::RepeatedSubfield:
        return std::string("subfield $") + warning.code + " is not repeatable";
    case RuleKind::UndefinedIndicator:
        return "indicator value " + quoted + (warning.obsolete ? OBSOLETE : UNDEFINED) + allowed;
    case RuleKind::UndefinedSubfield:
        if (warning.code == BLANK) {
            return std::string("subfield code blank") + (warning.obsolete ? OBSOLETE : UNDEFINED) + allowed;
        }
        return std::string("subfield code $") + warning.code + (warning.obsolete ? OBSOLETE : UNDEFINED) + allowed;
    case RuleKind::UndefinedCode:
        return "code " + quoted + (warning.obsolete ? OBSOLETE : UNDEFINED) + allowed;
    case RuleKind::WrongLength:
        return std::to_string(warning.length) + " characters long, not " + std::to_string(warning.expected);
    case RuleKind::MissingTitle:
        return "no title field " + warning.tag;
    case RuleKind::UndefinedTag:
        return "field " + warning.tag + UNDEFINED;
    case RuleKind::SeveralMainEntries:
        return "more than one 1XX field: " + warning.value;
    case RuleKind::BlankPositions:
        return "blank where codes are required: " + warning.value;
    case RuleKind::UndefinedListCode:
        return std::string(warning.list) + " code " + quoted + (warning.obsolete ? OBSOLETE : UNDEFINED);
    }
    return {};
}

std::string warning_kind(const RuleWarning& warning) {
    const char* state = warning.obsolete ? "obsolete" : "not defined";
    switch (warning.kind) {
    case RuleKind::RepeatedField:
        return "field not repeatable";
    case RuleKind::RepeatedSubfield:
        return "subfield not repeatable";
    case RuleKind::UndefinedIndicator:
        return std::string("indicator value ") + state;
    case RuleKind::UndefinedSubfield:
        return std::string("subfield code ") + state;
    case RuleKind::UndefinedCode:
        return std::string("code ") + state;
    case RuleKind::WrongLength:
        return "wrong length";
    case RuleKind::MissingTitle:
        return "no title field";
    case RuleKind::UndefinedTag:
        return "field not defined";
    case RuleKind::SeveralMainEntries:
        return "more than one 1XX field";
    case RuleKind::BlankPositions:
        return "blank where codes are required";
    case RuleKind::UndefinedListCode:
        return std::string(warning.list) + " code " + state;
    }
    return {};
}

}  // namespace vellumin
