// The progress window and the loop that waits on a scan while polling the keys.
#include "app/scan_progress.h"

#include <cstring>

#include "console/console.h"
#include "dialogs/dialogs.h"

namespace vellumin {

namespace {

constexpr std::uint8_t EMPTY_CELL = 0xB0;  // light shade
constexpr std::uint8_t FULL_CELL = 0xDB;   // full block

}  // namespace

void ProgressBar::draw() {
    const DialogPlace at = place_window(screen, PROGRESS_WINDOW);
    draw_frame(screen, at.moved(PROGRESS_WINDOW), BLACK, LIGHT_GREY);
    char empty[PROGRESS_CELLS + 1];
    std::memset(empty, EMPTY_CELL, PROGRESS_CELLS);
    empty[PROGRESS_CELLS] = '\0';
    put_string_at(screen, at.row(PROGRESS_ROW), at.column(PROGRESS_COLUMN), empty);
    cells_filled = 0;
}

void ProgressBar::fill_to(int cells) {
    const DialogPlace at = place_window(screen, PROGRESS_WINDOW);
    const char full[2] = {static_cast<char>(FULL_CELL), '\0'};
    while (cells_filled < cells && cells_filled < PROGRESS_CELLS) {
        set_position(screen, at.row(PROGRESS_ROW), at.column(PROGRESS_COLUMN + cells_filled));
        put_string(screen, full);
        ++cells_filled;
    }
}

void ProgressBar::redraw() {
    int filled = cells_filled;
    draw();
    fill_to(filled);
}

DriveOutcome drive_scan(Platform& platform, PieceScan& scan,
                        const std::function<bool(PieceOutcome&, const PieceView&)>& take,
                        const std::function<void()>& tick) {
    PieceOutcome outcome;
    PieceView piece;
    for (;;) {
        for (KeyCode key = get_key(platform, KEY_WAIT_MODE_POLL); key != 0; key = get_key(platform, KEY_WAIT_MODE_POLL)) {
            if (key == KEY_ESC) {
                scan.stop();
                return DriveOutcome::Escaped;
            }
            if (key == KEY_RESIZE) platform.redraw_backdrop();
        }
        bool more = true;
        while (more && scan.take_next(outcome, piece)) more = take(outcome, piece);
        tick();
        if (!more) {
            scan.stop();
            return DriveOutcome::Done;
        }
        if (scan.finished()) return DriveOutcome::Done;
        scan.wait(ESC_NOTICE_MS);
    }
}

}  // namespace vellumin
