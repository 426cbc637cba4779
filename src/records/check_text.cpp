// The structure check's failures in words, and the byte each is about.
#include "records/check_text.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "marc/iso2709.h"

namespace vellumin {

// Both numbers go to snprintf whatever the format, since printf ignores arguments left over: a
// format may use none, one or two. Each conversion must be PRId64, and a third would read an
// argument that was never passed. A longer text is cut, not overrun.
std::string numbers_text(const char* format, std::int64_t a, std::int64_t b) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string describe_check(const CheckDetail& detail) {
    switch (detail.result) {
    case CheckResult::Ok:
        return {};
    case CheckResult::NoRecord:
        return "Error 1: the record could not be read";
    case CheckResult::LengthNotNumeric:
        return "Error 2: record length is not a number";
    case CheckResult::LengthTooLarge:
        return numbers_text("Error 3: record length is over %" PRId64, MAX_RECORD_LENGTH);
    case CheckResult::BaseNotNumeric:
        return "Error 4: base address is not a number";
    // A length or base address of 0 puts the terminator before the record's
    // first byte: the stated number is what is wrong.
    case CheckResult::NoRecordTerminator:
        if (detail.position < 0) return "Error 5: no record terminator: the record length is 0";
        return numbers_text("Error 5: no record terminator at byte %" PRId64, detail.position);
    case CheckResult::NoDirectoryTerminator:
        if (detail.position < 0) return "Error 6: no directory terminator: the base address is 0";
        return numbers_text("Error 6: no directory terminator at byte %" PRId64, detail.position);
    case CheckResult::BadDirectoryLength:
        // Tested before the last message, as 0 is itself a multiple of 12 and that message would
        // be untrue of an empty directory.
        if (detail.directory_length == 0) return "Error 7: the record has no fields: its directory is empty";
        if (detail.long_field > 0) {
            // Takes at most three bytes and stops early at a zero byte, so the tag needs no
            // terminator.
            const std::string tag(detail.tag, ::strnlen(detail.tag, 3));
            // The tag is joined outside the format: a percent sign in a damaged tag would
            // otherwise be read as a conversion.
            return "Error 7: field " + tag +
                   numbers_text(" is %" PRId64 " bytes long, over the %" PRId64 " a directory entry can give",
                                detail.long_field, static_cast<std::int64_t>(MAX_FIELD_LENGTH));
        }
        return "Error 7: directory length is not a multiple of 12";
    case CheckResult::DirectoryNotNumeric:
        return numbers_text("Error 8: directory is not digits at byte %" PRId64, detail.position);
    case CheckResult::NoFieldTerminator: {
        std::string tag(detail.tag, ::strnlen(detail.tag, 3));
        return "Error 9: field " + tag + numbers_text(" does not end at byte %" PRId64, detail.position);
    }
    // A result with no wording here still shows its number.
    default:
        return numbers_text("Error %" PRId64, check_code(detail.result));
    }
}

// A bad number is placed at its own fixed offset in the record, a failed look at the position the
// check stored. That position is negative when the stated length or base address is 0, so a
// negative result means no byte to show, not always a sound record.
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

}  // namespace vellumin
