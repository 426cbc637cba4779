// Walking the node list through the record's cursor: first and next node, next
// field head, next subfield of the current field, and lookup by tag and code
// with a key that the record remembers for find_next.
#include <cstring>

#include "marc/marc.h"

namespace vellumin {
namespace {

inline constexpr std::uint8_t BLANK = 0x20;

// A key with a blank code names field heads, not subfields coded blank.
bool matches_key(const MarcRecord& record, const FieldNode& node) {
    return std::memcmp(node.tag, record.find_tag, 3) == 0 && node.code == record.find_code &&
           node.field_head == (record.find_code == BLANK);
}

FieldNode* find_from(MarcRecord& record, FieldNode* node) {
    while (node != nullptr && !matches_key(record, *node)) node = node->next.get();
    record.cursor = node;
    return node;
}

}  // namespace

FieldNode* first_node(MarcRecord& record) {
    record.cursor = record.first.get();
    return record.cursor;
}

FieldNode* next_node(MarcRecord& record) {
    if (record.cursor == nullptr) return nullptr;
    record.cursor = record.cursor->next.get();
    return record.cursor;
}

FieldNode* next_field(MarcRecord& record) {
    if (record.cursor == nullptr) return nullptr;
    FieldNode* node = record.cursor->next.get();
    while (node != nullptr && !node->field_head) node = node->next.get();
    record.cursor = node;
    return node;
}

FieldNode* next_subfield(MarcRecord& record) {
    if (record.cursor == nullptr) return nullptr;
    record.cursor = record.cursor->next.get();
    if (record.cursor == nullptr || record.cursor->field_head) return nullptr;
    return record.cursor;
}

FieldNode* find_node(MarcRecord& record, const char* key) {
    if (key == nullptr) key = "";
    // The tag is what the key has of its first three characters; a shorter key
    // leaves zero bytes in find_tag and matches no node.
    const std::size_t length = strnlen(key, 4);
    std::memset(record.find_tag, 0, sizeof record.find_tag);
    std::memcpy(record.find_tag, key, length < 3 ? length : 3);
    record.find_code = length >= 4 ? static_cast<std::uint8_t>(key[3]) : BLANK;
    return find_from(record, record.first.get());
}

FieldNode* find_next(MarcRecord& record) {
    if (record.find_tag[0] == '\0') return nullptr;
    if (record.cursor == nullptr) return nullptr;
    return find_from(record, record.cursor->next.get());
}

}  // namespace vellumin
