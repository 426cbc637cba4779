// The record index: one pass over the input counts the records and keeps the
// offset of every index_step-th one, so any record is one seek and a few skips
// away. A record is counted by its terminator alone. The pass shows a 20-cell
// progress bar and gives way to Esc after each record.
#include <cstring>

#include "app/session.h"
#include "console/console.h"
#include "dialogs/dialogs.h"

namespace vellumin {

namespace {

constexpr int PROGRESS_CELLS = 20;
constexpr Rect PROGRESS_WINDOW = {11, 24, 15, 55};
constexpr int PROGRESS_ROW = 13;
constexpr int PROGRESS_COLUMN = 30;
constexpr std::uint8_t EMPTY_CELL = 0xB0;  // light shade
constexpr std::uint8_t FULL_CELL = 0xDB;   // full block

}  // namespace

void compact_index(RecordIndex& index) {
    index.index_step *= 10;
    index.index_used = 1;
    for (int k = 10; k < INDEX_SLOTS; k += 10) index.index_slots[index.index_used++] = index.index_slots[k];
}

ScanOutcome build_index(Session& session) {
    TextScreen& screen = session.platform.screen();
    const std::int64_t progress_step = session.file_size / PROGRESS_CELLS;
    std::int64_t progress_next = progress_step;
    int cells_filled = 0;

    draw_frame(screen, PROGRESS_WINDOW, BLACK, LIGHT_GREY);
    std::memset(session.line_buf, EMPTY_CELL, PROGRESS_CELLS);
    session.line_buf[PROGRESS_CELLS] = '\0';
    put_string_at(screen, PROGRESS_ROW, PROGRESS_COLUMN, session.line_buf);

    RecordIndex& index = session.index;
    index.index_slots.assign(INDEX_SLOTS, 0);
    index.index_used = 0;
    index.index_step = 1;
    session.record_count = 0;
    std::int64_t until_next_slot = 0;

    MarcRecord& record = *session.record;
    ByteStream& file = session.input_file;
    skip_blanks(record, file);
    session.scan_offset = file.tell();

    while (skip_record(record, file) != 0) {
        if (get_key(session.platform, KEY_WAIT_MODE_POLL) == KEY_ESC) {
            index.index_slots.clear();
            file.close();
            return ScanOutcome::Escaped;
        }
        // Every index_step-th record gets a slot; a countdown spares a division
        // per record. It restarts with the step in force when the slot was taken,
        // so the record after a compaction's last slot lands on the new step.
        ++session.record_count;
        if (until_next_slot == 0) {
            until_next_slot = index.index_step;
            index.index_slots[index.index_used++] = session.scan_offset;
            if (index.index_used == INDEX_SLOTS) compact_index(index);
        }
        --until_next_slot;
        session.scan_offset = file.tell();
        while (session.scan_offset >= progress_next && cells_filled != PROGRESS_CELLS) {
            set_position(screen, PROGRESS_ROW, PROGRESS_COLUMN + cells_filled);
            const char full[2] = {static_cast<char>(FULL_CELL), '\0'};
            put_string(screen, full);
            ++cells_filled;
            progress_next += progress_step;
        }
    }

    if (session.record_count == 0) {
        index.index_slots.clear();
        file.close();
        return ScanOutcome::NoRecords;
    }
    return ScanOutcome::Indexed;
}

void seek_record(Session& session, std::int64_t n) {
    const RecordIndex& index = session.index;
    std::int64_t ordinal = n - 1;
    session.input_file.seek(index.index_slots[static_cast<std::size_t>(ordinal / index.index_step)],
                            ByteStream::Whence::Start);
    for (std::int64_t skips = ordinal % index.index_step; skips > 0; --skips) {
        skip_record(*session.record, session.input_file);
    }
}

}  // namespace vellumin
