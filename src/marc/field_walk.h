// The walk over a parsed record's fields in list order, as the Fields view
// shows them, the search reads them and the text dump prints them. A field
// whose head has no subfield node after it (a control field, or a data field
// without subfields) is one text, its head's. Any other field is its head,
// whose text holds the indicators, and one text per subfield node after it. A
// list that starts with a subfield node (after an edit) takes that node for a
// head. The walk reads the list only: the record's cursor stays where it was.
#pragma once

#include <cstring>
#include <string_view>

#include "marc/iso2709.h"
#include "marc/marc.h"

namespace vellumin {

// One text of the walk.
struct FieldText {
    const FieldNode& head;  // the field's head: its tag and, for subfields, its indicators
    const FieldNode& node;  // the node whose text this is: the head itself for a field shown whole
    int field;              // the field's place in the list, from 0
    int subfield;           // the subfield's place in its field, from 0; -1 for a field shown whole

    bool whole_field() const { return subfield < 0; }
    // The first text of its field, on whose first line the tag (and indicators) stand.
    bool opens_field() const { return subfield <= 0; }
    std::string_view text() const { return node.text; }
};

// Calls visit(const FieldText&) for each text in order; visit returns false to
// stop. Returns false when a visit stopped the walk.
template <typename Visit>
bool walk_field_texts(const MarcRecord& record, Visit&& visit) {
    int field = 0;
    for (const FieldNode* node = record.first.get(); node != nullptr; ++field) {
        const FieldNode* after = node->next.get();
        if (after == nullptr || after->field_head) {
            if (!visit(FieldText{*node, *node, field, -1})) return false;
            node = after;
            continue;
        }
        int subfield = 0;
        for (; after != nullptr && !after->field_head; after = after->next.get(), ++subfield) {
            if (!visit(FieldText{*node, *after, field, subfield})) return false;
        }
        node = after;
    }
    return true;
}

// The parts of a record a search text is found in, each on its own, so that a
// match never runs across them: where a field opens, its tag and, for a data
// field, its indicator pair, each blank-padded to its width as the first line
// of the field shows them; then the piece's text. The view marks a match in
// these parts and the search tests a record by them, so a record is found
// exactly when the view would mark a match in it.
enum class MarkedPart { Tag, Indicators, Text };
inline constexpr std::size_t MARKED_INDICATORS = 2;
// Calls take(part, bytes) for the piece's parts in turn while it returns true;
// false when one returned false.
template <typename Take>
bool for_each_marked_part(const FieldText& piece, Take take) {
    if (piece.opens_field()) {
        char tag[iso2709::TAG_LENGTH];
        std::memset(tag, ' ', sizeof tag);
        std::memcpy(tag, piece.head.tag, ::strnlen(piece.head.tag, iso2709::TAG_LENGTH));
        if (!take(MarkedPart::Tag, std::string_view(tag, sizeof tag))) return false;
        if (!piece.whole_field()) {
            char indicators[MARKED_INDICATORS];
            std::memset(indicators, ' ', sizeof indicators);
            const char* text = piece.head.text.c_str();
            std::memcpy(indicators, text, ::strnlen(text, MARKED_INDICATORS));
            if (!take(MarkedPart::Indicators, std::string_view(indicators, sizeof indicators))) return false;
        }
    }
    return take(MarkedPart::Text, piece.text());
}

}  // namespace vellumin
