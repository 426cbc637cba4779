// The values of one column of a profile (a subfield, an indicator, a coded
// position): counted exactly while they are few, and past a bound of distinct
// values kept as a heavy-hitters summary (Misra-Gries: every count it gives is
// at most `undercount` below the true one, and undercount is at most the
// column's total over VALUE_SUMMARY_SIZE + 1) beside a HyperLogLog estimate of
// the distinct count (about 1.6 % off). Tallies of the same column made on
// different workers merge into one with the same guarantees. Memory is bounded
// by the summary's size and the values' lengths, whatever the input's size.
// Nothing here reads records or talks to the user.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellumin {

// Distinct values of a column counted exactly; past it the column is
// summarised. A summary holds this many values between prunes of twice as many.
inline constexpr std::size_t VALUE_SUMMARY_SIZE = 2048;
// The longest value kept: a longer one is cut to its first bytes (its
// count goes to the cut text), so a column of long texts stays bounded.
inline constexpr std::size_t VALUE_KEPT_BYTES = 120;
// HyperLogLog with 2^12 one-byte registers: a standard error of 1.04 / 64.
inline constexpr int DISTINCT_SKETCH_BITS = 12;

struct CountedValue {
    std::string value;
    std::int64_t count = 0;
    bool operator==(const CountedValue&) const = default;
};

class ValueTally {
public:
    void add(std::string_view value);
    void merge(const ValueTally& other);

    std::int64_t total() const { return total_; }
    // Whether every count and the distinct count are exact.
    bool exact() const { return !summarised_; }
    // The most a count given by top() may lie below the true one; 0 when exact.
    std::int64_t undercount() const { return undercount_; }
    // The number of distinct values: exact, or the sketch's estimate.
    std::int64_t distinct() const;
    // The most frequent values, most frequent first (equal counts by value),
    // at most limit of them (0: all kept).
    std::vector<CountedValue> top(std::size_t limit = 0) const;

private:
    void prune();

    std::unordered_map<std::string, std::int64_t> counts_;
    std::array<std::uint8_t, std::size_t{1} << DISTINCT_SKETCH_BITS> registers_{};
    std::string key_;  // the value looked up, kept to spare an allocation per value
    std::int64_t total_ = 0;
    std::int64_t undercount_ = 0;
    bool summarised_ = false;
};

}  // namespace vellumin
