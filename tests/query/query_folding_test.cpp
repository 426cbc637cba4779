// The folding of a query's contains (:) and equals (=), which is F7's: each
// folded letter found on both sides, read from the record's list and from its
// image alike; :: and == fold case only.
#include <gtest/gtest.h>

#include <string>

#include "marc/marc.h"
#include "query/query.h"
#include "support/record_builder.h"
#include "text/convert.h"

namespace vellumin {
namespace {

using test::u32;

TEST(QueryFolding, ContainsAndEqualsFoldAsF7DoesOnTheListAndTheImage) {
    using test::data_field;
    // UTF-8 texts of letters that do not decompose, ligatures and marks.
    const std::string image = test::iso2709(
        test::test_leader(),
        {data_field("245", "10", {{'a', "Stra\xC3\x9F" "e der \xEF\xAC\x81sche"}, {'c', "\xC3\x98rsted"}}),
         data_field("500", "  ", {{'a', "\xC5\x81\xC3\xB3" "d\xC5\xBA"}}),
         data_field("600", "10", {{'a', "Solj\xC3\xA9nitsyne, Alexandre"}}),
         data_field("650", " 0", {{'a', "\xC5\x92uvres"}, {'x', "\xC3\x9E\xC3\xB3rr"}})});
    auto record = record_new(MarcFormat::Usmarc);
    test::load_raw(*record, image);
    ASSERT_EQ(check_record(*record), CheckResult::Ok);
    parse_record(*record);
    struct Row {
        const char* name;
        const char* query;  // UTF-8
        bool match;
    };
    const Row rows[] = {
        {"L with stroke and marks", "500:Lodz", true},
        {"L with stroke, equals", "500$a=lodz", true},
        {"sharp s", "245$a:strasse", true},
        {"a ligature", "245$a:fisch", true},
        {"O with stroke", "245$c=orsted", true},
        {"OE", "650$a:oeuvres", true},
        {"thorn", "650$x:thorr", true},
        {"marks dropped", "600:soljenitsyne", true},
        {"marks dropped on the query's side", "600:Solj\xC3\xA9nitsyne", true},
        {"the letter typed as stored", "245$a:stra\xC3\x9F" "e", true},
        {"equals is still the whole text", "500$a=lod", false},
        {"case only keeps the sharp s", "245$a::strasse", false},
        {"case only, as stored", "245$a::STRA\xC3\x9F" "E", true},
        {"case only keeps the stroke", "500$a==lodz", false},
        {"case only keeps the marks", "600$a::soljenitsyne", false},
    };
    auto scratch = make_query_scratch();
    const QueryDecoder decode = [](std::string_view text, DecodedText& out) {
        decode_for_display(text, ViewerCharset::Unicode, out);
    };
    const bool ascii_as_is = printable_ascii_shows_as_is(ViewerCharset::Unicode);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Query query = parse_query(u32(row.query));
        ASSERT_EQ(query.kind, Query::Kind::Expression) << query_error_text(query.error);
        const QueryMatch listed = query_matches(query, *record, decode, *scratch, ascii_as_is);
        EXPECT_EQ(listed == QueryMatch::Yes, row.match) << row.query;
        const ImageMatch read = query_matches_image(query, *record, reinterpret_cast<const std::uint8_t*>(image.data()),
                                                    image.size(), decode, *scratch, ascii_as_is);
        EXPECT_EQ(read == ImageMatch::Yes, row.match) << row.query;
    }
}

// The text the view marks in a record a query found is folded as the view
// folds, whether the query kept the marks or not.
TEST(QueryFolding, TheMarkTextIsFoldedAsTheViewFolds) {
    struct Row {
        const char* query;  // UTF-8
        std::u32string marked;
    };
    const Row rows[] = {
        {"650$a:Mao\xC3\xAFsme", U"maoisme"},
        {"650$a::MAO\xC3\x8FSME", U"maoisme"},
        {"245:Stra\xC3\x9F" "e", U"strasse"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_TRUE(query_mark_text(parse_query(u32(row.query))) == row.marked);
    }
}

}  // namespace
}  // namespace vellumin
