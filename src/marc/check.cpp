// The structure check: decides whether a raw image has the ISO 2709 shape that
// the parser relies on (length and base address digits, the record, directory
// and field terminators where the numbers put them, a directory of 12-byte
// entries, each a tag of letters or digits and then digits) and names the first
// test that fails. A position that the numbers place outside the image fails
// the test that wanted to look there.
#include <algorithm>

#include "marc/iso2709.h"
#include "marc/marc.h"

namespace vellumin {
namespace {

using namespace iso2709;

bool is_tag_character(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The image as the check sees it: its bytes and how many there are.
struct Image {
    const std::uint8_t* bytes;
    std::int64_t size;

    bool holds(std::int64_t index, std::int64_t count = 1) const {
        return index >= 0 && count >= 0 && index + count <= size;
    }
    bool byte_is(std::int64_t index, std::uint8_t value) const {
        return holds(index) && bytes[index] == value;
    }
    bool digits_at(std::int64_t index, int count) const {
        return holds(index, count) && all_digits(bytes + index, count);
    }
};

// A directory whose length is no multiple of 12 because an entry gives its
// field's length in five digits: the fields follow one another from 0, so
// each entry's start is the sum of the lengths before it, and the long entry
// is the one whose start reads right only after five digits of length.
// Sets the detail's tag and long_field when one is found.
void find_long_field(const Image& image, std::int64_t directory_end, CheckDetail& detail) {
    constexpr int TAG = 3, SHORT_LENGTH = 4, LONG_LENGTH = 5, START = 5;
    std::int64_t expected = 0;
    for (std::int64_t at = LEADER_LENGTH; at < directory_end;) {
        for (int k = 0; k < TAG; ++k) {
            if (!is_tag_character(image.bytes[at + k])) return;
        }
        if (at + TAG + SHORT_LENGTH + START <= directory_end && image.digits_at(at + TAG, SHORT_LENGTH + START) &&
            decimal_value_capped(image.bytes + at + TAG + SHORT_LENGTH, START) == expected) {
            expected += decimal_value_capped(image.bytes + at + TAG, SHORT_LENGTH);
            at += TAG + SHORT_LENGTH + START;
            continue;
        }
        if (at + TAG + LONG_LENGTH + START > directory_end || !image.digits_at(at + TAG, LONG_LENGTH + START) ||
            decimal_value_capped(image.bytes + at + TAG + LONG_LENGTH, START) != expected) {
            return;
        }
        const std::uint32_t length = decimal_value_capped(image.bytes + at + TAG, LONG_LENGTH);
        if (length <= MAX_FIELD_LENGTH) return;
        for (int k = 0; k < TAG; ++k) detail.tag[k] = static_cast<char>(image.bytes[at + k]);
        detail.long_field = length;
        return;
    }
}

// The digits at text as a number; false when one is not a digit.
bool read_digits(const std::uint8_t* text, int count, std::uint32_t& value) {
    std::uint32_t digits_out = 0;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t digit = static_cast<std::uint32_t>(text[i]) - '0';
        digits_out |= static_cast<std::uint32_t>(digit > 9);
        value = value * 10 + digit;
    }
    return digits_out == 0;
}

// The whole check in one pass over the directory, for the sound image that
// nearly every one is: true when the image passes every test check_image
// makes. On false check_image makes them again, in its order, to name the
// first that fails.
bool passes_in_one_pass(const MarcRecord& record, const std::uint8_t* bytes, std::int64_t size) {
    if (size < LEADER_LENGTH) return false;
    std::uint32_t length = 0;
    std::uint32_t base = 0;
    if (!read_digits(bytes + LENGTH_OFFSET, NUMBER_DIGITS, length) || !read_digits(bytes + BASE_OFFSET, NUMBER_DIGITS, base)) {
        return false;
    }
    if (length == 0 || length > size || bytes[length - 1] != record.record_terminator) return false;
    if (base == 0 || base > size || bytes[base - 1] != record.field_terminator) return false;
    const std::int64_t directory_length = std::int64_t{base} - (LEADER_LENGTH + 1);
    if (directory_length < DIRECTORY_ENTRY_LENGTH || directory_length % DIRECTORY_ENTRY_LENGTH != 0) return false;
    for (std::int64_t at = LEADER_LENGTH; at < base - 1; at += DIRECTORY_ENTRY_LENGTH) {
        const std::uint8_t* const entry = bytes + at;
        if (!is_tag_character(entry[0]) || !is_tag_character(entry[1]) || !is_tag_character(entry[2])) return false;
        std::uint32_t field_length = 0;
        std::uint32_t field_start = 0;
        if (!read_digits(entry + ENTRY_LENGTH_OFFSET, ENTRY_LENGTH_DIGITS, field_length) ||
            !read_digits(entry + ENTRY_START_OFFSET, NUMBER_DIGITS, field_start)) {
            return false;
        }
        const std::int64_t last = std::int64_t{base} + field_start + field_length - 1;
        if (last < 0 || last >= size || bytes[last] != record.field_terminator) return false;
    }
    return true;
}

}  // namespace

CheckResult check_record(const MarcRecord& record) { return check_record_detail(record).result; }

CheckDetail check_record_detail(const MarcRecord& record) {
    if (!record.raw) {
        CheckDetail detail;
        detail.result = CheckResult::NoRecord;
        return detail;
    }
    return check_image(record, record.raw.get(), record.raw_size);
}

CheckDetail check_image(const MarcRecord& record, const std::uint8_t* bytes, std::int64_t size) {
    if (passes_in_one_pass(record, bytes, size)) return CheckDetail{};
    return check_image_stepwise(record, bytes, size);
}

CheckDetail check_image_stepwise(const MarcRecord& record, const std::uint8_t* bytes, std::int64_t size) {
    auto failed = [](CheckResult result, std::int64_t position = -1) {
        CheckDetail detail;
        detail.result = result;
        detail.position = position;
        return detail;
    };
    const Image image{bytes, size};

    if (!image.digits_at(LENGTH_OFFSET, NUMBER_DIGITS)) return failed(CheckResult::LengthNotNumeric);
    const std::uint32_t length = decimal_value_capped(image.bytes + LENGTH_OFFSET, NUMBER_DIGITS);
    if (length == VALUE_ABOVE_LIMIT) return failed(CheckResult::LengthTooLarge);

    if (!image.digits_at(BASE_OFFSET, NUMBER_DIGITS)) return failed(CheckResult::BaseNotNumeric);
    const std::uint32_t base = decimal_value_capped(image.bytes + BASE_OFFSET, NUMBER_DIGITS);

    if (!image.byte_is(std::int64_t{length} - 1, record.record_terminator)) {
        return failed(CheckResult::NoRecordTerminator, std::int64_t{length} - 1);
    }
    if (!image.byte_is(std::int64_t{base} - 1, record.field_terminator)) {
        return failed(CheckResult::NoDirectoryTerminator, std::int64_t{base} - 1);
    }

    // The directory runs from byte 24 to the byte before the directory terminator.
    // A record of up to 99999 bytes may hold more than 2730 fields, so the
    // directory may run past 32767 bytes: its length is not a 16-bit number.
    const std::int32_t directory_length = static_cast<std::int32_t>(base) - (LEADER_LENGTH + 1);
    if (directory_length < DIRECTORY_ENTRY_LENGTH || directory_length % DIRECTORY_ENTRY_LENGTH != 0) {
        CheckDetail detail = failed(CheckResult::BadDirectoryLength);
        detail.directory_length = std::max(directory_length, 0);
        if (directory_length > 0) find_long_field(image, base - 1, detail);
        return detail;
    }
    // Lies in the image: the directory terminator at base - 1 does. A tag is
    // three letters or digits (ISO 2709 allows both; local tags such as CAT or
    // LKR are letters); the length and the start are digits.
    const DirectoryCursor directory{std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)),
                                    base - 1};
    for (DirectoryCursor entry = directory; entry.at_entry(); entry.next()) {
        const auto at = static_cast<std::int64_t>(entry.entry);
        for (std::int64_t i = at; i < at + static_cast<std::int64_t>(TAG_LENGTH); ++i) {
            if (!is_tag_character(image.bytes[i])) return failed(CheckResult::DirectoryNotNumeric, i);
        }
        for (std::int64_t i = at + static_cast<std::int64_t>(TAG_LENGTH); i < at + DIRECTORY_ENTRY_LENGTH; ++i) {
            if (image.bytes[i] < '0' || image.bytes[i] > '9') return failed(CheckResult::DirectoryNotNumeric, i);
        }
    }

    for (DirectoryCursor entry = directory; entry.at_entry(); entry.next()) {
        const std::int64_t last = std::int64_t{base} + static_cast<std::int64_t>(entry.field_start()) +
                                  static_cast<std::int64_t>(entry.field_length()) - 1;
        if (!image.byte_is(last, record.field_terminator)) {
            CheckDetail detail = failed(CheckResult::NoFieldTerminator, last);
            for (std::size_t k = 0; k < TAG_LENGTH; ++k) detail.tag[k] = entry.tag()[k];
            return detail;
        }
    }
    return failed(CheckResult::Ok);
}

}  // namespace vellumin
