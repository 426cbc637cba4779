// Parsing a checked raw image into the node list, and add_node: a node enters
// the list in tag order, after earlier fields of its tag, a subfield among the
// subfields of its own field ordered by compare_codes (or, in stored order, at
// the list's end), with record_length and field_count kept in step. add_node walks to the place; the parse makes each
// field whole, sorts it and links it after the last node of its tag, so that a
// record's fields and codes in any order cost no walk. The raw image is only
// read here, never changed.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <vector>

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

// Where a subfield code stands when the codes of a field hold a digit, a letter
// and a code that compare_codes puts above the digit but below the letter (one
// of : ; < = > ? @ before any letter, [ \ ] ^ _ ` before a lower-case one):
// there compare_codes goes round in a circle, and these codes are ordered
// instead as the codes below '0', then the other codes up to 'z' in byte order,
// then the digits, then the codes above 'z'.
int circle_free_rank(std::uint8_t c) {
    if (c < '0') return c;
    if (is_digit(c)) return 0x100 + c;
    if (c <= 'z') return c;
    return 0x200 + c;
}

bool codes_go_round(const std::vector<std::unique_ptr<FieldNode>>& group) {
    bool digit = false, letter = false, lower = false, below_letters = false, below_lower = false;
    for (std::size_t i = 1; i < group.size(); ++i) {
        const std::uint8_t c = group[i]->code;
        digit = digit || is_digit(c);
        letter = letter || is_letter(c);
        lower = lower || (c >= 'a' && c <= 'z');
        below_letters = below_letters || (c > '9' && c < 'A');
        below_lower = below_lower || (c > 'Z' && c < 'a');
    }
    return digit && ((below_letters && letter) || (below_lower && lower));
}

// The node after which add_node puts a new node with this tag and code, or none
// for the front of the list. The list is in tag order, so the place can be found
// by walking from any node; starting from the cursor (the node added last) makes
// nodes added in order cost one step each. A subfield goes into the last field
// of its tag, after its last subfield whose code is not greater: the walk back
// stops at the field's head.
FieldNode* insertion_point(const MarcRecord& record, const char* tag, std::uint8_t code) {
    FieldNode* node = record.cursor != nullptr ? record.cursor : record.first.get();
    if (node == nullptr) return nullptr;
    if (record.order == NodeOrder::Stored) {
        while (node->next) node = node->next.get();
        return node;
    }
    // prev: the last node whose tag is not greater than the new tag.
    if (compare_tags(tag, node->tag) < 0) {
        while (node != nullptr && compare_tags(tag, node->tag) < 0) node = node->prev;
    } else {
        while (node->next && compare_tags(tag, node->next->tag) >= 0) node = node->next.get();
    }
    FieldNode* prev = node;
    if (code == BLANK || !record.sort_subfields) return prev;
    for (FieldNode* n = prev; n != nullptr && compare_tags(tag, n->tag) == 0; n = n->prev) {
        if (n->code == BLANK || compare_codes(code, n->code) >= 0) return n;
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

std::size_t growth_of(std::uint8_t code, std::size_t length) {
    return length + (code == BLANK ? HEAD_OVERHEAD : SUBFIELD_OVERHEAD);
}

// A node for the list, not yet in it: none when it would take record_length,
// with pending bytes of nodes made but not yet linked, past MAX_IMAGE_LENGTH,
// or when there is no memory for it.
std::unique_ptr<FieldNode> make_node(const MarcRecord& record, std::size_t pending, const char* tag,
                                     std::uint8_t code, const char* text, std::size_t length) {
    if (length > MAX_IMAGE_LENGTH || record.record_length + pending + growth_of(code, length) > MAX_IMAGE_LENGTH) {
        return nullptr;
    }
    std::unique_ptr<FieldNode> node;
    try {
        node = std::make_unique<FieldNode>();
        node->text.assign(text, length);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::memcpy(node->tag, tag, 3);
    node->tag[3] = '\0';
    node->code = code;
    return node;
}

// Links a made node and counts it.
FieldNode* link_counted(MarcRecord& record, FieldNode* after, std::unique_ptr<FieldNode> node) {
    FieldNode* added = node.get();
    const std::size_t grows = growth_of(node->code, node->text.size());
    link_after(record, after, std::move(node));
    record.record_length = static_cast<std::uint32_t>(record.record_length + grows);
    if (added->code == BLANK) ++record.field_count;
    return added;
}

// Length of a piece as the zero-terminated text it would be: up to its first zero byte.
std::size_t text_length(const std::uint8_t* bytes, std::size_t count) {
    const void* zero = std::memchr(bytes, 0, count);
    return zero == nullptr ? count : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes);
}

// One piece of a field: its code (a blank for the field's head) and its text.
struct Piece {
    std::uint8_t code;
    const char* text;
    std::size_t length;
};

// Tags compared as numbers: the three bytes, most significant first.
std::uint32_t tag_key(const char* tag) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[0])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[2]));
}

// Puts the fields of a parse into the list as add_node would put their pieces
// one by one, in time that grows with the record's size and the log of its
// field count, however the fields and codes arrive: each field is made whole,
// its subfields sorted, and linked after the last node of the greatest tag not
// above its own.
class ListMaker {
public:
    explicit ListMaker(MarcRecord& record) : record_(record) {
        for (FieldNode* node = record.first.get(); node != nullptr; node = node->next.get()) {
            last_of_tag_[tag_key(node->tag)] = node;
            last_ = node;
        }
    }

    // The pieces of one field in the order they stand. A piece with a blank code
    // after the first opens a field of its own, as add_node makes it a head.
    // Whether a node is refused for the length limit is decided in that order.
    // The subfields of a head that is refused are left out with it.
    void add_field(const char* tag, const std::vector<Piece>& pieces) {
        bool skipping = false;
        for (const Piece& piece : pieces) {
            if (piece.code == BLANK) {
                link_group(tag);
                skipping = false;
            } else if (skipping) {
                record_.cursor = nullptr;
                continue;
            }
            std::unique_ptr<FieldNode> node = make_node(record_, pending_, tag, piece.code, piece.text, piece.length);
            if (!node) {
                skipping = piece.code == BLANK;
                record_.cursor = nullptr;
                continue;
            }
            pending_ += growth_of(node->code, node->text.size());
            record_.cursor = node.get();
            group_.push_back(std::move(node));
        }
        link_group(tag);
    }

private:
    void link_group(const char* tag) {
        if (group_.empty()) return;
        if (record_.order == NodeOrder::Stored) {
            for (std::unique_ptr<FieldNode>& node : group_) last_ = link_counted(record_, last_, std::move(node));
            group_.clear();
            pending_ = 0;
            return;
        }
        if (record_.sort_subfields) sort_subfields();
        // The tag's entry first: a map node there is no memory for leaves the
        // whole group out, not the map behind the list.
        const auto entry = last_of_tag_.try_emplace(tag_key(tag), nullptr).first;
        FieldNode* after = entry->second;
        if (after == nullptr && entry != last_of_tag_.begin()) after = std::prev(entry)->second;
        for (std::unique_ptr<FieldNode>& node : group_) after = link_counted(record_, after, std::move(node));
        entry->second = after;
        group_.clear();
        pending_ = 0;
    }

    // The subfields after the head, stable: equal codes keep their order.
    void sort_subfields() {
        const auto by_code = [](const std::unique_ptr<FieldNode>& a, const std::unique_ptr<FieldNode>& b) {
            return compare_codes(a->code, b->code) < 0;
        };
        const auto by_rank = [](const std::unique_ptr<FieldNode>& a, const std::unique_ptr<FieldNode>& b) {
            return circle_free_rank(a->code) < circle_free_rank(b->code);
        };
        if (group_.size() <= 2) return;
        const auto subfields = group_.begin() + 1;
        if (codes_go_round(group_)) {
            if (!std::is_sorted(subfields, group_.end(), by_rank)) std::stable_sort(subfields, group_.end(), by_rank);
        } else if (!std::is_sorted(subfields, group_.end(), by_code)) {
            std::stable_sort(subfields, group_.end(), by_code);
        }
    }

    MarcRecord& record_;
    std::map<std::uint32_t, FieldNode*> last_of_tag_;
    FieldNode* last_ = nullptr;                      // the list's last node, where stored order links
    std::vector<std::unique_ptr<FieldNode>> group_;  // a head and its subfields, in arrival order
    std::size_t pending_ = 0;                        // what group_ will add to record_length
};

struct FieldWalk {
    MarcRecord& record;
    const std::uint8_t* raw;
    std::size_t size;
    bool embedded_formats;
    std::vector<Piece> pieces;

    void add_piece(std::uint8_t key_code, std::size_t from, std::size_t to, bool before_delimiter) {
        const std::size_t count = from < to ? to - from : 0;
        const std::size_t length = count > 0 ? text_length(raw + from, count) : 0;
        const std::uint8_t code = key_code == NO_CODE ? BLANK : key_code;
        if (before_delimiter && length == 0 && key_code == NO_CODE) {
            pieces.push_back({code, BLANK_INDICATORS, std::strlen(BLANK_INDICATORS)});
        } else {
            pieces.push_back({code, reinterpret_cast<const char*>(raw + from), length});
        }
    }

    // The index of the first byte equal to value in [from, to), or to.
    std::size_t find(std::uint8_t value, std::size_t from, std::size_t to) const {
        if (from >= to) return to;
        const void* hit = std::memchr(raw + from, value, to - from);
        return hit == nullptr ? to : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - raw);
    }

    // The pieces of one field from index start to its first field terminator.
    // The walk never passes the end of the image: a field that reaches it ends there.
    const std::vector<Piece>& walk(std::size_t start) {
        pieces.clear();
        const std::uint8_t terminator = record.field_terminator;
        const std::size_t end = find(terminator, std::min(start, size), size);
        std::uint8_t key_code = NO_CODE;
        std::size_t piece = start;
        // After an embedded-fields code the rest of the field is one piece.
        bool embedded = false;
        while (!embedded) {
            const std::size_t at = find(record.subfield_delimiter, piece, end);
            if (at >= end) break;
            add_piece(key_code, piece, at, true);
            // A delimiter with no code before the terminator (or the image end)
            // opens no subfield: the field ends with the piece in front of it.
            if (at + 1 >= size || raw[at + 1] == terminator) return pieces;
            key_code = raw[at + 1];
            if (key_code == EMBEDDED_FIELDS_CODE && embedded_formats) embedded = true;
            piece = at + 2;
        }
        add_piece(key_code, piece, end, false);
        return pieces;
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
    // record_length must go on describing the image: a node that would take it
    // past MAX_IMAGE_LENGTH bytes is refused and the list stays as it was.
    std::unique_ptr<FieldNode> node = make_node(record, 0, tag, code, text, length);
    if (!node) {
        record.cursor = nullptr;  // nothing added, nothing counted
        return nullptr;
    }
    FieldNode* after = insertion_point(record, tag, code);
    record.cursor = link_counted(record, after, std::move(node));
    return record.cursor;
}

}  // namespace detail

int compare_codes(std::uint8_t a, std::uint8_t b) {
    if (is_digit(a) && is_letter(b)) return 1;
    if (is_letter(a) && is_digit(b)) return -1;
    if (a < b) return -1;
    if (a > b) return 1;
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
                   record.format == MarcFormat::Unimarc || record.format == MarcFormat::Rusmarc, {}};
    try {
        ListMaker list(record);
        for (std::size_t e = 0; e < entries; ++e) {
            const std::uint8_t* entry = raw + LEADER_LENGTH + e * DIRECTORY_ENTRY_LENGTH;
            char tag[4] = {static_cast<char>(entry[0]), static_cast<char>(entry[1]),
                           static_cast<char>(entry[2]), '\0'};
            const std::size_t start = decimal_value_capped(entry + ENTRY_START_OFFSET, NUMBER_DIGITS);
            list.add_field(tag, walk.walk(base + start));
        }
    } catch (const std::bad_alloc&) {
        // No memory for the parse's own lists: the fields linked so far stay.
        record.cursor = nullptr;
    }
}

}  // namespace vellumin
