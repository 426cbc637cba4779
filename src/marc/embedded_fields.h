// The fields a UNIMARC or RUSMARC linking field (4XX) holds after its
// subfield $1: each $1 opens one, whose text begins with its tag, then for a
// tag of 010 and up its two indicators and its subfields (each after a
// subfield delimiter), for a lower tag its data. The record's parse keeps
// everything from a field's first $1 to its end as that subfield's text,
// delimiters included; this reads it apart. Reads only: the pieces point into
// the text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "marc/marc.h"

namespace vellumin {

inline constexpr std::uint8_t EMBEDDED_FIELD_CODE = '1';  // the subfield that opens an embedded field
// Embedded fields from this tag on have indicators and subfields.
inline constexpr std::string_view FIRST_DATA_TAG = "010";

struct EmbeddedSubfield {
    std::uint8_t code = 0;
    std::string_view text;
};

struct EmbeddedField {
    std::string_view tag;         // three characters, or fewer when the text is cut short
    std::string_view indicators;  // two characters for a data field (fewer when cut short), else empty
    std::string_view data;        // a control field's data; empty for a data field
    std::vector<EmbeddedSubfield> subfields;
    bool control() const { return tag < FIRST_DATA_TAG; }
};

// Whether a record of this format holds embedded fields in its linking fields.
bool has_embedded_fields(MarcFormat format);
// Whether the tag is a linking field's (4XX).
bool is_linking_tag(std::string_view tag);

// The embedded fields of the text of a $1 subfield (as the parse leaves it)
// with the record's subfield delimiter. A subfield with a code other than 1
// belongs to the field before it.
std::vector<EmbeddedField> split_embedded_fields(std::string_view text, std::uint8_t delimiter);

}  // namespace vellumin
