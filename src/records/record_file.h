// The input file as the viewer and the batch runs both hold it: its byte
// stream (the file itself, or the temporary copy or conversion it is read
// from), its size, the record of its format that gives the separators, and,
// once the index scan has run, its record index and count. The services of
// records/ take a RecordFile and a progress sink; none of them draws.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "marc/byte_stream.h"
#include "marc/marc.h"
#include "scan/piece_scan.h"

namespace vellumin {

// The input is read in 128 KiB pieces: with 8 KiB ones the scan of a large file
// spends more time entering and leaving read() than looking at the bytes.
inline constexpr std::size_t INPUT_BUFFER_SIZE = 128 * 1024;

inline constexpr int INDEX_SLOTS = 10000;

// Every index_step-th record's offset: slot j holds the start of the record with
// ordinal j * index_step. The step grows tenfold each time the table fills.
struct RecordIndex {
    std::vector<std::int64_t> index_slots;  // INDEX_SLOTS entries once the scan starts
    std::int64_t index_step = 1;
    std::int32_t index_used = 0;
};

struct RecordFile {
    ByteStream stream;
    std::int64_t size = 0;
    // Where the first record begins, once known: the viewer knows it when the
    // format had to be guessed, a batch run always (-1: the first leader was
    // sound, and the index scan starts after the blanks before it).
    std::int64_t first_record = -1;
    // A record of the file's format: its separators are the file's. The viewer
    // loads the record shown into it.
    std::unique_ptr<MarcRecord> record;

    // The index scan's findings.
    RecordIndex index;
    std::int64_t record_count = 0;
    std::int64_t scan_offset = 0;  // the end of the counted records
    // When the bytes after the last terminator are more than padding, they are
    // one more record, the last, which the file ends inside: how many there are
    // (0: the file ends after a terminator, or in padding).
    std::int64_t unterminated_bytes = 0;
    PieceScanSettings scan_settings;  // how the scans cut the file; tests make the pieces tiny
};

// The scans read the input through its byte stream's reads at an offset.
inline PieceReader piece_reader(const ByteStream& file) {
    return [&file](std::uint8_t* dest, std::size_t count, std::int64_t offset) {
        return file.read_at(dest, count, offset);
    };
}

}  // namespace vellumin
