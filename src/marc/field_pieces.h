// How parse_record reads a checked image: the leader, the directory entries
// (the bytes from 24 up to the first field terminator, twelve to an entry) and
// each field cut into pieces at its subfield delimiters. The parser links the
// pieces into its node list; the query test reads them straight from the image,
// so that both see the same texts. Reads only inside the image and never
// changes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "marc/iso2709.h"
#include "marc/marc.h"

namespace vellumin {

inline constexpr std::uint8_t PIECE_HEAD_CODE = ' ';        // the code of a piece that opens a field
inline constexpr std::uint8_t EMBEDDED_FIELDS_CODE = '1';  // UNIMARC/RUSMARC linking subfield

// One piece of a field: its code (PIECE_HEAD_CODE for a field's head, which
// a subfield coded blank has too) and its text, which ends at its first zero
// byte.
struct FieldPiece {
    std::uint8_t code;
    const char* text;
    std::size_t length;
    bool head;  // the piece opens a field
};

// An image and the separators it is read with.
struct ImageReading {
    const std::uint8_t* raw;
    std::size_t size;
    std::uint8_t field_terminator;
    std::uint8_t subfield_delimiter;
    bool embedded_formats;  // UNIMARC and RUSMARC: after $1 the rest of a field is one piece

    // The index of the first byte equal to value in [from, to), or to.
    std::size_t find(std::uint8_t value, std::size_t from, std::size_t to) const {
        if (from >= to) return to;
        const void* hit = std::memchr(raw + from, value, to - from);
        return hit == nullptr ? to : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - raw);
    }

    // Leader positions 12-16.
    std::size_t base_address() const {
        return size >= static_cast<std::size_t>(iso2709::BASE_OFFSET + iso2709::NUMBER_DIGITS)
                   ? decimal_value_capped(raw + iso2709::BASE_OFFSET, iso2709::NUMBER_DIGITS)
                   : 0;
    }

    // The directory as the parse reads it: its entries run up to the first
    // field terminator after the leader, wherever the base address points.
    iso2709::DirectoryCursor directory() const {
        return {std::string_view(reinterpret_cast<const char*>(raw), size), find(field_terminator, LEADER_LENGTH, size)};
    }

    std::size_t entry_count() const { return directory().count(); }

    const std::uint8_t* entry(std::size_t e) const { return raw + LEADER_LENGTH + e * DIRECTORY_ENTRY_LENGTH; }

    // Where the field of an entry begins, as the parse takes it (its length is not read).
    std::size_t field_start(std::size_t base, std::size_t e) const {
        return base + decimal_value_capped(entry(e) + iso2709::ENTRY_START_OFFSET, iso2709::NUMBER_DIGITS);
    }
};

// Length of a piece as the zero-terminated text it would be: up to its first zero byte.
inline std::size_t piece_text_length(const std::uint8_t* bytes, std::size_t count) {
    const void* zero = std::memchr(bytes, 0, count);
    return zero == nullptr ? count : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes);
}

// Calls visit(const FieldPiece&) for each piece of the field from index start
// to its first field terminator, in the order they stand; visit returns false
// to stop. A piece whose code is a zero byte opens a field of its own, as
// add_node makes it a head; a blank code is a subfield's code like any other,
// since records carry such subfields. An empty head before a delimiter (the head
// of a field that starts with one, or after a delimiter and a zero byte) is
// read as blank indicators. A delimiter with no code before the terminator (or
// the image end) opens no subfield: the field ends with the piece in front of
// it. The walk never passes the end of the image: a field that reaches it ends
// there. Returns false when a visit stopped it.
template <typename Visit>
bool walk_field_pieces(const ImageReading& image, std::size_t start, Visit&& visit) {
    constexpr std::uint8_t NO_CODE = 0x00;
    const std::size_t end = image.find(image.field_terminator, std::min(start, image.size), image.size);
    const auto piece_at = [&image](std::uint8_t key_code, std::size_t from, std::size_t to, bool before_delimiter) {
        const std::size_t count = from < to ? to - from : 0;
        const std::size_t length = count > 0 ? piece_text_length(image.raw + from, count) : 0;
        const bool head = key_code == NO_CODE;
        const std::uint8_t code = head ? PIECE_HEAD_CODE : key_code;
        if (before_delimiter && length == 0 && head) return FieldPiece{code, BLANK_INDICATORS, 2, true};
        return FieldPiece{code, reinterpret_cast<const char*>(image.raw + from), length, head};
    };
    std::uint8_t key_code = NO_CODE;
    std::size_t piece = start;
    bool embedded = false;
    while (!embedded) {
        const std::size_t at = image.find(image.subfield_delimiter, piece, end);
        if (at >= end) break;
        if (!visit(piece_at(key_code, piece, at, true))) return false;
        if (at + 1 >= image.size || image.raw[at + 1] == image.field_terminator) return true;
        key_code = image.raw[at + 1];
        if (key_code == EMBEDDED_FIELDS_CODE && image.embedded_formats) embedded = true;
        piece = at + 2;
    }
    return visit(piece_at(key_code, piece, end, false));
}

}  // namespace vellumin
