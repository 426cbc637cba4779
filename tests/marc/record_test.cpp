// The record object: creation per format, the leader templates, clearing and
// freeing, and the length bookkeeping that ties record_length and field_count
// to the node list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "marc/marc.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

TEST(RecordObject, NewRefusesFormatsOutsideOneToThree) {
    // Zero and the values just outside the range at either end give a null pointer, so a caller
    // has to test the result before using it.
    for (MarcFormat format : {MarcFormat::Unknown, MarcFormat{4}, MarcFormat{-1}}) {
        SCOPED_TRACE(format_index(format));
        EXPECT_EQ(record_new(format), nullptr);
    }
}

TEST(RecordObject, NewHoldsTemplateAndEmptyState) {
    struct Case {
        MarcFormat format;
        const char* leader;
    };
    // Each template is 24 characters long and ends in the four-character entry map. Besides that
    // map, the USMARC one differs from the others by the '7' at offset 17.
    const Case cases[] = {
        {MarcFormat::Usmarc, "     nam  22     7  4500"},
        {MarcFormat::Unimarc, "     nam  22        45  "},
        {MarcFormat::Rusmarc, "     nam  22        450 "},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.leader);
        auto record = record_new(row.format);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record_format(*record), row.format);
        EXPECT_STREQ(record->leader, row.leader);
        // Even an empty record counts 24 leader bytes, the field terminator that closes the
        // directory and the record terminator: 24 + 1 + 1 = 26.
        EXPECT_EQ(record->record_length, 26);
        EXPECT_EQ(record->field_count, 0);
        EXPECT_TRUE(record->sort_subfields);
        EXPECT_EQ(record->record_terminator, 0x1D);
        EXPECT_EQ(record->field_terminator, 0x1E);
        EXPECT_EQ(record->subfield_delimiter, 0x1F);
        EXPECT_EQ(record->raw, nullptr);
        EXPECT_EQ(record->find_tag[0], '\0');
        EXPECT_EQ(record->find_code, ' ');
        EXPECT_EQ(record->cursor, nullptr);
        EXPECT_EQ(record->first, nullptr);
    }
}

TEST(RecordObject, ClearOfParsedRecordRestoresEmptyStateTwiceAlike) {
    auto record = record_new(MarcFormat::Unimarc);
    load_raw(*record, iso2709(test_leader("45  "), {control_field("001", "abc"),
                                                    data_field("200", "1 ", {{'a', "Title"}})}));
    ASSERT_EQ(check_record(*record), CheckResult::Ok);
    parse_record(*record);
    ASSERT_NE(record->first, nullptr);
    ASSERT_NE(std::string(record->leader), LEADER_TEMPLATES[format_index(MarcFormat::Unimarc)]);
    // The search comes before the clearing so that cursor, find_tag and find_code are checked on a
    // record that has been searched, not on one fresh from record_new.
    find_node(*record, "200a");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        record_clear(*record);
        EXPECT_EQ(record->first, nullptr);
        EXPECT_EQ(record->cursor, nullptr);
        EXPECT_EQ(record->raw, nullptr);
        EXPECT_EQ(record->raw_size, 0u);
        EXPECT_STREQ(record->leader, "     nam  22        45  ");
        EXPECT_EQ(record->record_length, 26);
        EXPECT_EQ(record->field_count, 0);
        EXPECT_EQ(record->find_tag[0], '\0');
        EXPECT_EQ(record->find_code, ' ');
        EXPECT_EQ(record_format(*record), MarcFormat::Unimarc);
        EXPECT_TRUE(record->sort_subfields);
    }
    EXPECT_EQ(find_next(*record), nullptr);
}

TEST(RecordObject, ClearKeepsLeaderOfUnknownFormat) {
    MarcRecord record;  // format 0: no template to go back to
    // The copy fills 24 characters and no terminator, so the string comparison below also relies
    // on the byte after them being zero from construction.
    std::memcpy(record.leader, "abcdefghijklmnopqrstuvwx", 24);
    add_node(record, "001", "x");
    record_clear(record);
    EXPECT_STREQ(record.leader, "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(record.first, nullptr);
    EXPECT_EQ(record.record_length, 26);
}

TEST(RecordObject, FreeReleasesAndResetsPointer) {
    auto record = record_new(MarcFormat::Usmarc);
    add_node(*record, "245", "10");
    add_node(*record, "245a", "Title");
    record_free(record);
    EXPECT_EQ(record, nullptr);
    record_free(record);  // a second free of none does nothing
    EXPECT_EQ(record, nullptr);
}

TEST(RecordObject, LengthEquationMatchesImageOfOneField) {
    auto record = record_new(MarcFormat::Usmarc);
    add_node(*record, "245", "10");
    add_node(*record, "245a", "Title");
    // The field costs 2 indicators plus 13 bytes of framing (a 12-byte directory entry and its
    // field terminator). The subfield costs 5 data bytes plus its delimiter and code.
    EXPECT_EQ(record->record_length, 26 + (2 + 13) + (5 + 2));
    EXPECT_EQ(record->record_length, 48);
    // Two nodes make one field: the subfield node adds to record_length but not to field_count.
    EXPECT_EQ(record->field_count, 1);
    const std::string image = iso2709(test_leader(), {data_field("245", "10", {{'a', "Title"}})});
    EXPECT_EQ(image.size(), 48u);
    build_record(*record);
    EXPECT_EQ(record->raw_size, 48u);
}

// Tearing down a list of many nodes must not recurse once per node: chains of
// 300000 nodes (more than add_node would ever link) go through record_free and
// through the destructor.
void chain_nodes(MarcRecord& record, int count) {
    // The record must start with an empty list, because the first pass assigns record.first. Nodes
    // are linked by hand, so record_length and field_count do not follow.
    FieldNode* tail = nullptr;
    for (int i = 0; i < count; ++i) {
        auto node = std::make_unique<FieldNode>();
        node->prev = tail;
        // The plain pointer is taken before the move, since node is null afterwards. Ownership
        // runs forward through first and next, while prev merely points back.
        FieldNode* added = node.get();
        (tail == nullptr ? record.first : tail->next) = std::move(node);
        tail = added;
    }
}

TEST(RecordObject, LongListsAreReleasedWithoutRecursion) {
    auto record = record_new(MarcFormat::Usmarc);
    chain_nodes(*record, 300000);
    record_free(record);
    EXPECT_EQ(record, nullptr);
    {
        // The inner block makes the destructor run inside this test. Running out of stack there
        // would end the whole test program instead of failing one expectation.
        MarcRecord local;
        chain_nodes(local, 300000);
    }
}

}  // namespace
}  // namespace vellumin
