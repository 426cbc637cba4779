// What can be read of a damaged record: the fields readable_fields keeps are
// the entries the Details window finds sound (digits, a terminator where the
// entry puts the field's last byte, not marked as the first bad entry), over
// a table of damages; the record they make passes the structure check and
// holds each kept field's bytes as they stood.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/record_details.h"
#include "marc/readable_fields.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

const std::vector<Field> FIELDS = {
    control_field("001", "ocm42"),
    data_field("245", "10", {{'a', "The lighthouse /"}, {'c', "Mirelle Oakhurst."}}),
    data_field("500", "  ", {{'a', "A note."}}),
    data_field("650", " 0", {{'a', "Lighthouses"}, {'z', "France."}}),
};
const std::string SOUND = iso2709(test_leader(), FIELDS);
constexpr std::size_t BASE = 24 + 12 * 4 + 1;

// Where field i's terminator stands in SOUND.
std::size_t terminator_of(std::size_t i) {
    std::size_t at = BASE;
    for (std::size_t k = 0; k <= i; ++k) at += FIELDS[k].content.size() + 1;
    return at - 1;
}

// The tags of the entries the Details window tells sound: "yes" in the
// terminator column and not marked as the first bad entry.
std::vector<std::string> sound_in_details(const std::string& bytes) {
    RecordDetails details;
    details.bytes = reinterpret_cast<const std::uint8_t*>(bytes.data());
    details.size = static_cast<std::int64_t>(bytes.size());
    details.reason = "damaged";
    std::vector<std::string> tags;
    bool in_table = false;
    for (const DetailLine& line : details_lines(details)) {
        if (line.text.find("its terminator") != std::string::npos) {
            in_table = true;
            continue;
        }
        if (!in_table || line.text.size() < 42) continue;
        // "  %4s  %-3s  %4s  %5s  %11s  %s": the tag from column 8, the terminator from 39.
        if (line.text.substr(39) == "yes" && !line.marked) tags.push_back(line.text.substr(8, 3));
    }
    return tags;
}

std::vector<std::string> tags_of(const std::string& image) {
    std::vector<std::string> tags;
    if (image.empty()) return tags;
    const std::size_t base = std::stoul(image.substr(12, 5));
    for (std::size_t at = 24; at + 12 <= base - 1; at += 12) tags.push_back(image.substr(at, 3));
    return tags;
}

TEST(ReadableFields, AreTheEntriesTheDetailsWindowFindsSound) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<EntryFault> faults;  // of the entries left out, in order
    };
    const Row rows[] = {
        {"a length that is not digits", with_byte(SOUND, entry_offset(1) + 4, 'x'), {EntryFault::NotDigits}},
        {"a start that is not digits", with_byte(SOUND, entry_offset(2) + 9, '-'), {EntryFault::NotDigits}},
        {"punctuation in a tag", with_byte(SOUND, entry_offset(3) + 1, '#'), {EntryFault::BadTag}},
        {"a field without terminator", with_byte(SOUND, terminator_of(1), 'X'), {EntryFault::NoTerminator}},
        {"a length past the end", with_digits(SOUND, entry_offset(3) + 3, 9000, 4), {EntryFault::PastTheEnd}},
        {"two damages", with_byte(with_byte(SOUND, entry_offset(0) + 5, 'o'), terminator_of(2), 'X'),
         {EntryFault::NotDigits, EntryFault::NoTerminator}},
        {"every field without terminator",
         with_byte(with_byte(with_byte(with_byte(SOUND, terminator_of(0), 'X'), terminator_of(1), 'X'),
                             terminator_of(2), 'X'),
                   terminator_of(3), 'X'),
         {EntryFault::NoTerminator, EntryFault::NoTerminator, EntryFault::NoTerminator, EntryFault::NoTerminator}},
        {"a record terminator missing", with_byte(SOUND, SOUND.size() - 1, 'X'), {}},
    };
    MarcRecord separators;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ReadableFields fields = readable_fields(row.bytes);
        EXPECT_FALSE(fields.base_unsound);
        EXPECT_EQ(fields.entries, FIELDS.size());
        EXPECT_EQ(sound_in_details(row.bytes).size(), FIELDS.size() - row.faults.size());
        EXPECT_EQ(tags_of(fields.image), sound_in_details(row.bytes));
        std::vector<EntryFault> faults;
        for (const SkippedEntry& entry : fields.skipped) faults.push_back(entry.fault);
        EXPECT_EQ(faults, row.faults);
        EXPECT_EQ(fields.read + fields.skipped.size(), FIELDS.size());
        if (fields.read == 0) {
            EXPECT_TRUE(fields.image.empty());
            continue;
        }
        const auto* image = reinterpret_cast<const std::uint8_t*>(fields.image.data());
        EXPECT_EQ(check_image(separators, image, static_cast<std::int64_t>(fields.image.size())).result,
                  CheckResult::Ok);
        // Each kept field's bytes stand as they did, in directory order.
        std::string kept_data;
        for (const Field& field : FIELDS) {
            const std::vector<std::string> tags = tags_of(fields.image);
            if (std::find(tags.begin(), tags.end(), field.tag) != tags.end()) kept_data += field.content + FT;
        }
        const std::size_t base = std::stoul(fields.image.substr(12, 5));
        EXPECT_EQ(fields.image.substr(base, fields.image.size() - base - 1), kept_data);
        // The leader but its length and base address is the damaged record's.
        EXPECT_EQ(fields.image.substr(5, 7), SOUND.substr(5, 7));
        EXPECT_EQ(fields.image.substr(17, 7), SOUND.substr(17, 7));
    }
}

// A byte too many before the directory terminator (an entry of 13 bytes)
// makes no entry: the whole entries before it are read, as the Details
// window reads them.
TEST(ReadableFields, BytesOfNoWholeEntryAreLeftOut) {
    std::string bytes = SOUND;
    bytes.insert(BASE - 1, "7");
    set_digits(bytes, 0, static_cast<unsigned>(bytes.size()), 5);
    set_digits(bytes, BASE_ADDRESS_OFFSET, static_cast<unsigned>(BASE + 1), 5);
    const ReadableFields fields = readable_fields(bytes);
    EXPECT_FALSE(fields.base_unsound);
    EXPECT_EQ(fields.stray_bytes, 1u);
    EXPECT_EQ(fields.read, FIELDS.size());
    EXPECT_TRUE(fields.skipped.empty());
    EXPECT_EQ(tags_of(fields.image), sound_in_details(bytes));
    EXPECT_EQ(tags_of(fields.image), (std::vector<std::string>{"001", "245", "500", "650"}));
}

TEST(ReadableFields, NoneWhereTheBaseAddressPlacesNoDirectory) {
    const std::string rows[] = {
        with_byte(SOUND, 13, 'x'),             // not digits
        with_digits(SOUND, 12, 50, 5),         // no directory terminator before it
        with_digits(SOUND, 12, 900, 5),        // past the end
        SOUND.substr(0, 20),                   // the leader cut short
    };
    for (const std::string& bytes : rows) {
        const ReadableFields fields = readable_fields(bytes);
        EXPECT_TRUE(fields.base_unsound);
        EXPECT_TRUE(fields.image.empty());
        EXPECT_EQ(fields.read, 0u);
    }
}

}  // namespace
}  // namespace vellumin
