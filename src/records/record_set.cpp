// The bit set of record numbers and its block counts.
#include "records/record_set.h"

#include <bit>

namespace vellumin {

namespace {

constexpr std::int64_t WORD_BITS = 64;

// Records 1 to 64 share word 0 and record 65 is bit 0 of word 1; number_at(1, 0) gives 65 back.
// Callers keep n at 1 or more, since a lower n would make a negative shift in bit_of.
std::int64_t word_of(std::int64_t n) { return (n - 1) / WORD_BITS; }
std::uint64_t bit_of(std::int64_t n) { return std::uint64_t{1} << ((n - 1) % WORD_BITS); }
std::int64_t number_at(std::int64_t word, int bit) { return word * WORD_BITS + bit + 1; }

}  // namespace

void reset_record_set(RecordSet& set, std::int64_t records) {
    set.records = records;
    // Rounds up to whole words: 64 records take one word, 65 take two, 0 take none.
    set.words.assign(static_cast<std::size_t>((records + WORD_BITS - 1) / WORD_BITS), 0);
    set.ranks.clear();
    set.count = 0;
}

void add_record(RecordSet& set, std::int64_t n) {
    // Numbers outside the set are ignored, so bits past records stay 0 and the searches need no
    // check of their own for them.
    if (n < 1 || n > set.records) return;
    set.words[static_cast<std::size_t>(word_of(n))] |= bit_of(n);
}

void finish_record_set(RecordSet& set) {
    set.ranks.clear();
    std::int64_t count = 0;
    for (std::size_t w = 0; w < set.words.size(); ++w) {
        // Pushed before this word is counted, so ranks[b] leaves out block b itself and ranks[0]
        // is 0.
        if (static_cast<std::int64_t>(w) % RANK_BLOCK_WORDS == 0) set.ranks.push_back(count);
        count += std::popcount(set.words[w]);
    }
    set.count = count;
}

bool holds_record(const RecordSet& set, std::int64_t n) {
    if (n < 1 || n > set.records) return false;
    return (set.words[static_cast<std::size_t>(word_of(n))] & bit_of(n)) != 0;
}

std::int64_t next_member(const RecordSet& set, std::int64_t after) {
    if (after < 0) after = 0;
    if (after >= set.records) return 0;
    const std::int64_t first = after + 1;
    std::int64_t w = word_of(first);
    // The bits of the first word from `first` on.
    std::uint64_t bits = set.words[static_cast<std::size_t>(w)] & (~std::uint64_t{0} << ((first - 1) % WORD_BITS));
    const std::int64_t word_count = static_cast<std::int64_t>(set.words.size());
    while (bits == 0) {
        if (++w == word_count) return 0;
        bits = set.words[static_cast<std::size_t>(w)];
    }
    return number_at(w, std::countr_zero(bits));
}

std::int64_t previous_member(const RecordSet& set, std::int64_t before) {
    // Any larger value starts the search at the last record.
    if (before > set.records + 1) before = set.records + 1;
    if (before <= 1) return 0;
    const std::int64_t last = before - 1;
    std::int64_t w = word_of(last);
    const int top = static_cast<int>((last - 1) % WORD_BITS);
    std::uint64_t bits = set.words[static_cast<std::size_t>(w)];
    // For before = 67, top is 1 and the mask keeps 65 and 66. A top of 63 needs the whole word,
    // and a shift by 64 would be undefined.
    if (top < WORD_BITS - 1) bits &= (std::uint64_t{1} << (top + 1)) - 1;
    while (bits == 0) {
        // Compares before it decrements, so the search ends at word 0 and never indexes below it.
        if (w-- == 0) return 0;
        bits = set.words[static_cast<std::size_t>(w)];
    }
    return number_at(w, static_cast<int>(WORD_BITS - 1) - std::countl_zero(bits));
}

std::int64_t nth_member(const RecordSet& set, std::int64_t k) {
    if (k < 1 || k > set.count || set.ranks.empty()) return 0;
    // The last block with fewer than k members before it holds the k-th.
    std::size_t low = 0, high = set.ranks.size();
    while (high - low > 1) {
        const std::size_t middle = (low + high) / 2;
        // Strictly less, so blocks without members are passed over rightly: with ranks 0, 5, 5, 9,
        // k = 5 lies in block 0 and k = 6 in block 2.
        if (set.ranks[middle] < k) {
            low = middle;
        } else {
            high = middle;
        }
    }
    std::int64_t left = k - set.ranks[low];
    for (std::size_t w = low * RANK_BLOCK_WORDS; w < set.words.size(); ++w) {
        std::uint64_t bits = set.words[w];
        const int here = std::popcount(bits);
        if (left > here) {
            left -= here;
            continue;
        }
        // With left = 3 and bits 2, 3 and 5 set, two rounds drop 2 and 3, leaving bit 5 as the
        // lowest.
        for (; left > 1; --left) bits &= bits - 1;  // drops the lowest member
        return number_at(static_cast<std::int64_t>(w), std::countr_zero(bits));
    }
    return 0;
}

std::int64_t member_rank(const RecordSet& set, std::int64_t n) {
    if (n < 1 || set.ranks.empty()) return 0;
    if (n > set.records) return set.count;
    const std::int64_t last_word = word_of(n);
    const std::int64_t block = last_word / RANK_BLOCK_WORDS;
    // For n = 4100 the word is 64 and the block 1: ranks[1] covers records 1 to 4096, and the mask
    // of 4 bits adds 4097 to 4100.
    std::int64_t rank = set.ranks[static_cast<std::size_t>(block)];
    for (std::int64_t w = block * RANK_BLOCK_WORDS; w < last_word; ++w) {
        rank += std::popcount(set.words[static_cast<std::size_t>(w)]);
    }
    const int bits_kept = static_cast<int>((n - 1) % WORD_BITS) + 1;
    const std::uint64_t mask = bits_kept == WORD_BITS ? ~std::uint64_t{0} : (std::uint64_t{1} << bits_kept) - 1;
    return rank + std::popcount(set.words[static_cast<std::size_t>(last_word)] & mask);
}

bool for_each_member(const RecordSet& set, const std::function<bool(std::int64_t)>& visit) {
    for (std::size_t w = 0; w < set.words.size(); ++w) {
        // Clears the lowest bit each round, so the cost follows the members, not the 64 positions;
        // ranks and count are not needed here.
        for (std::uint64_t bits = set.words[w]; bits != 0; bits &= bits - 1) {
            if (!visit(number_at(static_cast<std::int64_t>(w), std::countr_zero(bits)))) return false;
        }
    }
    return true;
}

}  // namespace vellumin
