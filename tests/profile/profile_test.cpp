// The profile's counts on a few records built here, against counts worked out
// by hand: repeated fields, repeated subfields, a tag in some records only,
// indicator values, coded positions and the values of a place; the same counts
// when the records are tallied by several counters and merged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/profile.h"
#include "support/record_builder.h"

namespace vellumin {

// Builds three small ISO 2709 records in memory, tallies them with ProfileCounter and compares the
// merged FileProfile with counts worked out by hand. sample_records makes the images, reading_of
// wraps one for a counter, and profile_of shares them out among counters and merges the results,
// so the same expectations cover counting and merging. Later tests check the parsing of a place
// and the query written for one of its values. PrintTo lets GoogleTest show a CountedValue in a
// failure; it stands outside the unnamed namespace, beside the type, so that argument-dependent
// lookup finds it.
void PrintTo(const CountedValue& v, std::ostream* os) { *os << v.count << " '" << v.value << "'"; }

namespace {

using test::control_field;
using test::data_field;
using test::iso2709;
using test::test_leader;

// 008 of a book with language lang (positions 35-37) and form of item form (23).
std::string books_008(const std::string& lang, char form = ' ') {
    // Starts from 40 blanks, and each replacement is as long as what it replaces, so the later
    // positions do not shift. lang must therefore have three characters.
    std::string text(40, ' ');
    text.replace(7, 4, "1999");
    text.replace(15, 3, "fr ");
    text[23] = form;
    text.replace(35, 3, lang);
    return text;
}

// Each record adds a case: the first repeats field 650 and, within one 650, subfield x; the second
// repeats subfield a within one field; the third has type e in its leader and neither 008 nor 650.
// The hand counts in the tests below rest on these texts, so a change here changes them too.
std::vector<std::string> sample_records() {
    return {
        iso2709(test_leader(), {control_field("001", "r1"), control_field("008", books_008("eng", 'o')),
                                data_field("245", "10", {{'a', "T1"}, {'b', "sub"}}),
                                data_field("650", " 0", {{'a', "History"}, {'x', "Europe"}, {'x', "War"}}),
                                data_field("650", " 0", {{'a', "Art"}})}),
        iso2709(test_leader(), {control_field("001", "r2"), control_field("008", books_008("fre")),
                                data_field("245", "00", {{'a', "T2"}}),
                                data_field("650", " 7", {{'a', "History"}, {'a', "again"}})}),
        iso2709("00000cem a2200000   4500", {control_field("001", "r3"), data_field("245", "14", {{'a', "The T3"}})}),
    };
}

// The reading points into image and owns nothing, so the string must outlive its use.
ImageReading reading_of(const std::string& image) {
    return {reinterpret_cast<const std::uint8_t*>(image.data()), image.size(), test::FT, test::SD, false};
}

// The records tallied one counter per `per_counter` records, the counters merged.
FileProfile profile_of(const std::vector<std::string>& records, const ProfileRequest& request,
                       std::size_t per_counter) {
    FileProfile total;
    // per_counter must not be 0, or first would never advance. The last counter may get fewer
    // records: three records at 2 per counter make one of two and one of one.
    for (std::size_t first = 0; first < records.size(); first += per_counter) {
        ProfileCounter counter(request);
        for (std::size_t i = first; i < records.size() && i < first + per_counter; ++i) {
            counter.add_record(reading_of(records[i]));
        }
        // Even a single counter's profile goes through the merge, into a total that starts empty.
        merge_profiles(total, counter.profile());
    }
    return total;
}

struct CountsRow {
    const char* name;
    std::string tag;
    char code;  // 0: the tag's own counts
    OccurrenceCounts expected;
    std::int64_t fields;  // a subfield's fields holding it
};

TEST(Profile, TagAndSubfieldCountsWorkedByHand) {
    // The expected counts are records, occurrences, most and repeated. For 650 they are 2, 3, 2,
    // 1: two records hold it, three times in all, at most twice in one, and one record repeats it.
    // A subfield's repeats are counted within a field: 650 $a occurs four times in three fields,
    // but only the field with "History" and "again" repeats it, so repeated is 1 although the
    // first record also has two.
    const std::vector<CountsRow> rows = {
        {"a tag in every record once", "001", 0, {3, 3, 1, 0}, 0},
        {"a tag in some records only", "008", 0, {2, 2, 1, 0}, 0},
        {"a repeated field", "650", 0, {2, 3, 2, 1}, 0},
        {"a subfield in every field of its tag", "245", 'a', {3, 3, 1, 0}, 3},
        {"a subfield in one record", "245", 'b', {1, 1, 1, 0}, 1},
        {"a subfield repeated in one field", "650", 'a', {2, 4, 2, 1}, 3},
        {"a subfield repeated in its only field", "650", 'x', {1, 2, 2, 1}, 1},
    };
    // First one counter for all three records, then one for each, which must give the same figures
    // after merging.
    for (const std::size_t per_counter : {std::size_t{3}, std::size_t{1}}) {
        const FileProfile profile = profile_of(sample_records(), {}, per_counter);
        EXPECT_EQ(profile.records, 3);
        EXPECT_EQ(profile.tags.size(), 4u);
        for (const CountsRow& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", records per counter " + std::to_string(per_counter));
            const auto tag = profile.tags.find(row.tag);
            ASSERT_NE(tag, profile.tags.end());
            OccurrenceCounts got = tag->second.counts;
            std::int64_t fields = 0;
            // For a row about the tag itself fields stays 0, which is what such rows expect.
            if (row.code != 0) {
                const auto sub = tag->second.subfields.find(static_cast<std::uint8_t>(row.code));
                ASSERT_NE(sub, tag->second.subfields.end());
                got = sub->second.counts;
                fields = sub->second.fields;
            }
            EXPECT_EQ(got.records, row.expected.records);
            EXPECT_EQ(got.occurrences, row.expected.occurrences);
            EXPECT_EQ(got.most, row.expected.most);
            EXPECT_EQ(got.repeated, row.expected.repeated);
            EXPECT_EQ(fields, row.fields);
        }
        const TagProfile& title = profile.tags.at("245");
        // The indicators of the three 245 fields are 10, 00 and 14, so the first is 1 twice and 0
        // once, the second 0 twice and 4 once.
        EXPECT_EQ(title.indicator_values[0], (std::map<std::uint8_t, std::int64_t>{{'0', 1}, {'1', 2}}));
        EXPECT_EQ(title.indicator_values[1], (std::map<std::uint8_t, std::int64_t>{{'0', 2}, {'4', 1}}));
        EXPECT_TRUE(profile.tags.at("008").control);
        EXPECT_TRUE(profile.tags.at("008").subfields.empty());
        EXPECT_TRUE(profile.tags.at("008").indicator_values[0].empty());
    }
}

std::vector<CountedValue> values_of(const std::vector<std::string>& records, const std::string& place) {
    ProfileRequest request;
    // With structure and positions off only the place is tallied; the checks below that tags and
    // positions are empty depend on this.
    request.structure = false;
    request.positions = false;
    request.place = parse_profile_place(place);
    EXPECT_TRUE(request.place.has_value()) << place;
    // Two records per counter leave the third to a second counter, so the values are merged as
    // well as counted.
    const FileProfile profile = profile_of(records, request, 2);
    EXPECT_EQ(profile.records, static_cast<std::int64_t>(records.size()));
    EXPECT_TRUE(profile.tags.empty());
    EXPECT_TRUE(profile.positions.empty());
    EXPECT_TRUE(profile.values.exact());
    return profile.values.top();
}

struct ValuesRow {
    const char* place;
    std::vector<CountedValue> expected;  // most frequent first, then by value
};


TEST(Profile, ValuesOfAPlaceWorkedByHand) {
    // Equal counts are ordered by bytes, which puts "Art" before "again". A range is cut at the
    // end of the text, so 245$a/0-2 gives "T1" whole, but a text that ends before the position
    // gives no value: 245$a/4 finds only the T of "The T3". The dot in 6.0 stands for any
    // character and reaches 650.
    const std::vector<ValuesRow> rows = {
        {"008/35-37", {{"eng", 1}, {"fre", 1}}},
        {"650$a", {{"History", 2}, {"Art", 1}, {"again", 1}}},
        {"650$ax", {{"History", 2}, {"Art", 1}, {"Europe", 1}, {"War", 1}, {"again", 1}}},
        {"650", {{"History", 2}, {"Art", 1}, {"Europe", 1}, {"War", 1}, {"again", 1}}},
        {"245^2", {{"0", 2}, {"4", 1}}},
        {"650^1", {{" ", 3}}},
        {"LDR/06", {{"a", 2}, {"e", 1}}},
        {"LDR/06-07", {{"am", 2}, {"em", 1}}},
        {"001", {{"r1", 1}, {"r2", 1}, {"r3", 1}}},
        {"245$a/0-2", {{"T1", 1}, {"T2", 1}, {"The", 1}}},
        {"245$a/4", {{"T", 1}}},
        {"6.0$x", {{"Europe", 1}, {"War", 1}}},
        {"500$a", {}},
    };
    for (const ValuesRow& row : rows) {
        SCOPED_TRACE(row.place);
        EXPECT_EQ(values_of(sample_records(), row.place), row.expected);
    }
}

TEST(Profile, CodedPositionsByMaterialType) {
    const FileProfile profile = profile_of(sample_records(), {}, 3);
    const std::vector<PositionColumn>& columns = profile_positions();
    // The tallies are matched to the columns by index alone, so the sizes must agree before the
    // lookup below is used.
    ASSERT_EQ(profile.positions.size(), columns.size());
    const auto column = [&](const std::string& place, const std::string& type) -> const ValueTally& {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].place.text() == place && columns[i].material_type == type) return profile.positions[i];
        }
        // ADD_FAILURE does not end the test, and a reference must still be returned, so the first
        // tally serves.
        ADD_FAILURE() << "no column " << place << " " << type;
        return profile.positions[0];
    };
    EXPECT_EQ(column("LDR/06", "").top(), (std::vector<CountedValue>{{"a", 2}, {"e", 1}}));
    EXPECT_EQ(column("008/35-37", "").top(), (std::vector<CountedValue>{{"eng", 1}, {"fre", 1}}));
    EXPECT_EQ(column("008/07-10", "").top(), (std::vector<CountedValue>{{"1999", 2}}));
    // Both 008s are of books; the map (LDR/06 e) has none.
    EXPECT_EQ(column("008/23", "Books").top(), (std::vector<CountedValue>{{" ", 1}, {"o", 1}}));
    // The third record has no 008, so the column exists but has counted nothing.
    EXPECT_EQ(column("008/29", "Maps").total(), 0);
}

TEST(Profile, DamagedRecordsAreCountedApart) {
    ProfileCounter counter({});
    counter.add_record(reading_of(sample_records()[0]));
    counter.add_damaged();
    counter.add_damaged();
    FileProfile total;
    merge_profiles(total, counter.profile());
    // Merging the same profile twice must double everything: 1 record becomes 2, 2 damaged become
    // 4, and the two 650 fields become 4.
    merge_profiles(total, counter.profile());
    EXPECT_EQ(total.records, 2);
    EXPECT_EQ(total.damaged, 4);
    EXPECT_EQ(total.tags.at("650").counts.occurrences, 4);
}

struct PlaceRow {
    const char* text;
    bool parses;
    const char* shown;  // text() of the parse
};

TEST(ProfilePlace, ParsesTheQueryLanguagesPlaces) {
    // The shown text is the normal form, not an echo: ldr/6 comes back as LDR/06. Refused are a
    // tag of two characters, an indicator other than 1 or 2, a position on an indicator, a range
    // that runs backwards, and anything left over after the place, even one blank.
    const std::vector<PlaceRow> rows = {
        {"008/35-37", true, "008/35-37"}, {"LDR/06", true, "LDR/06"},   {"ldr/6", true, "LDR/06"},
        {"650$a", true, "650$a"},         {"650$ax", true, "650$ax"},   {"245^2", true, "245^2"},
        {"650", true, "650"},             {"6..$a", true, "6..$a"},     {"100$a/22-24", true, "100$a/22-24"},
        {"LDR", true, "LDR"},             {"65", false, ""},            {"650$", false, ""},
        {"245^3", false, ""},             {"245^1/2", false, ""},       {"008/37-35", false, ""},
        {"008/", false, ""},              {"650$a ", false, ""},        {"books.mrc", false, ""},
        {"-", false, ""},                 {"008/35-37x", false, ""},
    };
    for (const PlaceRow& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<ProfilePlace> place = parse_profile_place(row.text);
        ASSERT_EQ(place.has_value(), row.parses);
        // Both sides may be false here, and a place that did not parse has no text to compare.
        if (place) {
            EXPECT_EQ(place->text(), row.shown);
        }
    }
}

TEST(ProfilePlace, QueryForAValueQuotesWhatNeedsIt) {
    EXPECT_EQ(parse_profile_place("008/35-37")->query_for("fre"), "008/35-37=fre");
    EXPECT_EQ(parse_profile_place("245^2")->query_for("4"), "245^2=4");
    EXPECT_EQ(parse_profile_place("650^1")->query_for(" "), "650^1=\" \"");
    EXPECT_EQ(parse_profile_place("650$x")->query_for("World War (1939)"), "650$x=\"World War (1939)\"");
    EXPECT_EQ(parse_profile_place("245$a")->query_for("say \"hi\\"), "245$a=\"say \\\"hi\\\\\"");
}

}  // namespace
}  // namespace vellumin
