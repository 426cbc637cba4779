// Why a record is damaged, in words: the test of the structure check that
// failed and where it looked, or why the record's bytes could not be read at
// all. For a record that could not be read, the bytes that are there, from its
// start to its terminator or the end of the file, are read for the raw view,
// at most UNREADABLE_SHOWN bytes of them. In a copy converted from another
// format, a stand-in record tells why its record could not be converted.
// What can be read of a damaged record's fields is told in words here too.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "marc/input_format.h"
#include "marc/iso2709.h"
#include "marc/flavour.h"
#include "platform/file_facts.h"
#include "records/check_text.h"
#include "text/messages.h"
#include "viewer/session.h"

namespace vellumin {

namespace {

constexpr const char* FILE_CHANGED = "Error 1: the file changed since it was opened";

const char* fault_words(EntryFault fault) {
    switch (fault) {
    case EntryFault::BadTag:
        return messages::FAULT_BAD_TAG;
    case EntryFault::NotDigits:
        return messages::FAULT_NOT_DIGITS;
    case EntryFault::PastTheEnd:
        return messages::FAULT_PAST_THE_END;
    case EntryFault::NoTerminator:
        return messages::FAULT_NO_TERMINATOR;
    case EntryFault::TooLong:
        return messages::FAULT_TOO_LONG;
    }
    return messages::FAULT_NO_TERMINATOR;
}

}  // namespace

void describe_damage(Session& session, const CheckDetail& check) {
    const MarcRecord& record = *session.file.record;
    if (session.source_format != InputFormat::Iso2709) {
        if (std::optional<std::string> reason = stand_in_reason(record.raw.get(), record.raw_size)) {
            session.damage_text = fill_message(messages::NOT_CONVERTED_REASON, {*reason});
            session.damage_position = -1;
            return;
        }
    }
    session.damage_text = describe_check(check);
    session.damage_position = damage_position(check);
}

void read_unreadable(Session& session) {
    seek_record(session.file, session.record_no);
    ByteStream& file = session.file.stream;
    const std::int64_t start = file.tell();
    const std::uint8_t terminator = session.file.record->record_terminator;
    std::string bytes;
    for (int c = file.get_byte(); c >= 0 && bytes.size() < UNREADABLE_SHOWN; c = file.get_byte()) {
        bytes.push_back(static_cast<char>(c));
        if (c == terminator) break;
    }

    const auto* digits = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Each reason but the first and the last is about the length at the
    // record's start.
    session.damage_position = iso2709::LENGTH_OFFSET;
    // The scan counted this record; a file that is now shorter than it was
    // then explains any reason below.
    const std::int64_t now = posix_file_length(file.fd());
    if (now >= 0 && now < session.file.size) {
        session.damage_text = FILE_CHANGED;
        session.damage_position = -1;
    } else if (bytes.size() < iso2709::NUMBER_DIGITS) {
        session.damage_text = "Error 1: the file ends inside the record length";
    } else if (!all_digits(digits, iso2709::NUMBER_DIGITS)) {
        session.damage_text = "Error 1: record length is not a number";
    } else if (decimal_value(digits, iso2709::NUMBER_DIGITS) == 0) {
        session.damage_text = "Error 1: record length is 0";
    } else if (decimal_value(digits, iso2709::NUMBER_DIGITS) > session.file.size - start) {
        session.damage_text = numbers_text("Error 1: length %05" PRId64 " runs past the end of the file (%" PRId64 " left)",
                                          decimal_value(digits, iso2709::NUMBER_DIGITS), session.file.size - start);
    } else {
        session.damage_text = "Error 1: no memory to read the record";
        session.damage_position = -1;
    }

    auto shown = std::make_unique<MarcRecord>();
    shown->raw = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
    std::memcpy(shown->raw.get(), bytes.data(), bytes.size());
    shown->raw[bytes.size()] = 0;
    shown->raw_size = static_cast<std::uint32_t>(bytes.size());
    session.unreadable = std::move(shown);
}

std::string readable_fields_line(const ReadableFields& fields) {
    if (fields.base_unsound) return messages::NO_FIELD_READABLE;
    std::string left_out;
    for (const SkippedEntry& entry : fields.skipped) {
        if (!left_out.empty()) left_out += "; ";
        left_out += "entry " + std::to_string(entry.number) + ", " + entry.tag + ": " + fault_words(entry.fault);
    }
    if (fields.stray_bytes > 0) {
        if (!left_out.empty()) left_out += "; ";
        left_out += fill_message(messages::STRAY_DIRECTORY_BYTES, {std::to_string(fields.stray_bytes)});
    }
    if (left_out.empty()) return fill_message(messages::ALL_FIELDS_READABLE, {std::to_string(fields.read)});
    if (fields.read == 0) return fill_message(messages::NO_ENTRY_READABLE, {left_out});
    return fill_message(messages::READABLE_FIELDS_LINE,
                        {std::to_string(fields.read), std::to_string(fields.entries), left_out});
}

bool read_readable_fields(Session& session) {
    const MarcRecord& damaged = *session.file.record;
    if (session.unreadable || !damaged.raw) return false;
    const ReadableFields fields =
        readable_fields(std::string_view(reinterpret_cast<const char*>(damaged.raw.get()), damaged.raw_size),
                        damaged.field_terminator, damaged.record_terminator);
    session.readable_line = readable_fields_line(fields);
    auto record = std::make_unique<MarcRecord>();
    record->record_terminator = damaged.record_terminator;
    record->field_terminator = damaged.field_terminator;
    record->subfield_delimiter = damaged.subfield_delimiter;
    record->format = damaged.format;
    record->format_given = damaged.format_given;
    if (!fields.image.empty()) {
        record->raw = std::make_unique<std::uint8_t[]>(fields.image.size() + 1);
        std::memcpy(record->raw.get(), fields.image.data(), fields.image.size());
        record->raw[fields.image.size()] = 0;
        record->raw_size = static_cast<std::uint32_t>(fields.image.size());
        record->record_length = record->raw_size;
        record->format = record_flavour(*record, fields.image).format;
        record->order = session.field_order;
        parse_record(*record);
        // The leader as read: its length and base address are the damaged record's.
        std::memcpy(record->leader, damaged.raw.get(), LEADER_LENGTH);
    }
    session.readable = std::move(record);
    return true;
}

}  // namespace vellumin
