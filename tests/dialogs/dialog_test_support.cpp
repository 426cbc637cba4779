// Key scripts, beep counting and screen comparison for the dialog tests.
#include "dialogs/dialog_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "support/screen_helpers.h"

namespace vellumin::test {

namespace {

using H = HeadlessPlatform;

// Turns short text scripts into key presses for the headless platform and inspects what a dialog
// leaves behind, in tones and in screen cells. press_script feeds on parse_keys, which looks names
// up in a table built once, on first use. prepare_screen has to run before the dialog under test,
// so that a copy of the patterned screen taken in between can be compared by changed_cells
// afterwards.
const std::map<std::string, KeyValue>& named_keys() {
    static const std::map<std::string, KeyValue> keys = {
        {"Left", H::LEFT}, {"Right", H::RIGHT}, {"Up", H::UP},     {"Down", H::DOWN},   {"Ins", H::INS},
        {"Del", H::DEL},   {"BS", H::BACKSPACE}, {"Enter", H::ENTER}, {"Esc", H::ESC},   {"Tab", H::TAB},
        {"Home", H::HOME}, {"End", H::END},   {"PgUp", H::PGUP},  {"PgDn", H::PGDN},   {"F1", H::F1},
        {"F2", H::F2},     {"F4", H::F4},     {"F5", H::F5},      {"F8", H::F8},       {"F10", H::F10},
    };
    return keys;
}

}  // namespace

std::vector<KeyValue> parse_keys(const std::string& script) {
    std::vector<KeyValue> keys;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '<') {
            // Without a '>' close is npos, the count turns huge and substr takes the rest of the
            // script, so the npos check can wait until after the lookup.
            std::size_t close = script.find('>', i);
            auto found = named_keys().find(script.substr(i + 1, close - i - 1));
            if (close == std::string::npos || found == named_keys().end()) {
                ADD_FAILURE() << "unknown key in script: " << script.substr(i);
                // ADD_FAILURE does not stop the test, which goes on with the keys read so far.
                return keys;
            }
            keys.push_back(found->second);
            // For "<Up>x" i jumps from 0 to 3 and the loop's increment goes on to 'x'.
            i = close;
        } else {
            keys.push_back(HeadlessPlatform::character(script[i]));
        }
    }
    return keys;
}

void press_script(HeadlessPlatform& platform, const std::string& script) {
    for (KeyValue key : parse_keys(script)) platform.press(key);
}

int beep_count(const HeadlessPlatform& platform) {
    const ToneRecord error_beep = {1000, 75};
    int count = 0;
    for (const ToneRecord& tone : platform.tones()) {
        if (!(tone == error_beep)) return -1;
        ++count;
    }
    return count;
}

void prepare_screen(HeadlessPlatform& platform) {
    fill_pattern(platform.screen());
    show_cursor(platform.screen(), false);
    platform.keep_snapshots = true;
}

std::string changed_cells(const TextScreen& before, const TextScreen& after) {
    std::string out;
    // Sizes come first, since the loops use one screen's bounds for both.
    if (before.rows != after.rows || before.columns != after.columns) return "the size";
    for (int r = 1; r <= after.rows; ++r) {
        for (int c = 1; c <= after.columns; ++c) {
            if (!(cell_at(before, r, c) == cell_at(after, r, c))) {
                char cell[32];
                std::snprintf(cell, sizeof cell, "%s%d,%d", out.empty() ? "" : " ", r, c);
                out += cell;
            }
        }
    }
    return out;
}

}  // namespace vellumin::test
