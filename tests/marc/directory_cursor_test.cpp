// The one cursor over a directory's entries and the reading of their numbers
// that the check, the parse, the .mrk form and the writers share: what each
// entry gives, where the walk stops, and that nothing is read past the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marc/iso2709.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;
using vellumin::iso2709::DirectoryCursor;
using vellumin::iso2709::NO_NUMBER;

// The tag is an owned copy, so an entry stays valid after the cursor has moved on. A number that
// cannot be read is kept as NO_NUMBER and compared like any other.
struct Entry {
    std::string tag;
    std::size_t length, start;
    bool operator==(const Entry&) const = default;
};

// The cursor is taken by value: the walk moves the copy, and the caller's cursor still stands at
// its first entry.
std::vector<Entry> entries_of(DirectoryCursor directory) {
    std::vector<Entry> entries;
    for (; directory.at_entry(); directory.next()) {
        entries.push_back({std::string(directory.tag()), directory.field_length(), directory.field_start()});
    }
    return entries;
}

// Three entries at 24, 36 and 48 and the terminator at 60 give base address 61. The name is
// written test::iso2709 because vellumin::iso2709 is a namespace here.
const std::string RECORD = test::iso2709(test_leader(), {control_field("001", "abc"), control_field("00A", "x"),
                                                         data_field("245", "10", {{'a', "Title"}})});

TEST(DirectoryCursor, GivesEachEntryInTurnWhereTheBaseAddressPlacesThem) {
    const DirectoryCursor directory = vellumin::iso2709::directory_of(RECORD);
    EXPECT_EQ(directory.count(), 3u);
    // Lengths include the field terminator, and each start is the sum of the lengths before it: 4,
    // then 4 + 2 = 6.
    const std::vector<Entry> expected = {{"001", 4, 0}, {"00A", 2, 4}, {"245", 10, 6}};
    EXPECT_EQ(entries_of(directory), expected);
}

TEST(DirectoryCursor, StopsAtItsEndAtTheImageEndAndWithoutABaseAddress) {
    struct Case {
        const char* name;
        std::string image;
        std::size_t end;
        std::size_t entries;
    };
    const std::size_t terminator = entry_offset(3);
    // The end is exclusive and an entry counts only when all 12 bytes lie before it. The third
    // entry fills bytes 48 to 59, so end 60 admits it and end 59 does not. With the image cut at
    // byte 53 the end of 1000 is of no use, and the two entries up to byte 47 remain.
    const Case cases[] = {
        {"up to the directory terminator", RECORD, terminator, 3},
        {"an entry cut short by the end is none", RECORD, terminator - 1, 2},
        {"an end past the image: entries only inside it", RECORD.substr(0, entry_offset(2) + 5), 1000, 2},
        {"an image no longer than the leader", RECORD.substr(0, 20), terminator, 0},
        {"an end inside the leader", RECORD, 10, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const DirectoryCursor directory{row.image, row.end};
        // The count and the walk are checked separately, since they must agree on where the
        // directory stops.
        EXPECT_EQ(directory.count(), row.entries);
        EXPECT_EQ(entries_of(directory).size(), row.entries);
    }
    SCOPED_TRACE("a base address that is not five digits gives no entries");
    EXPECT_EQ(vellumin::iso2709::directory_of(with_byte(RECORD, BASE_ADDRESS_OFFSET + 2, 'x')).count(), 0u);
    // 00000 does consist of digits, but it places the end before the leader's own end, so it gives
    // no entries either.
    EXPECT_EQ(vellumin::iso2709::directory_of(with_digits(RECORD, BASE_ADDRESS_OFFSET, 0, 5)).count(), 0u);
}

TEST(DirectoryCursor, NumbersThatAreNotDigitsOrPastTheImageAreNone) {
    // Each image is the first `size` bytes of DIGITS: the digits after it are
    // not the image's, and a number must not take them.
    const std::string DIGITS = "0012345678";
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t at;
        int digits;
        std::size_t expected;
    };
    // Five digits from position 2 need bytes 2 to 6: a size of 7 is just enough, a size of 6 one
    // short. The last row starts beyond the end, where an unsigned size minus position would wrap
    // round to a huge remainder.
    const Case cases[] = {
        {"five digits", 7, 2, 5, 12345},
        {"leading zeros", 7, 0, 5, 123},
        {"the last digit past the end", 6, 2, 5, NO_NUMBER},
        {"starting at the end", 5, 5, 1, NO_NUMBER},
        {"starting past the end", 5, 7, 2, NO_NUMBER},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The view is shortened without copying, so the digits behind it are still in memory. A
        // read past the end would return a plausible number, and the comparison would show it.
        EXPECT_EQ(vellumin::iso2709::number_at(std::string_view(DIGITS).substr(0, row.size), row.at, row.digits),
                  row.expected);
    }
    const char* const not_digits[] = {"12a45", "12 45", "1234\x1e"};
    for (const char* text : not_digits) {
        SCOPED_TRACE(text);
        EXPECT_EQ(vellumin::iso2709::number_at(text, 0, 5), NO_NUMBER);
    }
    SCOPED_TRACE("an entry whose length is not digits");
    // The byte changed is the first length digit of the second entry, at 36 + 3 = 39.
    std::string image = with_byte(RECORD, entry_offset(1) + vellumin::iso2709::ENTRY_LENGTH_OFFSET, 'x');
    const DirectoryCursor directory{image, entry_offset(3)};
    // An unreadable length spoils only itself: the same entry still gives its start, and the walk
    // goes on to the third.
    const std::vector<Entry> expected = {{"001", 4, 0}, {"00A", NO_NUMBER, 4}, {"245", 10, 6}};
    EXPECT_EQ(entries_of(directory), expected);
}

TEST(DirectoryCursor, ControlTagsAreThoseOfTheControlBlock) {
    struct Case {
        const char* tag;
        bool control;
    };
    // The tag must begin with two zeros and may end in a letter, as 00A does. "0" and the empty
    // tag are too short to decide by and must come out false without a read beyond them.
    const Case cases[] = {{"001", true}, {"009", true}, {"00A", true}, {"010", false},
                          {"100", false}, {"LKR", false}, {"0", false}, {"", false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(vellumin::iso2709::is_control_tag(row.tag), row.control);
    }
}

}  // namespace
}  // namespace vellumin
