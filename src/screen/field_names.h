// The words the Fields view shows when names are on, worked out from a
// format's schema: a field's label, what its indicators mean, the leader's
// and the fixed fields' positions one line each (positions, label, value and
// what its code means), a subfield's name. They are plain text here; the
// layout (field_lines.cpp) gives them their cells and colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "schema/schema.h"

namespace vellumin {

// The label of a tag the schema does not define.
inline constexpr std::string_view LOCAL_FIELD_LABEL = "Local field";
inline constexpr std::string_view UNDEFINED_FIELD_LABEL = "Field not in the format";
// What stands before an indicator's line: "Ind 1", "Ind 2".
inline constexpr std::string_view INDICATOR_KEY = "Ind ";
// After a subfield's name, before its text.
inline constexpr std::string_view NAME_SEPARATOR = ": ";
// The cells a line of names that runs on is indented by: the widest
// position's key, "00-05", and a blank.
inline constexpr int POSITION_KEY_WIDTH = 6;
// Between a position's or an indicator's label and its value, and between the
// value and what it means: "06 Type of record: a  Language material".
inline constexpr std::string_view VALUE_SEPARATOR = ": ";
inline constexpr std::string_view MEANING_SEPARATOR = "  ";

// A piece of a line of names: the schema's words, or bytes of the record,
// which are decoded like its texts, their blanks shown by the blank's sign.
struct NamePiece {
    std::string text;
    bool from_record = false;
};
using NameLine = std::vector<NamePiece>;

// The field's label; for a fixed field with a material type, the type after
// it ("General Information: Books"). leader is the record's, text the field's
// own (both only for the fixed fields).
std::string field_label(const Schema& schema, std::string_view tag, std::string_view leader, std::string_view text);

// One line per indicator the field defines: "Ind 1 Title added entry: 1  Added entry".
void indicator_lines(const FieldDef& field, std::string_view indicators, std::vector<NameLine>& out);

// One line per position or range of the leader or a fixed field that the
// field's text reaches: "06 Type of record: a  Language material". A
// range that holds a list of codes gives the meaning of each code in it that
// is not blank, or of the blank when all are. The leader's structure
// positions (its lengths, counts and entry map) give their value alone.
// With the schema, 008/35-37 and 008/15-17 take their meanings from its
// lists of languages and countries.
void position_lines(const FieldDef& field, std::string_view leader, std::string_view text, std::vector<NameLine>& out,
                    const Schema* schema = nullptr);

// The name list gives a code (trailing blanks dropped, and the hyphens that
// fill a geographic area's code); empty when it has none.
std::string code_list_meaning(const CodeList* list, std::string_view value);

// What value means at a position of field: from the position's codes, or with
// the schema for 008/35-37 and 008/15-17 from its lists of languages and
// countries; empty when nothing names it.
std::string position_meaning(const FieldDef& field, const PositionDef& position, std::string_view value,
                             const Schema* schema);

// One line per position of a subfield of coded data (UNIMARC 100 $a, 105 $a,
// 106 $a, 110 $a, 135 $a) that its text reaches, as position_lines gives them.
void subfield_position_lines(const SubfieldDef& subfield, std::string_view text, std::vector<NameLine>& out);

// A subfield's name; empty for a code the field does not define.
std::string_view subfield_label(const FieldDef* field, std::uint8_t code);

}  // namespace vellumin
