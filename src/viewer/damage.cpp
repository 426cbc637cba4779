// Why a record is damaged, in words: the test of the structure check that
// failed and where it looked, or why the record's bytes could not be read at
// all. For a record that could not be read, the bytes that are there, from its
// start to its terminator or the end of the file, are read for the raw view,
// at most UNREADABLE_SHOWN bytes of them. In a copy converted from another
// format, a stand-in record tells why its record could not be converted.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "marc/input_format.h"
#include "marc/iso2709.h"
#include "platform/file_facts.h"
#include "records/check_text.h"
#include "text/messages.h"
#include "viewer/session.h"

namespace vellumin {

namespace {

constexpr const char* FILE_CHANGED = "Error 1: the file changed since it was opened";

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

}  // namespace vellumin
