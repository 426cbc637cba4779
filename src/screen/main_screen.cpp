// The main screen's frame: the cyan title row naming the file, the blue work
// area cleared for the views, and the function-key bar on row 25. It is drawn
// once at start-up; afterwards only the record counter and the F4 label change,
// and those belong to the command loop. restore_screen leaves a plain screen
// behind when the program ends.
#include "screen/main_screen.h"

#include <cstdio>
#include <cstring>

#include "screen/text_fit.h"

namespace vellumin {

const char* const key_labels[10] = {
    "Info  ", "Save  ", "      ", "MARC  ", "Go to ", "      ", "      ", "Viewer", "      ", "Quit ",
};

namespace {

constexpr const char* TITLE_PREFIX = "Vellumine: ";
constexpr int TITLE_COLUMN = 2;
constexpr int BAR_ROW = SCREEN_ROWS;
// Directory and name share this many columns of the title row.
constexpr std::size_t TITLE_PATH_WIDTH = 29;
constexpr const char* ROOT = "/";
constexpr const char* ELLIPSIS = "...";
// A shortened directory keeps its root "/" in front of the dots.
constexpr std::size_t ROOT_AND_ELLIPSIS = 4;
// The longest name shown whole next to a shortened directory: one column of the
// directory's tail (its closing '/') always stands between the dots and the name.
constexpr std::size_t LONGEST_WHOLE_NAME = TITLE_PATH_WIDTH - ROOT_AND_ELLIPSIS - 1;
// In front of a name too long for that, a directory up to this long stays whole;
// a longer one shows as "/.../".
constexpr std::size_t SHORT_DIRECTORY = ROOT_AND_ELLIPSIS + 1;
constexpr std::uint8_t LAST_CELL_ATTRIBUTE = CYAN * 16 + BLACK;  // 0x30

}  // namespace

std::string title_path(const std::string& cur_dir, const std::string& in_name) {
    const std::size_t dir_length = cur_dir.size();
    const std::size_t name_length = in_name.size();
    if (dir_length + name_length <= TITLE_PATH_WIDTH) return cur_dir + in_name;
    if (name_length <= LONGEST_WHOLE_NAME) {
        // The directory loses its middle: root, dots, then as much of its end as fits.
        std::size_t tail = TITLE_PATH_WIDTH - ROOT_AND_ELLIPSIS - name_length;
        return ROOT + std::string(ELLIPSIS) + cur_dir.substr(dir_length - tail) + in_name;
    }
    // The name alone leaves no room for a directory tail: the name loses its middle too.
    std::string directory = dir_length <= SHORT_DIRECTORY ? cur_dir : std::string(ROOT) + ELLIPSIS + ROOT;
    return directory + shorten_middle(in_name, TITLE_PATH_WIDTH - directory.size());
}

void draw_main_screen(Platform& platform, const std::string& cur_dir, const std::string& in_name) {
    TextScreen& screen = platform.screen();
    char line[SCREEN_COLUMNS + 1];

    show_cursor(screen, false);
    set_background(screen, BLUE);
    clear_screen(screen);
    set_text_colour(screen, BLACK);
    set_background(screen, CYAN);

    // The whole title row becomes a cyan band, then the title goes over it.
    std::memset(line, ' ', SCREEN_COLUMNS);
    line[SCREEN_COLUMNS] = '\0';
    put_string_at(screen, 1, 1, line);
    // Counted output: a line break or carriage return in a file name is a glyph,
    // not a move off the title row.
    const std::string title = TITLE_PREFIX + title_path(cur_dir, in_name);
    set_position(screen, 1, TITLE_COLUMN);
    put_counted(screen, title.data(), title.size());

    // Numbers and labels run on from one write to the next; the labels add up to
    // column 79, so text output never reaches the last cell.
    set_position(screen, BAR_ROW, 1);
    for (int key = 1; key <= 10; ++key) {
        set_text_colour(screen, LIGHT_GREY);
        set_background(screen, BLACK);
        if (key == 1) {
            std::snprintf(line, sizeof line, "%i", key);
        } else {
            std::snprintf(line, sizeof line, " %i", key);
        }
        put_string(screen, line);
        set_text_colour(screen, BLACK);
        set_background(screen, CYAN);
        put_string(screen, key_labels[key - 1]);
    }
    // Written into cell memory directly: text output there would scroll the screen.
    set_cell(screen, BAR_ROW, SCREEN_COLUMNS, ' ', LAST_CELL_ATTRIBUTE);
}

void restore_screen(Platform& platform) {
    TextScreen& screen = platform.screen();
    show_cursor(screen, true);
    set_text_colour(screen, LIGHT_GREY);
    set_background(screen, BLACK);
    clear_screen(screen);
}

}  // namespace vellumin
