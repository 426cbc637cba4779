// Parsing a checked raw image into the node list, and add_node, the one way a
// node enters the list: in tag order, after earlier fields of its tag, with the
// subfields of a field ordered by compare_codes, and with record_length and
// field_count kept in step. The raw image is only read here, never changed.
#include <algorithm>
#include <cstring>
#include <new>

#include "marc/iso2709.h"
#include "marc/marc.h"
#include "marc/record_internal.h"

namespace vellumin {
namespace {

using namespace iso2709;

inline constexpr std::uint8_t BLANK = 0x20;
inline constexpr std::uint8_t NO_CODE = 0x00;  // key without a fourth character
inline constexpr std::uint8_t EMBEDDED_FIELDS_CODE = '1';  // UNIMARC/RUSMARC linking subfield
inline constexpr const char* LEADER_KEY = "ldr";

bool is_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Three tag characters compared as unsigned bytes.
int compare_tags(const char* a, const char* b) {
    for (int i = 0; i < 3; ++i) {
        const auto ua = static_cast<std::uint8_t>(a[i]);
        const auto ub = static_cast<std::uint8_t>(b[i]);
        if (ua != ub) return ua < ub ? -1 : 1;
    }
    return 0;
}

// The node after which a new node with this tag and code belongs, or none for
// the front of the list. The list is in tag order, so the place can be found by
// walking from any node; starting from the cursor (the node added last while
// parsing) makes a record whose fields arrive in order cost one step a node.
FieldNode* insertion_point(const MarcRecord& record, const char* tag, std::uint8_t code) {
    FieldNode* node = record.cursor != nullptr ? record.cursor : record.first.get();
    if (node == nullptr) return nullptr;
    // prev: the last node whose tag is not greater than the new tag.
    if (compare_tags(tag, node->tag) < 0) {
        while (node != nullptr && compare_tags(tag, node->tag) < 0) node = node->prev;
    } else {
        while (node->next && compare_tags(tag, node->next->tag) >= 0) node = node->next.get();
    }
    FieldNode* prev = node;
    if (code == BLANK || record.sort_subfields != 1) return prev;
    // A subfield follows the last node of its tag whose code is not greater.
    for (FieldNode* n = prev; n != nullptr && compare_tags(tag, n->tag) == 0; n = n->prev) {
        if (compare_codes(code, n->code) >= 0) return n;
    }
    return prev;
}

void link_after(MarcRecord& record, FieldNode* after, std::unique_ptr<FieldNode> node) {
    std::unique_ptr<FieldNode>& slot = after != nullptr ? after->next : record.first;
    node->prev = after;
    node->next = std::move(slot);
    if (node->next) node->next->prev = node.get();
    slot = std::move(node);
}

// Length of a piece as the zero-terminated text it would be: up to its first zero byte.
std::size_t text_length(const std::uint8_t* bytes, std::size_t count) {
    const void* zero = std::memchr(bytes, 0, count);
    return zero == nullptr ? count : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes);
}

struct FieldWalk {
    MarcRecord& record;
    const std::uint8_t* raw;
    std::size_t size;
    bool embedded_formats;

    void add_piece(const char* tag, std::uint8_t key_code, std::size_t from, std::size_t to,
                   bool before_delimiter) {
        const std::size_t count = from < to ? to - from : 0;
        const std::size_t length = count > 0 ? text_length(raw + from, count) : 0;
        const std::uint8_t code = key_code == NO_CODE ? BLANK : key_code;
        const auto* text = reinterpret_cast<const char*>(raw + from);
        if (before_delimiter && length == 0 && key_code == NO_CODE) {
            detail::insert_node(record, tag, code, BLANK_INDICATORS, std::strlen(BLANK_INDICATORS));
        } else {
            detail::insert_node(record, tag, code, text, length);
        }
    }

    // The index of the first byte equal to value in [from, to), or to.
    std::size_t find(std::uint8_t value, std::size_t from, std::size_t to) const {
        if (from >= to) return to;
        const void* hit = std::memchr(raw + from, value, to - from);
        return hit == nullptr ? to : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - raw);
    }

    // One field from index start to its first field terminator. The walk never
    // passes the end of the image: a field that reaches it ends there.
    void walk(const char* tag, std::size_t start) {
        const std::uint8_t terminator = record.field_terminator;
        const std::size_t end = find(terminator, std::min(start, size), size);
        std::uint8_t key_code = NO_CODE;
        std::size_t piece = start;
        // After an embedded-fields code the rest of the field is one piece.
        bool embedded = false;
        while (!embedded) {
            const std::size_t at = find(record.subfield_delimiter, piece, end);
            if (at >= end) break;
            add_piece(tag, key_code, piece, at, true);
            // A delimiter with no code before the terminator (or the image end)
            // opens no subfield: the field ends with the piece in front of it.
            if (at + 1 >= size || raw[at + 1] == terminator) return;
            key_code = raw[at + 1];
            if (key_code == EMBEDDED_FIELDS_CODE && embedded_formats) embedded = true;
            piece = at + 2;
        }
        add_piece(tag, key_code, piece, end, false);
    }
};

}  // namespace

namespace detail {

void set_leader(MarcRecord& record, const char* text, std::size_t length) {
    if (length >= static_cast<std::size_t>(LEADER_LENGTH)) {
        std::memcpy(record.leader, text, LEADER_LENGTH);
    } else {
        std::memset(record.leader, ' ', LEADER_LENGTH);
        std::memcpy(record.leader, text, length);
    }
    record.leader[LEADER_LENGTH] = '\0';
}

FieldNode* insert_node(MarcRecord& record, const char* tag, std::uint8_t code, const char* text,
                       std::size_t length) {
    const std::size_t grows = length + (code == BLANK ? HEAD_OVERHEAD : SUBFIELD_OVERHEAD);
    // record_length must go on describing the image: a node that would take it
    // past MAX_IMAGE_LENGTH bytes is refused and the list stays as it was.
    if (length > MAX_IMAGE_LENGTH || record.record_length + grows > MAX_IMAGE_LENGTH) {
        record.cursor = nullptr;
        return nullptr;
    }
    std::unique_ptr<FieldNode> node;
    try {
        node = std::make_unique<FieldNode>();
        node->text.assign(text, length);
    } catch (const std::bad_alloc&) {
        record.cursor = nullptr;  // no room: nothing added, nothing counted
        return nullptr;
    }
    std::memcpy(node->tag, tag, 3);
    node->tag[3] = '\0';
    node->code = code;
    FieldNode* added = node.get();
    link_after(record, insertion_point(record, tag, code), std::move(node));
    record.record_length = static_cast<std::uint32_t>(record.record_length + grows);
    if (code == BLANK) ++record.field_count;
    record.cursor = added;
    return added;
}

}  // namespace detail

int compare_codes(std::uint8_t a, std::uint8_t b) {
    if (is_digit(a) && is_letter(b)) return 1;
    if (is_letter(a) && is_digit(b)) return -1;
    const auto sa = static_cast<std::int8_t>(a);
    const auto sb = static_cast<std::int8_t>(b);
    if (sa < sb) return -1;
    if (sa > sb) return 1;
    return 0;
}

FieldNode* add_node(MarcRecord& record, const char* key, const char* text) {
    // A key needs its three tag characters; a shorter one names nothing.
    if (key == nullptr || strnlen(key, 3) < 3) {
        record.cursor = nullptr;
        return nullptr;
    }
    if (text == nullptr) text = "";
    const std::size_t length = std::strlen(text);
    if (std::memcmp(key, LEADER_KEY, 3) == 0) {
        detail::set_leader(record, text, length);
        record.cursor = nullptr;
        return nullptr;
    }
    const auto fourth = static_cast<std::uint8_t>(key[3]);
    const std::uint8_t code = fourth == 0 ? BLANK : fourth;
    return detail::insert_node(record, key, code, text, length);
}

void parse_record(MarcRecord& record) {
    if (!record.raw) return;
    const std::uint8_t* raw = record.raw.get();
    const std::size_t size = record.raw_size;

    // The leader, as a text that ends at its first zero byte.
    char leader[LEADER_LENGTH + 1];
    const std::size_t leader_bytes = std::min<std::size_t>(size, LEADER_LENGTH);
    std::memcpy(leader, raw, leader_bytes);
    leader[leader_bytes] = '\0';
    add_node(record, LEADER_KEY, leader);

    const std::size_t base =
        size >= BASE_OFFSET + NUMBER_DIGITS ? decimal_value_capped(raw + BASE_OFFSET, NUMBER_DIGITS) : 0;

    // Directory entries: the bytes from 24 up to the first field terminator.
    std::size_t directory = 0;
    if (size > static_cast<std::size_t>(LEADER_LENGTH)) {
        const std::uint8_t* from = raw + LEADER_LENGTH;
        const void* end = std::memchr(from, record.field_terminator, size - LEADER_LENGTH);
        directory = end == nullptr ? size - LEADER_LENGTH
                                   : static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - from);
    }
    const std::size_t entries = directory / DIRECTORY_ENTRY_LENGTH;

    record.record_length = EMPTY_RECORD_LENGTH;
    FieldWalk walk{record, raw, size,
                   record.format == FORMAT_UNIMARC || record.format == FORMAT_RUSMARC};
    for (std::size_t e = 0; e < entries; ++e) {
        const std::uint8_t* entry = raw + LEADER_LENGTH + e * DIRECTORY_ENTRY_LENGTH;
        char tag[4] = {static_cast<char>(entry[0]), static_cast<char>(entry[1]),
                       static_cast<char>(entry[2]), '\0'};
        const std::size_t start = decimal_value_capped(entry + ENTRY_START_OFFSET, NUMBER_DIGITS);
        walk.walk(tag, base + start);
    }
}

}  // namespace vellumin
