// The main screen's frame: the cyan title row naming the file, the blue work
// area cleared for the views, and the function-key bar on the last row. It is
// drawn at start-up and again for each new size of the screen; otherwise only
// the record counter and the F4 label change, and those belong to the command
// loop. restore_screen leaves a plain screen behind when the program ends.
#include "platform/colour_roles.h"
#include "screen/main_screen.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/unicode_text.h"
#include "screen/text_fit.h"

namespace vellumin {

const char* const key_labels[10] = {
    "Info  ", "Save  ", "Filter", "MARC  ", "Go to ", "Damage", "Search", "Viewer", "Export", "Quit ",
};

namespace {

constexpr int FUNCTION_KEYS = 10;
constexpr KeyValue F1_KEY_VALUE = 0x3B00;  // F1 to F10 are scan codes 0x3B to 0x44
constexpr const char* TITLE_PREFIX = "Vellumine: ";
constexpr const char* ROOT = "/";
constexpr const char* ELLIPSIS = "...";
// A shortened directory keeps its root "/" in front of the dots.
constexpr std::size_t ROOT_AND_ELLIPSIS = 4;
// In front of a name too long to stand whole next to a shortened directory, a
// directory up to this long stays whole; a longer one shows as "/.../".
constexpr std::size_t SHORT_DIRECTORY = ROOT_AND_ELLIPSIS + 1;
constexpr std::string_view SHORTENED_DIRECTORY = "/.../";
constexpr std::uint8_t BAR_LABEL_ATTRIBUTE = role_attribute(ColourRole::KeyBarLabel);

// A key's number as the bar shows it: "1" for F1, " 2" .. " 10" for the others.
std::string key_number(int key) {
    char number[8];
    std::snprintf(number, sizeof number, key == 1 ? "%i" : " %i", key);
    return number;
}

std::size_t cells_of(const std::string& text) { return static_cast<std::size_t>(display_width(text)); }

}  // namespace

std::string title_path(const std::string& file_dir, const std::string& in_name, std::size_t width) {
    const std::size_t dir_length = cells_of(file_dir);
    const std::size_t name_length = cells_of(in_name);
    if (dir_length + name_length <= width) return file_dir + in_name;
    // The longest name shown whole next to a shortened directory: one column of
    // the directory's tail (its closing '/') always stands between the dots and
    // the name.
    if (name_length + ROOT_AND_ELLIPSIS + 1 <= width) {
        // The directory loses its middle: root, dots, then as much of its end as fits.
        std::string path = ROOT;
        path += ELLIPSIS;
        path += tail_cells(file_dir, width - ROOT_AND_ELLIPSIS - name_length);
        path += in_name;
        return path;
    }
    // The name alone leaves no room for a directory tail: the name loses its middle too.
    std::string path(dir_length <= SHORT_DIRECTORY ? std::string_view(file_dir) : SHORTENED_DIRECTORY);
    path += shorten_middle(in_name, width - cells_of(path));
    return path;
}

void draw_title(Platform& platform, const std::string& file_dir, const std::string& in_name) {
    TextScreen& screen = platform.screen();
    const ScreenLayout layout = screen_layout(screen);
    set_colours(screen, ColourRole::Title);
    for (int column = 1; column < layout.counter_band_start; ++column) {
        set_cell(screen, TITLE_ROW, column, ' ', screen.attribute());
    }
    // The title is text: a line break or carriage return in a file name is a
    // glyph, not a move off the title row.
    const std::string title =
        TITLE_PREFIX + title_path(file_dir, in_name, static_cast<std::size_t>(layout.title_path_width));
    put_utf8_at(screen, TITLE_ROW, TITLE_COLUMN, title);
}

void draw_main_screen(Platform& platform, const std::string& file_dir, const std::string& in_name) {
    TextScreen& screen = platform.screen();
    const ScreenLayout layout = screen_layout(screen);

    show_cursor(screen, false);
    // The backdrop's colours, whatever was drawn last: a redraw for a new size
    // clears to the same cells as the first drawing.
    set_colours(screen, ColourRole::Backdrop);
    clear_screen(screen);
    set_colours(screen, ColourRole::Title);

    // The whole title row becomes a cyan band, then the title goes over it.
    const std::string band(static_cast<std::size_t>(layout.columns), ' ');
    put_string_at(screen, TITLE_ROW, 1, band.c_str());
    draw_title(platform, file_dir, in_name);

    // Numbers and labels run on from one write to the next; the labels add up to
    // column 79, and the columns after them to the last but one are blank in the
    // labels' colours, so text output never reaches the last cell.
    set_position(screen, layout.bar_row, 1);
    for (int key = 1; key <= FUNCTION_KEYS; ++key) {
        set_colours(screen, ColourRole::KeyBar);
        put_string(screen, key_number(key).c_str());
        set_colours(screen, ColourRole::KeyBarLabel);
        put_string(screen, key_labels[key - 1]);
    }
    const std::string rest(static_cast<std::size_t>(layout.columns - screen.column), ' ');
    put_string(screen, rest.c_str());
    // Written into cell memory directly: text output there would scroll the screen.
    set_cell(screen, layout.bar_row, layout.columns, ' ', BAR_LABEL_ATTRIBUTE);

    screen.press_meaning = key_for_bar_press;
}

KeyValue key_for_bar_press(const TextScreen& screen, int row, int column) {
    if (row != screen_layout(screen).bar_row) return NO_KEY;
    // The same walk as the drawing: each key's number and label follow on.
    int first = 1;
    for (int key = 1; key <= FUNCTION_KEYS; ++key) {
        int last = first + static_cast<int>(key_number(key).size() + std::char_traits<char>::length(key_labels[key - 1])) - 1;
        if (column >= first && column <= last) return static_cast<KeyValue>(F1_KEY_VALUE + ((key - 1) << 8));
        first = last + 1;
    }
    return NO_KEY;
}

void restore_screen(Platform& platform) {
    TextScreen& screen = platform.screen();
    screen.press_meaning = nullptr;
    show_cursor(screen, true);
    set_colours(screen, ColourRole::Plain);
    clear_screen(screen);
}

}  // namespace vellumin
