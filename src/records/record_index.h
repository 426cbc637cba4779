// The record index: one pass over the input counts the records and keeps the
// offset of every index_step-th one, so any record is one seek and a few skips
// away. It draws nothing: the pass reports how far it has come to its sink.
#pragma once

#include <cstdint>

#include "records/progress.h"
#include "records/record_file.h"

namespace vellumin {

// The pass over file from its first record: file.index, record_count,
// scan_offset and unterminated_bytes filled in. The sink hears the offset
// reached, of file.size, from the first record counted on. ReadFailed: the file
// could not be read to its end; the records before the failure are indexed
// (there may be none). After Escaped, and when no record was found, the
// index is empty and the stream closed.
WorkEnd build_index(RecordFile& file, const ProgressSink& sink = {});
void compact_index(RecordIndex& index);
// Positions the input at the start of record number n (1-based): one seek and at
// most index_step - 1 skips.
void seek_record(RecordFile& file, std::int64_t n);
// The byte offset where record n begins (1 <= n <= record_count + 1; the last
// gives the end of the counted records).
std::int64_t record_offset(RecordFile& file, std::int64_t n);

}  // namespace vellumin
