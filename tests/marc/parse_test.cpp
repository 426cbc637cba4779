// Parsing checked images into the node list and add_node's ordering: fields in
// tag order with repeated tags kept in arrival order, subfields ordered by
// compare_codes, the UNIMARC/RUSMARC embedded-field subfield, blank and zero
// subfield codes, and the length bookkeeping that follows the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marc/marc.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

// Checks how a raw ISO 2709 image becomes a linked list of nodes, and how add_node places single
// nodes in such a list. Images come from iso2709, go into a record with load_raw and are turned
// into nodes by parse_record; describe_list then renders the list as text like "245 10 | 245$a T",
// where an entry without a dollar sign is a field's head. The record length, the field count and
// the links are checked beside the list, because adding a node changes them together. This struct
// keeps the record with the bytes it was loaded from, so a test can still compare the two after
// the parse.
struct Parsed {
    std::unique_ptr<MarcRecord> record;
    std::string bytes;
};

// Builds a fresh record for each call, so nodes of one case cannot reach the next. With expect_ok
// false check_record is not called at all, which lets damaged images through to the parse. A
// failed check is reported but does not stop the parse.
Parsed parse_bytes(const std::string& bytes, MarcFormat format = MarcFormat::Usmarc, bool expect_ok = true) {
    Parsed parsed{record_new(format), bytes};
    load_raw(*parsed.record, bytes);
    if (expect_ok) {
        EXPECT_EQ(check_record(*parsed.record), CheckResult::Ok);
    }
    parse_record(*parsed.record);
    return parsed;
}

// Pairs each format with an entry map that fits it. The parse itself is told the format through
// record_new.
std::string leader_for(MarcFormat format) {
    switch (format) {
        case MarcFormat::Unimarc: return test_leader("45  ");
        case MarcFormat::Rusmarc: return test_leader("450 ");
        default: return test_leader("4500");
    }
}

TEST(ParseRecord, FieldsAndSubfieldsBecomeOrderedNodes) {
    struct Case {
        const char* name;
        MarcFormat format;
        std::vector<Field> fields;
        std::string list;
        // Counts heads and not nodes: a 245 with three subfields makes four nodes and counts 1.
        std::int32_t field_count;
        int length_over_image;  // record_length minus the image's length: a zero
                                // code costs a directory entry (11 more than its 2 bytes)
    };
    const std::string sub_blank = std::string(1, SD) + " ";
    // The zero is appended as a character. As a string literal it would be an empty text and add
    // nothing.
    const std::string sub_zero = std::string(1, SD) + '\0';
    // The last number follows from what a node costs: a head its text plus 13, a subfield its text
    // plus 2. A zero code turns 2 bytes of delimiter and code into a head, so 13 - 2 = 11, and 13
    // when that head also gets two blank indicators the image lacks. A field without indicators
    // gains the same 2. In "Ti", zero byte, "tle" the text ends after "Ti" and 4 bytes are lost,
    // which gives -4; a field terminator in that place does the same.
    const Case cases[] = {
        {"control field", MarcFormat::Usmarc, {control_field("001", "12345")}, "001 12345", 1, 0},
        {"subfields c a b stand a b c", MarcFormat::Usmarc,
         {data_field("245", "10", {{'c', "C"}, {'a', "A"}, {'b', "B"}})},
         "245 10 | 245$a A | 245$b B | 245$c C", 1, 0},
        {"local tags of letters sort after the numeric ones", MarcFormat::Usmarc,
         {data_field("LKR", "  ", {{'a', "ANL"}}), data_field("245", "10", {{'a', "T"}}),
         data_field("CAT", "  ", {{'a', "batch"}})},
         "245 10 | 245$a T | CAT    | CAT$a batch | LKR    | LKR$a ANL", 3, 0},
        {"repeated fields keep their order", MarcFormat::Usmarc,
         {data_field("650", " 0", {{'a', "One"}, {'x', "X"}}), data_field("650", " 0", {{'a', "Two"}, {'v', "V"}})},
         "650  0 | 650$a One | 650$x X | 650  0 | 650$a Two | 650$v V", 2, 0},
        {"directory out of tag order", MarcFormat::Usmarc,
         {data_field("245", "10", {{'a', "T"}}), data_field("100", "1 ", {{'a', "N"}})},
         "100 1  | 100$a N | 245 10 | 245$a T", 2, 0},
        {"letters before digits, upper before lower", MarcFormat::Usmarc,
         {data_field("700", "1 ", {{'4', "d"}, {'0', "c"}, {'d', "b"}, {'a', "a"}, {'A', "u"}})},
         "700 1  | 700$A u | 700$a a | 700$d b | 700$0 c | 700$4 d", 1, 0},
        {"equal codes keep arrival order", MarcFormat::Usmarc,
         {data_field("020", "  ", {{'a', "1"}, {'b', "2"}, {'a', "3"}})},
         "020    | 020$a 1 | 020$a 3 | 020$b 2", 1, 0},
        {"field starting with a delimiter gets blank indicators", MarcFormat::Usmarc,
         {data_field("245", "", {{'a', "T"}})}, "245    | 245$a T", 1, 2},
        {"empty last subfield", MarcFormat::Usmarc, {data_field("245", "10", {{'a', "T"}, {'b', ""}})},
         "245 10 | 245$a T | 245$b ", 1, 0},
        {"empty control field", MarcFormat::Usmarc, {control_field("005", "")}, "005 ", 1, 0},
        {"UNIMARC subfield 1 runs to the field end", MarcFormat::Unimarc,
         {data_field("461", " 0", {{'a', "A"}, {'1', "001xyz"}, {'a', "B"}})},
         "461  0 | 461$a A | 461$1 001xyz\x1F" "aB", 1, 0},
        {"RUSMARC subfield 1 runs to the field end", MarcFormat::Rusmarc,
         {data_field("461", " 0", {{'1', "2001 "}, {'a', "T"}})}, "461  0 | 461$1 2001 \x1F" "aT", 1, 0},
        {"USMARC splits subfield 1 like any other", MarcFormat::Usmarc,
         {data_field("461", " 0", {{'a', "A"}, {'1', "001xyz"}, {'a', "B"}})},
         "461  0 | 461$a A | 461$a B | 461$1 001xyz", 1, 0},
        {"blank subfield code is a subfield of its field, sorted first", MarcFormat::Usmarc,
         {data_field("245", "10", {{'a', "X"}}), {"245", "20" + std::string(1, SD) + "bZ" + sub_blank + "Y"}},
         "245 10 | 245$a X | 245 20 | 245$  Y | 245$b Z", 2, 0},
        {"blank code with an empty text", MarcFormat::Usmarc,
         {{"899", " " + sub_blank + std::string(1, SD) + "Rx"}}, "899   | 899$   | 899$R x", 1, 0},
        {"zero subfield code becomes a field head", MarcFormat::Usmarc,
         {{"245", "10" + sub_zero + "Y" + std::string(1, SD) + "bZ"}}, "245 10 | 245 Y | 245$b Z", 2, 11},
        {"zero code before an empty piece gives blank indicators", MarcFormat::Usmarc,
         {{"245", "10" + sub_zero + std::string(1, SD) + "bZ"}}, "245 10 | 245    | 245$b Z", 2, 13},
        {"low code stays in its own field", MarcFormat::Usmarc,
         {{"650", "  " + std::string(1, SD) + "\x01" "A"}, {"650", "  " + std::string(1, SD) + "\x02" "B"}},
         "650    | 650$\x01 A | 650    | 650$\x02 B", 2, 0},
        {"zero byte in data ends the text", MarcFormat::Usmarc,
         {data_field("245", "10", {{'a', std::string("Ti\0tle", 6)}})}, "245 10 | 245$a Ti", 1, -4},
        {"second field terminator ends the field early", MarcFormat::Usmarc,
         {data_field("245", "10", {{'a', "Ti\x1Etle"}}), control_field("300", "p")},
         "245 10 | 245$a Ti | 300 p", 2, -4},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Parsed parsed = parse_bytes(iso2709(leader_for(row.format), row.fields), row.format);
        const MarcRecord& record = *parsed.record;
        EXPECT_EQ(describe_list(record), row.list);
        EXPECT_EQ(record.field_count, row.field_count);
        // Both sides are made signed first, because the difference is negative when the parse
        // drops bytes.
        EXPECT_EQ(static_cast<int>(record.record_length) - static_cast<int>(parsed.bytes.size()),
                  row.length_over_image);
        EXPECT_TRUE(links_consistent(record));
        EXPECT_EQ(raw_bytes(record), parsed.bytes);  // the image is never changed
    }
}

TEST(ParseRecord, ControlFieldGrowsLengthByTextAndThirteen) {
    Parsed parsed = parse_bytes(iso2709(test_leader(), {control_field("001", "12345")}));
    // An empty record counts 26 bytes: 24 of leader and the two terminators that end the directory
    // and the record. The field adds its 5 characters, a 12-byte directory entry and its own
    // terminator, 44 in all.
    EXPECT_EQ(parsed.record->record_length, 26 + 5 + 13);
}

TEST(ParseRecord, SetsLeaderAndLeavesCursorOnLastNodeAdded) {
    const std::string leader = "00000cam a2200000 i 4500";
    Parsed parsed = parse_bytes(iso2709(leader, {data_field("245", "10", {{'b', "B"}, {'a', "A"}})}));
    std::string expected = leader;
    set_digits(expected, 0, static_cast<unsigned>(parsed.bytes.size()), 5);
    // The base address is where the fields begin: 24 bytes of leader, one 12-byte entry and the
    // directory's terminator make 37.
    set_digits(expected, 12, 37, 5);
    EXPECT_EQ(std::string(parsed.record->leader), expected);
    ASSERT_NE(parsed.record->cursor, nullptr);
    // The image has $b before $a. Sorting puts $a first in the list, but it was added last, and
    // the cursor follows the adding and not the place in the list.
    EXPECT_EQ(parsed.record->cursor->code, 'a');
}

TEST(ParseRecord, ZeroByteInLeaderShortensItToBlanks) {
    std::string bytes = iso2709(test_leader(), {control_field("001", "x")});
    bytes[20] = '\0';
    Parsed parsed = parse_bytes(bytes);
    // The zero byte at offset 20 ends the leader's text, so the three characters after it are lost
    // too. Blanks fill it up again, because the leader keeps its 24 characters.
    std::string expected = bytes.substr(0, 20) + "    ";
    EXPECT_EQ(std::string(parsed.record->leader), expected);
}

// A subfield is sorted among the subfields of its own field only: codes below
// the blank or above 0x7F never carry it past its field's head.
TEST(ParseRecord, SubfieldsSortWithinTheirOwnField) {
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::string list;
    };
    // Puts a subfield together by hand so that a row can use codes below the blank or above 0x7F
    // next to ordinary ones.
    const auto sub = [](char code, const std::string& text) { return std::string(1, SD) + code + text; };
    // In the last row no order can satisfy every pair: 5 is below @ and @ below a by byte value,
    // yet a is below 5 because letters come before digits. The expected list keeps @ before a and
    // a before 5, and gives up 5 before @. A different way of inserting could settle the circle
    // elsewhere and would change this result.
    const Case cases[] = {
        {"control code first in a later field",
         {{"245", "10" + sub('a', "A") + sub('\x01', "1")}, {"245", "20" + sub('b', "B") + sub('\x01', "2")}},
         "245 10 | 245$\x01 1 | 245$a A | 245 20 | 245$\x01 2 | 245$b B"},
        {"byte above 0x7F last, not before the head",
         {{"500", "  " + sub('\xE9', "e") + sub('a', "A")}, {"500", "  " + sub('\x80', "x") + sub('9', "9")}},
         "500    | 500$a A | 500$\xE9 e | 500    | 500$9 9 | 500$\x80 x"},
        {"codes above 0x7F in byte order",
         {{"500", "  " + sub('\xFF', "f") + sub('\x80', "8") + sub('z', "z")}},
         "500    | 500$z z | 500$\x80 8 | 500$\xFF f"},
        {"codes below the blank before letters and digits, in byte order",
         {{"650", " 0" + sub('4', "4") + sub('\x1C', "c") + sub('a', "a") + sub('\x02', "2")}},
         "650  0 | 650$\x02 2 | 650$\x1C c | 650$a a | 650$4 4"},
        {"a field whose codes compare in a circle",  // @ < a < 5 < @ by compare_codes
         {{"999", "  " + sub('5', "5") + sub('@', "@") + sub('a', "a") + sub('!', "!") + sub('~', "~")}},
         "999    | 999$! ! | 999$@ @ | 999$a a | 999$5 5 | 999$~ ~"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Parsed parsed = parse_bytes(iso2709(test_leader(), row.fields));
        EXPECT_EQ(describe_list(*parsed.record), row.list);
        EXPECT_TRUE(links_consistent(*parsed.record));
    }
}

// The same image parsed in each order: sorted puts the fields in tag order and
// the subfields of each by code; stored keeps the directory's order and each
// field's own, also for a field whose entry stands before its tag's others and
// a directory whose starts are not in the order of its entries.
TEST(ParseRecord, StoredOrderKeepsTheDirectoryAndEachFieldAsTheyStand) {
    const std::vector<Field> fields = {
        control_field("001", "id"),
        data_field("245", "10", {{'a', "Open"}, {'h', "[e]"}, {'b', "GIS"}, {'c', "ed."}}),
        data_field("100", "1 ", {{'a', "Name"}}),
        data_field("651", " 0", {{'z', "Union"}, {'x', "History"}}),
        data_field("500", "  ", {{'a', "One"}}),
        data_field("245", "00", {{'b', "B"}, {'a', "A"}}),
    };
    struct Row {
        const char* name;
        NodeOrder order;
        const char* list;
    };
    const Row rows[] = {
        {"sorted", NodeOrder::Sorted,
         "001 id | 100 1  | 100$a Name | 245 10 | 245$a Open | 245$b GIS | 245$c ed. | 245$h [e] | 245 00 | "
         "245$a A | 245$b B | 500    | 500$a One | 651  0 | 651$x History | 651$z Union"},
        {"stored", NodeOrder::Stored,
         "001 id | 245 10 | 245$a Open | 245$h [e] | 245$b GIS | 245$c ed. | 100 1  | 100$a Name | 651  0 | "
         "651$z Union | 651$x History | 500    | 500$a One | 245 00 | 245$b B | 245$a A"},
    };
    std::string bytes = iso2709(test_leader(), fields);
    // The directory's first two entries swapped: the fields' bytes stay where they are.
    std::string swapped = bytes;
    // An entry is 12 bytes, so the first two take offsets 24 to 35 and 36 to 47. Each entry
    // carries its own length and start, which is why the fields stay readable after the swap.
    std::swap_ranges(swapped.begin() + 24, swapped.begin() + 36, swapped.begin() + 36);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Parsed parsed{record_new(MarcFormat::Usmarc), bytes};
        // The order has to be set before parse_record, which places the nodes as it goes.
        parsed.record->order = row.order;
        load_raw(*parsed.record, bytes);
        parse_record(*parsed.record);
        EXPECT_EQ(describe_list(*parsed.record), row.list);
        EXPECT_TRUE(links_consistent(*parsed.record));
        EXPECT_EQ(parsed.record->field_count, 6);
        // Nothing is dropped or filled in for these fields, so the list accounts for exactly the
        // image's bytes in either order.
        EXPECT_EQ(parsed.record->record_length, bytes.size());
        EXPECT_EQ(raw_bytes(*parsed.record), bytes);

        Parsed other{record_new(MarcFormat::Usmarc), swapped};
        other.record->order = row.order;
        load_raw(*other.record, swapped);
        parse_record(*other.record);
        const std::string list = describe_list(*other.record);
        if (row.order == NodeOrder::Stored) {
            // The first 14 characters are the head "245 10", the separator and "245$a". They show
            // that the 245 now stands before the 001, as the directory has it.
            EXPECT_EQ(list.substr(0, 14), "245 10 | 245$a");
        } else {
            // Sorting undoes the swap: 001 comes first again, and the swapped 245 is still ahead
            // of the other 245 in the directory, so the repeated tags keep their order.
            EXPECT_EQ(list, row.list);
        }
    }
}

TEST(AddNode, StoredOrderAppendsEveryNode) {
    auto record = record_new(MarcFormat::Usmarc);
    record->order = NodeOrder::Stored;
    add_node(*record, "245", "10");
    add_node(*record, "245c", "C");
    add_node(*record, "100", "1 ");
    add_node(*record, "245a", "A");  // after the node before it, as it comes
    // In stored order the key's tag does not place the node: the $a of tag 245 ends up behind the
    // 100. A caller must add each field's subfields right after its head.
    EXPECT_EQ(describe_list(*record), "245 10 | 245$c C | 100 1  | 245$a A");
    EXPECT_TRUE(links_consistent(*record));
    EXPECT_EQ(record->field_count, 2);
}

// Ten fields of one tag, each alternating code 0x01 and z: every field keeps
// its own subfields, its 0x01 ones before its z ones. (Each 0x01 used to walk
// back over every z before it, across the heads, into the field before.)
TEST(ParseRecord, LowCodesAgainstRunsStayInTheirFields) {
    constexpr int FIELDS = 10;
    // Sized to come near the limits. A field holds 2 indicators, 3320 subfields of 3 bytes and a
    // terminator, 9963 bytes, which still fits a four-digit length. Ten of them with 120 bytes of
    // directory and the fixed 26 make 99776, within five digits.
    constexpr int PAIRS = 1660;
    std::vector<Field> fields;
    std::string expected;
    for (int f = 0; f < FIELDS; ++f) {
        // Each field's texts hold its own number, so a subfield that strayed into a neighbour
        // would show in the list.
        const std::string mark(1, static_cast<char>('0' + f));
        std::vector<Subfield> subfields;
        for (int i = 0; i < PAIRS; ++i) {
            subfields.push_back({'\x01', mark});
            subfields.push_back({'z', mark});
        }
        fields.push_back(data_field("245", "10", subfields));
        // The expected text is built already sorted: all the 0x01 subfields of a field in arrival
        // order, then all its z ones.
        expected += std::string(expected.empty() ? "" : " | ") + "245 10";
        for (int i = 0; i < PAIRS; ++i) expected += " | 245$\x01 " + mark;
        for (int i = 0; i < PAIRS; ++i) expected += " | 245$z " + mark;
    }
    const std::string bytes = iso2709(test_leader(), fields);
    ASSERT_LE(bytes.size(), static_cast<std::size_t>(MAX_RECORD_LENGTH));
    Parsed parsed = parse_bytes(bytes);
    EXPECT_EQ(describe_list(*parsed.record), expected);
    EXPECT_EQ(parsed.record->field_count, FIELDS);
    EXPECT_EQ(parsed.record->record_length, bytes.size());
    EXPECT_TRUE(links_consistent(*parsed.record));
}

// The parse puts every piece where add_node puts it when the pieces are added
// one by one in the order the directory gives them.
TEST(ParseRecord, ListIsTheOneAddNodeMakesFromThePieces) {
    struct Case {
        const char* name;
        std::vector<Field> fields;
    };
    // The rows are the ones where placing is hardest: tags that jump back and forth, a repeated
    // tag with another field between, and equal codes that must keep their arrival order.
    const Case cases[] = {
        {"tags out of order, alternating",
         {control_field("999", "a"), control_field("001", "b"), control_field("999", "c"), control_field("001", "d"),
          data_field("500", "  ", {{'b', "1"}, {'a', "2"}}), control_field("001", "e")}},
        {"repeated tag with low, high and digit codes",
         {data_field("650", " 0", {{'z', "1"}, {'\x03', "2"}, {'9', "3"}, {'\x90', "4"}, {'a', "5"}}),
          data_field("100", "1 ", {{'d', "6"}}),
          data_field("650", " 7", {{'\x90', "7"}, {'\x03', "8"}, {'2', "9"}, {'a', "10"}, {'\x03', "11"}})}},
        {"equal codes in many runs",
         {data_field("020", "  ", {{'a', "1"}, {'q', "2"}, {'a', "3"}, {'q', "4"}, {'a', "5"}, {'c', "6"}})}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Parsed parsed = parse_bytes(iso2709(test_leader(), row.fields));
        auto added = record_new(MarcFormat::Usmarc);
        for (const Field& field : row.fields) {
            // The pieces of the field: its indicators or data, then each subfield.
            std::size_t at = field.content.find(SD);
            // A control field has no delimiter, so find gives npos and substr takes the whole
            // content as the head's text.
            add_node(*added, field.tag.c_str(), field.content.substr(0, at).c_str());
            while (at != std::string::npos) {
                // For the last subfield next is npos. The length worked out from it below is then
                // far too large, and substr cuts it at the end of the content. Every delimiter in
                // the cases has a code after it, which the two reads at at + 1 and at + 2 depend
                // on.
                const std::size_t next = field.content.find(SD, at + 1);
                const std::string key = field.tag + field.content[at + 1];
                add_node(*added, key.c_str(), field.content.substr(at + 2, next - at - 2).c_str());
                at = next;
            }
        }
        EXPECT_EQ(describe_list(*parsed.record), describe_list(*added));
        // Equal lists could still hide a difference in the bookkeeping, so the length and the
        // count are compared as well.
        EXPECT_EQ(parsed.record->record_length, added->record_length);
        EXPECT_EQ(parsed.record->field_count, added->field_count);
    }
}

// Directory entries may share one field's bytes, so a checked image can hold
// more than the length limit lets the list take. What is refused is decided in
// directory order, and the subfields of a refused head go with it rather than
// joining the field before.
TEST(ParseRecord, SubfieldsOfARefusedHeadAreLeftOut) {
    const std::string indicators(9000, 'i');
    // The head costs 9000 + 13 bytes and its subfield 3. Eleven such fields and the fixed 26 make
    // 99202; a twelfth head would take that past 99999.
    std::string bytes = iso2709(test_leader(), {data_field("500", indicators, {{'a', "x"}})});
    // Twelve entries: eleven heads of 9013 bytes fit in 99999 bytes, the twelfth does not.
    constexpr int ENTRIES = 12;
    const std::string entry = bytes.substr(entry_offset(0), 12);
    std::string directory;
    for (int i = 0; i < ENTRIES; ++i) directory += entry;
    // With one field, entry_offset(1) is where the directory ends. The part kept from there holds
    // the directory terminator, the field and the record terminator, so only the entries are
    // multiplied.
    bytes = bytes.substr(0, 24) + directory + bytes.substr(entry_offset(1));
    set_digits(bytes, 0, static_cast<unsigned>(bytes.size()), 5);
    // Both numbers must follow the longer directory, or the check in parse_bytes would not pass.
    // The base address becomes 24 + 144 + 1 = 169, and all twelve entries still point at the same
    // field.
    set_digits(bytes, BASE_ADDRESS_OFFSET, static_cast<unsigned>(24 + directory.size() + 1), 5);
    Parsed parsed = parse_bytes(bytes);
    const MarcRecord& record = *parsed.record;
    EXPECT_EQ(record.field_count, 11);
    int subfields = 0;
    for (const FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
        if (node->code == 'a') ++subfields;
    }
    // After eleven fields 797 bytes are still free, so the twelfth $a would fit by its own size.
    // It is left out because its head was refused.
    EXPECT_EQ(subfields, 11);
    EXPECT_EQ(record.record_length, 26 + 11 * (9000 + 13 + 3));
    EXPECT_TRUE(links_consistent(record));
}

TEST(ParseRecord, SecondParseWithoutClearAddsEverythingAgain) {
    Parsed parsed = parse_bytes(iso2709(test_leader(), {control_field("001", "a"), control_field("003", "b")}));
    // parse_record adds to the list it finds, so a record that is used again has to be cleared
    // first. The second copies sort in beside the first ones of the same tag.
    parse_record(*parsed.record);
    EXPECT_EQ(describe_list(*parsed.record), "001 a | 001 a | 003 b | 003 b");
    EXPECT_EQ(parsed.record->field_count, 4);
}

// A delimiter straight before the field terminator opens no subfield, and the
// walk does not run on into the next field or past the image.
TEST(ParseRecord, DelimiterBeforeFieldTerminatorEndsTheField) {
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::string list;
    };
    const std::string lone = std::string(1, SD);
    // In the last row the delimiter is the field's whole content. That still makes a head, with
    // blank indicators filled in, but no subfield.
    const Case cases[] = {
        {"in the middle of the record",
         {{"245", "10" + lone + "aT" + lone}, control_field("300", "p")}, "245 10 | 245$a T | 300 p"},
        {"in the last field", {control_field("001", "x"), {"245", "10" + lone + "aT" + lone}},
         "001 x | 245 10 | 245$a T"},
        {"as the whole field", {{"245", lone}, control_field("300", "p")}, "245    | 300 p"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Parsed parsed = parse_bytes(iso2709(test_leader(), row.fields));
        EXPECT_EQ(describe_list(*parsed.record), row.list);
        EXPECT_TRUE(links_consistent(*parsed.record));
    }
}

// parse_record is only called after a passing check, but a record that did not
// pass must not make it read outside the image either.
TEST(ParseRecord, DamagedRecordStaysInsideImage) {
    std::string bytes = iso2709(test_leader(), {control_field("001", "x"), data_field("245", "10", {{'a', "T"}})});
    // The last byte is the record terminator and the one before it ends the field. Without that
    // one the text runs on to the end of the image, so the record terminator becomes part of it.
    bytes[bytes.size() - 2] = 'z';  // the last field loses its terminator
    Parsed parsed = parse_bytes(bytes, MarcFormat::Usmarc, false);
    EXPECT_EQ(describe_list(*parsed.record), "001 x | 245 10 | 245$a Tz\x1D");
    // A start that points past the image gives an empty field.
    std::string far = iso2709(test_leader(), {control_field("001", "x")});
    // The start stands 7 bytes into the directory entry, after the tag and the length. At 999 it
    // lies far past this short image, and the field keeps its tag but has no text.
    set_digits(far, 24 + 7, 999, 5);
    Parsed parsed_far = parse_bytes(far, MarcFormat::Usmarc, false);
    EXPECT_EQ(describe_list(*parsed_far.record), "001 ");
    MarcRecord no_image;
    // A record that was never given an image is accepted and stays without nodes.
    parse_record(no_image);
    EXPECT_EQ(no_image.first, nullptr);
}

TEST(AddNode, LeaderKeySetsLeaderAndMakesNoNode) {
    struct Case {
        const char* name;
        const char* key;
        const char* text;
        const char* leader;
    };
    // A text shorter than 24 characters is filled with blanks and a longer one is cut, so the
    // leader's length does not depend on the caller.
    const Case cases[] = {
        {"ten characters and fourteen blanks", "ldr", "0123456789", "0123456789              "},
        {"first 24 of a longer text", "ldr", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx"},
        {"fourth key character ignored", "ldrq", "short", "short                   "},
        {"empty text", "ldr", "", "                        "},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto record = record_new(MarcFormat::Usmarc);
        add_node(*record, "001", "x");
        // Null is the answer here although the leader was set, so for the ldr key it does not mean
        // that the call was refused.
        EXPECT_EQ(add_node(*record, row.key, row.text), nullptr);
        EXPECT_STREQ(record->leader, row.leader);
        // Adding the 001 left the cursor on that node; setting the leader takes it away again.
        EXPECT_EQ(record->cursor, nullptr);
        // The leader is already part of the fixed 26 bytes, so setting it leaves the length at 40.
        EXPECT_EQ(record->record_length, 26 + 1 + 13);
        EXPECT_EQ(describe_list(*record), "001 x");
    }
}

TEST(AddNode, KeyFormsAndBookkeeping) {
    auto record = record_new(MarcFormat::Usmarc);
    FieldNode* head = add_node(*record, "245", "10");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(record->cursor, head);
    EXPECT_EQ(head->code, ' ');
    // In a key a blank fourth character means a head. The parse differs: a blank code found in an
    // image becomes a subfield of its field.
    EXPECT_EQ(add_node(*record, "245 ", "20")->code, ' ');  // blank fourth character: a head
    FieldNode* sub = add_node(*record, "245a", "Title");
    EXPECT_EQ(sub->code, 'a');
    EXPECT_EQ(record->field_count, 2);
    // Each head costs 2 + 13 and the subfield 5 + 2, which makes 63. The title stands under the
    // second 245, the last field with its tag.
    EXPECT_EQ(record->record_length, 26 + 15 + 15 + 7);
    EXPECT_EQ(describe_list(*record), "245 10 | 245 20 | 245$a Title");
    // The text is copied.
    std::string text = "mutable";
    add_node(*record, "500a", text.c_str());
    text[0] = 'X';
    EXPECT_EQ(record->cursor->text, "mutable");
}

TEST(AddNode, RefusesWhatItCannotRecord) {
    auto record = record_new(MarcFormat::Usmarc);
    add_node(*record, "001", "x");
    const std::uint32_t length = record->record_length;
    EXPECT_EQ(add_node(*record, "24", "short key"), nullptr);
    EXPECT_EQ(add_node(*record, "", "empty key"), nullptr);
    EXPECT_EQ(add_node(*record, nullptr, "no key"), nullptr);
    // A refused key also clears the cursor, so code that goes on from the cursor must look at the
    // result first.
    EXPECT_EQ(record->cursor, nullptr);
    // One node may take the image to exactly 99999 bytes, not one byte beyond.
    const std::string fits(MAX_IMAGE_LENGTH - length - 13, 'x');
    const std::string too_long(MAX_IMAGE_LENGTH - length - 12, 'x');
    EXPECT_EQ(add_node(*record, "500", too_long.c_str()), nullptr);
    // The refusal comes before anything is counted: length and field count are as they were, and
    // the shorter text still fits afterwards.
    EXPECT_EQ(record->record_length, length);
    EXPECT_EQ(record->field_count, 1);
    EXPECT_NE(add_node(*record, "500", fits.c_str()), nullptr);
    EXPECT_EQ(record->record_length, MAX_IMAGE_LENGTH);
    // Even an empty subfield needs 2 bytes for its delimiter and code, and the record is full.
    EXPECT_EQ(add_node(*record, "999a", ""), nullptr);
    EXPECT_EQ(record->record_length, MAX_IMAGE_LENGTH);
    EXPECT_EQ(describe_list(*record).substr(0, 9), "001 x | 5");
    // A null text is an empty one.
    auto other = record_new(MarcFormat::Usmarc);
    ASSERT_NE(add_node(*other, "500", nullptr), nullptr);
    EXPECT_EQ(other->record_length, 26 + 13);
}

TEST(AddNode, UnsortedSubfieldsKeepArrivalOrder) {
    auto record = record_new(MarcFormat::Usmarc);
    record->sort_subfields = false;
    add_node(*record, "245", "10");
    add_node(*record, "245c", "C");
    add_node(*record, "245a", "A");
    add_node(*record, "100", "1 ");
    add_node(*record, "100a", "N");
    // Turning off sort_subfields affects the subfields alone. Fields still go in tag order, so the
    // 100 added later stands first, unlike in stored order, which leaves fields where they come
    // too.
    EXPECT_EQ(describe_list(*record), "100 1  | 100$a N | 245 10 | 245$c C | 245$a A");
}

// Nodes added in any order, with the cursor anywhere, land where a walk from the
// front of the list would put them.
TEST(AddNode, PlaceDoesNotDependOnTheCursor) {
    auto record = record_new(MarcFormat::Usmarc);
    add_node(*record, "500", "");
    add_node(*record, "100", "");
    add_node(*record, "300", "");
    first_node(*record);
    // Adding $b before $a makes the later $a go in front of a node that is already there, behind
    // the same head.
    add_node(*record, "300b", "b");
    add_node(*record, "100a", "a");
    add_node(*record, "900", "");
    add_node(*record, "300a", "a");
    // The cursor is set to the front by hand, so the 600 has to go past several nodes and the 050
    // has to become the new first node.
    record->cursor = record->first.get();
    add_node(*record, "600", "");
    add_node(*record, "050", "");
    EXPECT_EQ(describe_list(*record), "050  | 100  | 100$a a | 300  | 300$a a | 300$b b | 500  | 600  | 900 ");
    EXPECT_TRUE(links_consistent(*record));
}

TEST(CompareCodes, LettersBeforeDigitsThenUnsignedBytes) {
    struct Case {
        // The codes are unsigned. As signed characters 0x80 and above would be negative and sort
        // before the letters.
        std::uint8_t a;
        std::uint8_t b;
        int expected;
    };
    // Digits against letters are the exception to byte order: 0 is 0x30 and a is 0x61, yet a comes
    // first. Other pairs go by value, so $ at 0x24 is below a, and 0xE9 is above the digit 1. The
    // result is compared exactly, so it must be -1, 0 or 1 and not merely have the right sign.
    const Case cases[] = {
        {'0', 'a', 1},  {'a', '0', -1}, {'9', 'Z', 1},  {'Z', '9', -1}, {'a', 'd', -1},
        {'d', 'a', 1},  {'a', 'a', 0},  {'A', 'a', -1}, {'0', '4', -1}, {'$', 'a', -1},
        {'a', '$', 1},  {0x80, 'a', 1}, {'a', 0xFF, -1}, {0x80, 0xFF, -1}, {0xE9, '1', 1},
        {' ', 'a', -1}, {0x01, ' ', -1}, {0x7F, 0x80, -1},
    };
    for (const Case& row : cases) {
        // to_string prints the codes as numbers, which keeps rows with unprintable codes readable
        // in a failure.
        SCOPED_TRACE(std::to_string(row.a) + " vs " + std::to_string(row.b));
        EXPECT_EQ(compare_codes(row.a, row.b), row.expected);
    }
}

}  // namespace
}  // namespace vellumin
