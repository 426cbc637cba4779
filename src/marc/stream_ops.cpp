// Moving records between a MarcRecord and a ByteStream: recognising the format
// of a file from its first leader, passing blanks and whole records, reading one
// record into the raw buffer and writing the raw image out again; and the three
// helpers for the decimal number fields of ISO 2709 that the check and the
// parser share. Nothing here looks inside a record beyond its length field.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "marc/iso2709.h"
#include "marc/marc.h"

namespace vellumin {
namespace {

using namespace iso2709;

inline constexpr std::uint8_t BLANK = 0x20;
inline constexpr std::uint8_t DOS_END_OF_FILE = 0x1A;  // Ctrl-Z, which DOS tools put after a text

struct EntryMap {
    const char* map;
    MarcFormat format;
};

// Compared in this order, all four positions each.
inline constexpr EntryMap ENTRY_MAPS[] = {
    {"4500", MarcFormat::Usmarc},
    {"45  ", MarcFormat::Unimarc},
    {"450 ", MarcFormat::Rusmarc},
};

}  // namespace

bool all_digits(const std::uint8_t* text, int count) {
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

MarcFormat detect_format(ByteStream& file) {
    if (!file.skip_while(BLANK)) return MarcFormat::Unknown;
    const std::int64_t start = file.tell();
    std::uint8_t leader[LEADER_LENGTH];
    if (!file.read_item(leader, sizeof leader)) return MarcFormat::Unknown;
    MarcFormat format = MarcFormat::Unknown;
    for (const EntryMap& entry : ENTRY_MAPS) {
        if (std::memcmp(leader + ENTRY_MAP_OFFSET, entry.map, ENTRY_MAP_LENGTH) == 0) {
            format = entry.format;
            break;
        }
    }
    if (format == MarcFormat::Unknown) return MarcFormat::Unknown;
    if (!all_digits(leader, NUMBER_DIGITS)) return MarcFormat::Unknown;
    const std::int32_t length = decimal_value(leader, NUMBER_DIGITS);
    if (!file.seek(start + length - 1, ByteStream::Whence::Start)) return MarcFormat::Unknown;
    if (file.get_byte() != RECORD_TERMINATOR) return MarcFormat::Unknown;
    if (!file.seek(0, ByteStream::Whence::Start)) return MarcFormat::Unknown;
    return format;
}

namespace {

MarcFormat nearest_map(const std::uint8_t* map) {
    MarcFormat best = MarcFormat::Usmarc;
    int best_alike = 0;
    for (const EntryMap& entry : ENTRY_MAPS) {
        int alike = 0;
        for (int i = 0; i < ENTRY_MAP_LENGTH; ++i) alike += map[i] == static_cast<std::uint8_t>(entry.map[i]) ? 1 : 0;
        if (alike > best_alike) {
            best = entry.format;
            best_alike = alike;
        }
    }
    return best;
}

}  // namespace

FormatGuess guess_format(ByteStream& file) {
    FormatGuess guess;
    guess.format = detect_format(file);
    if (guess.format != MarcFormat::Unknown) return guess;

    if (!file.seek(0, ByteStream::Whence::Start)) return guess;
    // A run of padding before the first leader (zero bytes, line ends, blanks)
    // is passed however long it is: the window starts after it.
    if (!file.skip_while(is_padding_byte)) {
        file.seek(0, ByteStream::Whence::Start);
        return guess;
    }
    const std::int64_t skipped = file.tell();
    std::vector<std::uint8_t> head;
    head.reserve(GUESS_WINDOW);
    for (int c = file.get_byte(); c >= 0 && head.size() < GUESS_WINDOW; c = file.get_byte()) {
        head.push_back(static_cast<std::uint8_t>(c));
    }
    const auto size = static_cast<std::int64_t>(head.size());
    auto digits_at = [&](std::int64_t at, int count) {
        return at + count <= size && all_digits(head.data() + at, count);
    };
    auto leader_shape_at = [&](std::int64_t at) {
        return at + LEADER_LENGTH <= size && digits_at(at, NUMBER_DIGITS) && digits_at(at + BASE_OFFSET, NUMBER_DIGITS);
    };
    // A length that ends on a terminator, reading past the window when it must.
    auto length_ends_right = [&](std::int64_t at) {
        if (!digits_at(at, NUMBER_DIGITS) || at + LEADER_LENGTH > size) return false;
        const std::int64_t last = at + decimal_value(head.data() + at, NUMBER_DIGITS) - 1;
        if (last < at + LEADER_LENGTH - 1) return false;
        if (last < size) return head[static_cast<std::size_t>(last)] == RECORD_TERMINATOR;
        return file.seek(skipped + last, ByteStream::Whence::Start) && file.get_byte() == RECORD_TERMINATOR;
    };

    std::int64_t shaped = -1;
    for (std::int64_t at = 0; at < size && shaped < 0; ++at) {
        if (leader_shape_at(at)) shaped = at;
    }
    std::int64_t limit = shaped < 0 ? 0 : shaped;
    while (limit < size && head[static_cast<std::size_t>(limit)] != RECORD_TERMINATOR) ++limit;
    std::int64_t start = -1;
    for (std::int64_t at = 0; at < limit && start < 0; ++at) {
        if (length_ends_right(at)) start = at;
    }
    if (start < 0) start = shaped;
    if (start >= 0) {
        guess.format = nearest_map(head.data() + start + ENTRY_MAP_OFFSET);
        guess.start = skipped + start;
        guess.guessed = true;
    }
    file.seek(0, ByteStream::Whence::Start);
    return guess;
}

bool skip_blanks(MarcRecord& /*record*/, ByteStream& file) {
    return file.skip_while(BLANK);
}

bool skip_record(MarcRecord& record, ByteStream& file) {
    return file.find_byte(record.record_terminator);
}

bool is_padding_byte(std::uint8_t c) {
    return c == BLANK || c == '\n' || c == '\r' || c == 0x00 || c == DOS_END_OF_FILE;
}

bool holds_more_than_padding(const ByteStream& file, std::int64_t from, std::int64_t to) {
    constexpr std::size_t BUFFER_SIZE = 64 * 1024;
    std::vector<std::uint8_t> buffer(BUFFER_SIZE);
    while (from < to) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(to - from, BUFFER_SIZE));
        const std::int64_t got = file.read_at(buffer.data(), want, from);
        if (got <= 0) return true;
        const auto end = buffer.begin() + got;
        if (std::find_if_not(buffer.begin(), end, is_padding_byte) != end) return true;
        from += got;
    }
    return false;
}

bool read_record(MarcRecord& record, ByteStream& file) {
    record.raw.reset();
    record.raw_size = 0;
    std::uint8_t digits[NUMBER_DIGITS];
    if (!file.read_item(digits, sizeof digits)) return false;
    if (!all_digits(digits, NUMBER_DIGITS)) return false;
    const std::int32_t length = std::min<std::int32_t>(decimal_value(digits, NUMBER_DIGITS),
                                                       MAX_RECORD_LENGTH);
    record.record_length = static_cast<std::uint32_t>(length);
    // Back to the record's first byte before anything else can fail, so that a
    // failed read leaves the file where the record begins.
    if (!file.seek(-NUMBER_DIGITS, ByteStream::Whence::Current)) return false;
    if (length == 0) return false;
    std::unique_ptr<std::uint8_t[]> raw(new (std::nothrow) std::uint8_t[length + 1]);
    if (!raw) return false;
    if (!file.read_item(raw.get(), static_cast<std::size_t>(length))) return false;
    raw[length] = 0;
    const bool ends_right = raw[length - 1] == record.record_terminator;
    record.raw = std::move(raw);
    record.raw_size = static_cast<std::uint32_t>(length);
    if (!ends_right) {
        // A record with a wrong length: read on to its terminator so that the
        // next record starts in the right place.
        file.find_byte(record.record_terminator);
    }
    return true;
}

std::int32_t image_length(const std::uint8_t* bytes, std::int64_t available) {
    if (available < NUMBER_DIGITS || !all_digits(bytes, NUMBER_DIGITS)) return 0;
    const std::int32_t length = std::min<std::int32_t>(decimal_value(bytes, NUMBER_DIGITS), MAX_RECORD_LENGTH);
    return length > available ? 0 : length;
}

bool write_record(const MarcRecord& record, ByteStream& file) {
    if (!record.raw) return false;
    // Never more than the image holds: after a parse that added indicators, or
    // after editing without build_record, record_length can exceed it.
    const std::size_t count = std::min<std::size_t>(record.record_length, record.raw_size);
    return file.write_item(record.raw.get(), count);
}

}  // namespace vellumin
