// The rule checks. Each field of the record is gathered first (its head and
// its subfield nodes, in list order), then held to its definition: whether it
// may repeat, its indicators, its subfield codes and their repeats, and the
// coded positions and length of a fixed field or coded subfield.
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

// Per flavour: the title field, and the leader 06 codes of records the
// schema does not describe (authority, holdings, classification, community
// information), which are not checked at all.
struct FlavourRules {
    SchemaFlavour flavour;
    const char* title;
    std::string_view other_record_types;
};
constexpr std::array<FlavourRules, SCHEMA_FLAVOURS> FLAVOUR_RULES = {{
    {SchemaFlavour::Marc21, "245", "quvwxyz"},
    {SchemaFlavour::Unimarc, "200", "xyz"},
}};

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
    std::vector<std::pair<std::string, int>> occurrences;  // by tag, 880s apart by the tag they link to

    int& occurrence(const std::string& counted) {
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

struct Checker {
    const Schema& schema;
    std::string_view leader;
    std::vector<RuleWarning> warnings;

    RuleWarning& add(RuleKind kind, std::string tag, int field) {
        RuleWarning& warning = warnings.emplace_back();
        warning.kind = kind;
        warning.tag = std::move(tag);
        warning.field = field;
        return warning;
    }

    // Each coded position of positions that text reaches, held to its codes.
    void check_positions(const std::vector<PositionDef>& positions, std::string_view text, const RuleWarning& where) {
        for (const PositionDef& position : positions) {
            if (position.codes.empty() || position.end > static_cast<int>(text.size())) continue;
            const int unit = position.repeatable_content && position.unit_length > 0 ? position.unit_length : position.length();
            for (int at = position.start; at + unit <= position.end; at += unit) {
                const std::string_view value = text.substr(at, unit);
                const CodeLabel* code = find_code(position.codes, value);
                if (code != nullptr && !code->historical) continue;
                RuleWarning& warning = warnings.emplace_back(where);
                warning.kind = RuleKind::UndefinedCode;
                warning.start = position.start;
                warning.end = position.end;
                warning.value = std::string(value);
                warning.obsolete = code != nullptr;
                break;  // one warning for a position
            }
        }
    }

    void check_length(int expected, std::string_view text, const RuleWarning& where) {
        if (expected <= 0 || static_cast<int>(text.size()) == expected) return;
        RuleWarning& warning = warnings.emplace_back(where);
        warning.kind = RuleKind::WrongLength;
        warning.length = static_cast<int>(text.size());
        warning.expected = expected;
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
        for (const PositionType* table : tables.tables) check_positions(table->positions, text, where);
        if (def.tag == PHYSICAL_DESCRIPTION) {
            // 007's length is its category's, known once its 00 names one.
            if (!tables.type.empty()) check_length(length_of(tables.tables), text, where);
            return;
        }
        // The other fixed fields have one length whatever the material (006 is
        // 18, 008 40): the most any of their tables reaches, though a type may
        // define fewer positions (006 of a computer file ends its own at 11).
        int length = 0;
        for (const PositionType& type : def.types) length = std::max(length, length_of(type.positions));
        check_length(length, text, where);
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
        }
    }

    // linked: the field is an 880 held to def, whose $6 is its link whether
    // def names one or not.
    void check_subfields(const FieldDef& def, const GatheredField& gathered, const std::string& tag, bool linked) {
        std::bitset<256> seen;  // the codes met so far in the field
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
                if (sub == nullptr) continue;
            }
            const bool again = seen.test(node.code);
            seen.set(node.code);
            if (again && !sub->repeatable) {
                RuleWarning& warning = add(RuleKind::RepeatedSubfield, tag, gathered.field);
                warning.subfield = static_cast<int>(i);
                warning.code = code;
            }
            if (!sub->positions.empty()) {
                RuleWarning where;
                where.tag = tag;
                where.field = gathered.field;
                where.subfield = static_cast<int>(i);
                where.code = code;
                check_positions(sub->positions, node.text, where);
                check_length(length_of(sub->positions), node.text, where);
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
        scratch.occurrences.clear();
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
            if (def == nullptr) continue;  // unknown and local tags carry no rules
            if (scratch.occurrence(counted)++ > 0 && !def->repeatable) add(RuleKind::RepeatedField, tag, gathered.field);
            if (iso2709::is_control_tag(tag)) {
                check_fixed(*def, gathered, gathered.head->text);
                continue;
            }
            check_indicators(*def, gathered, tag);
            check_subfields(*def, gathered, tag, linked);
        }
    }
};

}  // namespace

const char* title_tag(SchemaFlavour flavour) { return rules_of(flavour).title; }

std::vector<RuleWarning> check_rules(const MarcRecord& record, const Schema& schema, SchemaFlavour flavour) {
    const FlavourRules& rules = rules_of(flavour);
    Checker checker{schema, std::string_view(record.leader, ::strnlen(record.leader, LEADER_LENGTH)), {}};
    if (schema.fields.empty()) return {};
    if (checker.leader.size() > 6 && rules.other_record_types.find(checker.leader[6]) != std::string_view::npos) return {};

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
    switch (warning.kind) {
    case RuleKind::RepeatedField:
        return "field " + warning.tag + " is not repeatable";
    case RuleKind::RepeatedSubfield:
        return std::string("subfield $") + warning.code + " is not repeatable";
    case RuleKind::UndefinedIndicator:
        return "indicator value " + quoted + (warning.obsolete ? OBSOLETE : UNDEFINED);
    case RuleKind::UndefinedSubfield:
        if (warning.code == BLANK) return std::string("subfield code blank") + (warning.obsolete ? OBSOLETE : UNDEFINED);
        return std::string("subfield code $") + warning.code + (warning.obsolete ? OBSOLETE : UNDEFINED);
    case RuleKind::UndefinedCode:
        return "code " + quoted + (warning.obsolete ? OBSOLETE : UNDEFINED);
    case RuleKind::WrongLength:
        return std::to_string(warning.length) + " characters long, not " + std::to_string(warning.expected);
    case RuleKind::MissingTitle:
        return "no title field " + warning.tag;
    }
    return {};
}

}  // namespace vellumin
