// The frame of the one screen for its size: the title row with the file's
// directory and name, the work area between it and the last row, and the
// function-key bar on the last row.
#pragma once

#include <string>

#include "platform/platform.h"
#include "screen/layout.h"

namespace vellumin {

extern const char* const key_labels[10];  // F1 .. F10

// file_dir, the directory the input file lies in, is absolute and ends in '/';
// in_name is the base name of the input file. Both are shown as UTF-8 text.
// Also makes a press of the mouse on a key's number or label that function key.
void draw_main_screen(Platform& platform, const std::string& file_dir, const std::string& in_name);
void restore_screen(Platform& platform);
// The title row before the record counter's band drawn again: "Vellumine: " and
// the path, as draw_main_screen draws them.
void draw_title(Platform& platform, const std::string& file_dir, const std::string& in_name);
// The title text after "Vellumine: ": directory and name shortened to fit width
// cells (29 at 80 columns).
std::string title_path(const std::string& file_dir, const std::string& in_name,
                       std::size_t width = DESIGN_TITLE_PATH_WIDTH);

// The function key whose number or label stands at (row, column) of the bar, as
// a PC key value; NO_KEY elsewhere.
KeyValue key_for_bar_press(const TextScreen& screen, int row, int column);

}  // namespace vellumin
