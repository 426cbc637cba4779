// The values of a column: exact while they fit, the same when tallies made
// apart are merged, and past the bound a summary whose counts and distinct
// count keep within the errors it states, on a generated Zipf distribution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "profile/value_tally.h"

namespace vellumin {
namespace {

// draws values "v<rank>" of a Zipf distribution with exponent s over n ranks.
std::vector<std::string> zipf_draws(std::size_t count, std::size_t n, double s, unsigned seed) {
    std::vector<double> weights(n);
    for (std::size_t k = 0; k < n; ++k) weights[k] = 1.0 / std::pow(static_cast<double>(k + 1), s);
    std::mt19937 random(seed);
    std::discrete_distribution<std::size_t> rank(weights.begin(), weights.end());
    std::vector<std::string> draws;
    draws.reserve(count);
    for (std::size_t i = 0; i < count; ++i) draws.push_back("v" + std::to_string(rank(random)));
    return draws;
}

std::map<std::string, std::int64_t> true_counts(const std::vector<std::string>& draws) {
    std::map<std::string, std::int64_t> counts;
    for (const std::string& d : draws) ++counts[d];
    return counts;
}

// The draws tallied by `parts` tallies, each a share of them in turn, merged.
ValueTally tallied(const std::vector<std::string>& draws, std::size_t parts) {
    std::vector<ValueTally> tallies(parts);
    for (std::size_t i = 0; i < draws.size(); ++i) tallies[i % parts].add(draws[i]);
    ValueTally total;
    for (const ValueTally& t : tallies) total.merge(t);
    return total;
}

TEST(ValueTally, ExactWhileTheValuesFitMergedOrNot) {
    // Fewer distinct values than the bound, however many draws.
    const std::vector<std::string> draws = zipf_draws(50000, VALUE_SUMMARY_SIZE / 2, 1.0, 7);
    const std::map<std::string, std::int64_t> expected = true_counts(draws);
    for (const std::size_t parts : {std::size_t{1}, std::size_t{8}}) {
        SCOPED_TRACE("tallies " + std::to_string(parts));
        const ValueTally tally = tallied(draws, parts);
        EXPECT_TRUE(tally.exact());
        EXPECT_EQ(tally.undercount(), 0);
        EXPECT_EQ(tally.total(), 50000);
        EXPECT_EQ(tally.distinct(), static_cast<std::int64_t>(expected.size()));
        const std::vector<CountedValue> top = tally.top();
        ASSERT_EQ(top.size(), expected.size());
        for (const CountedValue& v : top) EXPECT_EQ(v.count, expected.at(v.value)) << v.value;
        EXPECT_TRUE(std::is_sorted(top.begin(), top.end(), [](const CountedValue& a, const CountedValue& b) {
            return a.count > b.count;
        }));
    }
}

TEST(ValueTally, ZipfTopTwentyWithinTheStatedError) {
    constexpr std::size_t DRAWS = 300000;
    const std::vector<std::string> draws = zipf_draws(DRAWS, 200000, 1.1, 11);
    const std::map<std::string, std::int64_t> counts = true_counts(draws);
    std::vector<CountedValue> truth;
    for (const auto& [value, count] : counts) truth.push_back({value, count});
    std::sort(truth.begin(), truth.end(), [](const CountedValue& a, const CountedValue& b) { return a.count > b.count; });
    for (const std::size_t parts : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE("tallies " + std::to_string(parts));
        const ValueTally tally = tallied(draws, parts);
        ASSERT_FALSE(tally.exact());
        EXPECT_EQ(tally.total(), static_cast<std::int64_t>(DRAWS));
        const std::int64_t bound = static_cast<std::int64_t>(DRAWS / (VALUE_SUMMARY_SIZE + 1));
        EXPECT_GT(tally.undercount(), 0);
        EXPECT_LE(tally.undercount(), bound);
        std::map<std::string, std::int64_t> kept;
        for (const CountedValue& v : tally.top()) kept[v.value] = v.count;
        // Every one of the true top 20 is kept, its count at most undercount short.
        for (std::size_t i = 0; i < 20; ++i) {
            SCOPED_TRACE(truth[i].value);
            ASSERT_EQ(kept.count(truth[i].value), 1u);
            EXPECT_LE(kept[truth[i].value], truth[i].count);
            EXPECT_GE(kept[truth[i].value], truth[i].count - tally.undercount());
        }
        // And the summary's top 20 are values that could be there.
        for (const CountedValue& v : tally.top(20)) {
            EXPECT_GE(counts.at(v.value), truth[19].count - tally.undercount()) << v.value;
        }
        const double distinct = static_cast<double>(counts.size());
        EXPECT_NEAR(static_cast<double>(tally.distinct()), distinct, distinct * 0.05);
    }
}

TEST(ValueTally, LongValuesAreCutToTheKeptBytes) {
    ValueTally tally;
    const std::string long_value(VALUE_KEPT_BYTES + 50, 'x');
    tally.add(long_value);
    tally.add(long_value.substr(0, VALUE_KEPT_BYTES));
    ASSERT_EQ(tally.top().size(), 1u);
    EXPECT_EQ(tally.top()[0].value.size(), VALUE_KEPT_BYTES);
    EXPECT_EQ(tally.top()[0].count, 2);
}

}  // namespace
}  // namespace vellumin
