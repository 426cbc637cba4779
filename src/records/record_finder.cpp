// The finders' side of the scanning engine: cutting the records after the one
// shown and those up to it into two byte ranges, finding where records begin in
// a piece, numbering the one found from the pieces' counts, and the progress
// told to the sink.
#include "records/record_finder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/file_facts.h"
#include "records/record_index.h"
#include "records/record_walk.h"
#include "records/scan_drive.h"

namespace vellumin {

namespace {

// What a piece's walk keeps of its matches: First stops at the first, count
// being the records before it; Last tests them all, count is the piece's
// records and marks holds the number of those before its last match; Every
// is the same with marks listing the number before each match.
enum class WalkMode { First, Last, Every };

WalkMode walk_mode(SearchDirection direction) {
    return direction == SearchDirection::Forward ? WalkMode::First : WalkMode::Last;
}

// Tests every record that begins in the piece (walk_piece_records), keeping
// its matches as the mode says (after First's match the scan ends; otherwise
// it goes on to the end of the range). A record the test cannot tell about
// ends the walk and the scan, whatever the mode: count is then the number of
// records before it.
PieceWork record_walker(const PieceRange& range, std::uint8_t terminator, RecordTest test, WalkMode mode) {
    return [range_begin = range.begin, file_end = range.file_end, terminator, test = std::move(test),
            mode](const PieceView& piece, PieceOutcome& outcome) {
        walk_piece_records(piece, range_begin, terminator, file_end, [&](const std::uint8_t* start,
                                                                         std::int64_t available) {
            const int verdict = test(start, available);
            if ((verdict & TEST_TOO_COSTLY) != 0) {
                outcome.found = true;
                outcome.failed = true;
                return false;
            }
            if ((verdict & TEST_DAMAGED) != 0) ++outcome.tally;
            if ((verdict & TEST_MATCH) != 0) {
                if (mode == WalkMode::First) {
                    outcome.found = true;  // ends the scan after this piece
                    return false;          // count is the number of records before it
                }
                const auto before = static_cast<std::uint32_t>(outcome.count);
                if (mode == WalkMode::Last) {
                    outcome.marks.assign(1, before);
                } else {
                    outcome.marks.push_back(before);
                }
            }
            ++outcome.count;
            return true;
        });
    };
}

struct Pass {
    std::int64_t first_record;  // number of the record at the range's start
    std::int64_t last_record;
    std::int64_t begin, end;    // bytes of the records
};

// What came of the records of a pass that the scan could not read.
struct UnreadRecords {
    bool readable = true;  // false: their bytes could not be read at all
    bool found = false;
    bool too_costly = false;  // the test could not tell about record_no
    std::int64_t record_no = 0;
    std::int64_t damaged = 0;
};

const std::uint8_t NO_BYTES[1] = {0};  // what a record past the end of the file tests as

// The records of a pass from byte `from` on, where the scan stopped because the
// file now ends before its pieces did (it was cut short after it was opened):
// tested one by one from the bytes the file still holds there, and every
// record counted past them tested as one with no bytes, which is how
// load_record finds them. Bytes that cannot be read, or a file that is not
// shorter than the pass, leave them unread.
UnreadRecords test_unread_records(RecordFile& file, const PieceRange& range, std::int64_t from,
                                  std::uint8_t terminator, const RecordTest& test, std::int64_t first_number,
                                  std::int64_t last_number, SearchDirection direction) {
    UnreadRecords unread;
    const int fd = file.stream.fd();
    const std::int64_t file_end = posix_file_length(fd);
    const std::int64_t data_offset = from > range.begin ? from - 1 : range.begin;
    const std::int64_t most = static_cast<std::int64_t>(file.scan_settings.piece_size + range.lead + range.tail);
    if (file_end < 0 || file_end >= range.end || file_end - data_offset > most) {
        unread.readable = false;
        return unread;
    }
    // At least one byte is asked for, so that a file that cannot be read at all
    // says so even where it seems to end before the records.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(file_end - data_offset, 1)));
    const std::int64_t got = file.stream.read_at(bytes.data(), bytes.size(), data_offset);
    if (got < 0) {
        unread.readable = false;
        return unread;
    }
    PieceOutcome outcome;
    if (data_offset + got > from) {
        PieceView piece;
        piece.begin = from;
        piece.end = data_offset + got;
        piece.data_offset = data_offset;
        piece.data = bytes.data();
        piece.size = static_cast<std::size_t>(got);
        record_walker(range, terminator, test, walk_mode(direction))(piece, outcome);
    }
    unread.damaged = outcome.tally;
    const std::int64_t next = first_number + outcome.count;
    if (outcome.failed) {
        unread.too_costly = true;
        unread.record_no = next;
    } else if (outcome.found) {
        unread.found = true;
        unread.record_no = next;
    } else if (!outcome.marks.empty() && (next > last_number || (test(NO_BYTES, 0) & TEST_MATCH) == 0)) {
        // Backward: the last match in the bytes, unless a record past them matches.
        unread.found = true;
        unread.record_no = first_number + outcome.marks.front();
        if (next <= last_number && (test(NO_BYTES, 0) & TEST_DAMAGED) != 0) unread.damaged += last_number - next + 1;
    } else if (next <= last_number) {
        const int verdict = test(NO_BYTES, 0);
        if ((verdict & TEST_MATCH) != 0) {
            // Every record past the bytes tests alike: backward, the last of them.
            unread.found = true;
            unread.record_no = direction == SearchDirection::Forward ? next : last_number;
            if ((verdict & TEST_DAMAGED) != 0) {
                unread.damaged += direction == SearchDirection::Forward ? 1 : last_number - next + 1;
            }
        } else if ((verdict & TEST_DAMAGED) != 0) {
            unread.damaged += last_number - next + 1;
        }
    }
    return unread;
}

PieceRange pass_range(const RecordFile& file, const Pass& pass) {
    return record_range(pass.begin, pass.end, file.size);
}

}  // namespace

FindResult find_record(RecordFile& file, std::int64_t shown, const RecordTestMaker& make_test,
                       SearchDirection direction, const RecordSet* within, const ProgressSink& sink) {
    const bool forward = direction == SearchDirection::Forward;
    // Forward: after the one shown, then from the first up to it. Backward: the
    // ones before it, then from it to the end.
    const std::int64_t split = record_offset(file, forward ? shown + 1 : shown);
    const std::int64_t start = record_offset(file, 1);
    const Pass passes[2] = {
        forward ? Pass{shown + 1, file.record_count, split, file.scan_offset} : Pass{1, shown - 1, start, split},
        forward ? Pass{1, shown, start, split} : Pass{shown, file.record_count, split, file.scan_offset},
    };
    const std::uint8_t terminator = file.record->record_terminator;
    // Within a set every match of a piece is listed, and the set picks among them.
    const WalkMode mode = within != nullptr ? WalkMode::Every : walk_mode(direction);
    const std::int64_t total = (passes[0].end - passes[0].begin) + (passes[1].end - passes[1].begin);
    std::int64_t done = 0;

    FindResult result;
    for (int p = 0; p < 2 && result.kind == FindResult::Kind::NotFound; ++p) {
        const Pass& pass = passes[p];
        if (pass.end <= pass.begin) continue;
        const PieceRange range = pass_range(file, pass);
        std::int64_t next_number = pass.first_record;
        std::int64_t taken_end = pass.begin;  // the bytes of the pieces taken end here
        PieceScan scan(piece_reader(file.stream), range, file.scan_settings,
                       [&] { return record_walker(range, terminator, make_test(), mode); });
        std::int64_t last_match = 0;  // backward: the last match of the pass so far
        const WorkEnd drive = drive_scan(
            scan,
            [&](PieceOutcome& outcome, const PieceView& piece) {
                done += piece.end - piece.begin;
                taken_end = piece.end;
                result.damaged += outcome.tally;
                if (within != nullptr) {
                    for (const std::uint32_t before : outcome.marks) {
                        const std::int64_t n = next_number + before;
                        if (!holds_record(*within, n)) continue;
                        if (forward) {
                            result.kind = FindResult::Kind::Found;
                            result.record_no = n;
                            result.wrapped = p == 1;
                            return false;
                        }
                        last_match = n;
                    }
                }
                // Forward, the matches before it are found first; backward, a
                // match after it might be the one sought, and it was not read.
                if (outcome.failed) {
                    result.kind = FindResult::Kind::TooCostly;
                    result.record_no = next_number + outcome.count;
                    return false;
                }
                if (within == nullptr && outcome.found && forward) {
                    result.kind = FindResult::Kind::Found;
                    result.record_no = next_number + outcome.count;
                    result.wrapped = p == 1;
                    return false;
                }
                if (within == nullptr && !forward && !outcome.marks.empty()) {
                    last_match = next_number + outcome.marks.front();
                }
                next_number += outcome.count;
                return true;
            },
            [&] { report_progress(sink, done, total); }, sink);
        if (drive == WorkEnd::Escaped) {
            result.kind = FindResult::Kind::Escaped;
        } else if (result.kind == FindResult::Kind::NotFound && scan.read_failed() && within != nullptr) {
            // Which of the records past the bytes read are members is not known.
            result.kind = FindResult::Kind::ReadFailed;
        } else if (result.kind == FindResult::Kind::NotFound && scan.read_failed()) {
            const UnreadRecords unread = test_unread_records(file, range, taken_end, terminator, make_test(),
                                                             next_number, pass.last_record, direction);
            result.damaged += unread.damaged;
            if (!unread.readable) {
                result.kind = FindResult::Kind::ReadFailed;
            } else if (unread.too_costly) {
                result.kind = FindResult::Kind::TooCostly;
                result.record_no = unread.record_no;
            } else if (unread.found || last_match != 0) {
                // Backward, a match among the unread records comes after those of the pieces.
                result.kind = FindResult::Kind::Found;
                result.record_no = unread.found ? unread.record_no : last_match;
                result.wrapped = p == 1;
            }
        } else if (result.kind == FindResult::Kind::NotFound && last_match != 0) {
            result.kind = FindResult::Kind::Found;
            result.record_no = last_match;
            result.wrapped = p == 1;
        }
    }
    return result;
}

FilterScan filter_records(RecordFile& file, const RecordTestMaker& make_test, RecordSet& matches,
                          const ProgressSink& sink) {
    reset_record_set(matches, file.record_count);
    const Pass pass{1, file.record_count, record_offset(file, 1), file.scan_offset};
    const std::uint8_t terminator = file.record->record_terminator;
    std::int64_t done = 0;
    FilterScan result;
    if (pass.end > pass.begin) {
        const PieceRange range = pass_range(file, pass);
        std::int64_t next_number = pass.first_record;
        PieceScan scan(piece_reader(file.stream), range, file.scan_settings,
                       [&] { return record_walker(range, terminator, make_test(), WalkMode::Every); });
        const WorkEnd drive = drive_scan(
            scan,
            [&](PieceOutcome& outcome, const PieceView& piece) {
                done += piece.end - piece.begin;
                result.damaged += outcome.tally;
                if (outcome.failed) {
                    result.kind = FilterScan::Kind::TooCostly;
                    result.record_no = next_number + outcome.count;
                    return false;
                }
                for (const std::uint32_t before : outcome.marks) add_record(matches, next_number + before);
                next_number += outcome.count;
                return true;
            },
            [&] { report_progress(sink, done, pass.end - pass.begin); }, sink);
        if (drive == WorkEnd::Escaped) {
            result.kind = FilterScan::Kind::Escaped;
        } else if (result.kind != FilterScan::Kind::TooCostly &&
                   (scan.read_failed() || next_number != pass.last_record + 1)) {
            // The file no longer holds every record the index counted.
            result.kind = FilterScan::Kind::ReadFailed;
        }
    }
    finish_record_set(matches);
    return result;
}

}  // namespace vellumin
