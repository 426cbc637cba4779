// The material types of MARC 21's fixed fields, as tables from code to type.
#include "schema/fixed_fields.h"

#include <array>

namespace vellumin {

namespace {

struct TypeOfCodes {
    std::string_view codes;
    std::string_view type;
};

// Leader 06 (type of record) and 006/00 (form of material) to a material type.
// Language material is a continuing resource when leader 07 says so.
constexpr std::array<TypeOfCodes, 7> MATERIAL_TYPES = {{
    {"at", BOOKS},
    {"s", CONTINUING_RESOURCES},  // 006/00 only: the leader says it in 07
    {"m", COMPUTER_FILES},
    {"ef", MAPS},
    {"p", MIXED_MATERIALS},
    {"cdij", MUSIC},
    {"gkor", VISUAL_MATERIALS},
}};
constexpr std::string_view SERIAL_LEVELS = "bis";  // leader 07: component part, integrating resource, serial

constexpr std::string_view FIXED_FIELD_007 = "007";
// The tables every record reads, by the names the MARC 21 schema gives them.
constexpr std::array<std::string_view, 3> COMMON_TABLES = {"", "All Materials", "Common"};

std::string_view type_of_code(char code) {
    for (const TypeOfCodes& row : MATERIAL_TYPES) {
        if (row.codes.find(code) != std::string_view::npos) return row.type;
    }
    return {};
}

}  // namespace

std::string_view material_type_of_leader(std::string_view leader) {
    if (leader.size() < 8 || leader[6] == 's') return {};
    const std::string_view type = type_of_code(leader[6]);
    if (type == BOOKS && SERIAL_LEVELS.find(leader[7]) != std::string_view::npos) return CONTINUING_RESOURCES;
    return type;
}

std::string_view material_type_of_form(char form) { return type_of_code(form); }

FixedFieldTables fixed_field_tables(const FieldDef& field, std::string_view leader, std::string_view text) {
    FixedFieldTables found;
    for (std::string_view name : COMMON_TABLES) {
        if (const PositionType* table = field.type(name); table != nullptr) found.tables.push_back(table);
    }
    if (field.tag == LEADER_TAG) return found;
    std::string_view type;
    if (field.tag == "008") {
        type = material_type_of_leader(leader);
    } else if (field.tag == "006") {
        type = text.empty() ? std::string_view{} : material_type_of_form(text[0]);
    } else if (field.tag == FIXED_FIELD_007 && !text.empty()) {
        // 007/00's code names its category, and the category is the table's name.
        for (const PositionType* common : found.tables) {
            for (const PositionDef& position : common->positions) {
                if (position.start != 0 || position.end != 1) continue;
                if (const CodeLabel* code = find_code(position.codes, text.substr(0, 1)); code != nullptr) {
                    type = code->label;
                }
            }
        }
    }
    if (const PositionType* table = type.empty() ? nullptr : field.type(type); table != nullptr) {
        found.tables.push_back(table);
        found.type = table->name;
    }
    return found;
}

}  // namespace vellumin
