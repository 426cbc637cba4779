// Helpers shared by the files of the record library and not part of its
// interface: releasing a node list without recursion, and the one place where
// a node enters the list with its text given as bytes and a length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "marc/marc.h"

namespace vellumin::detail {

// Frees every node from head along next, one at a time, so that a list of any
// length is released without a chain of destructor calls.
void free_nodes(std::unique_ptr<FieldNode>& head);

// add_node for a text of length bytes (which holds no zero byte): tag is three
// characters, code is the subfield code or a blank for a field head.
FieldNode* insert_node(MarcRecord& record, const char* tag, std::uint8_t code, const char* text,
                       std::size_t length);

// Sets the leader from the first length bytes of text, as add_node does for "ldr".
void set_leader(MarcRecord& record, const char* text, std::size_t length);

}  // namespace vellumin::detail
