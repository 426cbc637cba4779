// A set of record numbers held as one bit per record of the file, with a count
// of the members before every block of RANK_BLOCK_WORDS words, so that the k-th
// member and the rank of a record are found without walking the whole set. A
// file of 35 million records takes a little over 4 MiB.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vellumin {

inline constexpr std::int64_t RANK_BLOCK_WORDS = 64;  // 4096 records a block

struct RecordSet {
    std::int64_t records = 0;  // numbers 1..records may be members
    std::vector<std::uint64_t> words;  // bit n - 1 is record n
    std::vector<std::int64_t> ranks;   // members before each block; made by finish_record_set
    std::int64_t count = 0;
};

// Empties the set for a file of records records.
void reset_record_set(RecordSet& set, std::int64_t records);
void add_record(RecordSet& set, std::int64_t n);
// Counts the members; the queries below want it after the last add_record.
void finish_record_set(RecordSet& set);

bool holds_record(const RecordSet& set, std::int64_t n);
// The first member after `after`, the last one before `before`: 0 when there is none.
std::int64_t next_member(const RecordSet& set, std::int64_t after);
std::int64_t previous_member(const RecordSet& set, std::int64_t before);
// The k-th member (1-based); 0 when k is out of 1..count.
std::int64_t nth_member(const RecordSet& set, std::int64_t k);
// How many members are at most n.
std::int64_t member_rank(const RecordSet& set, std::int64_t n);
// Calls visit with each member in order until it returns false; false when it did.
bool for_each_member(const RecordSet& set, const std::function<bool(std::int64_t)>& visit);

}  // namespace vellumin
