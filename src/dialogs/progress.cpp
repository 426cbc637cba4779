// The progress window's bar and the copy window's count of bytes.
#include "dialogs/progress.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"

namespace vellumin {

namespace {

constexpr std::uint8_t EMPTY_CELL = 0xB0;  // light shade
constexpr std::uint8_t FULL_CELL = 0xDB;   // full block

// The count and its words fill the bar's cells.
constexpr char BYTES_READ[] = " bytes read";
constexpr int COUNT_DIGITS = PROGRESS_CELLS - static_cast<int>(sizeof BYTES_READ - 1);

static_assert(dialog_parts::fits_smallest(PROGRESS_WINDOW));

void draw_window(TextScreen& screen, const DialogPlace& at) {
    draw_frame(screen, at.moved(PROGRESS_WINDOW), ColourRole::Dialog);
}

}  // namespace

void ProgressBar::draw() {
    const DialogPlace at = place_window(screen, PROGRESS_WINDOW);
    draw_window(screen, at);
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

Rect ProgressBar::cover() const {
    return place_window(screen, PROGRESS_WINDOW).moved(dialog_parts::with_shadow(PROGRESS_WINDOW));
}

void show_copy_count(TextScreen& screen, std::int64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%*" PRId64 "%s", COUNT_DIGITS, bytes, BYTES_READ);
    const DialogPlace at = place_window(screen, PROGRESS_WINDOW);
    put_string_at(screen, at.row(PROGRESS_ROW), at.column(PROGRESS_COLUMN), text);
}

void draw_copy_window(TextScreen& screen, std::int64_t bytes) {
    draw_window(screen, place_window(screen, PROGRESS_WINDOW));
    show_copy_count(screen, bytes);
}

}  // namespace vellumin
