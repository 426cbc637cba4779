// The screen's layout for its size.
#include "screen/layout.h"

#include <algorithm>

namespace vellumin {

ScreenLayout screen_layout(const TextScreen& screen) {
    ScreenLayout layout{};
    layout.rows = screen.rows;
    layout.columns = screen.columns;
    layout.bar_row = screen.rows;
    layout.view_bottom_row = screen.rows - 1;
    layout.view_line_width = screen.columns - VIEW_SIDE_COLUMNS;
    layout.field_text_width = layout.view_line_width - FIELD_PREFIX_WIDTH;
    // The columns past 80 go half to the title's path, half to the band.
    const int extra_columns = std::max(screen.columns - DESIGN_COLUMNS, 0);
    // The title takes the odd column: at 101 columns the 21 extra split into 11 for the path and
    // 10 for the band.
    const int path_extra = extra_columns - extra_columns / 2;
    layout.title_path_width = DESIGN_TITLE_PATH_WIDTH + path_extra;
    layout.counter_band_start = DESIGN_COUNTER_BAND_START + path_extra;
    layout.counter_end_column = screen.columns - 1;
    // A screen smaller than the design gets 0, not a negative offset; dialog_place does any moving
    // up.
    layout.dialog_row_offset = std::max(0, (screen.rows - DESIGN_ROWS) / 2);
    layout.dialog_column_offset = std::max(0, (screen.columns - DESIGN_COLUMNS) / 2);
    return layout;
}

DialogPlace dialog_place(const TextScreen& screen, Rect covered, WindowRows rows) {
    ScreenLayout layout = screen_layout(screen);
    DialogPlace place{layout.dialog_row_offset, layout.dialog_column_offset};
    // Rows the centred window would reach below the work area; zero or less means it fits.
    int overlap = covered.bottom + place.row_offset - layout.view_bottom_row;
    if (overlap > 0) {
        // The inner max stops a window already above VIEW_TOP_ROW from being pushed down. On 20
        // rows, a window covering rows 4 to 22 overlaps by 3, moves up 2 and leaves 1.
        const int up = std::min(overlap, std::max(0, covered.top + place.row_offset - VIEW_TOP_ROW));
        place.row_offset -= up;
        overlap -= up;
    }
    if (overlap > 0 && rows == WindowRows::Scrolled) place.rows_given_up = overlap;
    return place;
}

}  // namespace vellumin
