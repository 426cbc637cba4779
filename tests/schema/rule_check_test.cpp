// The rule checks: one fault per record against a small MARC 21-like schema
// of our own, and the UNIMARC schema the program carries for the coded data
// subfields, the linking fields and the title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/rule_check.h"
#include "schema/schema_load.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using test::control_field;
using test::data_field;
using test::Field;

// The 880 entry defines $6 alone, so its other subfields can pass only by the rules of the field
// it links to. A null indicator, as in 650's first, accepts a blank and nothing else. The
// historical entries of 245 give the rows that expect "obsolete" in place of "not defined".
constexpr const char* SMALL_SCHEMA = R"({"fields": {
  "LDR": {"tag": "LDR", "label": "Leader", "repeatable": false, "positions": {
    "05": {"label": "Record status", "start": 5, "end": 6, "codes": {"c": {"label": "Corrected"}, "n": {"label": "New"}}}}},
  "001": {"tag": "001", "label": "Control number", "repeatable": false},
  "008": {"tag": "008", "label": "Fixed data", "repeatable": false, "types": {
    "All Materials": {"positions": {
      "00-05": {"label": "Date entered", "start": 0, "end": 6},
      "35-37": {"label": "Language", "start": 35, "end": 38},
      "38": {"label": "Modified", "start": 38, "end": 39, "codes": {" ": {"label": "Not modified"}, "d": {"label": "Dashed"}}},
      "39": {"label": "Source", "start": 39, "end": 40, "codes": {" ": {"label": "National"}, "d": {"label": "Other"}}}}},
    "Books": {"positions": {
      "18-21": {"label": "Illustrations", "start": 18, "end": 22, "repeatableContent": true, "unitLength": 1,
                "codes": {" ": {"label": "None"}, "a": {"label": "Illustrations"}, "|": {"label": "Not coded"}}}}}}},
  "006": {"tag": "006", "label": "Additional material", "repeatable": true, "types": {
    "All Materials": {"positions": {"00": {"label": "Form", "start": 0, "end": 1, "codes": {"a": {"label": "Book"}, "m": {"label": "File"}}}}},
    "Books": {"positions": {"01-17": {"label": "The book's positions", "start": 1, "end": 18}}},
    "Computer Files": {"positions": {"05-11": {"label": "The file's positions", "start": 5, "end": 12}}}}},
  "245": {"tag": "245", "label": "Title", "repeatable": false,
    "indicator1": {"label": "Added entry", "codes": {"0": {"label": "No"}, "1": {"label": "Yes"}},
                   "historical-codes": {"3": {"label": "Once defined"}}},
    "indicator2": {"label": "Nonfiling", "codes": {"0": {"label": "None"}, "1-9": {"label": "Count"}}},
    "subfields": {"a": {"label": "Title", "repeatable": false}, "b": {"label": "Remainder", "repeatable": false},
                  "6": {"label": "Linkage", "repeatable": false}},
    "historical-subfields": {"h": {"label": "Medium", "repeatable": false}}},
  "650": {"tag": "650", "label": "Subject", "repeatable": true, "indicator1": null,
    "indicator2": {"label": "Thesaurus", "codes": {"0": {"label": "LCSH"}}},
    "subfields": {"a": {"label": "Topic", "repeatable": false}, "x": {"label": "Subdivision", "repeatable": true}}},
  "880": {"tag": "880", "label": "Alternate script", "repeatable": true, "indicator1": null, "indicator2": null,
    "subfields": {"6": {"label": "Linkage", "repeatable": false}}}
}})";

// Positions 35-37 hold eng, and 38 and 39 are blanks, which the schema lists as codes for both.
// The trailing blanks therefore count: dropping one makes the field too short.
const std::string BOOK_008 = "840112s1962    pau           00010 eng  ";  // 40 characters, 18-21 blank

// Overwrites leader positions 05, 06 and 07. Position 05 is checked against the codes c and n,
// while 06 and 07 decide the material type and with it the 008 table, so a row can change one of
// these without disturbing the other.
std::string leader_of(char status, char type, char level) {
    std::string leader = test::test_leader("4500");
    leader[5] = status;
    leader[6] = type;
    leader[7] = level;
    return leader;
}

// The rows replace fields by index: 1 is the 008, 2 the 245 and 3 the 650. BOOK_008 must stay
// defined above this list, because globals of one source file are initialised in the order they
// are written. Tag 999 is absent from the schema and still expected to bring no warning.
const std::vector<Field> SOUND_FIELDS = {
    control_field("001", "ocm0001"),
    control_field("008", BOOK_008),
    data_field("245", "14", {{'a', "The title"}, {'b', "remainder"}}),
    data_field("650", " 0", {{'a', "Topic"}, {'x', "One"}, {'x', "Two"}}),
    data_field("999", "zz", {{'q', "local"}, {'q', "again"}}),
};

// Takes the list by value, so the caller's list is left as it was and one sound list can serve
// many rows. The index is not checked and must be below the list's size.
std::vector<Field> with(std::vector<Field> fields, std::size_t at, Field field) {
    fields[at] = std::move(field);
    return fields;
}

// Appends to a copy, but the place expected in the record follows the tag: a 245 added to
// SOUND_FIELDS is expected at field 3, after the first 245, a 006 at field 1 and an 880 at field
// 4.
std::vector<Field> plus(std::vector<Field> fields, Field field) {
    fields.push_back(std::move(field));
    return fields;
}

// Keeps the record alive for as long as the warnings found in it are in use.
struct Checked {
    std::unique_ptr<MarcRecord> record;
    std::vector<RuleWarning> warnings;
};

// Goes the whole way from bytes to warnings: the fields are written as ISO 2709, loaded raw,
// parsed, and then checked. Parsing has to come before the check, which works on the parsed
// record. The format also picks the flavour, so Rusmarc is checked as UNIMARC.
Checked check(MarcFormat format, const std::string& leader, const std::vector<Field>& fields, const Schema& schema) {
    Checked checked{record_new(format), {}};
    test::load_raw(*checked.record, test::iso2709(leader, fields));
    parse_record(*checked.record);
    checked.warnings = check_rules(*checked.record, schema, schema_flavour(format));
    return checked;
}

// Gives one comparable string, such as "245 $a @2.1" for the second subfield of field 2, counting
// from 0. A -1 stands where there is no field or subfield to point at, as for the leader or a
// missing title. No warnings give an empty string.
std::string places(const std::vector<RuleWarning>& warnings) {
    std::string text;
    for (const RuleWarning& warning : warnings) {
        if (!text.empty()) text += ", ";
        text += warning_place(warning) + " @" + std::to_string(warning.field) + "." + std::to_string(warning.subfield);
    }
    return text;
}

// A row breaks one rule and leaves the rest of the record sound, so a fault that also set off a
// second warning would fail the count below.
TEST(RuleCheck, EachFaultOfAMarc21RecordIsOneWarning) {
    const SchemaLoad load = parse_avram_schema(SMALL_SCHEMA);
    ASSERT_TRUE(load.ok()) << load.detail;
    const std::string book = leader_of('n', 'a', 'm');
    std::string short_008 = BOOK_008.substr(0, 39);
    std::string bad_illustrations = BOOK_008;
    // Positions 18-21 are read one character at a time. Of a, |, q and blank, the schema lacks q
    // alone, so one warning is due and it names q rather than the run of four.
    bad_illustrations.replace(18, 4, "a|q ");
    struct Case {
        const char* name;
        std::string leader;
        std::vector<Field> fields;
        RuleKind kind;
        std::string place;  // warning_place, then @field.subfield
        std::string text;
    };
    // The 006 row has m and 11 blanks, 12 characters, which reach the end of the Computer Files
    // table (05-11), yet 18 are required: the length does not come from the table. In the 880 row
    // the place names 245, whose rules apply, while field 4 is the 880 itself.
    const Case cases[] = {
        {"non-repeatable field repeated", book, plus(SOUND_FIELDS, data_field("245", "00", {{'a', "Again"}})),
         RuleKind::RepeatedField, "245 @3.-1", "field 245 is not repeatable"},
        {"non-repeatable subfield repeated", book, with(SOUND_FIELDS, 2, data_field("245", "10", {{'a', "One"}, {'a', "Two"}})),
         RuleKind::RepeatedSubfield, "245 $a @2.1", "subfield $a is not repeatable"},
        {"indicator value outside its codes", book, with(SOUND_FIELDS, 2, data_field("245", "24", {{'a', "T"}})),
         RuleKind::UndefinedIndicator, "245 ind1 @2.-1", "indicator value \"2\" is not defined"},
        {"indicator value once defined", book, with(SOUND_FIELDS, 2, data_field("245", "34", {{'a', "T"}})),
         RuleKind::UndefinedIndicator, "245 ind1 @2.-1", "indicator value \"3\" is obsolete"},
        {"value of an undefined indicator", book, with(SOUND_FIELDS, 3, data_field("650", "10", {{'a', "T"}})),
         RuleKind::UndefinedIndicator, "650 ind1 @3.-1", "indicator value \"1\" is not defined"},
        {"undefined subfield code", book, with(SOUND_FIELDS, 2, data_field("245", "10", {{'a', "T"}, {'z', "?"}})),
         RuleKind::UndefinedSubfield, "245 $z @2.1", "subfield code $z is not defined"},
        {"subfield code once defined", book, with(SOUND_FIELDS, 2, data_field("245", "10", {{'a', "T"}, {'h', "[map]"}})),
         RuleKind::UndefinedSubfield, "245 $h @2.1", "subfield code $h is obsolete"},
        {"undefined code in the leader", leader_of('x', 'a', 'm'), SOUND_FIELDS,
         RuleKind::UndefinedCode, "LDR/05 @-1.-1", "code \"x\" is not defined"},
        {"undefined code among a run of codes", book, with(SOUND_FIELDS, 1, control_field("008", bad_illustrations)),
         RuleKind::UndefinedCode, "008/18-21 @1.-1", "code \"q\" is not defined"},
        {"008 one character short", book, with(SOUND_FIELDS, 1, control_field("008", short_008)),
         RuleKind::WrongLength, "008 @1.-1", "39 characters long, not 40"},
        {"006 of a computer file short of 18", book, plus(SOUND_FIELDS, control_field("006", "m" + std::string(11, ' '))),
         RuleKind::WrongLength, "006 @1.-1", "12 characters long, not 18"},
        {"no 245", book, {SOUND_FIELDS[0], SOUND_FIELDS[1], SOUND_FIELDS[3]},
         RuleKind::MissingTitle, "245 @-1.-1", "no title field 245"},
        {"an 880 keeps the rules of the field it links to", book,
         plus(SOUND_FIELDS, data_field("880", "10", {{'6', "245-01"}, {'a', "One"}, {'a', "Two"}})),
         RuleKind::RepeatedSubfield, "245 $a @4.1", "subfield $a is not repeatable"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Checked checked = check(MarcFormat::Usmarc, row.leader, row.fields, load.schema);
        // An ASSERT, because the lines below read the first warning; on failure the places of the
        // warnings found are printed.
        ASSERT_EQ(checked.warnings.size(), 1u) << places(checked.warnings);
        EXPECT_EQ(checked.warnings[0].kind, row.kind);
        EXPECT_EQ(places(checked.warnings), row.place);
        EXPECT_EQ(warning_text(checked.warnings[0]), row.text);
    }
}

TEST(RuleCheck, SoundRecordsAndRecordsOfOtherKindsHaveNoWarnings) {
    const SchemaLoad load = parse_avram_schema(SMALL_SCHEMA);
    ASSERT_TRUE(load.ok()) << load.detail;
    struct Case {
        const char* name;
        std::string leader;
        std::vector<Field> fields;
    };
    // The 880 rows use $a, which 880 lacks but 650 defines, and the two of them do not count as a
    // repeated field. The authority record has no 245 and a tag the schema lacks; type z in the
    // leader keeps bibliographic rules off it.
    const Case cases[] = {
        // Repeatable $x repeated, an indicator in a range, a local tag breaking every rule.
        {"sound book", leader_of('n', 'a', 'm'), SOUND_FIELDS},
        {"two 880s linked to two repeatable 650s", leader_of('c', 'a', 'm'),
         plus(plus(SOUND_FIELDS, data_field("880", " 0", {{'6', "650-01"}, {'a', "T"}})),
              data_field("880", " 0", {{'6', "650-02"}, {'a', "T"}}))},
        {"an authority record against a bibliographic schema", leader_of('n', 'z', ' '),
         {control_field("001", "a1"), data_field("100", "1 ", {{'a', "Name"}})}},
        // 008 of a type the schema has no table for is held to its common length only.
        {"008 of a type without a table", leader_of('n', 'e', 'm'), SOUND_FIELDS},
        {"006 of a computer file, all 18", leader_of('n', 'a', 'm'), plus(SOUND_FIELDS, control_field("006", "m" + std::string(17, ' ')))},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(places(check(MarcFormat::Usmarc, row.leader, row.fields, load.schema).warnings), "");
    }
}

// The UNIMARC schema of data/schema, as the program reads it.
const Schema& unimarc_schema() {
    // The static is loaded on the first call and then kept, so the returned reference stays valid
    // for later callers. A failed load is not reported here; the test has to look at the fields
    // itself.
    static const SchemaLoad load = load_avram_schema(VELLUMIN_SOURCE_DIR "/data/schema/unimarc.json");
    return load.schema;
}

const std::string GENERAL_DATA = "20240101d1999    k  y0rusy50      ca";  // 100 $a, 36 characters

TEST(RuleCheck, UnimarcCodedSubfieldsTitleAndLinkingFields) {
    // Stops the test if the schema could not be loaded, before rows are judged against an empty
    // one.
    ASSERT_FALSE(unimarc_schema().fields.empty());
    // The lambda is called on the spot so that the leader can be const although four of its
    // positions are set one by one.
    const std::string leader = [] {
        std::string l = test::test_leader("450 ");
        l[5] = 'n', l[6] = 'a', l[7] = 'm', l[8] = ' ';
        return l;
    }();
    std::string bad_date_type = GENERAL_DATA;
    // Index 8 follows the eight digits of the date and holds d in the sound data. The length stays
    // 36, so the code is the one thing wrong.
    bad_date_type[8] = 'q';
    // Rows refer to these by index: 1 is the 100 and 2 the 200. The repeated $e in 200 is allowed,
    // and so is the repeated $a in 461, because it comes after $1.
    const std::vector<Field> sound = {
        control_field("001", "RU001"),
        data_field("100", "  ", {{'a', GENERAL_DATA}}),
        data_field("200", "1 ", {{'a', "Заглавие"}, {'e', "сведения"}, {'e', "ещё"}}),
        // $1 holds embedded fields: what follows it is not read as 461's subfields.
        data_field("461", " 0", {{'1', "001RU002"}, {'1', "2001 "}, {'a', "Серия"}, {'a', "ещё"}}),
    };
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::string places;
    };
    // Faults inside a coded subfield are placed by field and subfield index, with the position
    // after a slash if one code is wrong: "100 $a/08 @1.0". Cutting $a to 35 characters is a fault
    // of the whole subfield, so no position is given.
    const Case cases[] = {
        {"sound record", sound, ""},
        {"100 $a a character short", with(sound, 1, data_field("100", "  ", {{'a', GENERAL_DATA.substr(0, 35)}})),
         "100 $a @1.0"},
        {"100 $a/08 undefined", with(sound, 1, data_field("100", "  ", {{'a', bad_date_type}})), "100 $a/08 @1.0"},
        {"no 200", {sound[0], sound[1], sound[3]}, "200 @-1.-1"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(places(check(MarcFormat::Rusmarc, leader, row.fields, unimarc_schema()).warnings), row.places);
    }
}

}  // namespace
}  // namespace vellumin
