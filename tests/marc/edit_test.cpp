// Editing at the cursor, rebuilding the ISO 2709 image, and the text dump. The
// rebuilt images are compared with images made by the test's own builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "marc/marc.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

// Loads, checks and parses in the order the library needs, since parsing relies on a directory
// that passed. The check uses EXPECT because ASSERT returns without a value and cannot stand in a
// function that returns one.
std::unique_ptr<MarcRecord> parsed(const std::string& bytes, MarcFormat format = MarcFormat::Usmarc) {
    auto record = record_new(format);
    load_raw(*record, bytes);
    EXPECT_EQ(check_record(*record), CheckResult::Ok);
    parse_record(*record);
    return record;
}

// Building replaces the record's image, so the bytes returned are the new ones and not those that
// were loaded.
std::string rebuilt(MarcRecord& record) {
    build_record(record);
    return raw_bytes(record);
}

// The text comes back through a temporary file because dump_record writes to a FILE. The rewind
// between writing and reading is required by the C library as well as needed to start at the first
// byte.
std::string dump_text(MarcRecord& record) {
    std::FILE* file = std::tmpfile();
    // This text matches no expected dump, so a missing file fails the comparison with its cause in
    // view.
    if (file == nullptr) return "<no temporary file>";
    dump_record(record, file);
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST(BuildRecord, EmptyListGivesTwentySixBytes) {
    auto record = record_new(MarcFormat::Usmarc);
    const std::string image = rebuilt(*record);
    // The leader's 24 bytes and two terminators make 26, written as 00026. The base address is
    // 00025, just after the directory terminator, which here directly follows the leader.
    EXPECT_EQ(image, std::string("00026nam  22000257  4500") + FT + RT);
    EXPECT_EQ(record->raw_size, 26u);
    // One zero byte stands behind the image and is not counted in raw_size.
    EXPECT_EQ(record->raw[26], 0);
    // A build that succeeds does not promise a record that passes: with no fields the directory
    // has length 0.
    EXPECT_EQ(check_record(*record), CheckResult::BadDirectoryLength);
}

TEST(BuildRecord, WellFormedOrderedRecordsComeBackByteForByte) {
    struct Case {
        const char* name;
        MarcFormat format;
        std::vector<Field> fields;
    };
    // What already stands in order must not be moved. Letters come before digits and capitals
    // before small letters, and the two $a keep their order. In the UNIMARC row $1 stays ahead of
    // $a, though a digit would otherwise sort after a letter.
    const Case cases[] = {
        {"control and data fields", MarcFormat::Usmarc,
         {control_field("001", "12345"), control_field("008", "880101s1988"),
          data_field("245", "10", {{'a', "Title"}, {'b', "rest"}, {'c', "by"}}),
          data_field("650", " 0", {{'a', "A"}, {'x', "X"}}), data_field("650", " 0", {{'a', "B"}})}},
        {"empty subfield and empty control field", MarcFormat::Usmarc,
         {control_field("005", ""), data_field("500", "  ", {{'a', ""}})}},
        {"UNIMARC embedded fields", MarcFormat::Unimarc,
         {data_field("200", "1 ", {{'a', "T"}}), data_field("461", " 0", {{'1', "001xyz"}, {'a', "B"}})}},
        {"codes upper, lower, digits", MarcFormat::Usmarc,
         {data_field("700", "1 ", {{'A', "u"}, {'a', "a"}, {'a', "b"}, {'0', "c"}, {'4', "d"}})}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The last four leader bytes depend on the format, and a byte-for-byte comparison needs
        // the source record to carry the ones that belong to it.
        const std::string entry_map = row.format == MarcFormat::Unimarc ? "45  " : "4500";
        const std::string bytes = iso2709(test_leader(entry_map), row.fields);
        auto record = parsed(bytes, row.format);
        EXPECT_EQ(record->record_length, bytes.size());
        EXPECT_EQ(rebuilt(*record), bytes);
        EXPECT_EQ(record->raw[record->raw_size], 0);
        EXPECT_EQ(record->cursor, nullptr);
    }
}

TEST(BuildRecord, OutOfOrderRecordsComeOutSorted) {
    struct Case {
        const char* name;
        std::vector<Field> stored;
        std::vector<Field> sorted;
    };
    // Stored holds the fields as read, sorted the order expected back. Codes c, 0, a come out as
    // a, c, 0: letters first, digits last. A blank code sorts before them all.
    const Case cases[] = {
        {"fields out of tag order",
         {data_field("245", "10", {{'a', "T"}}), control_field("001", "1"), data_field("100", "1 ", {{'a', "N"}})},
         {control_field("001", "1"), data_field("100", "1 ", {{'a', "N"}}), data_field("245", "10", {{'a', "T"}})}},
        {"subfields out of order",
         {data_field("245", "10", {{'c', "C"}, {'0', "Z"}, {'a', "A"}})},
         {data_field("245", "10", {{'a', "A"}, {'c', "C"}, {'0', "Z"}})}},
        {"a subfield coded blank is written back in its field, first by its code",
         {{"899", " " + std::string(1, SD) + "Rx" + std::string(1, SD) + " "}},
         {{"899", " " + std::string(1, SD) + " " + std::string(1, SD) + "Rx"}}},
        {"field without indicators gets two blanks",
         {data_field("245", "", {{'a', "T"}})}, {data_field("245", "  ", {{'a', "T"}})}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto record = parsed(iso2709(test_leader(), row.stored));
        const std::string expected = iso2709(test_leader(), row.sorted);
        EXPECT_EQ(rebuilt(*record), expected);
        // The length is compared with the expected image, not the stored one: the row without
        // indicators grows by two bytes.
        EXPECT_EQ(record->record_length, expected.size());
        EXPECT_EQ(check_record(*record), CheckResult::Ok);
    }
}

TEST(BuildRecord, FortyThousandByteRecordKeepsItsLengthDigits) {
    // Each field costs its text and 13 bytes, 12 for the entry and 1 for the terminator, and the
    // empty record 26. The first four texts add up to 31000, which leaves 40000 - 31000 - 26 - 65
    // = 8909 for the last. The total is above 32767, so it does not fit a signed 16-bit number.
    const std::string bytes = iso2709(test_leader(), {control_field("001", std::string(4000, 'a')),
                                                      control_field("002", std::string(9000, 'b')),
                                                      control_field("003", std::string(9000, 'c')),
                                                      control_field("004", std::string(9000, 'd')),
                                                      control_field("005", std::string(40000 - 31000 - 26 - 65, 'e'))});
    ASSERT_EQ(bytes.size(), 40000u);
    auto record = parsed(bytes);
    const std::string image = rebuilt(*record);
    EXPECT_EQ(image.substr(0, 5), "40000");
    EXPECT_EQ(image, bytes);
}

TEST(BuildRecord, FieldLengthsUpToNineThousandNineHundredNinetyNine) {
    // 9998 bytes of data and the terminator: the longest field four digits hold.
    auto record = record_new(MarcFormat::Usmarc);
    add_node(*record, "001", std::string(9998, 'x').c_str());
    build_record(*record);
    ASSERT_NE(record->raw, nullptr);
    // The one entry reads as tag 001, length 9999, start 00000.
    EXPECT_EQ(raw_bytes(*record).substr(24, 12), "001999900000");
    EXPECT_EQ(check_record(*record), CheckResult::Ok);

    // One byte more, here through a subfield: no image is made.
    add_node(*record, "001a", "");
    // The subfield adds 2 bytes for its delimiter and code. add_node accepts it although the field
    // now needs 9998 + 2 + 1 = 10001 bytes: the limit of a single field shows only at the build.
    EXPECT_EQ(record->record_length, 26 + 9998 + 13 + 2);
    build_record(*record);
    // The image from the earlier build must go as well, or a caller could write out bytes that no
    // longer match the list.
    EXPECT_EQ(record->raw, nullptr);
    EXPECT_EQ(record->raw_size, 0u);
    EXPECT_EQ(check_record(*record), CheckResult::NoRecord);
    // The text is "001 " with the 9998 x's, the separator " | " and "001$a ", so both nodes are
    // still there.
    EXPECT_EQ(describe_list(*record).size(), 4u + 9998u + 3u + 6u);  // the list is kept
}

// add_node keeps a list within 99999 bytes; texts changed directly can pass it.
TEST(BuildRecord, ImageLongerThanFiveLengthDigitsCanStateIsNotMade) {
    auto record = record_new(MarcFormat::Usmarc);
    const std::string field(9000, 'x');
    for (int i = 0; i < 11; ++i) ASSERT_NE(add_node(*record, "500", field.c_str()), nullptr);
    FieldNode* last = add_node(*record, "600", "x");
    ASSERT_NE(last, nullptr);
    build_record(*record);
    ASSERT_NE(record->raw, nullptr);
    // 26 + 99143 + 14 = 99183 bytes, still within five digits.
    EXPECT_EQ(record->raw_size, 26u + 11u * 9013u + 14u);
    EXPECT_EQ(check_record(*record), CheckResult::Ok);
    // Assigning the text directly leaves record_length as it was, so the build has to measure the
    // list itself. The image would be 99183 + 4999 = 104182 bytes.
    last->text.assign(5000, 'y');
    build_record(*record);
    EXPECT_EQ(record->raw, nullptr);
    EXPECT_EQ(record->raw_size, 0u);
}

TEST(BuildRecord, ListStartingWithSubfieldMakesNoImage) {
    // After the head is deleted no field precedes the two subfields, so there is nothing to write
    // them into.
    auto record = parsed(iso2709(test_leader(), {data_field("245", "10", {{'a', "T"}, {'b', "S"}})}));
    first_node(*record);
    delete_node(*record);  // the head goes, its subfields stay first
    EXPECT_EQ(describe_list(*record), "245$a T | 245$b S");
    build_record(*record);
    EXPECT_EQ(record->raw, nullptr);
    EXPECT_EQ(check_record(*record), CheckResult::NoRecord);
    TempFile out;
    ByteStream stream;
    ASSERT_TRUE(stream.open(out.path(), ByteStream::Mode::WriteTruncate));
    // With no image to write, write_record reports false and must leave the file empty.
    EXPECT_FALSE(write_record(*record, stream));
    // Closed before the contents are read, so bytes still held in a buffer cannot be missed.
    stream.close();
    EXPECT_EQ(out.contents(), "");
}

TEST(BuildRecord, SubfieldsOfDeletedHeadJoinTheFieldBefore) {
    auto record = parsed(iso2709(test_leader(), {data_field("100", "1 ", {{'a', "N"}}),
                                                 data_field("245", "10", {{'a', "T"}, {'b', "S"}})}));
    // find_node sets the cursor, and delete_node works on whatever the cursor points to.
    find_node(*record, "245");
    delete_node(*record);
    // The build goes by position in the list: subfields belong to the nearest head before them,
    // whatever field they were read from. Here that is 100, which ends up with two $a.
    const std::string expected = iso2709(test_leader(), {data_field("100", "1 ", {{'a', "N"}, {'a', "T"}, {'b', "S"}})});
    EXPECT_EQ(rebuilt(*record), expected);
    EXPECT_EQ(record->record_length, expected.size());
    EXPECT_EQ(check_record(*record), CheckResult::Ok);
}

TEST(BuildRecord, ResynchronisesCountsWithTheList) {
    auto record = record_new(MarcFormat::Usmarc);
    add_node(*record, "245", "10");
    add_node(*record, "245a", "T");
    // The counted length is now out of date: 26 + 15 + 3 = 44 for the old text, against 53 with
    // the 11 characters of the new one. The build must correct it.
    record->first->text = "10 and more";  // changed behind the library's back
    const std::string image = rebuilt(*record);
    // The expected image starts from the record's own leader because this record came from
    // record_new, not from test_leader().
    EXPECT_EQ(image, iso2709(std::string(record->leader), {data_field("245", "10 and more", {{'a', "T"}})}));
    EXPECT_EQ(record->record_length, image.size());
    // Only heads count as fields; the subfield node does not.
    EXPECT_EQ(record->field_count, 1);
}

TEST(DeleteNode, OnlyNodeLeavesEmptyRecord) {
    auto record = record_new(MarcFormat::Usmarc);
    add_node(*record, "001", "x");
    first_node(*record);
    // The return value is the node that follows, so null here means the end of the list and not a
    // refusal.
    EXPECT_EQ(delete_node(*record), nullptr);
    EXPECT_EQ(record->first, nullptr);
    EXPECT_EQ(record->cursor, nullptr);
    EXPECT_EQ(record->record_length, 26);
    EXPECT_EQ(record->field_count, 0);
    EXPECT_EQ(delete_node(*record), nullptr);  // cursor none: nothing happens
}

TEST(DeleteNode, HeadLeavesItsSubfieldsAndLowersCounts) {
    auto record = parsed(iso2709(test_leader(), {control_field("001", "x"),
                                                 data_field("245", "10", {{'a', "T"}, {'b', "S"}})}));
    const std::uint32_t length = record->record_length;
    FieldNode* head = find_node(*record, "245");
    ASSERT_NE(head, nullptr);
    FieldNode* next = delete_node(*record);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->code, 'a');
    EXPECT_EQ(record->cursor, next);
    EXPECT_EQ(record->field_count, 1);
    // A head is worth its text, its 12-byte entry and its terminator, here 2 + 13 = 15 bytes.
    EXPECT_EQ(record->record_length, length - (2 + 13));
    EXPECT_EQ(describe_list(*record), "001 x | 245$a T | 245$b S");
    EXPECT_TRUE(links_consistent(*record));
    // Deleting a subfield lowers the length by its text and 2; a whole field
    // goes by deleting on while the cursor is on a subfield node.
    while (record->cursor != nullptr && !record->cursor->field_head) delete_node(*record);
    // The loop stops at the next head or at the end of the list, because each deletion moves the
    // cursor on to the following node.
    EXPECT_EQ(describe_list(*record), "001 x");
    EXPECT_EQ(record->record_length, 26 + 1 + 13);
}

TEST(ReplaceNodeText, AdjustsLengthAndReturnsNewLength) {
    auto record = parsed(iso2709(test_leader(), {data_field("245", "10", {{'a', "Title"}})}));
    const std::uint32_t length = record->record_length;
    find_node(*record, "245a");
    // The return value is the length of the new text, while the record's length moves by the
    // difference, 8 - 5 = 3.
    EXPECT_EQ(replace_node_text(*record, "New text"), 8);
    EXPECT_EQ(record->record_length, length + 3);
    EXPECT_EQ(record->cursor->text, "New text");
    EXPECT_EQ(rebuilt(*record), iso2709(std::string(record->leader), {data_field("245", "10", {{'a', "New text"}})}));
}

TEST(ReplaceNodeText, RefusalsKeepOldText) {
    auto record = record_new(MarcFormat::Usmarc);
    EXPECT_EQ(replace_node_text(*record, "x"), 0);  // no cursor
    add_node(*record, "500", "old");
    const std::uint32_t length = record->record_length;
    // The old text's 3 bytes are given back first. A text of MAX_IMAGE_LENGTH - length + 4
    // therefore ends at length - 3 + that, one byte over the limit, and the one below with + 3
    // lands exactly on it.
    const std::string too_long(MAX_IMAGE_LENGTH - length + 4, 'x');
    EXPECT_EQ(replace_node_text(*record, too_long.c_str()), 0);
    EXPECT_EQ(record->cursor->text, "old");
    EXPECT_EQ(record->record_length, length);
    const std::string fits(MAX_IMAGE_LENGTH - length + 3, 'x');
    EXPECT_EQ(replace_node_text(*record, fits.c_str()), fits.size());
    EXPECT_EQ(record->record_length, MAX_IMAGE_LENGTH);
    // A null text empties the node. The result is 0 as for a refusal, so the node itself must be
    // looked at to tell the two apart.
    EXPECT_EQ(replace_node_text(*record, nullptr), 0);
    EXPECT_EQ(record->cursor->text, "");
    EXPECT_EQ(record->record_length, 26 + 13);
}

TEST(CopyNodeText, CopyOutlivesChangesToTheNode) {
    auto record = record_new(MarcFormat::Usmarc);
    // Without a cursor there is no text to copy, and the result is null rather than an empty
    // string.
    EXPECT_EQ(copy_node_text(*record), nullptr);
    add_node(*record, "245", "10");
    add_node(*record, "245a", "Title");
    // The caller owns the copy, which is why it must hold through both a new text and the deletion
    // of the node.
    std::unique_ptr<char[]> copy = copy_node_text(*record);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "Title");
    replace_node_text(*record, "Other");
    EXPECT_STREQ(copy.get(), "Title");
    delete_node(*record);
    EXPECT_STREQ(copy.get(), "Title");
}

TEST(DumpRecord, LinesLineUpInTheirColumns) {
    auto record = parsed(iso2709(test_leader(), {control_field("001", "12345"), control_field("500", "  "),
                                                 data_field("245", "10", {{'a', "Title"}, {'c', "by"}}),
                                                 data_field("650", " 0", {{'a', "Topic"}})}));
    // Copied before the dump, since the expected lines contain the leader as it stands after
    // parsing.
    const std::string leader = record->leader;
    FieldNode* const at = find_node(*record, "245c");
    // Text starts in column 10, after the tag, the indicators and the code. A field without
    // subfields has its whole text there, so 500 shows its two blanks at the end of the line. 500
    // was stored before 245 but comes after it, with no build in between: the parsed list is
    // already in tag order.
    EXPECT_EQ(dump_text(*record), "******\n"
                                  "ldr      " + leader + "\n"
                                  "001      12345\n"
                                  "245 10 a Title\n"
                                  "       c by\n"
                                  "500        \n"
                                  "650  0 a Topic\n");
    EXPECT_EQ(record->cursor, at);  // the dump only reads the list
}

TEST(DumpRecord, EmptyRecordAndHeadFollowedByHead) {
    auto record = record_new(MarcFormat::Usmarc);
    // A new leader has blanks where the length and the base address go; the digits appear only
    // with a build.
    EXPECT_EQ(dump_text(*record), "******\nldr           nam  22     7  4500\n");
    add_node(*record, "245", "10");
    add_node(*record, "650", " 0");
    add_node(*record, "650a", "x");
    // A head with no subfield behind it prints its text in the text column, even when that text is
    // only indicators. The next head must start a line of its own.
    EXPECT_EQ(dump_text(*record), "******\nldr           nam  22     7  4500\n"
                                  "245      10\n"
                                  "650  0 a x\n");
    dump_record(*record, nullptr);  // no file: nothing happens
}

TEST(DumpRecord, ListStartingWithSubfieldStaysInBounds) {
    auto record = record_new(MarcFormat::Usmarc);
    add_node(*record, "245", "10");
    add_node(*record, "245a", "T");
    add_node(*record, "245b", "S");
    first_node(*record);
    delete_node(*record);
    // The first node has no head before it, so it is printed as one: its text "T" fills the two
    // indicator columns, padded on the left, and its code is not shown. The next subfield follows
    // on the same line.
    EXPECT_EQ(dump_text(*record), "******\nldr           nam  22     7  4500\n"
                                  "245  T b S\n");
}

}  // namespace
}  // namespace vellumin
