// The Details window of the record shown: why it is damaged and where, in the
// record and in the file; its leader position by position with what each is
// taken to mean; and its directory entry by entry, with where each field
// stands in the file and whether its terminator is where the entry says, the
// first bad entry marked. It reads the bytes as they were read, never the
// parsed list, so it tells of a damaged record as well as of a sound one.
// The window scrolls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "marc/marc.h"
#include "platform/platform.h"

namespace vellumin {

struct RecordDetails {
    std::int64_t record_no = 0;
    std::int64_t record_count = 0;
    std::int64_t file_offset = 0;         // where the record's first byte stands in the file
    const std::uint8_t* bytes = nullptr;  // as read: the image, or what there is of a record that could not be read
    std::int64_t size = 0;
    MarcFormat format = MarcFormat::Usmarc;
    std::uint8_t field_terminator = FIELD_TERMINATOR;
    std::string reason;                   // why the record is damaged; empty for a sound one
    std::int64_t reason_position = -1;    // the byte of the record the reason is about; -1: none
    std::int64_t unterminated_bytes = 0;  // more than 0: the file ends inside this record
};

// One line of the window, in code page 866 bytes.
struct DetailLine {
    std::string text;
    bool marked = false;  // the first bad directory entry
    bool operator==(const DetailLine&) const = default;
};

// The window's lines, none wider than DETAILS_TEXT_WIDTH cells.
inline constexpr int DETAILS_TEXT_WIDTH = 68;
std::vector<DetailLine> details_lines(const RecordDetails& details);

// Shows the lines until Esc, Enter or the key that opened the window; Up,
// Down, PgUp, PgDn, Home and End scroll them.
void details_dialog(Platform& platform, const RecordDetails& details, KeyCode opened_by);

}  // namespace vellumin
