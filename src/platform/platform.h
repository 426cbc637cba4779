// The platform seam: everything the viewer needs from the machine, in one small
// interface with two implementations, the terminal (ncurses) and the headless
// double for tests. The screen is cell memory owned here; keys come as PC key
// values (scan code in the high byte, character in the low byte); the speaker
// and the millisecond clock come through here too, so tests can drive them.
// Files are no part of it: the application reads and writes them itself, and
// the tests use real files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/text_screen.h"

namespace vellumin {

// Key values as the PC keyboard reports them: scan code << 8 | character.
using KeyValue = std::uint16_t;

// No key: what the platform got means nothing here. (No PC key reads as 0x0000.)
inline constexpr KeyValue NO_KEY = 0x0000;
// Not a key but news in the key stream: the screen has a new size, its cells are
// blank, and everything is to be drawn again. (No PC key has scan code 0xFF.)
inline constexpr KeyValue SCREEN_RESIZED = 0xFF00;
// A character typed that no PC key gives (one outside code page 866, Greek for
// one): the character itself comes from Platform::key_character(). Code that
// knows nothing of it takes it for a key without a meaning. (No PC key has scan
// code 0xFE.)
inline constexpr KeyValue UNICODE_KEY = 0xFE00;

// The smallest screen the viewer lays out. A smaller terminal shows a notice of
// the size needed instead, and keys typed while it shows are dropped.
inline constexpr int MIN_SCREEN_ROWS = 24;
inline constexpr int MIN_SCREEN_COLUMNS = SCREEN_COLUMNS;  // the dialogs' width

class Platform {
public:
    virtual ~Platform() = default;

    // The screen. Drawing code changes the cells; the platform shows them when the
    // program waits for a key (and, during long work, from key_waiting()). The
    // platform gives it the terminal's size and tells of a new one with
    // SCREEN_RESIZED in the key stream.
    virtual TextScreen& screen() = 0;

    // What a press of the mouse's first button at a screen position (1-based)
    // means: a key value, or NO_KEY. The platform reports where the press was;
    // the screen, which knows what stands where, sets the meaning. Until it does,
    // presses mean nothing. The wheel is Up and Down anywhere.
    using PressMeaning = std::function<KeyValue(const TextScreen& screen, int row, int column)>;
    void set_press_meaning(PressMeaning meaning) { press_meaning_ = std::move(meaning); }
    KeyValue press_key(int row, int column) { return press_meaning_ ? press_meaning_(screen(), row, column) : NO_KEY; }

    // Draws everything below an open dialog again after the screen got a new
    // size; the dialog then draws itself over it in its new place. Set by the
    // application for as long as it has a screen up.
    using Backdrop = std::function<void()>;
    void set_backdrop(Backdrop backdrop) { backdrop_ = std::move(backdrop); }
    void redraw_backdrop() {
        if (backdrop_) backdrop_();
    }

    // Keyboard, like the PC keyboard services: is a key waiting (it stays waiting),
    // wait until one is, and take the waiting key (waits when none is).
    virtual bool key_waiting() = 0;
    virtual void wait_for_key() = 0;
    virtual KeyValue read_key() = 0;
    // The character of the UNICODE_KEY read last; 0 after any other key.
    virtual char32_t key_character() { return 0; }

    // Millisecond clock, monotonic, counting from the start of the program.
    virtual std::int32_t clock_ms() = 0;
    // Waits until clock_ms() >= deadline, sleeping rather than spinning.
    virtual void sleep_until(std::int32_t deadline_ms) = 0;
    // Speaker: a tone of the given frequency sounds from tone_on to tone_off.
    virtual void tone_on(int frequency_hz) = 0;
    virtual void tone_off() = 0;

private:
    PressMeaning press_meaning_;
    Backdrop backdrop_;
};

}  // namespace vellumin
