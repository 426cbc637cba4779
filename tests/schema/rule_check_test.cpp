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

// The keys carry more than their labels. "end" is exclusive, so 35-37 is start 35, end 38. A key
// such as "1-9" stands for a range, which lets 245 take a second indicator of 4. A leading hyphen,
// as in "-esk", marks an obsolete code, as the historical lists do for indicators and subfields. A
// null indicator admits a blank alone. Tags 012, 049, 593 and 999 are left out because rows below
// depend on their having no entry; adding one would change what those rows test.
constexpr const char* SMALL_SCHEMA = R"({"fields": {
  "LDR": {"tag": "LDR", "label": "Leader", "repeatable": false, "positions": {
    "05": {"label": "Record status", "start": 5, "end": 6, "codes": {"c": {"label": "Corrected"}, "n": {"label": "New"}}},
    "17": {"label": "Encoding level", "start": 17, "end": 18, "codes": {" ": {"label": "Full"}, "7": {"label": "Minimal"}}}}},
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
  "007": {"tag": "007", "label": "Physical description", "repeatable": true, "types": {
    "Common": {"positions": {"00": {"label": "Category", "start": 0, "end": 1, "codes": {"c": {"label": "Electronic resource"}}}}},
    "Electronic resource": {"positions": {
      "01": {"label": "Designation", "start": 1, "end": 2, "codes": {"j": {"label": "Disk"}, "o": {"label": "Optical disc"}}},
      "03": {"label": "Color", "start": 3, "end": 4, "codes": {"a": {"label": "One"}, "c": {"label": "Many"}}},
      "04": {"label": "Dimensions", "start": 4, "end": 5, "codes": {"g": {"label": "12 cm"}, "n": {"label": "None"}}},
      "05": {"label": "Sound", "start": 5, "end": 6, "codes": {" ": {"label": "None"}, "a": {"label": "Sound"}}}}}}},
  "041": {"tag": "041", "label": "Language code", "repeatable": true,
    "indicator1": {"label": "Translation", "codes": {"0": {"label": "No"}, "1": {"label": "Yes"}}},
    "indicator2": {"label": "Source", "codes": {" ": {"label": "MARC"}, "7": {"label": "In $2"}}},
    "subfields": {"a": {"label": "Text", "repeatable": true, "codelist": {"name": "MARC Code List for Languages",
                          "codes": {"eng": {"label": "English"}, "fre": {"label": "French"}, "-esk": {"label": "Eskimo"}}}},
                  "2": {"label": "Source", "repeatable": false}}},
  "043": {"tag": "043", "label": "Geographic area code", "repeatable": false, "indicator1": null, "indicator2": null,
    "subfields": {"a": {"label": "Code", "repeatable": true, "codelist": {"name": "MARC Code List for Geographic Areas",
                          "codes": {"e-fr": {"label": "France"}, "-a-hk": {"label": "Hong Kong"}}}}}},
  "044": {"tag": "044", "label": "Country code", "repeatable": false, "indicator1": null, "indicator2": null,
    "subfields": {"a": {"label": "Code", "repeatable": true, "codelist": {"name": "MARC Code List for Countries",
                          "codes": {"fr": {"label": "France"}, "xxu": {"label": "United States"}}}}}},
  "100": {"tag": "100", "label": "Main entry, name", "repeatable": false, "indicator1": {"label": "Type", "codes": {"1": {"label": "Surname"}}},
    "indicator2": null, "subfields": {"a": {"label": "Name", "repeatable": false}}},
  "110": {"tag": "110", "label": "Main entry, body", "repeatable": false, "indicator1": {"label": "Type", "codes": {"2": {"label": "Direct"}}},
    "indicator2": null, "subfields": {"a": {"label": "Name", "repeatable": false}}},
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

// Positions 35-37 hold "eng", which is in the language list under 041, and 38 and 39 are blank, a
// defined code for both, so the value draws no warning as it stands. The cases edit it by offset,
// so a replacement must keep both the length and the places of its parts.
const std::string BOOK_008 = "840112s1962    pau           00010 eng  ";  // 40 characters, 18-21 blank

// The type and level decide which 008 table applies: 'a' with 'm' is held to "Books", 'e' with 'm'
// finds no table, and type 'z' makes an authority record, to which the bibliographic rules are not
// applied. Position 17 stays as test_leader sets it, and the sound cases need that to be blank or
// 7.
std::string leader_of(char status, char type, char level) {
    std::string leader = test::test_leader("4500");
    leader[5] = status;
    leader[6] = type;
    leader[7] = level;
    return leader;
}

// The cases refer to these fields by index: 1 is the 008, 2 the 245 and 3 the 650, so inserting or
// reordering fields here breaks them. The 999 has undefined indicators and a repeated $q on
// purpose: it has no schema entry, and it must stay quiet in every case built on this list, the
// strict ones included.
const std::vector<Field> SOUND_FIELDS = {
    control_field("001", "ocm0001"),
    control_field("008", BOOK_008),
    data_field("245", "14", {{'a', "The title"}, {'b', "remainder"}}),
    data_field("650", " 0", {{'a', "Topic"}, {'x', "One"}, {'x', "Two"}}),
    data_field("999", "zz", {{'q', "local"}, {'q', "again"}}),
};

// Takes the list by value, so the shared constant stays untouched and each case gets its own copy.
// The index is not checked and must be below the list's size. The replacements used here keep the
// tag, so the field's number in an expected warning equals the index passed.
std::vector<Field> with(std::vector<Field> fields, std::size_t at, Field field) {
    fields[at] = std::move(field);
    return fields;
}

// Appends to a copy, and calls can be nested to add two fields. The place in this list is not the
// number a warning carries, because the expected numbers count fields in tag order: a 245 appended
// to the five sound fields is reported as field 3, after the first 245, and an appended 006 or 007
// as field 1, between 001 and 008.
std::vector<Field> plus(std::vector<Field> fields, Field field) {
    fields.push_back(std::move(field));
    return fields;
}

// Keeps the parsed record alive for as long as the warnings made from it, so a caller can read
// them without holding the record separately.
struct Checked {
    std::unique_ptr<MarcRecord> record;
    std::vector<RuleWarning> warnings;
};

// Runs a record through the whole path: the fields are written as ISO 2709 bytes, loaded, parsed,
// and then checked. The format is used twice, to create the record and to choose the schema
// flavour, so the two cannot disagree within a case.
Checked check(MarcFormat format, const std::string& leader, const std::vector<Field>& fields, const Schema& schema,
              const RuleOptions& options = {}) {
    Checked checked{record_new(format), {}};
    test::load_raw(*checked.record, test::iso2709(leader, fields));
    // The rules work on parsed fields, so this has to come after loading the bytes and before
    // check_rules.
    parse_record(*checked.record);
    checked.warnings = check_rules(*checked.record, schema, schema_flavour(format), options);
    return checked;
}

// Gives a form that can be compared as one string. A second $a in the 245 at index 2 becomes "245
// $a @2.1", a fault of a whole field has subfield -1, and one in the leader or about an absent
// field reads "@-1.-1". No warnings give an empty string, which is what the sound cases expect.
std::string places(const std::vector<RuleWarning>& warnings) {
    std::string text;
    for (const RuleWarning& warning : warnings) {
        if (!text.empty()) text += ", ";
        text += warning_place(warning) + " @" + std::to_string(warning.field) + "." + std::to_string(warning.subfield);
    }
    return text;
}

TEST(RuleCheck, EachFaultOfAMarc21RecordIsOneWarning) {
    const SchemaLoad load = parse_avram_schema(SMALL_SCHEMA);
    // Stops the test here, since every row below would otherwise be judged against a schema that
    // did not load.
    ASSERT_TRUE(load.ok()) << load.detail;
    const std::string book = leader_of('n', 'a', 'm');
    // Drops the blank at position 39, leaving 39 characters in which all the other positions are
    // still where they belong.
    std::string short_008 = BOOK_008.substr(0, 39);
    std::string bad_illustrations = BOOK_008;
    // Four characters replace four, so the length stays 40 and no length warning joins the one
    // expected. The range is read one character at a time: 'a', '|' and blank are defined and 'q'
    // is not, and the warning names the whole range 18-21.
    bad_illustrations.replace(18, 4, "a|q ");
    struct Case {
        const char* name;
        std::string leader;
        std::vector<Field> fields;
        RuleKind kind;
        std::string place;  // warning_place, then @field.subfield
        std::string text;
    };
    // Each row breaks one rule and leaves the rest of the record sound. The short 006 has 12
    // characters, exactly where the computer file table ends, yet 18 are required: the length does
    // not come from that table alone. The 880 is checked and named as the 245 its $6 points to,
    // but does not count as a second 245, which would add another warning. Obsolete values get
    // their own wording, while the list in brackets still shows just the current ones.
    const Case cases[] = {
        {"non-repeatable field repeated", book, plus(SOUND_FIELDS, data_field("245", "00", {{'a', "Again"}})),
         RuleKind::RepeatedField, "245 @3.-1", "field 245 is not repeatable"},
        {"non-repeatable subfield repeated", book, with(SOUND_FIELDS, 2, data_field("245", "10", {{'a', "One"}, {'a', "Two"}})),
         RuleKind::RepeatedSubfield, "245 $a @2.1", "subfield $a is not repeatable"},
        {"indicator value outside its codes", book, with(SOUND_FIELDS, 2, data_field("245", "24", {{'a', "T"}})),
         RuleKind::UndefinedIndicator, "245 ind1 @2.-1", "indicator value \"2\" is not defined (0, 1)"},
        {"indicator value once defined", book, with(SOUND_FIELDS, 2, data_field("245", "34", {{'a', "T"}})),
         RuleKind::UndefinedIndicator, "245 ind1 @2.-1", "indicator value \"3\" is obsolete (0, 1)"},
        {"value of an undefined indicator", book, with(SOUND_FIELDS, 3, data_field("650", "10", {{'a', "T"}})),
         RuleKind::UndefinedIndicator, "650 ind1 @3.-1", "indicator value \"1\" is not defined (blank)"},
        {"undefined subfield code", book, with(SOUND_FIELDS, 2, data_field("245", "10", {{'a', "T"}, {'z', "?"}})),
         RuleKind::UndefinedSubfield, "245 $z @2.1", "subfield code $z is not defined (a, b, 6)"},
        {"subfield code once defined", book, with(SOUND_FIELDS, 2, data_field("245", "10", {{'a', "T"}, {'h', "[map]"}})),
         RuleKind::UndefinedSubfield, "245 $h @2.1", "subfield code $h is obsolete (a, b, 6)"},
        {"undefined code in the leader", leader_of('x', 'a', 'm'), SOUND_FIELDS,
         RuleKind::UndefinedCode, "LDR/05 @-1.-1", "code \"x\" is not defined (c, n)"},
        {"undefined code among a run of codes", book, with(SOUND_FIELDS, 1, control_field("008", bad_illustrations)),
         RuleKind::UndefinedCode, "008/18-21 @1.-1", "code \"q\" is not defined (blank, a, |)"},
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
        // Has to be an ASSERT, because the lines after it read warnings[0]. The places are printed
        // so that a surplus warning can be identified from the failure.
        ASSERT_EQ(checked.warnings.size(), 1u) << places(checked.warnings);
        EXPECT_EQ(checked.warnings[0].kind, row.kind);
        EXPECT_EQ(places(checked.warnings), row.place);
        EXPECT_EQ(warning_text(checked.warnings[0]), row.text);
    }
}

// Each warning as "place @field.subfield: text", joined by "; ".
std::string described(const std::vector<RuleWarning>& warnings) {
    std::string text;
    for (const RuleWarning& warning : warnings) {
        // Warnings are parted by a semicolon because a warning's own text can contain commas, as
        // in "(blank, 7)".
        if (!text.empty()) text += "; ";
        text += warning_place(warning) + " @" + std::to_string(warning.field) + "." + std::to_string(warning.subfield) +
                ": " + warning_text(warning);
    }
    return text;
}

// The rules that keep a check quiet where a record is sound in practice, and
// those over code lists and the whole record: one rule a row.
TEST(RuleCheck, NoiseRulesCodeListsAndWholeRecordRules) {
    const SchemaLoad load = parse_avram_schema(SMALL_SCHEMA);
    ASSERT_TRUE(load.ok()) << load.detail;
    const std::string book = leader_of('n', 'a', 'm');
    std::string oclc_level = book;
    // The schema defines blank and 7 here. 'I' is accepted unless the check is strict, while 'Q'
    // is reported even when it is not.
    oclc_level[17] = 'I';
    std::string shifted_008 = BOOK_008;
    // The string grows to 41 characters. Read by position, 18 would now hold 'u' and 38 would hold
    // 'g', neither of them defined; the row expects these follow-on faults to be suppressed in
    // favour of the length.
    shifted_008.insert(15, "X");  // every position after 14 is one off
    std::string language_008 = BOOK_008;
    // The schema gives 008/35-37 no codes of its own, so the warning expected for "xxx" depends on
    // the language list, which in this schema stands under 041 $a.
    language_008.replace(35, 3, "xxx");
    std::string uncoded_008 = BOOK_008;
    // Three fill characters mean that the language was not coded. They are in no list and must
    // still pass.
    uncoded_008.replace(35, 3, "|||");
    // Three faulty positions become one warning, with neighbours joined into a range: "01, 03-04".
    // In the row with "cj a  ", position 04 is the one blank that needs a code, so it is reported
    // as an ordinary undefined code. Position 02 has no schema entry and is not judged in either.
    const std::string blank_007 = "c     ";  // 01, 03 and 04 require codes; 05 may be blank
    struct Case {
        const char* name;
        std::string leader;
        std::vector<Field> fields;
        bool strict;
        std::string warnings;  // described
    };
    // Language codes are read in threes, so "engfre" is two codes, while "en" does not divide and
    // is reported whole. A geographic code must fill seven characters before its trailing hyphens
    // are dropped: "e-xx---" is looked up and quoted as "e-xx", but the six characters of "e-fr--"
    // are quoted as they stand. With second indicator 7, the codes come from the source in $2 and
    // the schema's list is not applied. Of two 1XX fields the second is the one marked, here the
    // 110 as field 3.
    const Case cases[] = {
        {"OCLC's encoding level", oclc_level, SOUND_FIELDS, false, ""},
        {"OCLC's encoding level, strict", oclc_level, SOUND_FIELDS, true,
         "LDR/17 @-1.-1: code \"I\" is not defined (blank, 7)"},
        {"a level no one defines", [&] { std::string l = book; l[17] = 'Q'; return l; }(), SOUND_FIELDS, false,
         "LDR/17 @-1.-1: code \"Q\" is not defined (blank, 7)"},
        {"blank 007: one warning", book, plus(SOUND_FIELDS, control_field("007", blank_007)), false,
         "007 @1.-1: blank where codes are required: 01, 03-04"},
        {"one blank position is told as itself", book, plus(SOUND_FIELDS, control_field("007", "cj a  ")), false,
         "007/04 @1.-1: code \" \" is not defined (g, n)"},
        {"007 of the wrong length: its length only", book, plus(SOUND_FIELDS, control_field("007", "cq")), false,
         "007 @1.-1: 2 characters long, not 6"},
        {"008 one character long: its length only", book, with(SOUND_FIELDS, 1, control_field("008", shifted_008)), false,
         "008 @1.-1: 41 characters long, not 40"},
        {"undefined tag", book, plus(SOUND_FIELDS, data_field("012", "  ", {{'a', "x"}})), false,
         "012 @2.-1: field 012 is not defined"},
        {"a local X9X tag", book, plus(SOUND_FIELDS, data_field("593", "  ", {{'a', "x"}})), false, ""},
        {"OCLC's 049", book, plus(SOUND_FIELDS, data_field("049", "  ", {{'a', "XXXX"}})), false, ""},
        {"OCLC's 049, strict", book, plus(SOUND_FIELDS, data_field("049", "  ", {{'a', "XXXX"}})), true,
         "049 @2.-1: field 049 is not defined"},
        {"more than one 1XX", book,
         plus(plus(SOUND_FIELDS, data_field("100", "1 ", {{'a', "Name"}})), data_field("110", "2 ", {{'a', "Body"}})), false,
         "1XX @3.-1: more than one 1XX field: 100, 110"},
        {"an 880 of a 1XX is no second main entry", book,
         plus(plus(SOUND_FIELDS, data_field("100", "1 ", {{'a', "Name"}})), data_field("880", "1 ", {{'6', "100-01"}, {'a', "N"}})),
         false, ""},
        {"041 codes, one run of two", book, plus(SOUND_FIELDS, data_field("041", "1 ", {{'a', "engfre"}, {'a', "fre"}})), false, ""},
        {"041 code not in the list", book, plus(SOUND_FIELDS, data_field("041", "0 ", {{'a', "eng"}, {'a', "xxx"}})), false,
         "041 $a @2.1: language code \"xxx\" is not defined"},
        {"041 code the list marks obsolete", book, plus(SOUND_FIELDS, data_field("041", "0 ", {{'a', "esk"}})), false,
         "041 $a @2.0: language code \"esk\" is obsolete"},
        {"041 code of the wrong length", book, plus(SOUND_FIELDS, data_field("041", "0 ", {{'a', "en"}})), false,
         "041 $a @2.0: language code \"en\" is not defined"},
        {"041 codes from the source in $2", book,
         plus(SOUND_FIELDS, data_field("041", "07", {{'a', "xxx"}, {'2', "iso639-3"}})), false, ""},
        {"043 code with its hyphens", book, plus(SOUND_FIELDS, data_field("043", "  ", {{'a', "e-fr---"}})), false, ""},
        {"043 code not in the list", book, plus(SOUND_FIELDS, data_field("043", "  ", {{'a', "e-xx---"}})), false,
         "043 $a @2.0: geographic area code \"e-xx\" is not defined"},
        {"043 code short of its seven characters", book, plus(SOUND_FIELDS, data_field("043", "  ", {{'a', "e-fr--"}})), false,
         "043 $a @2.0: geographic area code \"e-fr--\" is not defined"},
                {"043 code the list marks obsolete", book, plus(SOUND_FIELDS, data_field("043", "  ", {{'a', "a-hk---"}})), false,
         "043 $a @2.0: geographic area code \"a-hk\" is obsolete"},
        {"044 code not in the list", book, plus(SOUND_FIELDS, data_field("044", "  ", {{'a', "xxu"}, {'a', "zz"}})), false,
         "044 $a @2.1: country code \"zz\" is not defined"},
        {"008/35-37 not in the list", book, with(SOUND_FIELDS, 1, control_field("008", language_008)), false,
         "008/35-37 @1.-1: language code \"xxx\" is not defined"},
        {"008/35-37 not coded", book, with(SOUND_FIELDS, 1, control_field("008", uncoded_008)), false, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Checked checked = check(MarcFormat::Usmarc, row.leader, row.fields, load.schema, RuleOptions{row.strict});
        // One string comparison covers the number of warnings, their order, places and wording,
        // and an empty expectation means that the record must be quiet.
        EXPECT_EQ(described(checked.warnings), row.warnings);
    }
}

// Guards against false alarms, the opposite risk to the tests above: a rule made too broad shows
// up here first.
TEST(RuleCheck, SoundRecordsAndRecordsOfOtherKindsHaveNoWarnings) {
    const SchemaLoad load = parse_avram_schema(SMALL_SCHEMA);
    ASSERT_TRUE(load.ok()) << load.detail;
    struct Case {
        const char* name;
        std::string leader;
        std::vector<Field> fields;
    };
    // The 880 entry itself defines blank indicators and $6, so the second indicator 0 and the $a
    // of the two linked fields pass because 650's rules are used instead. The link "650-02" has no
    // second 650 to match and is not reported. The authority record has no 245, which would be a
    // missing title if the bibliographic rules were applied to it.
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
        // The temporary result lives until the end of the full expression, so the warnings are
        // still valid while places turns them into text.
        EXPECT_EQ(places(check(MarcFormat::Usmarc, row.leader, row.fields, load.schema).warnings), "");
    }
}

// The UNIMARC schema of data/schema, as the program reads it.
const Schema& unimarc_schema() {
    // Loaded on the first call and kept until the program ends, so the reference returned stays
    // valid and the file is read once. The path is formed by joining adjacent literals, so the
    // macro must expand to a string literal.
    static const SchemaLoad load = load_avram_schema(VELLUMIN_SOURCE_DIR "/data/schema/unimarc.json");
    return load.schema;
}

// The cases rely on two offsets: index 8, the 'd' right after the eight-digit date, and index 35,
// the last character, which the short variant cuts off.
const std::string GENERAL_DATA = "20240101d1999    k  y0rusy50      ca";  // 100 $a, 36 characters

TEST(RuleCheck, UnimarcCodedSubfieldsTitleAndLinkingFields) {
    // An empty schema would leave nothing to check the record against, so the test stops before
    // its rows can give a misleading result.
    ASSERT_FALSE(unimarc_schema().fields.empty());
    const std::string leader = [] {
        std::string l = test::test_leader("450 ");
        // Position 8 is set as well as the three that leader_of covers, and the leader ends in
        // "450 " where the MARC 21 cases use "4500", so that helper does not fit here.
        l[5] = 'n', l[6] = 'a', l[7] = 'm', l[8] = ' ';
        return l;
    }();
    std::string bad_date_type = GENERAL_DATA;
    // Changes one character and keeps the length at 36, so the fault is found in the code at
    // position 08 and not in the length.
    bad_date_type[8] = 'q';
    // Already in tag order, so the indexes used by the rows are also the field numbers in the
    // warnings. The repeated $e shows that a repeatable subfield stays quiet in this schema too.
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
    // The place alone tells the two faults of 100 $a apart: a wrong length is put on the subfield,
    // "100 $a", and a bad code on its position, "100 $a/08". The last row leaves out sound[2] and
    // expects the missing title to be field 200, where the MARC 21 cases name 245.
    const Case cases[] = {
        {"sound record", sound, ""},
        {"100 $a a character short", with(sound, 1, data_field("100", "  ", {{'a', GENERAL_DATA.substr(0, 35)}})),
         "100 $a @1.0"},
        {"100 $a/08 undefined", with(sound, 1, data_field("100", "  ", {{'a', bad_date_type}})), "100 $a/08 @1.0"},
        {"no 200", {sound[0], sound[1], sound[3]}, "200 @-1.-1"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Compares places without their texts, so the rows do not depend on how many codes the
        // schema file lists in a message.
        EXPECT_EQ(places(check(MarcFormat::Rusmarc, leader, row.fields, unimarc_schema()).warnings), row.places);
    }
}

}  // namespace
}  // namespace vellumin
