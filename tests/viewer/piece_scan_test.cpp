// The scanning engine: the index it builds equals the one-record-at-a-time scan
// for every way of cutting the file into pieces, outcomes come back in piece
// order, a found piece ends the scan, and Esc ends a drive whose pieces are
// still busy.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/scan_drive.h"
#include "support/program/app_fixture.h"
#include "viewer/scan_progress.h"
#include "viewer/session.h"

namespace vellumin::test {
namespace {

using HP = HeadlessPlatform;

// What two ways of building an index are compared by. It starts at zeros, which is also what
// engine_index gives back when the engine does not finish, so a comparison means something only
// when the other side has records.
struct IndexFacts {
    std::int64_t record_count = 0;
    std::int64_t step = 0;
    std::int32_t used = 0;
    std::vector<std::int64_t> slots;  // the used ones
    std::int64_t scan_offset = 0;
};

// The index as a scan that skips one record after the other builds it; bytes
// after the last terminator that are more than padding are one more record.
IndexFacts sequential_index(const std::string& path) {
    // The reference for the engine: one thread, one record after the other, with no pieces. It
    // fills a RecordIndex by hand and copies the facts out of it at the end.
    ByteStream file;
    EXPECT_TRUE(file.open(path, ByteStream::Mode::Read));
    MarcRecord record;
    IndexFacts facts;
    RecordIndex index;
    index.index_slots.assign(INDEX_SLOTS, 0);
    const auto take_slot = [&](std::int64_t at) {
        // One record in every index_step gets a slot, and record 0 always does, as the count is
        // raised after the test. The step is read anew at each call because compacting works on
        // the same index.
        if (facts.record_count % index.index_step == 0) {
            index.index_slots[index.index_used++] = at;
            // The table is compacted as soon as it is full, so the next write to index_used stays
            // inside the INDEX_SLOTS entries.
            if (index.index_used == INDEX_SLOTS) compact_index(index);
        }
        ++facts.record_count;
    };
    skip_blanks(record, file);
    std::int64_t offset = file.tell();
    // offset is the start of the record being skipped. It is recorded after the skip has succeeded
    // and then moved to the start of the next one, so a failed last skip leaves it at the first
    // byte not yet counted.
    while (skip_record(record, file) != 0) {
        take_slot(offset);
        offset = file.tell();
    }
    // The skip that failed has read on into the tail, so the tail is read again from its start.
    file.seek(offset, ByteStream::Whence::Start);
    bool more_than_padding = false;
    // Reads to the end even after a byte that is not padding, so that tell() below gives the end
    // of the file.
    for (int c = file.get_byte(); c >= 0; c = file.get_byte()) {
        more_than_padding = more_than_padding || !is_padding_byte(static_cast<std::uint8_t>(c));
    }
    // "tail" after nine records makes a tenth, and the scan ends at the end of the file. Blanks,
    // line breaks and zero bytes alone add nothing, and the offset stays where the last good skip
    // left it.
    if (more_than_padding) {
        take_slot(offset);
        offset = file.tell();
    }
    facts.step = index.index_step;
    facts.used = index.index_used;
    facts.slots.assign(index.index_slots.begin(), index.index_slots.begin() + index.index_used);
    facts.scan_offset = offset;
    return facts;
}

// Builds the index through the program's own build_index, on a session filled in by hand: the open
// stream, its size, a record and the piece settings must all be there before the call.
IndexFacts engine_index(const std::string& path, PieceScanSettings settings) {
    HeadlessPlatform platform;
    Session session(platform);
    EXPECT_TRUE(session.file.stream.open(path, ByteStream::Mode::Read, INPUT_BUFFER_SIZE));
    session.file.size = posix_file_length(session.file.stream.fd());
    session.file.record = record_new(MarcFormat::Usmarc);
    session.file.scan_settings = settings;
    IndexFacts facts;
    // Any end other than Done gives facts of all zeros, which then differ from the sequential ones
    // in expect_same.
    if (build_index(session) != WorkEnd::Done) return facts;
    facts.record_count = session.file.record_count;
    facts.step = session.file.index.index_step;
    facts.used = session.file.index.index_used;
    facts.slots.assign(session.file.index.index_slots.begin(), session.file.index.index_slots.begin() + facts.used);
    facts.scan_offset = session.file.scan_offset;
    return facts;
}

// Uses checks that do not stop the test, so one run shows all the facts that differ, and the
// traces of the caller name the case.
void expect_same(const IndexFacts& engine, const IndexFacts& sequential) {
    EXPECT_EQ(engine.record_count, sequential.record_count);
    EXPECT_EQ(engine.step, sequential.step);
    EXPECT_EQ(engine.used, sequential.used);
    EXPECT_EQ(engine.slots, sequential.slots);
    EXPECT_EQ(engine.scan_offset, sequential.scan_offset);
}

using PieceScanTest = ViewerRun;

// Runs every file through all 18 pairs of piece size and worker count and compares each index with
// the one reference built for that file.
TEST_F(PieceScanTest, IndexEqualsTheSequentialOneHoweverTheFileIsCut) {
    const std::string one = titled_record("A record of some length to be cut");
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Each row puts something awkward at a cut: blanks to skip, a record over many pieces, line
    // breaks between records, or a tail. The padding strings are given a length because they hold
    // a zero byte, at which a plain literal would end.
    const Row rows[] = {
        {"leading blanks", "     " + numbered_records(30)},
        {"records split across pieces", numbered_records(57)},
        // A record far longer than a piece: pieces in its middle hold no terminator.
        {"pieces without a terminator", one + titled_record(std::string(3000, 'x')) + one},
        {"line break after each terminator",
         [&] {
             std::string s;
             for (int i = 0; i < 20; ++i) s += one + "\n";
             return s;
         }()},
        {"bytes after the last terminator", numbered_records(9) + "tail"},
        {"padding after the last terminator", numbered_records(9) + std::string(" \r\n\0\x1a", 5)},
        {"padding, then bytes", numbered_records(9) + std::string(3000, '\0') + "t" + std::string(3000, ' ')},
        {"terminator as the first byte after the blanks", "  \x1d" + numbered_records(3)},
    };
    // A size of 1 puts a cut at every byte, so each terminator is a piece by itself; 7 and 64 cut
    // inside records, and the default takes these small files in very few pieces.
    const std::size_t piece_sizes[] = {1, 2, 7, 64, 1000, DEFAULT_PIECE_SIZE};
    const int worker_counts[] = {1, 3, 8};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = write_file("cut.mrc", row.bytes).string();
        const IndexFacts sequential = sequential_index(path);
        // An engine that failed gives zeros, and these would equal a reference that had found
        // nothing.
        ASSERT_GT(sequential.record_count, 0);
        for (std::size_t piece_size : piece_sizes) {
            for (int workers : worker_counts) {
                SCOPED_TRACE("piece " + std::to_string(piece_size) + ", workers " + std::to_string(workers));
                expect_same(engine_index(path, {piece_size, workers}), sequential);
            }
        }
    }
}

TEST_F(PieceScanTest, IndexEqualsTheSequentialOneAtTheCompactionBoundaries) {
    // The shortest record with a field (39 bytes): a piece of them lists every
    // terminator, so the slots and the compactions fall inside one piece's list.
    const std::string shortest = marc_record({{"001", ""}});
    // 24 bytes of leader, 12 of directory entry, the directory's terminator, the empty field's
    // terminator and the record's: 39.
    ASSERT_EQ(shortest.size(), 39u);
    struct Row {
        std::string name;
        std::string bytes;
        int records;
    };
    std::vector<Row> rows;
    // One below a round count, the count itself and ten times as many, so that a slot or a
    // compaction done one record early or late shows up.
    for (int records : {9999, 10000, 100000}) {
        rows.push_back({std::to_string(records) + " numbered records", numbered_records(records), records});
    }
    for (int records : {10000, 100001}) {
        std::string bytes;
        for (int i = 0; i < records; ++i) bytes += shortest;
        rows.push_back({std::to_string(records) + " records of 39 bytes", bytes, records});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = write_file("n.mrc", row.bytes).string();
        const IndexFacts sequential = sequential_index(path);
        // The reference is itself checked against a known count, as both sides could otherwise be
        // wrong in the same way.
        EXPECT_EQ(sequential.record_count, row.records);
        // 333 is eight records of 39 bytes and 21 over, so the cuts move through the record from
        // piece to piece.
        for (std::size_t piece_size : {std::size_t{333}, std::size_t{4096}, DEFAULT_PIECE_SIZE}) {
            SCOPED_TRACE(piece_size);
            expect_same(engine_index(path, {piece_size, 4}), sequential);
        }
    }
}

TEST_F(PieceScanTest, PiecesOfMoreTerminatorsThanTheyListAreReadAgain) {
    // 100000 terminators in one piece: more than a piece lists.
    std::string bytes = numbered_records(2) + std::string(100000, '\x1d') + numbered_records(2);
    const std::string path = write_file("dense.mrc", bytes).string();
    const IndexFacts sequential = sequential_index(path);
    for (std::size_t piece_size : {std::size_t{50000}, DEFAULT_PIECE_SIZE}) {
        SCOPED_TRACE(piece_size);
        expect_same(engine_index(path, {piece_size, 2}), sequential);
    }
}

// A piece function for the order tests: counts the piece's bytes and reports
// found for the pieces named.
PieceWork finder_of(std::vector<std::int64_t> found_pieces) {
    // The list is captured by value, as the function returned lives on after finder_of has ended.
    return [found_pieces](const PieceView& piece, PieceOutcome& outcome) {
        outcome.count = piece.end - piece.begin;
        for (std::int64_t i : found_pieces) outcome.found = outcome.found || i == piece.index;
    };
}

// Six workers may finish pieces in any order, yet the outcomes must arrive as 0, 1, 2 and so on.
// The pieces that report found are given unsorted, so the lowest, 23, has to win by its place in
// the file.
TEST_F(PieceScanTest, OutcomesComeInPieceOrderAndTheFirstFoundEndsTheScan) {
    const std::string path = write_file("bytes", std::string(1000, 'a')).string();
    ByteStream file;
    ASSERT_TRUE(file.open(path, ByteStream::Mode::Read));
    // Scans bytes 100 to 1000 of a file of 1000, with one byte of lead and five of tail. In pieces
    // of 10 that makes 900 / 10 = 90.
    PieceRange range{100, 1000, 1000, 1, 5};
    PieceScan scan(piece_reader(file), range, {10, 6}, [] { return finder_of({40, 23, 70}); });
    EXPECT_EQ(scan.piece_count(), 90);
    std::vector<std::int64_t> taken;
    HeadlessPlatform platform;
    EXPECT_EQ(drive_scan(scan,
                  [&](PieceOutcome& outcome, const PieceView& piece) {
                      taken.push_back(piece.index);
                      EXPECT_EQ(outcome.count, 10);
                      EXPECT_EQ(piece.begin, 100 + 10 * piece.index);
                      // Returning false ends the scan, and the drive still reports Done.
                      return !outcome.found;
                  },
                  [] {}, key_sink(platform)),
              WorkEnd::Done);
    // Pieces 0 to 23, the found one included; outcomes of later pieces that were already worked
    // out are not handed over.
    ASSERT_EQ(taken.size(), 24u);
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], static_cast<std::int64_t>(i));
}

TEST_F(PieceScanTest, PiecesSeeTheirLeadAndTailBytesClippedToTheFile) {
    std::string bytes;
    // Every byte holds its own offset, 0 to 99, so a piece can tell from the value alone whether
    // it was given the right bytes.
    for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i);
    const std::string path = write_file("bytes", bytes).string();
    ByteStream file;
    ASSERT_TRUE(file.open(path, ByteStream::Mode::Read));
    PieceRange range{0, 90, 100, 1, 15};
    // Atomic because the piece functions run on worker threads, which may set it at the same time.
    std::atomic<bool> wrong{false};
    PieceScan scan(piece_reader(file), range, {30, 2}, [&] {
        return [&](const PieceView& piece, PieceOutcome&) {
            const std::int64_t want_start = piece.begin == 0 ? 0 : piece.begin - 1;
            // The pieces end at 30, 60 and 90. With 15 bytes of tail the data ends at 45, 75 and,
            // clipped from 105 to the file's size, 100. The first piece likewise has no lead byte
            // before offset 0.
            const std::int64_t want_end = std::min<std::int64_t>(piece.end + 15, 100);
            if (piece.data_offset != want_start || piece.data_end() != want_end) wrong = true;
            for (std::int64_t at = piece.data_offset; at < piece.data_end(); ++at) {
                if (*piece.at(at) != at) wrong = true;
            }
        };
    });
    HeadlessPlatform platform;
    int pieces = 0;
    // The callback counts and always returns true, so all three pieces are taken.
    drive_scan(scan, [&](PieceOutcome&, const PieceView&) { return ++pieces > 0; }, [] {}, key_sink(platform));
    EXPECT_EQ(pieces, 3);
    EXPECT_FALSE(wrong);
}

TEST_F(PieceScanTest, EscEndsADriveWhilePiecesAreStillBusy) {
    const std::string path = write_file("bytes", std::string(100, 'a')).string();
    ByteStream file;
    ASSERT_TRUE(file.open(path, ByteStream::Mode::Read));
    // Every piece waits until the scan is stopped: only Esc can end the drive.
    PieceScan scan(piece_reader(file), {0, 100, 100, 0, 0}, {10, 3}, [] {
        // The function ends only on a stop request, so no outcome can arrive by itself; if Esc did
        // not stop the scan, this test would hang.
        return [](const PieceView& piece, PieceOutcome&) {
            while (!piece.stop_requested()) std::this_thread::yield();
        };
    });
    HeadlessPlatform platform;
    int ticks = 0;
    // Each tick stands for the user pressing a key while the scan runs: x, then Esc.
    EXPECT_EQ(drive_scan(scan, [](PieceOutcome&, const PieceView&) { return true; },
                  [&] {
                      ++ticks;
                      if (ticks <= 2) platform.type_ahead(ticks == 1 ? HP::character('x') : HP::ESC);
                  },
                  key_sink(platform)),
              WorkEnd::Escaped);
    // The first key, x, did not end the drive, and Esc ended it before a third tick.
    EXPECT_EQ(ticks, 2);
    // x waits for the next question, which drops it when the work took long.
    EXPECT_EQ(platform.keys_left(), 1u);
}

}  // namespace
}  // namespace vellumin::test
