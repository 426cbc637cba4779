// The rule checks a schema allows over one parsed record: what the format
// says a record may not hold, found as warnings. A record with warnings is
// still sound; damage is the structure check's, never a warning. Pure
// functions of the record and the schema: nothing here draws or reads a file.
#pragma once

#include <string>
#include <string_view>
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
    UndefinedTag,        // a field the schema does not define, whose tag is not local
    SeveralMainEntries,  // more than one 1XX field (MARC 21)
    BlankPositions,      // a fixed field blank in two or more positions that require codes
    UndefinedListCode,   // a code of a code list (041, 043, 044, 008/35-37) the list does not hold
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
    // no longer (UndefinedIndicator, UndefinedSubfield, UndefinedCode,
    // UndefinedListCode).
    bool obsolete = false;
    // The values that are defined, when they are few ("0, 1"); empty when
    // there are many (UndefinedIndicator, UndefinedSubfield, UndefinedCode).
    std::string allowed;
    // UndefinedListCode: what the list holds, "language", "country" or
    // "geographic area". SeveralMainEntries and BlankPositions: value holds
    // the tags ("100, 110") or the positions ("01, 03-13").
    const char* list = "";
};

// How strictly the rules are held.
struct RuleOptions {
    // Values the format's users define widely beyond the format (OCLC's
    // encoding levels in leader 17) are warned about too.
    bool strict = false;
};

// The title field every record of the flavour has.
const char* title_tag(SchemaFlavour flavour);

// The warnings of record under schema, in the record's field order (the
// leader's first, the missing title and the second 1XX last). The subfields
// after a UNIMARC linking field's $1 (one node, embedded fields) are not
// looked into. An 880 is held to the rules of the field its $6 links it to. A
// fixed field of the wrong length gets its length warning alone, and its
// positions blank where codes are required one warning together. Records of
// a kind the schema does not describe (unchecked_kind) get none.
std::vector<RuleWarning> check_rules(const MarcRecord& record, const Schema& schema, SchemaFlavour flavour,
                                     const RuleOptions& options = {});

// What a record with this leader is, in words ("authority", "holdings"), when
// it is of a kind a bibliographic schema does not describe and is not
// checked; nullptr for a record that is checked.
const char* unchecked_kind(std::string_view leader, SchemaFlavour flavour);

// The place in words: "245", "245 ind1", "245 $a", "008/35-37", "100 $a/08".
std::string warning_place(const RuleWarning& warning);
// What is wrong, in words, without the place.
std::string warning_text(const RuleWarning& warning);
// The kind of a warning in words, without its value: "indicator value not
// defined", "code obsolete". Warnings of one kind and place are counted
// together by it.
std::string warning_kind(const RuleWarning& warning);

}  // namespace vellumin
