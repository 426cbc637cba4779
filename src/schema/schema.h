// The field schema of a MARC format, as an Avram schema file describes it: for
// each tag its label, whether it repeats, its indicators with their codes, its
// subfields with the code lists they draw on (languages, countries ...), and
// for the leader and the fixed fields (006, 007, 008) the character positions
// of each material type with their codes. It is data only:
// the loader fills it from a file (schema_load.h) and the views and checks read
// it. Nothing here talks to the user or throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumin {

inline constexpr std::string_view LEADER_TAG = "LDR";  // the leader's entry among the fields

// A code and what it means. The code may stand for a range of values of its
// own length ("1-9", "001-999").
struct CodeLabel {
    std::string code;
    std::string label;
    bool historical = false;  // no longer defined, kept to name what old records hold
};

// Whether value is what code names: equal to it, or inside its range.
bool code_matches(std::string_view code, std::string_view value);
// The first of codes that names value, or nullptr.
const CodeLabel* find_code(const std::vector<CodeLabel>& codes, std::string_view value);

// A list of codes that subfields of many fields draw on (the languages, the
// countries, the relators ...), by the name the schema gives it. A code the
// list marks obsolete (written "-code" in the file) is kept historical,
// without its mark.
struct CodeList {
    std::string name;
    std::vector<CodeLabel> codes;  // by code, a current one before a historical one of the same code

    // The entry of code, or nullptr for a code the list does not hold.
    const CodeLabel* find(std::string_view code) const;
};

// The MARC 21 lists that fixed-field positions use as well as subfields
// (008/35-37 the languages, 008/15-17 the countries).
inline constexpr std::string_view LANGUAGE_CODES = "MARC Code List for Languages";
inline constexpr std::string_view COUNTRY_CODES = "MARC Code List for Countries";
inline constexpr std::string_view GEOGRAPHIC_AREA_CODES = "MARC Code List for Geographic Areas";

struct IndicatorDef {
    std::string label;
    std::vector<CodeLabel> codes;  // the defined values first, then the historical ones
};

// Characters start to end - 1 of a fixed field.
struct PositionDef {
    int start = 0;
    int end = 0;
    std::string label;
    std::vector<CodeLabel> codes;  // defined values first, then historical ones
    // The range holds a run of codes of unit_length characters each (a list of
    // illustration codes, say) rather than one code of its whole length.
    bool repeatable_content = false;
    int unit_length = 0;  // 0: the whole range is one code
    int length() const { return end - start; }
};

// A subfield of coded data (UNIMARC 100 $a) gives its character positions as
// a fixed field does.
struct SubfieldDef {
    char code = 0;
    std::string label;
    bool repeatable = false;
    bool historical = false;
    std::vector<PositionDef> positions;  // by start; none for a subfield of text
    // The list its values come from (041 $a: the languages); none where the
    // schema names no list. The schema's lists are shared by the subfields.
    std::shared_ptr<const CodeList> code_list;
};

// The positions one material type defines ("Books", "Maps", "Common" ...). A
// field whose positions are the same for every record (the leader) has one
// type with an empty name.
struct PositionType {
    std::string name;
    std::vector<PositionDef> positions;  // by start

    // The position that starts at start, or nullptr.
    const PositionDef* position(int start) const;
};

struct FieldDef {
    std::string tag;  // three characters; LEADER_TAG for the leader
    std::string label;
    bool repeatable = false;
    // Indicator 1 and 2; none where the field defines no such indicator (it
    // is then blank), and none for a control field.
    std::optional<IndicatorDef> indicators[2];
    std::vector<SubfieldDef> subfields;  // defined ones first, then historical ones
    std::vector<PositionType> types;     // the leader and the fixed fields only

    const SubfieldDef* subfield(char code) const;
    const PositionType* type(std::string_view name) const;
};

struct Schema {
    std::string title;
    std::vector<FieldDef> fields;  // by tag
    std::vector<std::shared_ptr<const CodeList>> code_lists;  // by name, one of each
    // For each tag of three digits, and the leader after them, its field's
    // index in fields plus one, 0 for none; made with the fields
    // (index_fields). Empty: fields is searched.
    std::vector<std::uint16_t> by_number;

    // The field of a tag (LEADER_TAG for the leader), or nullptr for a tag the
    // schema does not define.
    const FieldDef* field(std::string_view tag) const;
    // The list of that name (LANGUAGE_CODES ...), or nullptr where the schema
    // has none, or one without codes.
    const CodeList* code_list(std::string_view name) const;
};

// Makes schema.by_number from schema.fields, which are sorted by tag.
void index_fields(Schema& schema);

// A tag for local use, which no format defines: one holding a letter, or a 9
// in its first or second place (9XX, and the X9X blocks).
bool is_local_tag(std::string_view tag);

}  // namespace vellumin
