// Why a record is damaged, in words: the test of the structure check that
// failed and where it looked, or why the record's bytes could not be read at
// all. For a record that could not be read, the bytes that are there, from its
// start to its terminator or the end of the file, are read for the raw view,
// at most UNREADABLE_SHOWN bytes of them. In a copy converted from another
// format, a stand-in record tells why its record could not be converted.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/session.h"
#include "marc/input_format.h"
#include "marc/iso2709.h"
#include "platform/file_facts.h"
#include "text/messages.h"

namespace vellumin {

namespace {

constexpr const char* FILE_CHANGED = "Error 1: the file changed since it was opened";

std::string format_text(const char* format, std::int64_t a = 0, std::int64_t b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

std::string describe_check(const CheckDetail& detail) {
    switch (detail.result) {
    case CheckResult::Ok:
        return {};
    case CheckResult::NoRecord:
        return "Error 1: the record could not be read";
    case CheckResult::LengthNotNumeric:
        return "Error 2: record length is not a number";
    case CheckResult::LengthTooLarge:
        return format_text("Error 3: record length is over %" PRId64, MAX_RECORD_LENGTH);
    case CheckResult::BaseNotNumeric:
        return "Error 4: base address is not a number";
    // A length or base address of 0 puts the terminator before the record's
    // first byte: the stated number is what is wrong.
    case CheckResult::NoRecordTerminator:
        if (detail.position < 0) return "Error 5: no record terminator: the record length is 0";
        return format_text("Error 5: no record terminator at byte %" PRId64, detail.position);
    case CheckResult::NoDirectoryTerminator:
        if (detail.position < 0) return "Error 6: no directory terminator: the base address is 0";
        return format_text("Error 6: no directory terminator at byte %" PRId64, detail.position);
    case CheckResult::BadDirectoryLength:
        if (detail.directory_length == 0) return "Error 7: the record has no fields: its directory is empty";
        if (detail.long_field > 0) {
            const std::string tag(detail.tag, ::strnlen(detail.tag, 3));
            return "Error 7: field " + tag +
                   format_text(" is %" PRId64 " bytes long, over the %" PRId64 " a directory entry can give",
                               detail.long_field, static_cast<std::int64_t>(MAX_FIELD_LENGTH));
        }
        return "Error 7: directory length is not a multiple of 12";
    case CheckResult::DirectoryNotNumeric:
        return format_text("Error 8: directory is not digits at byte %" PRId64, detail.position);
    case CheckResult::NoFieldTerminator: {
        std::string tag(detail.tag, ::strnlen(detail.tag, 3));
        return "Error 9: field " + tag + format_text(" does not end at byte %" PRId64, detail.position);
    }
    default:
        return format_text("Error %" PRId64, check_code(detail.result));
    }
}

std::int64_t damage_position(const CheckDetail& detail) {
    switch (detail.result) {
    case CheckResult::LengthNotNumeric:
    case CheckResult::LengthTooLarge:
        return iso2709::LENGTH_OFFSET;
    case CheckResult::BaseNotNumeric:
    case CheckResult::BadDirectoryLength:  // the base address gives the directory's length
        return iso2709::BASE_OFFSET;
    case CheckResult::NoRecordTerminator:
    case CheckResult::NoDirectoryTerminator:
    case CheckResult::DirectoryNotNumeric:
    case CheckResult::NoFieldTerminator:
        return detail.position;
    default:
        return -1;
    }
}

void describe_damage(Session& session, const CheckDetail& check) {
    const MarcRecord& record = *session.record;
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
    seek_record(session, session.record_no);
    ByteStream& file = session.input_file;
    const std::int64_t start = file.tell();
    const std::uint8_t terminator = session.record->record_terminator;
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
    if (now >= 0 && now < session.file_size) {
        session.damage_text = FILE_CHANGED;
        session.damage_position = -1;
    } else if (bytes.size() < iso2709::NUMBER_DIGITS) {
        session.damage_text = "Error 1: the file ends inside the record length";
    } else if (!all_digits(digits, iso2709::NUMBER_DIGITS)) {
        session.damage_text = "Error 1: record length is not a number";
    } else if (decimal_value(digits, iso2709::NUMBER_DIGITS) == 0) {
        session.damage_text = "Error 1: record length is 0";
    } else if (decimal_value(digits, iso2709::NUMBER_DIGITS) > session.file_size - start) {
        session.damage_text = format_text("Error 1: length %05" PRId64 " runs past the end of the file (%" PRId64 " left)",
                                          decimal_value(digits, iso2709::NUMBER_DIGITS), session.file_size - start);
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

}  // namespace vellumin
