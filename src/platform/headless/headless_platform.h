// The headless platform: the same cell memory as the terminal, a scripted key
// queue, a fake millisecond clock that sleeping advances, and a log of tones.
// Tests drive the whole program through it and read what the user would see
// and hear.
//
// Keys come in two kinds: typed ahead (waiting before the program asks; a read in
// flush mode drops them once the clock has moved on LONG_WORK_MS since the key
// taken last) and pressed later (one becomes waiting each time the program waits
// with nothing waiting). Keys pressed together become waiting at once, as one
// read of a terminal hands them over. A pressed key may carry keys typed while
// the program is busy with it and how long that work takes: once it is read the
// clock moves on by that time and the keys typed meanwhile become waiting.
//
// The script may also change the screen's size and press the mouse, each at the
// moment it comes to be pressed, as a terminal would: a size of at least 80 x 20
// gives the screen that size and SCREEN_RESIZED (the size it has already: nothing,
// as on a terminal); a smaller one stands for the notice of the terminal
// platform, and keys pressed until the size is good again are dropped, but for
// a key that quits (quits_under_notice), which asks the program to quit: the
// program reads nothing more of the script. The screen starts at 80 x 25; a
// test may resize it beforehand.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_queue.h"
#include "platform/platform.h"

namespace vellumin {

struct ToneRecord {
    int frequency_hz;
    std::int32_t duration_ms;
    bool operator==(const ToneRecord&) const = default;
};

struct ScriptedKey {
    KeyValue key;
    std::vector<KeyValue> typed_while_busy;
    std::function<void()> before;  // done when the key is handed over (a file changes meanwhile)
    enum class Kind { Key, Resize, MousePress, Paste } kind = Kind::Key;
    int row = 0, column = 0;  // the new size (rows, columns) or where the mouse was pressed
    char32_t character = 0;   // what a UNICODE_KEY stands for
    std::u32string pasted{};  // a paste's text
    std::vector<KeyValue> together{};  // keys pressed together
    std::int32_t busy_ms = 0;          // the clock moves on by this once the key is read
};

class HeadlessPlatform : public Platform {
public:
    // Key values of the PC keyboard for tests.
    static constexpr KeyValue ESC = 0x011B, ENTER = 0x1C0D, BACKSPACE = 0x0E08, TAB = 0x0F09;
    static constexpr KeyValue F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00,
                              F6 = 0x4000, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;
    // The grey cursor block of an enhanced keyboard: character 0xE0.
    static constexpr KeyValue HOME = 0x47E0, UP = 0x48E0, PGUP = 0x49E0, LEFT = 0x4BE0, RIGHT = 0x4DE0,
                              END = 0x4FE0, DOWN = 0x50E0, PGDN = 0x51E0, INS = 0x52E0, DEL = 0x53E0;
    static KeyValue character(char c);  // a printable key with its PC scan code

    void type_ahead(KeyValue key) { waiting_.push(key); }
    void press(KeyValue key, std::vector<KeyValue> typed_while_busy = {}) {
        later_.push_back({key, std::move(typed_while_busy), {}});
    }
    void press_text(const std::string& text);  // each character as a pressed key
    // A pressed key whose work takes busy_ms on the clock, with keys typed meanwhile.
    void press_busy(KeyValue key, std::int32_t busy_ms, std::vector<KeyValue> typed_while_busy = {}) {
        ScriptedKey pressed{key, std::move(typed_while_busy), {}};
        pressed.busy_ms = busy_ms;
        later_.push_back(std::move(pressed));
    }
    // Keys that arrive together, all waiting at once, as fast typing or a paste
    // without brackets reaches a terminal program in one read, with keys typed
    // while the program is busy with the first of them.
    void press_together(std::vector<KeyValue> keys, std::vector<KeyValue> typed_while_busy = {}) {
        ScriptedKey burst{NO_KEY, std::move(typed_while_busy), {}};
        burst.together = std::move(keys);
        later_.push_back(std::move(burst));
    }
    // A character no PC key gives, as the terminal reports it: UNICODE_KEY with c.
    void press_unicode(char32_t c) { later_.push_back({UNICODE_KEY, {}, {}, ScriptedKey::Kind::Key, 0, 0, c}); }
    // A pressed key with something done the moment it is handed to the program.
    void press_after(std::function<void()> before, KeyValue key) { later_.push_back({key, {}, std::move(before)}); }
    void press_resize(int rows, int columns) { later_.push_back({NO_KEY, {}, {}, ScriptedKey::Kind::Resize, rows, columns}); }
    // Text pasted, as a terminal's bracketed paste hands it over: all its
    // characters waiting at once, each a key marked as pasted (ASCII by its key,
    // anything else as UNICODE_KEY).
    void press_paste(std::u32string text) {
        ScriptedKey paste{NO_KEY, {}, {}, ScriptedKey::Kind::Paste};
        paste.pasted = std::move(text);
        later_.push_back(std::move(paste));
    }
    void press_mouse(int row, int column) { later_.push_back({NO_KEY, {}, {}, ScriptedKey::Kind::MousePress, row, column}); }
    // The size is below 80 x 20: the terminal would show its notice.
    bool notice_shown() const { return notice_shown_; }
    int dropped_keys() const { return dropped_keys_; }
    std::size_t keys_left() const { return waiting_.size() + later_.size(); }
    // How many times the program waited with the script used up (each answered Esc).
    int exhausted_waits() const { return exhausted_waits_; }

    const std::vector<ToneRecord>& tones() const { return tones_; }
    void clear_tones() { tones_.clear(); }
    // What copy_to_clipboard was given, in turn, and whether it takes them.
    std::vector<std::string> clipboard;
    bool takes_clipboard = true;
    // Screens as they were each time the program waited for a key.
    bool keep_snapshots = false;
    const std::vector<TextScreen>& snapshots() const { return snapshots_; }

    std::int32_t now_ms = 0;
    // Long work as the program sees it: each reading of the clock moves it on by
    // clock_step_ms, and on_poll runs each time the program looks for a key.
    std::int32_t clock_step_ms = 0;
    std::function<void()> on_poll;

    TextScreen& screen() override { return screen_; }
    bool key_waiting() override {
        if (on_poll) on_poll();
        return !waiting_.empty();
    }
    void wait_for_key() override;
    KeyValue read_key() override;
    bool key_pasted() override { return !quit_asked_ && waiting_.pasted(); }
    bool quit_asked() override { return quit_asked_; }
    char32_t key_character() override { return waiting_.character(); }
    std::int32_t key_taken_ms() override { return waiting_.taken_ms(); }
    void drop_keys_come_since_taken() override { waiting_.drop_come_since_taken(); }
    KeyValue take_key_out_of_turn(bool (*wanted)(KeyValue key)) override {
        key_waiting();  // a look, as the program's look during work is
        return waiting_.take_first_of(wanted);
    }
    std::int32_t clock_ms() override { return now_ms += clock_step_ms; }
    void sleep_until(std::int32_t deadline_ms) override;
    void tone_on(int frequency_hz) override;
    void tone_off() override;
    bool copy_to_clipboard(std::string_view text) override {
        if (!takes_clipboard) return false;
        clipboard.emplace_back(text);
        return true;
    }

private:
    TextScreen screen_;
    KeyQueue waiting_;
    std::deque<ScriptedKey> later_;
    std::vector<KeyValue> pending_busy_;
    std::int32_t pending_busy_ms_ = 0;
    int exhausted_waits_ = 0;
    bool notice_shown_ = false;
    bool quit_asked_ = false;
    int dropped_keys_ = 0;
    std::vector<ToneRecord> tones_;
    std::vector<TextScreen> snapshots_;
    std::optional<int> tone_frequency_;
    std::int32_t tone_start_ = 0;
};

}  // namespace vellumin
