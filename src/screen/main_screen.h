// The fixed frame of the one screen: the title row with the file's directory and
// name, the work area of rows 2 to 24, and the function-key bar on row 25.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vellumin {

extern const char* const key_labels[10];  // F1 .. F10
inline constexpr int F4_LABEL_COLUMN = 26;

// cur_dir is absolute and ends in '/'; in_name is the base name of the input file.
void draw_main_screen(Platform& platform, const std::string& cur_dir, const std::string& in_name);
void restore_screen(Platform& platform);
// The title text after "Vellumine: ": directory and name shortened to fit 29 columns.
std::string title_path(const std::string& cur_dir, const std::string& in_name);

}  // namespace vellumin
