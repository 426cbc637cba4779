// Which position tables of a schema describe a record's leader or one of its
// fixed fields: the tables every record has ("All Materials", "Common", or the
// one unnamed table of the leader) and the one its material type picks. For
// 008 the type comes from the leader's type of record (06) and bibliographic
// level (07); for 006 from its own position 00; for 007 from its position 00,
// whose code's label names the type.
#pragma once

#include <string_view>
#include <vector>

#include "schema/schema.h"

namespace vellumin {

// The names of the material types of 008 and 006 that MARC 21 gives.
inline constexpr std::string_view BOOKS = "Books";
inline constexpr std::string_view CONTINUING_RESOURCES = "Continuing Resources";
inline constexpr std::string_view COMPUTER_FILES = "Computer Files";
inline constexpr std::string_view MAPS = "Maps";
inline constexpr std::string_view MIXED_MATERIALS = "Mixed Materials";
inline constexpr std::string_view MUSIC = "Music";
inline constexpr std::string_view VISUAL_MATERIALS = "Visual Materials";

// 008's material type for a leader (at least 8 characters); empty for a type
// of record MARC 21 does not define.
std::string_view material_type_of_leader(std::string_view leader);
// 006's material type for its form of material (006/00); empty for none.
std::string_view material_type_of_form(char form);

struct FixedFieldTables {
    std::vector<const PositionType*> tables;  // in the order they are read: the common one first
    std::string_view type;                    // the material type picked; empty when none
};

// The tables of field (the schema's entry for the leader or a field with
// positions) for this record: leader is the record's leader, text the field's
// own text (the leader again for the leader).
FixedFieldTables fixed_field_tables(const FieldDef& field, std::string_view leader, std::string_view text);

}  // namespace vellumin
