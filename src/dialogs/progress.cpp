// The progress window's bar, the copy window's count of bytes and the
// conversion's count of records.
#include "dialogs/progress.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"

namespace vellumin {

namespace {

// Draws one window for running work, with either a filling bar or a right-aligned count on the
// same row. Its place is worked out again from the screen's size at each call, so drawing after a
// resize lands in the new place. LateProgress wraps ProgressBar: tick() holds the window back
// until it is due, saves the cells beneath and then draws, and the destructor restores them.
constexpr std::uint8_t EMPTY_CELL = 0xB0;  // light shade
constexpr std::uint8_t FULL_CELL = 0xDB;   // full block

// The count and its words fill the bar's cells.
constexpr char BYTES_READ[] = " bytes read";
constexpr char RECORDS_READ[] = " records read";

// The count right-aligned so that it and its words fill the bar's cells.
void show_count(TextScreen& screen, std::int64_t count, const char* words) {
    // " bytes read" takes 11 of the 20 cells and leaves 9 for the number; " records read" takes 13
    // and leaves 7. The width is a minimum, so a longer number is not cut.
    const int digits = PROGRESS_CELLS - static_cast<int>(std::strlen(words));
    char text[64];
    std::snprintf(text, sizeof text, "%*" PRId64 "%s", digits, count, words);
    const DialogPlace at = place_window(screen, PROGRESS_WINDOW);
    put_string_at(screen, at.row(PROGRESS_ROW), at.column(PROGRESS_COLUMN), text);
}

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
    // Starts at the first cell not yet full, so a smaller or equal count draws nothing, and a
    // count above 20 stops at the bar's end.
    while (cells_filled < cells && cells_filled < PROGRESS_CELLS) {
        set_position(screen, at.row(PROGRESS_ROW), at.column(PROGRESS_COLUMN + cells_filled));
        put_string(screen, full);
        ++cells_filled;
    }
}

void ProgressBar::redraw() {
    // Copied first because draw() sets cells_filled back to 0.
    int filled = cells_filled;
    draw();
    fill_to(filled);
}

Rect ProgressBar::cover() const {
    return place_window(screen, PROGRESS_WINDOW).moved(dialog_parts::with_shadow(PROGRESS_WINDOW));
}

void show_copy_count(TextScreen& screen, std::int64_t bytes) { show_count(screen, bytes, BYTES_READ); }

void draw_copy_window(TextScreen& screen, std::int64_t bytes) {
    draw_window(screen, place_window(screen, PROGRESS_WINDOW));
    show_copy_count(screen, bytes);
}

void show_convert_count(TextScreen& screen, std::int64_t records) { show_count(screen, records, RECORDS_READ); }

void draw_convert_window(TextScreen& screen, std::int64_t records) {
    draw_window(screen, place_window(screen, PROGRESS_WINDOW));
    show_convert_count(screen, records);
}

// A total of 0 becomes 1, since tick() divides by it.
LateProgress::LateProgress(Platform& p, std::int32_t after_ms, std::int64_t all)
    : platform(p), bar(p.screen()), total(std::max<std::int64_t>(all, 1)), due_ms(p.clock_ms() + after_ms) {}

LateProgress::~LateProgress() {
    if (shown) restore_rect(platform.screen(), bar.cover(), under_bar);
}

void LateProgress::tick() {
    if (!shown && platform.clock_ms() - due_ms >= 0) {
        // Saved before the bar is drawn, or the destructor would put the window itself back.
        save_rect(platform.screen(), bar.cover(), under_bar);
        bar.draw();
        shown = true;
    }
    // Rounds down: 50 of 200 gives 50 * 20 / 200 = 5 cells, and the last cell fills only once done
    // reaches total.
    if (shown) bar.fill_to(static_cast<int>(std::min(done, total) * PROGRESS_CELLS / total));
}

void LateProgress::redraw() {
    if (!shown) return;
    // The destructor restores at the place the new size gives, so the cells there must be the ones
    // saved.
    save_rect(platform.screen(), bar.cover(), under_bar);
    bar.redraw();
}

}  // namespace vellumin
