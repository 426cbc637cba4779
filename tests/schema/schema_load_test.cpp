// The Avram reader over small schemas of our own, one shape each, and over the
// MARC 21 schema where it is installed; the shelf that loads a flavour's schema
// once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "schema/schema_load.h"
#include "schema/schema_shelf.h"

namespace vellumin {
namespace {

// A leader, a fixed field with two material types, a data field with one
// indicator defined, ranges of indicator codes, a historical subfield, and a
// code list amid a subfield's members.
constexpr const char* SMALL_SCHEMA = R"({
  "$schema": "https://format.gbv.de/schema/avram/schema.json",
  "title": "Test format",
  "fields": {
    "LDR": {"repeatable": false, "positions": {
      "06": {"label": "Type of record", "start": 6, "end": 7,
             "codes": {"a": {"label": "Language material"}, "e": {"label": "Cartographic material"}},
             "historical-codes": {"b": {"label": "Archival [OBSOLETE]"}}},
      "00-04": {"label": "Record length", "start": 0, "end": 5}}},
    "008": {"tag": "008", "label": "Fixed data", "repeatable": false, "types": {
      "Books": {"positions": {"18-21": {"label": "Illustrations", "repeatableContent": true, "unitLength": 1,
                                        "codes": {"a": {"label": "Illustrations"}}}}},
      "Maps": {"positions": {"25": {"label": "Type of map", "codes": {"a": {"label": "Single map"}}}}}}},
    "245": {"tag": "245", "label": "Title", "repeatable": false,
      "indicator1": {"label": "Added entry", "codes": {"0": {"label": "No"}, "1": {"label": "Yes"}}},
      "indicator2": {"label": "Nonfiling characters", "codes": {"1-9": {"label": "Number of nonfiling characters"}}},
      "subfields": {"a": {"label": "Title proper", "codelist": {"name": "Languages", "codes": {"eng": {"label": "English"}}},
                          "repeatable": true},
                    "n": {"label": "Part", "repeatable": true}},
      "historical-subfields": {"d": {"label": "Section [OBSOLETE]"}}},
    "100": {"label": "Name", "repeatable": true, "indicator1": null, "indicator2": null,
      "subfields": {"a": {"label": "Name"}}}
  }
})";

// ASSERT ends the test at a null pointer or a wrong size that later lines would run into; EXPECT
// lets the remaining checks go on.
TEST(AvramSchema, ReadsFieldsIndicatorsSubfieldsAndPositions) {
    const SchemaLoad load = parse_avram_schema(SMALL_SCHEMA);
    ASSERT_TRUE(load.ok()) << load.detail;
    const Schema& schema = load.schema;
    EXPECT_EQ(schema.title, "Test format");
    ASSERT_EQ(schema.fields.size(), 4u);
    EXPECT_EQ(schema.field("999"), nullptr);

    const FieldDef* title = schema.field("245");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->label, "Title");
    EXPECT_FALSE(title->repeatable);
    ASSERT_TRUE(title->indicators[0]);
    EXPECT_EQ(title->indicators[0]->label, "Added entry");
    const CodeLabel* yes = find_code(title->indicators[0]->codes, "1");
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->label, "Yes");
    // The indicator's one key is the range "1-9", so find_code has to match a value against a key
    // rather than compare the two: "4" lies inside and gets the range's label, "0" lies outside
    // and gives null.
    const CodeLabel* nonfiling = find_code(title->indicators[1]->codes, "4");
    ASSERT_NE(nonfiling, nullptr);
    EXPECT_EQ(nonfiling->label, "Number of nonfiling characters");
    EXPECT_EQ(find_code(title->indicators[1]->codes, "0"), nullptr);
    ASSERT_NE(title->subfield('n'), nullptr);
    EXPECT_TRUE(title->subfield('n')->repeatable);
    EXPECT_EQ(title->subfield('a')->label, "Title proper");
    EXPECT_TRUE(title->subfield('a')->repeatable);  // read past the code list before it
    ASSERT_NE(title->subfield('d'), nullptr);
    EXPECT_TRUE(title->subfield('d')->historical);
    EXPECT_EQ(title->subfield('z'), nullptr);

    const FieldDef* name = schema.field("100");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->repeatable);
    EXPECT_FALSE(name->indicators[0]);
    EXPECT_FALSE(name->indicators[1]);
    EXPECT_FALSE(name->subfield('a')->repeatable);  // repeatable left out: not repeatable

    const FieldDef* leader = schema.field(LEADER_TAG);
    ASSERT_NE(leader, nullptr);
    // The leader's "positions" stand directly in the field, without "types" around them, so the
    // reader puts them in a single type with an empty name. A caller can then walk the types the
    // same way for the leader and for 008.
    ASSERT_EQ(leader->types.size(), 1u);
    const PositionType& positions = leader->types[0];
    EXPECT_EQ(positions.name, "");
    ASSERT_EQ(positions.positions.size(), 2u);
    EXPECT_EQ(positions.positions[0].label, "Record length");  // by start, whatever the file's order
    // end is one past the last position, so the length is end minus start: the key "00-04" with
    // start 0 and end 5 covers five positions.
    EXPECT_EQ(positions.positions[0].length(), 5);
    const PositionDef& type = positions.positions[1];
    EXPECT_EQ(type.start, 6);
    EXPECT_EQ(type.end, 7);
    ASSERT_NE(find_code(type.codes, "b"), nullptr);
    EXPECT_TRUE(find_code(type.codes, "b")->historical);
    EXPECT_FALSE(find_code(type.codes, "e")->historical);

    const FieldDef* fixed = schema.field("008");
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(fixed->type("Maps"), nullptr);
    EXPECT_EQ(fixed->type("Music"), nullptr);
    const PositionDef& illustrations = fixed->type("Books")->positions.at(0);
    // Without start and end the key gives the positions.
    EXPECT_EQ(illustrations.start, 18);
    // The last position in a key is inclusive while end is not, so "18-21" becomes 18 and 22. A
    // key of one number, such as "25" for Maps, starts at that number.
    EXPECT_EQ(illustrations.end, 22);
    EXPECT_TRUE(illustrations.repeatable_content);
    EXPECT_EQ(illustrations.unit_length, 1);
    EXPECT_EQ(fixed->type("Maps")->positions.at(0).start, 25);
}

// Two fields draw on one list of languages, written whole in each, the way
// the MARC 21 schema writes them; a third names a list without its codes.
constexpr const char* CODE_LIST_SCHEMA = R"({
  "fields": {
    "041": {"subfields": {
      "a": {"codelist": {"name": "Languages", "codes": {"fre": {"label": "French"}, "-esk": {"label": "Eskimo languages"},
                                                        "eng": {"label": "English"}}}},
      "b": {"codelist": {"name": "Languages", "codes": {"fre": {"label": "French"}}}},
      "2": {"label": "Source"}}},
    "040": {"subfields": {"a": {"codelist": {"name": "Organizations"}}}},
    "546": {"subfields": {"b": {"codelist": {"name": "Organizations", "codes": {"DLC": {"label": "Library of Congress"}}}}}}
  }
})";

TEST(AvramSchema, CodeListsAreKeptOnceWithTheirObsoleteCodes) {
    const SchemaLoad load = parse_avram_schema(CODE_LIST_SCHEMA);
    ASSERT_TRUE(load.ok()) << load.detail;
    const Schema& schema = load.schema;
    ASSERT_EQ(schema.code_lists.size(), 2u);
    const CodeList* languages = schema.code_list("Languages");
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->codes.size(), 3u);  // the first of the copies
    const FieldDef* codes = schema.field("041");
    // Compares addresses, not contents: both subfields must point at the list the schema itself
    // holds, though the copy written under "b" has one code where the one under "a" has three.
    EXPECT_EQ(codes->subfield('a')->code_list.get(), languages);
    EXPECT_EQ(codes->subfield('b')->code_list.get(), languages);
    EXPECT_EQ(codes->subfield('2')->code_list, nullptr);

    const CodeLabel* french = languages->find("fre");
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->label, "French");
    EXPECT_FALSE(french->historical);
    const CodeLabel* eskimo = languages->find("esk");  // its mark is not part of the code
    ASSERT_NE(eskimo, nullptr);
    EXPECT_TRUE(eskimo->historical);
    EXPECT_EQ(languages->find("-esk"), nullptr);
    EXPECT_EQ(languages->find("xxx"), nullptr);
    EXPECT_EQ(languages->find("fr"), nullptr);

    // Named first without codes, then with them: both subfields hold the full list.
    const CodeList* organizations = schema.code_list("Organizations");
    ASSERT_NE(organizations, nullptr);
    EXPECT_NE(organizations->find("DLC"), nullptr);
    EXPECT_EQ(schema.field("040")->subfield('a')->code_list.get(), organizations);
    EXPECT_EQ(schema.code_list("Countries"), nullptr);
}

// Bad parts are dropped one at a time and the load still succeeds, so a damaged entry costs its
// own value and not the schema around it. A member of the wrong JSON type falls back to an empty
// value: no label, not repeatable, no indicator, no subfields.
TEST(AvramSchema, PartsOfTheWrongShapeAreLeftOut) {
    const SchemaLoad load = parse_avram_schema(R"({"fields": {
        "245": {"label": 7, "repeatable": "yes", "indicator1": "none", "subfields": ["a"],
                "types": {"Books": {"positions": {"x-y": {"label": "bad key"}, "05": "text",
                                                  "07-03": {"label": "backwards"}, "09": {"label": "kept"}}}}},
        "500": [1, 2],
        "650": {"subfields": {"ab": {"label": "two letters"}, "a": {"label": 3}}}}})");
    ASSERT_TRUE(load.ok()) << load.detail;
    ASSERT_EQ(load.schema.fields.size(), 2u);
    const FieldDef* title = load.schema.field("245");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->label, "");
    EXPECT_FALSE(title->repeatable);
    EXPECT_FALSE(title->indicators[0]);
    EXPECT_TRUE(title->subfields.empty());
    ASSERT_EQ(title->types.size(), 1u);
    // Four positions go in and one comes out: "x-y" holds no numbers, "05" has text instead of an
    // object, and "07-03" ends before it starts.
    ASSERT_EQ(title->types[0].positions.size(), 1u);
    EXPECT_EQ(title->types[0].positions[0].label, "kept");
    const FieldDef* subject = load.schema.field("650");
    // "ab" is dropped because a subfield code is one character, while "a" stays although its label
    // is a number; losing the label does not lose the subfield.
    ASSERT_EQ(subject->subfields.size(), 1u);
    EXPECT_EQ(subject->subfields[0].code, 'a');
    EXPECT_EQ(subject->subfields[0].label, "");
}

TEST(AvramSchema, ErrorsSayWhatIsWrong) {
    struct Case {
        const char* name;
        const char* text;
        SchemaError expected;
    };
    // The first three rows are not complete JSON and give NotJson; the last three parse, but lack
    // an object under "fields", and give NotAvram.
    const Case cases[] = {
        {"empty", "", SchemaError::NotJson},
        {"cut short", R"({"fields": {"245": {)", SchemaError::NotJson},
        {"not JSON", "fields: 245", SchemaError::NotJson},
        {"an array", "[]", SchemaError::NotAvram},
        {"no fields", R"({"title": "x"})", SchemaError::NotAvram},
        {"fields not an object", R"({"fields": []})", SchemaError::NotAvram},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const SchemaLoad load = parse_avram_schema(row.text);
        EXPECT_EQ(load.error, row.expected);
        EXPECT_FALSE(load.detail.empty());
        // The row cut short has already opened field 245 when the text ends, so this also checks
        // that a failed load hands back no partly read fields.
        EXPECT_TRUE(load.schema.fields.empty());
    }
}

TEST(AvramSchema, CodeRanges) {
    struct Case {
        const char* code;
        const char* value;
        bool matches;
    };
    // A range has one end on each side of a single dash, and the value must be as long as the
    // ends. "12" sorts between "001" and "999" as text, but two characters against three is no
    // match. "a-", "--a" and "a-c-" do not work as ranges, and a lone "-" stands for itself.
    const Case cases[] = {
        {"a", "a", true},     {"a", "b", false},     {"1-9", "1", true},       {"1-9", "9", true},
        {"1-9", "0", false},  {"1-9", "10", false},  {"001-999", "120", true}, {"001-999", "000", false},
        {"001-999", "12", false}, {"-", "-", true},  {"-", "a", false},        {"a-", "a", false},
        {"--a", "-", false},  {"a-c-", "b", false},  {"", "", true},          {"1-9", "", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.code) + " / " + row.value);
        EXPECT_EQ(code_matches(row.code, row.value), row.matches);
    }
}

// A tag of three digits, and the leader, is looked up by its number; every
// tag finds the field a search of the sorted fields finds, in the MARC 21
// schema when installed.
TEST(AvramSchema, FieldsByNumberAsBySearch) {
    SchemaLoad small = parse_avram_schema(SMALL_SCHEMA);
    ASSERT_TRUE(small.ok()) << small.detail;
    SchemaLoad installed = load_avram_schema(MARC21_SCHEMA_PATH);
    for (SchemaLoad* load : {&small, &installed}) {
        // Without the installed schema that load is not ok and is passed over, so the small schema
        // is still checked on a machine that lacks the package.
        if (!load->ok()) continue;
        const Schema& indexed = load->schema;
        // A separate copy, so that emptying by_number here makes its field() fall back on the
        // search while indexed keeps its table.
        Schema searched = indexed;
        searched.by_number.clear();
        // Tags that are not three digits: the leader's, the empty one, one too short, one too long
        // and two with a letter in them. Both lookups must agree on these too, so "2450" may not
        // pass for 245.
        std::vector<std::string> tags = {std::string(LEADER_TAG), "", "24", "2450", "0a1", "9X9"};
        for (int number = 0; number < 1000; ++number) {
            char tag[4];
            std::snprintf(tag, sizeof tag, "%03d", number);
            tags.emplace_back(tag);
        }
        int found = 0;
        for (const std::string& tag : tags) {
            SCOPED_TRACE(tag);
            const FieldDef* by_search = searched.field(tag);
            const FieldDef* by_number = indexed.field(tag);
            // The two lookups point into different Schema objects, so their addresses differ even
            // for the same field; what is compared is whether both found one, and then its tag.
            ASSERT_EQ(by_number == nullptr, by_search == nullptr);
            if (by_number != nullptr) {
                EXPECT_EQ(by_number->tag, by_search->tag);
            }
            found += by_number != nullptr;
        }
        // Ties the lookups to the data: had both missed the same field, the comparisons above
        // would pass and the count would fall short. The small schema must give 4: LDR, 008, 100
        // and 245.
        EXPECT_EQ(found, static_cast<int>(indexed.fields.size()));
    }
}

// The rows fit a rule of a 9 in the first or second place, or a letter: "590" and "099" have the 9
// second, "a10" has a letter. "019" has its 9 in third place and is not local.
TEST(AvramSchema, LocalTags) {
    for (const char* tag : {"900", "999", "590", "099", "69X", "ABC", "a10", "9"}) {
        SCOPED_TRACE(tag);
        EXPECT_TRUE(is_local_tag(tag));
    }
    for (const char* tag : {"245", "008", "019", "500", "", "LDR"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(is_local_tag(tag), std::string(tag) == "LDR");
    }
}

// The process id keeps test processes that run at the same time from writing over each other's
// files.
std::string temp_path(const char* name) {
    return std::string(::testing::TempDir()) + "vellumin_schema_" + std::to_string(::getpid()) + "_" + name;
}

TEST(AvramSchema, FilesMissingUnreadableAndGood) {
    EXPECT_EQ(load_avram_schema(temp_path("absent.json")).error, SchemaError::Missing);
    EXPECT_EQ(load_avram_schema(temp_path("absent_dir") + "/x.json").error, SchemaError::Missing);
    const std::string good = temp_path("good.json");
    // The stream is a temporary, destroyed at the end of this statement, which writes out and
    // closes the file before the loader opens it.
    std::ofstream(good) << SMALL_SCHEMA;
    const SchemaLoad load = load_avram_schema(good);
    EXPECT_TRUE(load.ok()) << load.detail;
    EXPECT_EQ(load.schema.fields.size(), 4u);
    // A directory opens but reads as no text.
    EXPECT_NE(load_avram_schema(::testing::TempDir()).error, SchemaError::None);
    std::remove(good.c_str());
}

TEST(SchemaShelf, FlavourPicksTheSchemaAndEachLoadsOnce) {
    EXPECT_EQ(schema_flavour(MarcFormat::Usmarc), SchemaFlavour::Marc21);
    EXPECT_EQ(schema_flavour(MarcFormat::Unknown), SchemaFlavour::Marc21);
    EXPECT_EQ(schema_flavour(MarcFormat::Unimarc), SchemaFlavour::Unimarc);
    EXPECT_EQ(schema_flavour(MarcFormat::Rusmarc), SchemaFlavour::Unimarc);

    // Good loads are shared by path, beyond a single shelf, so this name must not be used for
    // another schema elsewhere in the same test program.
    const std::string path = temp_path("shelf.json");
    std::ofstream(path) << SMALL_SCHEMA;
    SchemaShelf shelf;
    // The MARC 21 path comes first, then the UNIMARC one. The first names a file that does not
    // exist yet, which sets up the failure tested at the end.
    shelf.paths = {temp_path("no_marc21.json"), path};
    EXPECT_FALSE(shelf_tried(shelf, SchemaFlavour::Unimarc));
    // Keeps the reference, not a copy, because the checks below compare addresses: a second read,
    // even of the same text, would give a different object.
    const SchemaLoad& unimarc = shelf_schema(shelf, SchemaFlavour::Unimarc);
    EXPECT_TRUE(unimarc.ok());
    EXPECT_TRUE(shelf_tried(shelf, SchemaFlavour::Unimarc));
    EXPECT_FALSE(shelf_tried(shelf, SchemaFlavour::Marc21));
    std::remove(path.c_str());
    // Loaded once: the file is gone, the schema stays, for this shelf and
    // for another that reads the same path.
    EXPECT_EQ(&shelf_schema(shelf, SchemaFlavour::Unimarc), &unimarc);
    EXPECT_EQ(shelf_schema(shelf, SchemaFlavour::Unimarc).schema.fields.size(), 4u);
    SchemaShelf other;
    other.paths = shelf.paths;
    EXPECT_EQ(&shelf_schema(other, SchemaFlavour::Unimarc), &unimarc);
    forget_failed_schema(shelf, SchemaFlavour::Unimarc);  // it did not fail: kept
    EXPECT_EQ(&shelf_schema(shelf, SchemaFlavour::Unimarc), &unimarc);

    // A failure is kept on the shelf until it is forgotten; then the file,
    // there by now, is read.
    EXPECT_EQ(shelf_schema(shelf, SchemaFlavour::Marc21).error, SchemaError::Missing);
    std::ofstream(shelf.paths.marc21) << SMALL_SCHEMA;
    EXPECT_EQ(shelf_schema(shelf, SchemaFlavour::Marc21).error, SchemaError::Missing);
    forget_failed_schema(shelf, SchemaFlavour::Marc21);
    // Forgetting puts the flavour back to untried, and that is what makes the next shelf_schema
    // call go to the file again.
    EXPECT_FALSE(shelf_tried(shelf, SchemaFlavour::Marc21));
    EXPECT_TRUE(shelf_schema(shelf, SchemaFlavour::Marc21).ok());
    std::remove(shelf.paths.marc21.c_str());
}

// The schema Debian's libmarc-schema-perl installs, read whole.
TEST(SchemaShelf, InstalledMarc21Schema) {
    const SchemaLoad load = load_avram_schema(MARC21_SCHEMA_PATH);
    // Skips for a missing file only; a schema that is there but cannot be read fails on the next
    // line.
    if (load.error == SchemaError::Missing) GTEST_SKIP() << MARC21_SCHEMA_PACKAGE << " is not installed";
    ASSERT_TRUE(load.ok()) << load.detail;
    EXPECT_GE(load.schema.fields.size(), 200u);
    const FieldDef* title = load.schema.field("245");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->label, "Title Statement");
    ASSERT_NE(title->subfield('a'), nullptr);
    const FieldDef* fixed = load.schema.field("008");
    ASSERT_NE(fixed, nullptr);
    for (const char* type : {"All Materials", "Books", "Maps", "Music", "Continuing Resources"}) {
        SCOPED_TRACE(type);
        ASSERT_NE(fixed->type(type), nullptr);
        EXPECT_FALSE(fixed->type(type)->positions.empty());
    }
    const FieldDef* leader = load.schema.field(LEADER_TAG);
    ASSERT_NE(leader, nullptr);
    ASSERT_FALSE(leader->types.empty());
    EXPECT_GE(leader->types[0].positions.size(), 10u);
    ASSERT_NE(leader->types[0].position(17), nullptr);
    EXPECT_NE(find_code(leader->types[0].position(17)->codes, "7"), nullptr);

    // The three lists that fixed fields share with subfields.
    struct ListRow {
        std::string_view name;
        const char* tag;
        const char* current;
        const char* obsolete;
    };
    for (const ListRow& row : {ListRow{LANGUAGE_CODES, "041", "fre", "esk"}, ListRow{COUNTRY_CODES, "044", "fr", "air"},
                               ListRow{GEOGRAPHIC_AREA_CODES, "043", "e-fr", "a-hk"}}) {
        SCOPED_TRACE(row.name);
        const CodeList* list = load.schema.code_list(row.name);
        ASSERT_NE(list, nullptr);
        // Compares addresses again: subfield a of 041, 044 and 043 must hold the schema's own
        // list, so that a lookup by the list's name and one through the subfield give the same
        // labels.
        EXPECT_EQ(load.schema.field(row.tag)->subfield('a')->code_list.get(), list);
        ASSERT_NE(list->find(row.current), nullptr);
        EXPECT_FALSE(list->find(row.current)->historical);
        ASSERT_NE(list->find(row.obsolete), nullptr);
        EXPECT_TRUE(list->find(row.obsolete)->historical);
    }
}

}  // namespace
}  // namespace vellumin
