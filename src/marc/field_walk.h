// The walk over a parsed record's fields in list order, as the Fields view
// shows them, the search reads them and the text dump prints them. A field
// whose head has no subfield node after it (a control field, or a data field
// without subfields) is one text, its head's. Any other field is its head,
// whose text holds the indicators, and one text per subfield node after it. A
// list that starts with a subfield node (after an edit) takes that node for a
// head. The walk reads the list only: the record's cursor stays where it was.
#pragma once

#include <string_view>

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

}  // namespace vellumin
