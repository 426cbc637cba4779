// The material type a record's leader or a fixed field's own first position
// picks, and the position tables of a small schema each field reads.
#include <gtest/gtest.h>

#include <string>

#include "schema/fixed_fields.h"
#include "schema/schema_load.h"

namespace vellumin {
namespace {

// The rows hold positions 00-05 at 00000n and vary 06 and 07. Type a with level m gives BOOKS, but
// a with s, i or b gives CONTINUING_RESOURCES, so 07 matters as well as 06. In the last row the
// six characters end before position 06, and the result is the empty string, as for a type that
// picks nothing.
TEST(FixedFields, LeaderPicksThe008MaterialType) {
    struct Case {
        const char* name;
        const char* leader;  // positions 00-07
        std::string_view type;
    };
    const Case cases[] = {
        {"language material, monograph", "00000nam", BOOKS},
        {"manuscript language material", "00000ntm", BOOKS},
        {"language material, serial", "00000nas", CONTINUING_RESOURCES},
        {"language material, integrating", "00000nai", CONTINUING_RESOURCES},
        {"language material, component part", "00000nab", CONTINUING_RESOURCES},
        {"cartographic", "00000nem", MAPS},
        {"manuscript cartographic", "00000nfm", MAPS},
        {"notated music", "00000ncm", MUSIC},
        {"musical sound recording", "00000njm", MUSIC},
        {"projected medium", "00000ngm", VISUAL_MATERIALS},
        {"kit", "00000nom", VISUAL_MATERIALS},
        {"computer file", "00000nmm", COMPUTER_FILES},
        {"mixed materials", "00000npc", MIXED_MATERIALS},
        {"serial as type of record", "00000nsm", ""},
        {"undefined type", "00000nzm", ""},
        {"too short", "00000n", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(material_type_of_leader(row.leader), row.type);
    }
    // Here the character is a form of material by itself, with no level beside it: s gives
    // CONTINUING_RESOURCES, though the same letter at leader position 06 gives no type in the
    // table above.
    EXPECT_EQ(material_type_of_form('s'), CONTINUING_RESOURCES);
    EXPECT_EQ(material_type_of_form('e'), MAPS);
    EXPECT_EQ(material_type_of_form('x'), "");
}

// Books and Maps both describe 008 positions 18-21, under different labels, so the label shows
// which table was read. The position entries have no start or end; their keys give the range.
constexpr const char* FIXED_SCHEMA = R"({"fields": {
  "LDR": {"positions": {"06": {"label": "Type of record"}}},
  "006": {"types": {"All Materials": {"positions": {"00": {"label": "Form of material"}}},
                    "Maps": {"positions": {"01-04": {"label": "Relief"}}}}},
  "007": {"types": {"Common": {"positions": {"00": {"label": "Category of material",
                                                    "codes": {"a": {"label": "Map"}, "t": {"label": "Text"}}}}},
                    "Map": {"positions": {"01": {"label": "Specific material designation"}}}}},
  "008": {"types": {"All Materials": {"positions": {"00-05": {"label": "Date entered on file"}}},
                    "Books": {"positions": {"18-21": {"label": "Illustrations"}}},
                    "Maps": {"positions": {"18-21": {"label": "Relief"}}}}}}})";

TEST(FixedFields, EachFieldReadsTheCommonTableAndItsType) {
    const SchemaLoad load = parse_avram_schema(FIXED_SCHEMA);
    ASSERT_TRUE(load.ok()) << load.detail;
    const Schema& schema = load.schema;
    const std::string book = "00000nam a2200000 a 4500";
    const std::string map = "00000nem a2200000 a 4500";
    struct Case {
        const char* name;
        const char* tag;
        // A reference, so rows share the two strings above. The row that passes a literal binds a
        // temporary, which lives as long as the array because the array is initialised with
        // braces.
        const std::string& leader;
        std::string text;
        std::vector<std::string> labels;  // the first position's label of each table read
        std::string_view type;
    };
    // The type names a table that was found, not the one asked for: a music leader yields an empty
    // type because this 008 has no Music table. For 006 the field's own first character decides,
    // so e reads Maps inside a book.
    const Case cases[] = {
        {"leader", "LDR", book, book, {"Type of record"}, ""},
        {"008 of a book", "008", book, std::string(40, ' '), {"Date entered on file", "Illustrations"}, BOOKS},
        {"008 of a map", "008", map, std::string(40, ' '), {"Date entered on file", "Relief"}, MAPS},
        {"008 of a type the schema lacks", "008", "00000ncm a2200000 a 4500", std::string(40, ' '),
         {"Date entered on file"}, ""},
        {"006 of a map in a book", "006", book, "e    ", {"Form of material", "Relief"}, MAPS},
        {"empty 006", "006", book, "", {"Form of material"}, ""},
        {"007 of a map", "007", book, "aj canzn", {"Category of material", "Specific material designation"}, "Map"},
        {"007 of a category without a table", "007", book, "tu", {"Category of material"}, ""},
        {"007 of an undefined category", "007", book, "xu", {"Category of material"}, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const FieldDef* field = schema.field(row.tag);
        // Ends the test on an unknown tag, since the next line dereferences the pointer.
        ASSERT_NE(field, nullptr);
        const FixedFieldTables found = fixed_field_tables(*field, row.leader, row.text);
        std::vector<std::string> labels;
        // The tables in this schema have one position apiece, so at(0) finds a label. Comparing
        // the vectors also checks order: the common table comes before the type's own.
        for (const PositionType* table : found.tables) labels.push_back(table->positions.at(0).label);
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(found.type, row.type);
    }
}

}  // namespace
}  // namespace vellumin
