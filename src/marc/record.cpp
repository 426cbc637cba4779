// The record object: creating, clearing and releasing a MarcRecord, and the
// leader template of each format. Reading, parsing and editing live in the
// other files of the library; this file only sets the object to its empty state.
#include <cstring>
#include <new>

#include "marc/marc.h"
#include "marc/record_internal.h"

namespace vellumin {

const char* const LEADER_TEMPLATES[4] = {
    nullptr,                     // MarcFormat::Unknown has no template
    "     nam  22     7  4500",  // USMARC: encoding level 7, entry map 4500
    "     nam  22        45  ",  // UNIMARC: entry map "45  "
    "     nam  22        450 ",  // RUSMARC: entry map "450 "
};

namespace {

bool is_known_format(MarcFormat format) {
    return format >= MarcFormat::Usmarc && format <= MarcFormat::Rusmarc;
}

}  // namespace

namespace detail {

void free_nodes(std::unique_ptr<FieldNode>& head) {
    while (head) {
        std::unique_ptr<FieldNode> rest = std::move(head->next);
        head = std::move(rest);  // the old head goes with nothing behind it
    }
}

}  // namespace detail

MarcRecord::~MarcRecord() { detail::free_nodes(first); }

std::unique_ptr<MarcRecord> record_new(MarcFormat format) {
    if (!is_known_format(format)) return nullptr;
    // Taken without throwing: no room gives none, like an unknown format.
    std::unique_ptr<MarcRecord> record(new (std::nothrow) MarcRecord());
    if (!record) return nullptr;
    record->format = format;
    std::memcpy(record->leader, LEADER_TEMPLATES[format_index(format)], LEADER_LENGTH);
    record->leader[LEADER_LENGTH] = '\0';
    return record;
}

void record_clear(MarcRecord& record) {
    detail::free_nodes(record.first);
    if (is_known_format(record.format)) {
        std::memcpy(record.leader, LEADER_TEMPLATES[format_index(record.format)], LEADER_LENGTH);
        record.leader[LEADER_LENGTH] = '\0';
    }
    record.field_count = 0;
    record.record_length = EMPTY_RECORD_LENGTH;
    record.raw.reset();
    record.raw_size = 0;
    std::memset(record.find_tag, 0, sizeof record.find_tag);
    record.find_code = ' ';
    record.cursor = nullptr;
}

void record_free(std::unique_ptr<MarcRecord>& record) {
    if (record) record_clear(*record);
    record.reset();
}

MarcFormat record_format(const MarcRecord& record) { return record.format; }

}  // namespace vellumin
