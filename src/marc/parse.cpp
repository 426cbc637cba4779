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

#include "marc/field_pieces.h"
#include "marc/iso2709.h"
#include "marc/marc.h"
#include "marc/record_internal.h"

namespace vellumin {
namespace {

using namespace iso2709;

inline constexpr std::uint8_t BLANK = 0x20;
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
FieldNode* insertion_point(const MarcRecord& record, const char* tag, std::uint8_t code, bool head) {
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
    if (head || !record.sort_subfields) return prev;
    for (FieldNode* n = prev; n != nullptr && compare_tags(tag, n->tag) == 0; n = n->prev) {
        if (n->field_head || compare_codes(code, n->code) >= 0) return n;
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

std::size_t growth_of(bool head, std::size_t length) {
    return length + (head ? HEAD_OVERHEAD : SUBFIELD_OVERHEAD);
}

// A node for the list, not yet in it: none when it would take record_length,
// with pending bytes of nodes made but not yet linked, past MAX_IMAGE_LENGTH,
// or when there is no memory for it.
std::unique_ptr<FieldNode> make_node(const MarcRecord& record, std::size_t pending, const char* tag,
                                     std::uint8_t code, bool head, const char* text, std::size_t length) {
    if (length > MAX_IMAGE_LENGTH || record.record_length + pending + growth_of(head, length) > MAX_IMAGE_LENGTH) {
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
    node->field_head = head;
    return node;
}

// Links a made node and counts it.
FieldNode* link_counted(MarcRecord& record, FieldNode* after, std::unique_ptr<FieldNode> node) {
    FieldNode* added = node.get();
    const std::size_t grows = growth_of(node->field_head, node->text.size());
    link_after(record, after, std::move(node));
    record.record_length = static_cast<std::uint32_t>(record.record_length + grows);
    if (added->field_head) ++record.field_count;
    return added;
}

using Piece = FieldPiece;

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

    // The pieces of one field in the order they stand. A head piece after the
    // first (one coded with a zero byte) opens a field of its own, as add_node
    // makes it a head; a subfield coded blank stays in its field.
    // Whether a node is refused for the length limit is decided in that order.
    // The subfields of a head that is refused are left out with it.
    void add_field(const char* tag, const std::vector<Piece>& pieces) {
        bool skipping = false;
        for (const Piece& piece : pieces) {
            if (piece.head) {
                link_group(tag);
                skipping = false;
            } else if (skipping) {
                record_.cursor = nullptr;
                continue;
            }
            std::unique_ptr<FieldNode> node =
                make_node(record_, pending_, tag, piece.code, piece.head, piece.text, piece.length);
            if (!node) {
                skipping = piece.head;
                record_.cursor = nullptr;
                continue;
            }
            pending_ += growth_of(node->field_head, node->text.size());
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
    const ImageReading image;
    std::vector<Piece> pieces;

    // The pieces of one field from index start to its first field terminator.
    const std::vector<Piece>& walk(std::size_t start) {
        pieces.clear();
        walk_field_pieces(image, start, [this](const FieldPiece& piece) {
            pieces.push_back(piece);
            return true;
        });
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
    // A key with a blank code names a field head, as for find_node.
    const bool head = code == BLANK;
    std::unique_ptr<FieldNode> node = make_node(record, 0, tag, code, head, text, length);
    if (!node) {
        record.cursor = nullptr;  // nothing added, nothing counted
        return nullptr;
    }
    FieldNode* after = insertion_point(record, tag, code, head);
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

    const ImageReading image{raw, size, record.field_terminator, record.subfield_delimiter,
                             record.format == MarcFormat::Unimarc || record.format == MarcFormat::Rusmarc};
    const std::size_t base = image.base_address();
    const std::size_t entries = image.entry_count();

    record.record_length = EMPTY_RECORD_LENGTH;
    FieldWalk walk{image, {}};
    try {
        ListMaker list(record);
        for (std::size_t e = 0; e < entries; ++e) {
            const std::uint8_t* entry = image.entry(e);
            char tag[4] = {static_cast<char>(entry[0]), static_cast<char>(entry[1]),
                           static_cast<char>(entry[2]), '\0'};
            list.add_field(tag, walk.walk(image.field_start(base, e)));
        }
    } catch (const std::bad_alloc&) {
        // No memory for the parse's own lists: the fields linked so far stay.
        record.cursor = nullptr;
    }
}

}  // namespace vellumin
