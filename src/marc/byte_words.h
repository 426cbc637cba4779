// Eight bytes tested at once, as one 64-bit word: whether one of them is less
// than a value or is a given byte. The writers and the .mrk form pass over the
// words of a text that hold nothing to escape without looking at each byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace vellumin::byte_words {

inline constexpr std::size_t WORD_BYTES = sizeof(std::uint64_t);
inline constexpr std::uint64_t EACH_BYTE = 0x0101010101010101;
inline constexpr std::uint64_t HIGH_BITS = 0x8080808080808080;

// Non-zero when a byte of word is less than n (n at most 0x80); exact as a yes or no.
constexpr std::uint64_t has_less(std::uint64_t word, std::uint8_t n) {
    return (word - EACH_BYTE * n) & ~word & HIGH_BITS;
}
// Non-zero when a byte of word is c.
constexpr std::uint64_t has_byte(std::uint64_t word, std::uint8_t c) { return has_less(word ^ (EACH_BYTE * c), 1); }

// The word of the eight bytes at bytes.
inline std::uint64_t word_at(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, WORD_BYTES);
    return word;
}

}  // namespace vellumin::byte_words
