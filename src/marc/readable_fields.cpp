/*
 * Rebuilds a damaged record from the fields that can still be located. The base address is checked
 * first, since field positions are counted from it; then one pass over the directory either copies
 * a field or notes why it was skipped. Kept entries and their bytes gather in two separate
 * strings, because the new base address and total length are known only once the pass is done. The
 * leader, directory and data are then joined.
 */
#include "marc/readable_fields.h"

#include <cstdio>

#include "marc/iso2709.h"

namespace vellumin {

namespace {

using namespace iso2709;

bool is_tag_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The order of the tests matters: the range of base is settled before image[base - 1] is read, and
// the last subtraction cannot wrap because base is above LEADER_LENGTH.
bool base_is_sound(std::string_view image, std::uint8_t field_terminator) {
    if (image.size() < static_cast<std::size_t>(LEADER_LENGTH)) return false;
    const std::size_t base = number_at(image, BASE_OFFSET, NUMBER_DIGITS);
    if (base == NO_NUMBER || base <= static_cast<std::size_t>(LEADER_LENGTH) || base > image.size()) return false;
    if (static_cast<std::uint8_t>(image[base - 1]) != field_terminator) return false;
    // Bytes after the last whole entry are no entry; one whole entry there must be.
    return base - 1 - LEADER_LENGTH >= static_cast<std::size_t>(DIRECTORY_ENTRY_LENGTH);
}

// A number of digits digits, zero-filled, at the end of out.
void put_number(std::string& out, std::size_t value, int digits) {
    // Room for seven digits and the closing zero; the widths used here are those of the ISO 2709
    // number fields, five at most.
    char text[8];
    std::snprintf(text, sizeof text, "%0*zu", digits, value);
    out += text;
}

}  // namespace

ReadableFields readable_fields(std::string_view image, std::uint8_t field_terminator, std::uint8_t record_terminator) {
    ReadableFields result;
    if (!base_is_sound(image, field_terminator)) {
        result.base_unsound = true;
        return result;
    }
    const DirectoryCursor directory = directory_of(image);
    const std::size_t base = directory.end + 1;
    result.entries = directory.count();
    // With a base address of 40 the directory ends at 39: 39 - 24 = 15 bytes, one entry of 12 and
    // 3 stray.
    result.stray_bytes = (directory.end - LEADER_LENGTH) % DIRECTORY_ENTRY_LENGTH;

    std::string entries;
    std::string data;
    std::size_t number = 0;
    for (DirectoryCursor entry = directory; entry.at_entry(); entry.next()) {
        ++number;
        const std::string_view tag = entry.tag();
        const std::size_t length = entry.field_length();
        const std::size_t start = entry.field_start();
        const auto skip = [&](EntryFault fault) { result.skipped.push_back({number, std::string(tag), fault}); };
        if (!is_tag_character(tag[0]) || !is_tag_character(tag[1]) || !is_tag_character(tag[2])) {
            skip(EntryFault::BadTag);
            continue;
        }
        if (length == NO_NUMBER || start == NO_NUMBER) {
            skip(EntryFault::NotDigits);
            continue;
        }
        // A length of 0 has no last byte to hold a terminator.
        if (length == 0) {
            skip(EntryFault::NoTerminator);
            continue;
        }
        const std::size_t last = base + start + length - 1;
        if (last >= image.size()) {
            skip(EntryFault::PastTheEnd);
            continue;
        }
        if (static_cast<std::uint8_t>(image[last]) != field_terminator) {
            skip(EntryFault::NoTerminator);
            continue;
        }
        // The whole record as it would stand with this field: leader, entries, directory
        // terminator, data and record terminator. A field too long is passed over, yet a shorter
        // one later may still fit.
        const std::size_t grown = LEADER_LENGTH + entries.size() + DIRECTORY_ENTRY_LENGTH + 1 + data.size() + length + 1;
        if (grown > MAX_IMAGE_LENGTH) {
            skip(EntryFault::TooLong);
            continue;
        }
        entries += tag;
        put_number(entries, length, ENTRY_LENGTH_DIGITS);
        // The start is taken before the field is appended, so kept fields close up: after one of
        // 10 bytes the next starts at 00010, whatever was skipped between.
        put_number(entries, data.size(), NUMBER_DIGITS);
        data += image.substr(base + start, length);
        ++result.read;
    }
    if (result.read == 0) return result;

    // Two fields with 30 bytes of data give a base of 24 + 24 + 1 = 49 and a total of 49 + 30 + 1
    // = 80.
    const std::size_t new_base = LEADER_LENGTH + entries.size() + 1;
    const std::size_t total = new_base + data.size() + 1;
    std::string& out = result.image;
    out.reserve(total);
    put_number(out, total, NUMBER_DIGITS);
    out += image.substr(NUMBER_DIGITS, BASE_OFFSET - NUMBER_DIGITS);
    put_number(out, new_base, NUMBER_DIGITS);
    out += image.substr(BASE_OFFSET + NUMBER_DIGITS, LEADER_LENGTH - BASE_OFFSET - NUMBER_DIGITS);
    out += entries;
    out += static_cast<char>(field_terminator);
    out += data;
    out += static_cast<char>(record_terminator);
    return result;
}

}  // namespace vellumin
