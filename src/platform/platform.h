// The platform seam: everything the viewer needs from the machine, in one small
// interface with two implementations, the terminal (ncurses) and the headless
// double for tests. The screen is cell memory owned here; keys come as PC key
// values (scan code in the high byte, character in the low byte); the speaker
// and the millisecond clock come through here too, so tests can drive them.
// Files are no part of it: the application reads and writes them itself, and
// the tests use real files.
#pragma once

#include <cstdint>

#include "platform/key_value.h"
#include "platform/text_screen.h"

namespace vellumin {

// The smallest screen the viewer lays out: 80 x 20, where every window still
// stands whole between the title row and the key bar. A smaller terminal shows
// a notice of the size needed instead, and keys typed while it shows are dropped.
inline constexpr int MIN_SCREEN_ROWS = 20;
inline constexpr int MIN_SCREEN_COLUMNS = SCREEN_COLUMNS;  // the dialogs' width

class Platform {
public:
    virtual ~Platform() = default;

    // The screen. Drawing code changes the cells; the platform shows them when the
    // program waits for a key (and, during long work, from key_waiting()). The
    // platform gives it the terminal's size and tells of a new one with
    // SCREEN_RESIZED in the key stream. A press of the mouse's first button
    // becomes the key the screen says it means there (press_key); the wheel is
    // Up and Down anywhere.
    virtual TextScreen& screen() = 0;

    // Keyboard, like the PC keyboard services: is a key waiting (it stays waiting),
    // wait until one is, and take the waiting key (waits when none is).
    virtual bool key_waiting() = 0;
    virtual void wait_for_key() = 0;
    virtual KeyValue read_key() = 0;
    // The character of the UNICODE_KEY read last; 0 after any other key.
    virtual char32_t key_character() { return 0; }
    // Pasted text comes as its characters, each a key marked as pasted: whether
    // the key read last was, and whether the key waiting next is (which a flush
    // of keys typed ahead keeps).
    virtual bool key_pasted() { return false; }
    virtual bool pasted_key_waiting() { return false; }

    // Millisecond clock, monotonic, counting from the start of the program.
    virtual std::int32_t clock_ms() = 0;
    // Waits until clock_ms() >= deadline, sleeping rather than spinning.
    virtual void sleep_until(std::int32_t deadline_ms) = 0;
    // Speaker: a tone of the given frequency sounds from tone_on to tone_off.
    virtual void tone_on(int frequency_hz) = 0;
    virtual void tone_off() = 0;
};

}  // namespace vellumin
