// The profile of a file: for each tag the records holding it, its occurrences
// and the most in one record; for each subfield of a tag the same, and the
// fields that hold it more than once; each indicator's values; the values of
// the coded positions a cataloguer looks at first (leader 05, 06, 07, 17, 18;
// 008's dates, country, language, and form and audience by material type; 006
// and 007's first positions); and, asked for by a ProfilePlace, the values of
// one field, subfield, indicator or position. A worker tallies the records it
// reads into a FileProfile of its own from their images; the workers'
// profiles then merge. Counts per tag, subfield and indicator are exact; the
// values are a ValueTally each. Memory is bounded by the tags and codes seen
// and the tallies' bounds, not by the number of records. Nothing here reads a
// file, knows the schema's names or talks to the user.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marc/field_pieces.h"
#include "profile/value_tally.h"

namespace vellumin {

// What a profile of values is about, as the user writes it: "LDR/06",
// "008/35-37", "650$a", "650$ax", "245^2", "650" (each subfield's text, or a
// control field's), "100$a/22-24". A "." in a tag stands for any character.
struct ProfilePlace {
    enum class Kind { Leader, Field, Indicator } kind = Kind::Field;
    std::string tag = "   ";  // three characters; unused for the leader
    std::string codes;        // Field: the subfield codes; empty for every one
    int indicator = 0;        // Indicator: 1 or 2
    bool ranged = false;      // character positions from..to (0-based, both kept)
    std::size_t from = 0;
    std::size_t to = 0;

    // The place as the query language writes it: "008/35-37", "650$a", "245^2".
    std::string text() const;
    // The query that finds the records holding value at this place
    // ("008/35-37=fre", "650$a=History", "245^2=4"); a value that needs them is
    // put in double quotes.
    std::string query_for(std::string_view value) const;
};

// The place text parsed; none when it is no place.
std::optional<ProfilePlace> parse_profile_place(std::string_view text);

// A tag or subfield's counts. `records` counts the records holding it; `most`
// is the most in one record (for a subfield: in one field); `repeated` counts
// the records holding the tag more than once (for a subfield: the fields
// holding it more than once).
struct OccurrenceCounts {
    std::int64_t records = 0;
    std::int64_t occurrences = 0;
    std::int64_t most = 0;
    std::int64_t repeated = 0;
};

struct SubfieldProfile {
    OccurrenceCounts counts;
    std::int64_t fields = 0;  // the fields holding it
};

struct TagProfile {
    OccurrenceCounts counts;
    bool control = false;  // a control field (00X): no indicators or subfields
    std::map<std::uint8_t, SubfieldProfile> subfields;                   // by code
    std::map<std::uint8_t, std::int64_t> indicator_values[2];            // by byte, per field
};

// A coded position's column: its place, and for 008's form and audience the
// material type it is read for (empty: every record).
struct PositionColumn {
    ProfilePlace place;
    std::string material_type;
    std::string label;  // what it is: "Type of record", "Language" ...
};

// The coded positions every profile counts, in the order they are shown.
const std::vector<PositionColumn>& profile_positions();

// The profile of the records tallied so far.
struct FileProfile {
    std::int64_t records = 0;  // sound records tallied
    std::int64_t damaged = 0;  // records left out as damaged
    std::map<std::string, TagProfile> tags;  // by tag
    // Tags past MAX_PROFILE_TAGS distinct ones are counted here only.
    std::int64_t tags_left_out = 0;
    std::vector<ValueTally> positions;  // one per profile_positions() entry; empty when not counted
    std::optional<ProfilePlace> place;    // the values asked for
    ValueTally values;                  // place's values
};

// The most distinct tags a profile keeps: a sound record may still hold any
// three bytes as a tag, and each tag costs its table.
inline constexpr std::size_t MAX_PROFILE_TAGS = 4096;

// What a profile counts: the tags, subfields and indicators, the coded
// positions, and the values of a place.
struct ProfileRequest {
    bool structure = true;  // the tags, subfields and indicators; off: only the records are counted
    bool positions = true;
    std::optional<ProfilePlace> place;
};

// A worker's tallying of record images into its profile.
class ProfileCounter {
public:
    explicit ProfileCounter(const ProfileRequest& request);
    ~ProfileCounter();
    ProfileCounter(ProfileCounter&&) noexcept;
    ProfileCounter& operator=(ProfileCounter&&) = delete;

    // One sound record's image, read with image's separators.
    void add_record(const ImageReading& image);
    void add_damaged() { ++profile_.damaged; }
    const FileProfile& profile() const { return profile_; }

private:
    struct FieldTally;
    void add_values(const ImageReading& image);

    FileProfile profile_;
    std::unique_ptr<FieldTally> tally_;  // the slots of the record at hand
    bool structure_ = true;
    bool positions_ = true;
};

// Adds from's counts to into: the same as if into had tallied from's records too.
void merge_profiles(FileProfile& into, const FileProfile& from);

}  // namespace vellumin
