// The rule checks a schema allows over one parsed record: what the format
// says a record may not hold, found as warnings. A record with warnings is
// still sound; damage is the structure check's, never a warning. Pure
// functions of the record and the schema: nothing here draws or reads a file.
#pragma once

#include <string>
#include <vector>

#include "marc/marc.h"
#include "schema/schema.h"
#include "schema/schema_shelf.h"

namespace vellumin {

enum class RuleKind {
    RepeatedField,       // a field that is not repeatable stands a second time
    RepeatedSubfield,    // a subfield that is not repeatable stands twice in its field
    UndefinedIndicator,  // an indicator value the field does not define
    UndefinedSubfield,   // a subfield code the field does not define
    UndefinedCode,       // a coded position whose value is not defined
    WrongLength,         // a fixed field or coded subfield of the wrong length
    MissingTitle,        // no title field (245 in MARC 21, 200 in UNIMARC)
};

// Where a warning belongs, and what was found.
struct RuleWarning {
    RuleKind kind = RuleKind::RepeatedField;
    std::string tag;    // the field's tag; LEADER_TAG for the leader
    int field = -1;     // the field's place in the record's list, as walk_field_texts counts; -1: none (the leader, a missing field)
    int subfield = -1;  // the subfield's place in its field; -1 for the field as a whole
    char code = 0;      // the subfield code concerned; 0 for none
    int indicator = 0;  // 1 or 2 for an indicator
    int start = -1;     // the character positions start to end - 1 of a coded value
    int end = -1;
    std::string value;  // the value found: an indicator, a code, a coded value
    int length = 0;     // WrongLength: the length found
    int expected = 0;   // WrongLength: the length the schema gives
    // The value or code is one the schema keeps as historical: defined once,
    // no longer (UndefinedIndicator, UndefinedSubfield, UndefinedCode).
    bool obsolete = false;
};

// The title field every record of the flavour has.
const char* title_tag(SchemaFlavour flavour);

// The warnings of record under schema, in the record's field order (the
// leader's first, the missing title last). The subfields after a UNIMARC
// linking field's $1 (one node, embedded fields) are not looked into. An 880
// is held to the rules of the field its $6 links it to. Records of a kind the
// schema does not describe (authority, holdings and the like) get none.
std::vector<RuleWarning> check_rules(const MarcRecord& record, const Schema& schema, SchemaFlavour flavour);

// The place in words: "245", "245 ind1", "245 $a", "008/35-37", "100 $a/08".
std::string warning_place(const RuleWarning& warning);
// What is wrong, in words, without the place.
std::string warning_text(const RuleWarning& warning);

}  // namespace vellumin
