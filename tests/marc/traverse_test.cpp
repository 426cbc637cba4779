// Walking the node list through the cursor and looking nodes up by tag and code.
#include <gtest/gtest.h>

#include <string>

#include "marc/marc.h"
#include "support/record_builder.h"

namespace vellumin {
namespace {

using namespace test;

// 001 c | 245 10 $a T $b S | 500 (no subfields) | 650 $a A1 | 650 $a A2 $x X
std::unique_ptr<MarcRecord> sample() {
    // The nodes come from the parse, so the raw bytes are loaded first. The 500 is built with
    // control_field so that its data is just the two blank indicators, which gives a head with no
    // subfields after it.
    auto record = record_new(MarcFormat::Usmarc);
    load_raw(*record, iso2709(test_leader(), {
                                                 control_field("001", "c"),
                                                 data_field("245", "10", {{'a', "T"}, {'b', "S"}}),
                                                 control_field("500", "  "),
                                                 data_field("650", " 0", {{'a', "A1"}}),
                                                 data_field("650", " 0", {{'a', "A2"}, {'x', "X"}}),
                                             }));
    parse_record(*record);
    return record;
}

// Prints a head as tag and text ("245 10") and a subfield with its code ("245$a T"). It decides by
// field_head, not by the code, so a subfield coded blank still shows its "$". A null node gives
// "none", so a miss can be compared like any other result.
std::string name(const FieldNode* node) {
    if (node == nullptr) return "none";
    std::string text = node->tag;
    if (!node->field_head) text += std::string("$") + static_cast<char>(node->code);
    return text + " " + node->text;
}

TEST(Traversal, EmptyRecordGivesNothingButKeepsFindKey) {
    auto record = record_new(MarcFormat::Usmarc);
    EXPECT_EQ(first_node(*record), nullptr);
    EXPECT_EQ(next_node(*record), nullptr);
    EXPECT_EQ(next_field(*record), nullptr);
    EXPECT_EQ(next_subfield(*record), nullptr);
    EXPECT_EQ(find_node(*record, "245a"), nullptr);
    // The key is stored even when the lookup fails: "245a" is split into the tag "245" and the
    // code 'a', which find_next then uses.
    EXPECT_STREQ(record->find_tag, "245");
    EXPECT_EQ(record->find_code, 'a');
    EXPECT_EQ(find_next(*record), nullptr);
}

TEST(Traversal, FieldsViewWalkVisitsEveryNodeOnce) {
    auto record = sample();
    std::string walk;
    for (FieldNode* node = first_node(*record); node != nullptr;) {
        walk += "[" + name(node) + "]";
        // Looks ahead instead of trying next_subfield: on a field without subfields that call
        // would already move the cursor to the next head, and next_field would then skip that
        // field. From 001 the next node is the 245 head, so next_field is right.
        if (node->next == nullptr || node->next->field_head) {
            node = next_field(*record);
            continue;
        }
        for (FieldNode* sub = next_subfield(*record); sub != nullptr; sub = next_subfield(*record)) {
            walk += "(" + name(sub) + ")";
        }
        // The null that ended the inner loop left the cursor on the following head, so that is the
        // next node to visit: after 245$b it is the 500. After the last field the cursor is null
        // and the walk ends.
        node = record->cursor;
    }
    EXPECT_EQ(walk,
              "[001 c][245 10](245$a T)(245$b S)[500   ][650  0](650$a A1)[650  0](650$a A2)(650$x X)");
}

TEST(Traversal, CursorMovesAsEachOperationSays) {
    auto record = sample();
    EXPECT_EQ(name(first_node(*record)), "001 c");
    EXPECT_EQ(name(next_subfield(*record)), "none");
    EXPECT_EQ(name(record->cursor), "245 10");
    EXPECT_EQ(name(next_subfield(*record)), "245$a T");
    // Called from 245$a, next_field passes over $b.
    EXPECT_EQ(name(next_field(*record)), "500   ");
    EXPECT_EQ(name(next_subfield(*record)), "none");
    EXPECT_EQ(name(record->cursor), "650  0");
    EXPECT_EQ(name(next_subfield(*record)), "650$a A1");
    // Last subfield of a field: none, cursor on the next head; next_field then
    // moves past that head to the field after it.
    EXPECT_EQ(name(next_subfield(*record)), "none");
    EXPECT_EQ(name(record->cursor), "650  0");
    // Both 650 heads print alike; the null here shows that the cursor stood on the second, the
    // last field.
    EXPECT_EQ(next_field(*record), nullptr);
    EXPECT_EQ(record->cursor, nullptr);
    EXPECT_EQ(next_node(*record), nullptr);
    EXPECT_EQ(next_subfield(*record), nullptr);
    EXPECT_EQ(next_field(*record), nullptr);
    // next_node goes one node at a time.
    first_node(*record);
    EXPECT_EQ(name(next_node(*record)), "245 10");
    EXPECT_EQ(name(next_node(*record)), "245$a T");
}

TEST(Lookup, FindNodeAndFindNextByTagAndCode) {
    auto record = sample();
    EXPECT_EQ(name(find_node(*record, "650a")), "650$a A1");
    EXPECT_EQ(name(find_next(*record)), "650$a A2");
    // A search that runs off the end leaves the cursor null, so repeating it finds nothing rather
    // than starting again from the top.
    EXPECT_EQ(find_next(*record), nullptr);
    EXPECT_EQ(record->cursor, nullptr);
    EXPECT_EQ(find_next(*record), nullptr);

    FieldNode* head = find_node(*record, "650");
    EXPECT_EQ(name(head), "650  0");
    FieldNode* second = find_next(*record);
    EXPECT_EQ(name(second), "650  0");
    // The two heads have the same name, so only the pointers tell them apart.
    EXPECT_NE(head, second);
    // A zero fourth byte and a three-character key both name a field head.
    EXPECT_EQ(find_node(*record, "650\0x"), head);
    // A key for a field head is stored with a blank as its code.
    EXPECT_EQ(record->find_code, ' ');
}

TEST(Lookup, LeaderAndShortKeysFindNothing) {
    auto record = sample();
    EXPECT_EQ(find_node(*record, "ldr"), nullptr);
    EXPECT_EQ(find_node(*record, "65"), nullptr);
    EXPECT_EQ(find_node(*record, "999"), nullptr);
    EXPECT_EQ(find_node(*record, nullptr), nullptr);
}

TEST(Lookup, FindNextWithoutKeyLeavesCursor) {
    auto record = sample();
    FieldNode* node = first_node(*record);
    EXPECT_EQ(find_next(*record), nullptr);
    // Without a key the cursor stays put, unlike a failed search with one, which leaves it null.
    EXPECT_EQ(record->cursor, node);
    find_node(*record, "245a");
    record_clear(*record);
    load_raw(*record, iso2709(test_leader(), {data_field("245", "10", {{'a', "T"}})}));
    parse_record(*record);
    node = first_node(*record);
    // The new record has a 245$a right after this head, so a key that outlived the clear would
    // have found it.
    EXPECT_EQ(find_next(*record), nullptr);  // clear emptied the key
    EXPECT_EQ(record->cursor, node);
}

TEST(Lookup, FindNextContinuesFromWhereverCursorStands) {
    auto record = sample();
    find_node(*record, "650a");
    first_node(*record);  // moved back by another operation
    // The search starts after the cursor, now on 001, so it meets A1 again instead of going on to
    // A2.
    EXPECT_EQ(name(find_next(*record)), "650$a A1");
}

// A subfield coded blank is walked as a subfield, and a key with a blank code
// still names the field heads only.
TEST(Lookup, ASubfieldCodedBlankIsNoFieldHead) {
    auto record = record_new(MarcFormat::Usmarc);
    load_raw(*record, iso2709(test_leader(), {{"020", "  " + std::string(1, SD) + " a159"},
                                              data_field("020", "  ", {{'a', "978"}})}));
    parse_record(*record);
    // Counts fields, not nodes: the two heads and their two subfields make four nodes.
    EXPECT_EQ(record->field_count, 2);
    EXPECT_EQ(name(find_node(*record, "020 ")), "020   ");
    EXPECT_EQ(name(find_next(*record)), "020   ");
    // Reaching 978 proves that find_next passed over the blank-coded subfield and stopped at the
    // second head.
    EXPECT_EQ(name(next_subfield(*record)), "020$a 978");
    EXPECT_EQ(find_next(*record), nullptr);
    // The failed search left the cursor null, so the walk has to be started again.
    first_node(*record);
    EXPECT_EQ(name(next_subfield(*record)), "020$  a159");
    EXPECT_EQ(next_subfield(*record), nullptr);  // at the next field's head
    first_node(*record);
    EXPECT_EQ(name(next_field(*record)), "020   ");
    EXPECT_EQ(name(next_subfield(*record)), "020$a 978");
}

}  // namespace
}  // namespace vellumin
