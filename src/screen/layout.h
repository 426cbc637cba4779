// Where things stand on the one screen, for the screen's size: the home of every
// layout fact. Row 1 is the title row across the full width, the last row the
// function-key bar, and every row between them the work area of the views. The
// dialogs and the progress window are designs for the PC's 80 x 25 screen; they
// keep their shape and are placed in the middle of a larger screen, and moved up
// on a screen of fewer rows (down to MIN_SCREEN_ROWS), so that they never cover
// the key bar.
#pragma once

#include "platform/platform.h"
#include "platform/text_screen.h"

namespace vellumin {

struct Rect {
    int top, left, bottom, right;  // inclusive, 1-based
};

// The size the dialogs were laid out for: the PC's screen.
inline constexpr int DESIGN_ROWS = SCREEN_ROWS;
inline constexpr int DESIGN_COLUMNS = SCREEN_COLUMNS;

inline constexpr int TITLE_ROW = 1;
inline constexpr int TITLE_COLUMN = 2;
inline constexpr int VIEW_TOP_ROW = 2;
inline constexpr int VIEW_COLUMN = 2;         // a view line's first character stands here
inline constexpr int VIEW_SIDE_COLUMNS = 2;   // columns 1 and the last stay the frame's
inline constexpr int FIELD_PREFIX_WIDTH = 9;  // tag, indicators, code and blanks before a text
inline constexpr int F4_LABEL_COLUMN = 26;    // on the bar; the command loop rewrites it
// At 80 columns the title's directory and name share 29 columns and the band
// for the record counter starts in column 42; a wider screen gives half the
// extra columns to the title and half to the band.
inline constexpr int DESIGN_TITLE_PATH_WIDTH = 29;
inline constexpr int DESIGN_COUNTER_BAND_START = 42;

struct ScreenLayout {
    int rows, columns;
    int bar_row;             // the function-key bar: the last row
    int view_bottom_row;     // the work area is rows VIEW_TOP_ROW..view_bottom_row
    int view_line_width;     // a view line: columns - 2 (78 at 80)
    int field_text_width;    // a Fields view text line: columns - 11 (69 at 80)
    int title_path_width;    // directory and name in the title
    int counter_band_start;  // first column the record counter may need
    int counter_end_column;  // the counter ends here: the last column but one
    int dialog_row_offset;    // max(0, (rows - 25) / 2)
    int dialog_column_offset;  // (columns - 80) / 2

    int view_rows() const { return view_bottom_row - VIEW_TOP_ROW + 1; }
};

ScreenLayout screen_layout(const TextScreen& screen);

// The rows of the work area on the smallest screen laid out: all a window may
// cover, its shadow included, to stand on every screen.
inline constexpr int SMALLEST_WORK_ROWS = MIN_SCREEN_ROWS - 2;

// How a window meets a screen too low for it: a window of fixed rows is only
// moved; one whose inside scrolls gives up rows of its inside as well, as many
// as moving it up to row 2 leaves it short.
enum class WindowRows { Fixed, Scrolled };

// Where a dialog of the 80 x 25 design stands on this screen: rows and columns
// to add to every coordinate of the design, and the rows of its inside a
// scrolled window gives up. covered is the design's rectangle with the shadow.
// Centred on a larger screen; on one of fewer rows, moved up where it would
// reach the bar (never above row 2), and a scrolled window made lower where
// that is not enough; never clipped.
struct DialogPlace {
    int row_offset, column_offset;
    int rows_given_up = 0;  // only ever more than 0 for a scrolled window
    int row(int design_row) const { return design_row + row_offset; }
    int column(int design_column) const { return design_column + column_offset; }
    Rect moved(Rect r) const { return {row(r.top), column(r.left), row(r.bottom), column(r.right)}; }
    // A rectangle of the design's window (or of it with its shadow) as it
    // stands here: moved, its bottom raised by the rows given up.
    Rect fitted(Rect r) const { return {row(r.top), column(r.left), row(r.bottom - rows_given_up), column(r.right)}; }
};
DialogPlace dialog_place(const TextScreen& screen, Rect covered, WindowRows rows = WindowRows::Fixed);

// Whether a rectangle of the 80 x 25 design (a window with its shadow) fits
// the work area of the smallest screen, where it is moved up to row 2.
constexpr bool fits_smallest_screen(Rect covered) {
    return covered.bottom - covered.top + 1 <= SMALLEST_WORK_ROWS && covered.left >= 1 &&
           covered.right <= MIN_SCREEN_COLUMNS;
}

}  // namespace vellumin
