// Exact counts, then Misra-Gries with batched pruning: the table may grow to
// twice VALUE_SUMMARY_SIZE, and a prune takes the (size + 1)-th largest count
// off every count and drops those left at zero or below. Each prune takes at
// least (size + 1) times what it takes off a count away from the total kept, so
// what all prunes take off one count stays within total / (size + 1).
#include "profile/value_tally.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace vellumin {

namespace {

// splitmix64's finaliser over std::hash, so that the register index and the
// run of zeros come from well-mixed bits.
std::uint64_t mixed_hash(std::string_view value) {
    std::uint64_t h = std::hash<std::string_view>{}(value);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 31;
    return h;
}

}  // namespace

void ValueTally::add(std::string_view value) {
    if (value.size() > VALUE_KEPT_BYTES) value = value.substr(0, VALUE_KEPT_BYTES);
    ++total_;
    const std::uint64_t h = mixed_hash(value);
    const std::size_t index = static_cast<std::size_t>(h >> (64 - DISTINCT_SKETCH_BITS));
    const std::uint64_t rest = (h << DISTINCT_SKETCH_BITS) | (std::uint64_t{1} << (DISTINCT_SKETCH_BITS - 1));
    const auto rank = static_cast<std::uint8_t>(std::countl_zero(rest) + 1);
    if (rank > registers_[index]) registers_[index] = rank;
    key_.assign(value);
    ++counts_[key_];
    if (counts_.size() > (summarised_ ? 2 * VALUE_SUMMARY_SIZE : VALUE_SUMMARY_SIZE)) prune();
}

void ValueTally::prune() {
    summarised_ = true;
    if (counts_.size() <= VALUE_SUMMARY_SIZE) return;
    std::vector<std::int64_t> values;
    values.reserve(counts_.size());
    for (const auto& [value, count] : counts_) values.push_back(count);
    std::nth_element(values.begin(), values.begin() + VALUE_SUMMARY_SIZE, values.end(), std::greater<>());
    const std::int64_t cut = values[VALUE_SUMMARY_SIZE];
    undercount_ += cut;
    for (auto it = counts_.begin(); it != counts_.end();) {
        it->second -= cut;
        it = it->second <= 0 ? counts_.erase(it) : std::next(it);
    }
}

void ValueTally::merge(const ValueTally& other) {
    total_ += other.total_;
    undercount_ += other.undercount_;
    for (std::size_t i = 0; i < registers_.size(); ++i) registers_[i] = std::max(registers_[i], other.registers_[i]);
    for (const auto& [value, count] : other.counts_) counts_[value] += count;
    summarised_ = summarised_ || other.summarised_;
    if (counts_.size() > VALUE_SUMMARY_SIZE) prune();
}

std::int64_t ValueTally::distinct() const {
    if (!summarised_) return static_cast<std::int64_t>(counts_.size());
    // HyperLogLog's estimate, with linear counting while registers are empty.
    const double m = static_cast<double>(registers_.size());
    double sum = 0;
    int zeros = 0;
    for (const std::uint8_t r : registers_) {
        sum += std::ldexp(1.0, -r);
        zeros += r == 0 ? 1 : 0;
    }
    const double alpha = 0.7213 / (1.0 + 1.079 / m);
    double estimate = alpha * m * m / sum;
    if (estimate <= 2.5 * m && zeros > 0) estimate = m * std::log(m / zeros);
    // Every value kept is a distinct one.
    return std::max(static_cast<std::int64_t>(std::llround(estimate)), static_cast<std::int64_t>(counts_.size()));
}

std::vector<CountedValue> ValueTally::top(std::size_t limit) const {
    std::vector<CountedValue> all;
    all.reserve(counts_.size());
    for (const auto& [value, count] : counts_) all.push_back({value, count});
    const auto before = [](const CountedValue& a, const CountedValue& b) {
        return a.count != b.count ? a.count > b.count : a.value < b.value;
    };
    if (limit != 0 && limit < all.size()) {
        std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(limit), all.end(), before);
        all.resize(limit);
    } else {
        std::sort(all.begin(), all.end(), before);
    }
    return all;
}

}  // namespace vellumin
