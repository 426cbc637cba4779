// The counting walks over a record's image: its directory entries in the
// order they stand, each data field's pieces as parse_record cuts them (the
// first piece holds the indicators), each field's text read up to its first
// field terminator. A tag's per-record counts and a subfield's per-field
// counts are gathered in slots stamped with the record (or field) they
// belong to, and folded into the profile when it ends, so a record costs no
// allocation once its tags have been met.
#include "profile/profile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "marc/iso2709.h"
#include "schema/fixed_fields.h"

namespace vellumin {

namespace {

// Letter case is kept, and tag_matches compares bytes, so a pattern "abc" does not match a tag
// "ABC".
bool tag_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
}

// A dot is no code here, so subfield codes have no wildcard. The first other character, such as
// the "/" of a range, ends the list of codes.
bool code_character(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads "/N" or "/N-M" at text[at...]; advances at.
bool read_range(std::string_view text, std::size_t& at, ProfilePlace& place) {
    // A missing range is a success that leaves place unranged. The caller finds any stray text by
    // checking that at has reached the end.
    if (at >= text.size() || text[at] != '/') return true;
    ++at;
    // At most five digits are taken, which keeps the sum far from overflow. A sixth digit stays
    // unread, so "/123456" passes here and fails the caller's check for the end of the text.
    const auto number = [&text, &at](std::size_t& out) {
        const std::size_t first = at;
        out = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 5) {
            out = out * 10 + static_cast<std::size_t>(text[at] - '0');
            ++at;
        }
        return at > first;
    };
    if (!number(place.from)) return false;
    // A single position is a range of one character: "/05" gives from = to = 5.
    place.to = place.from;
    if (at < text.size() && text[at] == '-') {
        ++at;
        if (!number(place.to) || place.to < place.from) return false;
    }
    // Set last, after both numbers are read, because cut_to_range looks at from and to only when
    // this is true.
    place.ranged = true;
    return true;
}

// Two digits are the least width, not the most: 5 becomes "05" and 100 stays "100".
std::string two_digits(std::size_t n) {
    char text[24];
    std::snprintf(text, sizeof text, "%02zu", n);
    return text;
}

// Reads three characters of pattern without checking its length. The parser stores exactly three,
// and a default place holds three blanks. As an example, "6.0" matches 600, 610 and 650 but not
// 651.
bool tag_matches(std::string_view pattern, const std::uint8_t* tag) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (pattern[i] != '.' && static_cast<std::uint8_t>(pattern[i]) != tag[i]) return false;
    }
    return true;
}

// The part of a text a ranged place reads; false when the text ends before it.
bool cut_to_range(const ProfilePlace& place, std::string_view& text) {
    if (!place.ranged) return true;
    // This also turns away an empty text, so the size() - 1 below cannot wrap around.
    if (place.from >= text.size()) return false;
    // A text that ends inside the range gives the part it has. For 35-37, a text of 40 bytes gives
    // min(37, 39) - 35 + 1 = 3 of them, and one of 37 bytes gives min(37, 36) - 35 + 1 = 2.
    text = text.substr(place.from, std::min(place.to, text.size() - 1) - place.from + 1);
    return true;
}

// Calls visit(std::string_view) for each value place reads from a sound image.
template <typename Visit>
void visit_values(const ImageReading& image, const ProfilePlace& place, Visit&& visit) {
    if (place.kind == ProfilePlace::Kind::Leader) {
        std::string_view leader(reinterpret_cast<const char*>(image.raw), std::min<std::size_t>(image.size, LEADER_LENGTH));
        if (cut_to_range(place, leader)) visit(leader);
        return;
    }
    const std::size_t base = image.base_address();
    const std::size_t entries = image.entry_count();
    for (std::size_t e = 0; e < entries; ++e) {
        const std::uint8_t* entry = image.entry(e);
        if (!tag_matches(place.tag, entry)) continue;
        // Clamped to the image's size, so that end - start below and the walk over the pieces do
        // not begin past the last byte.
        const std::size_t start = std::min(image.field_start(base, e), image.size);
        const std::string_view tag(reinterpret_cast<const char*>(entry), 3);
        if (iso2709::is_control_tag(tag)) {
            // A pattern such as "...$a" or "..." with an indicator also matches control tags,
            // which have neither subfields nor indicators, so they are passed over here.
            if (place.kind != ProfilePlace::Kind::Field || !place.codes.empty()) continue;
            const std::size_t end = image.find(image.field_terminator, start, image.size);
            std::string_view text(reinterpret_cast<const char*>(image.raw + start),
                                  piece_text_length(image.raw + start, end - start));
            if (cut_to_range(place, text)) visit(text);
            continue;
        }
        bool head = true;
        walk_field_pieces(image, start, [&](const FieldPiece& piece) {
            std::string_view text(piece.text, piece.length);
            if (head) {
                head = false;
                if (place.kind == ProfilePlace::Kind::Indicator) {
                    // Indicator 1 is byte 0 of the first piece and 2 is byte 1. A piece too short
                    // to hold it gives no value, and the walk stops either way, as the subfields
                    // are not wanted.
                    const auto at = static_cast<std::size_t>(place.indicator - 1);
                    if (at < text.size()) visit(text.substr(at, 1));
                    return false;
                }
                return true;
            }
            // The codes are a set: "650$ax" visits each $a and each $x on its own, in the order
            // they stand in the field, and does not join their texts.
            if (!place.codes.empty() && place.codes.find(static_cast<char>(piece.code)) == std::string::npos) return true;
            if (cut_to_range(place, text)) visit(text);
            return true;
        });
    }
}

// The result is dereferenced unchecked, so text must be a place that parses. It is meant for the
// literals of the table below.
ProfilePlace position(std::string_view text) { return *parse_profile_place(text); }

// No record is tallied in both profiles, so the numbers of records, occurrences and repeats add
// up, while the most in one record is the larger of the two: 3 and 5 give 5, not 8.
void add_counts(OccurrenceCounts& into, const OccurrenceCounts& from) {
    into.records += from.records;
    into.occurrences += from.occurrences;
    into.most = std::max(into.most, from.most);
    into.repeated += from.repeated;
}

}  // namespace

// Writes a form that parse_profile_place reads back to the same place. A range of one position is
// written once, so "/7-7" comes out as "/07".
std::string ProfilePlace::text() const {
    std::string range;
    if (ranged) {
        range = "/";
        range += two_digits(from);
        if (to != from) {
            range += '-';
            range += two_digits(to);
        }
    }
    switch (kind) {
    case Kind::Leader: return "LDR" + range;
    case Kind::Indicator: return tag + "^" + std::to_string(indicator);
    case Kind::Field: break;
    }
    return tag + (codes.empty() ? "" : "$" + codes) + range;
}

std::string ProfilePlace::query_for(std::string_view value) const {
    // An empty value needs quotes because the query parser refuses a bare one, and a blank or an
    // unmatched parenthesis would end a bare value early. The cast lets bytes above 0x7F count as
    // plain. The test against the blank comes first, since strchr would find a zero byte at the
    // end of its list.
    const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) > ' ' && std::strchr("\"\\()", c) == nullptr;
    });
    std::string quoted;
    if (plain) {
        quoted = value;
    } else {
        quoted = "\"";
        for (const char c : value) {
            // These are the two characters the query parser takes a backslash off, so a"b is
            // written as "a\"b" and reads back unchanged.
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    return text() + "=" + quoted;
}

std::optional<ProfilePlace> parse_profile_place(std::string_view text) {
    ProfilePlace place;
    std::size_t at = 0;
    // The leader is tried before the tags because its three letters would pass tag_character and
    // be taken for an ordinary tag.
    if (text.size() >= 3 && (text.substr(0, 3) == "LDR" || text.substr(0, 3) == "ldr")) {
        place.kind = ProfilePlace::Kind::Leader;
        at = 3;
        if (!read_range(text, at, place)) return std::nullopt;
        return at == text.size() ? std::optional<ProfilePlace>(place) : std::nullopt;
    }
    if (text.size() < 3 || !std::all_of(text.begin(), text.begin() + 3, tag_character)) return std::nullopt;
    place.tag = std::string(text.substr(0, 3));
    at = 3;
    if (at < text.size() && text[at] == '^') {
        // The caret and one digit must end the text, so an indicator takes no range. The length is
        // tested first, which keeps text[at + 1] inside the text.
        if (at + 2 != text.size() || (text[at + 1] != '1' && text[at + 1] != '2')) return std::nullopt;
        place.kind = ProfilePlace::Kind::Indicator;
        place.indicator = text[at + 1] - '0';
        return place;
    }
    if (at < text.size() && text[at] == '$') {
        ++at;
        while (at < text.size() && code_character(text[at])) place.codes += text[at++];
        // A "$" without codes is refused, since empty codes would mean every subfield.
        if (place.codes.empty()) return std::nullopt;
    }
    if (!read_range(text, at, place)) return std::nullopt;
    return at == text.size() ? std::optional<ProfilePlace>(place) : std::nullopt;
}

// The table is built once, at the first call, and the reference stays good afterwards. A column's
// index is also the index of its tally in FileProfile::positions, so both counting and merging
// depend on this order.
const std::vector<PositionColumn>& profile_positions() {
    // 008's form of item and target audience stand where each material type puts them.
    static const std::vector<PositionColumn> columns = {
        {position("LDR/05"), "", "Record status"},
        {position("LDR/06"), "", "Type of record"},
        {position("LDR/07"), "", "Bibliographic level"},
        {position("LDR/17"), "", "Encoding level"},
        {position("LDR/18"), "", "Descriptive cataloguing form"},
        {position("008/07-10"), "", "Date 1"},
        {position("008/15-17"), "", "Place of publication"},
        {position("008/35-37"), "", "Language"},
        {position("008/22"), std::string(BOOKS), "Target audience"},
        {position("008/23"), std::string(BOOKS), "Form of item"},
        {position("008/22"), std::string(COMPUTER_FILES), "Target audience"},
        {position("008/23"), std::string(COMPUTER_FILES), "Form of item"},
        {position("008/29"), std::string(MAPS), "Form of item"},
        {position("008/22"), std::string(MUSIC), "Target audience"},
        {position("008/23"), std::string(MUSIC), "Form of item"},
        {position("008/23"), std::string(CONTINUING_RESOURCES), "Form of item"},
        {position("008/22"), std::string(VISUAL_MATERIALS), "Target audience"},
        {position("008/29"), std::string(VISUAL_MATERIALS), "Form of item"},
        {position("008/23"), std::string(MIXED_MATERIALS), "Form of item"},
        {position("006/00"), "", "Form of material"},
        {position("007/00"), "", "Category of material"},
        {position("007/01"), "", "Specific material designation"},
    };
    return columns;
}

// A subfield's counts in the record and the field at hand.
struct SubfieldSlot {
    // Points into a std::map, whose entries keep their addresses as others are added, so the
    // pointer lasts as long as the profile's map does.
    SubfieldProfile* profile = nullptr;
    // The running number is raised before it is first compared, so the first record is 1 and a new
    // slot's -1 matches none.
    std::int64_t record = -1;  // the record its in_record counts
    std::int64_t in_record = 0;
    std::int64_t field = -1;   // the field its in_field counts
    std::int64_t in_field = 0;
};

// A tag's counts in the record at hand, and its subfields' slots by code.
struct TagSlot {
    TagProfile* profile = nullptr;
    std::int64_t record = -1;
    std::int64_t in_record = 0;
    // Indexed directly by the code's byte. A slot is made when its code is first met under the
    // tag, so an unused code costs one null pointer.
    std::array<std::unique_ptr<SubfieldSlot>, 256> subfields;
};

struct ProfileCounter::FieldTally {
    std::array<std::unique_ptr<TagSlot>, 1000> numeric;  // tags of three digits, by number
    // Tags that are not three digits, keyed by their three bytes packed into one number.
    std::unordered_map<std::uint32_t, std::unique_ptr<TagSlot>> others;
    // The slots touched by the record at hand, each listed once, so that folding visits these
    // alone and not the whole table. Clearing the list keeps its capacity for the next record.
    std::vector<TagSlot*> record_tags;
    std::vector<SubfieldSlot*> record_subfields;
    std::vector<SubfieldSlot*> field_subfields;
    std::int64_t record = 0;
    // Runs on from record to record without a reset, so a stamp left by an earlier record's field
    // cannot match a later one.
    std::int64_t field = 0;
};

ProfileCounter::ProfileCounter(const ProfileRequest& request)
    : tally_(std::make_unique<FieldTally>()), structure_(request.structure), positions_(request.positions) {
    profile_.place = request.place;
    // add_values indexes this vector by column without a check, so it gets its full size here.
    if (positions_) profile_.positions.resize(profile_positions().size());
}

// Defined here, where FieldTally is a complete type, as destroying the unique_ptr to it requires.
ProfileCounter::~ProfileCounter() = default;
// Moving the profile's map hands over its entries in place, so the slots' pointers into it stay
// good. The counter moved from has no tally left and must not be given records.
ProfileCounter::ProfileCounter(ProfileCounter&&) noexcept = default;

void ProfileCounter::add_record(const ImageReading& image) {
    FieldTally& t = *tally_;
    ++profile_.records;
    if (!structure_) {
        add_values(image);
        return;
    }
    ++t.record;
    const std::size_t base = image.base_address();
    const std::size_t entries = image.entry_count();
    for (std::size_t e = 0; e < entries; ++e) {
        const std::uint8_t* entry = image.entry(e);
        TagSlot* slot = nullptr;
        const bool digits = entry[0] >= '0' && entry[0] <= '9' && entry[1] >= '0' && entry[1] <= '9' &&
                            entry[2] >= '0' && entry[2] <= '9';
        std::unique_ptr<TagSlot>* held = nullptr;
        if (digits) {
            // The tag is its own index: "650" gives 6 * 100 + 5 * 10 + 0 = 650, with 999 the
            // highest.
            held = &t.numeric[static_cast<std::size_t>((entry[0] - '0') * 100 + (entry[1] - '0') * 10 + (entry[2] - '0'))];
        } else {
            const std::uint32_t key = (std::uint32_t{entry[0]} << 16) | (std::uint32_t{entry[1]} << 8) | entry[2];
            const auto found = t.others.find(key);
            // A tag already held goes on being counted once the bound is reached. A new one adds
            // one per occurrence to tags_left_out, the unit merge_profiles uses too, and its
            // subfields are not read.
            if (found == t.others.end() && profile_.tags.size() >= MAX_PROFILE_TAGS) {
                ++profile_.tags_left_out;
                continue;
            }
            held = found != t.others.end() ? &found->second : &t.others[key];
        }
        if (!*held) {
            const std::string tag(reinterpret_cast<const char*>(entry), 3);
            *held = std::make_unique<TagSlot>();
            (*held)->profile = &profile_.tags[tag];
            (*held)->profile->control = iso2709::is_control_tag(tag);
        }
        slot = held->get();
        // The first occurrence in this record resets the count and lists the slot. Stale counts of
        // tags the record lacks are left alone, which spares a pass over all slots between
        // records.
        if (slot->record != t.record) {
            slot->record = t.record;
            slot->in_record = 0;
            t.record_tags.push_back(slot);
        }
        ++slot->in_record;
        if (slot->profile->control) continue;

        ++t.field;
        bool head = true;
        walk_field_pieces(image, std::min(image.field_start(base, e), image.size), [&](const FieldPiece& piece) {
            if (head) {
                head = false;
                // A first piece shorter than two bytes counts only the indicators it has.
                for (std::size_t i = 0; i < 2 && i < piece.length; ++i) {
                    ++slot->profile->indicator_values[i][static_cast<std::uint8_t>(piece.text[i])];
                }
                return true;
            }
            std::unique_ptr<SubfieldSlot>& sub = slot->subfields[piece.code];
            if (!sub) {
                sub = std::make_unique<SubfieldSlot>();
                sub->profile = &slot->profile->subfields[piece.code];
            }
            if (sub->record != t.record) {
                sub->record = t.record;
                sub->in_record = 0;
                t.record_subfields.push_back(sub.get());
            }
            ++sub->in_record;
            if (sub->field != t.field) {
                sub->field = t.field;
                sub->in_field = 0;
                t.field_subfields.push_back(sub.get());
            }
            ++sub->in_field;
            return true;
        });
        // Folded at the field's end, when its counts are final. A field with $a twice and $x once
        // adds one to fields for both codes, raises the most of $a to at least 2 and adds one to
        // its repeated.
        for (SubfieldSlot* sub : t.field_subfields) {
            SubfieldProfile& p = *sub->profile;
            ++p.fields;
            p.counts.most = std::max(p.counts.most, sub->in_field);
            if (sub->in_field > 1) ++p.counts.repeated;
        }
        // Must be emptied before the next field, or this field's subfields would be folded again.
        t.field_subfields.clear();
    }
    // The most and the repeats need the record's full count, so they wait until its last entry.
    // Three 650 fields add 1 to records, 3 to occurrences and 1 to repeated, and raise the most to
    // at least 3.
    for (TagSlot* slot : t.record_tags) {
        OccurrenceCounts& c = slot->profile->counts;
        ++c.records;
        c.occurrences += slot->in_record;
        c.most = std::max(c.most, slot->in_record);
        if (slot->in_record > 1) ++c.repeated;
    }
    t.record_tags.clear();
    for (SubfieldSlot* sub : t.record_subfields) {
        // The most and repeated of a subfield are measured per field and were folded above, so
        // only these two are left for the record.
        ++sub->profile->counts.records;
        sub->profile->counts.occurrences += sub->in_record;
    }
    t.record_subfields.clear();
    add_values(image);
}

void ProfileCounter::add_values(const ImageReading& image) {
    if (positions_) {
        const std::string_view leader(reinterpret_cast<const char*>(image.raw), std::min<std::size_t>(image.size, LEADER_LENGTH));
        const std::string_view type = material_type_of_leader(leader);
        const std::vector<PositionColumn>& columns = profile_positions();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Columns that share a place, such as 008/23 for several material types, keep separate
            // tallies, and the record goes to those of its own type.
            if (!columns[i].material_type.empty() && columns[i].material_type != type) continue;
            ValueTally& tally = profile_.positions[i];
            visit_values(image, columns[i].place, [&tally](std::string_view value) { tally.add(value); });
        }
    }
    if (profile_.place) {
        visit_values(image, *profile_.place, [this](std::string_view value) { profile_.values.add(value); });
    }
}

void merge_profiles(FileProfile& into, const FileProfile& from) {
    into.records += from.records;
    into.damaged += from.damaged;
    into.tags_left_out += from.tags_left_out;
    for (const auto& [tag, profile] : from.tags) {
        auto found = into.tags.find(tag);
        if (found == into.tags.end()) {
            if (into.tags.size() >= MAX_PROFILE_TAGS) {
                // The tag's whole count moves to the left-out total, so its occurrences are still
                // accounted for, though its subfields and indicators are dropped.
                into.tags_left_out += profile.counts.occurrences;
                continue;
            }
            into.tags.emplace(tag, profile);
            continue;
        }
        TagProfile& to = found->second;
        add_counts(to.counts, profile.counts);
        for (const auto& [code, sub] : profile.subfields) {
            // A code into has not met starts from zero counts here, so adding gives from's counts
            // as they are.
            SubfieldProfile& s = to.subfields[code];
            add_counts(s.counts, sub.counts);
            s.fields += sub.fields;
        }
        for (int i = 0; i < 2; ++i) {
            for (const auto& [value, count] : profile.indicator_values[i]) to.indicator_values[i][value] += count;
        }
    }
    // A profile that has not counted positions gets empty tallies first, so the loop below can
    // index both sides.
    if (into.positions.size() < from.positions.size()) into.positions.resize(from.positions.size());
    for (std::size_t i = 0; i < from.positions.size(); ++i) into.positions[i].merge(from.positions[i]);
    // The first place known is kept, but the values are merged whatever the places are, so both
    // profiles must come from the same request.
    if (!into.place) into.place = from.place;
    into.values.merge(from.values);
}

}  // namespace vellumin
