// The platform seam: everything the viewer needs from the machine, in one small
// interface with two implementations, the terminal (ncurses) and the headless
// double for tests. The screen is cell memory owned here; keys come as PC key
// values (scan code in the high byte, character in the low byte); the speaker
// and the millisecond clock come through here too, so tests can drive them.
// Files are no part of it: the application reads and writes them itself, and
// the tests use real files.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/key_value.h"
#include "platform/text_screen.h"

namespace vellumin {

// The smallest screen the viewer lays out: 80 x 20, where every window still
// stands whole between the title row and the key bar. A smaller terminal shows
// a notice of the size needed instead. Keys typed while it shows would act
// blind and are dropped, but for the keys that quit (quits_under_notice): they
// ask the program to end (Platform::quit_asked).
inline constexpr int MIN_SCREEN_ROWS = 20;
inline constexpr int MIN_SCREEN_COLUMNS = SCREEN_COLUMNS;  // the dialogs' width

// F10, Esc and q, which quit on the main screen, and Ctrl-C (a key only where
// the terminal does not make it a signal), whatever the scan code with them.
constexpr bool quits_under_notice(KeyValue key) {
    constexpr std::uint8_t F10_SCAN = 0x44, ESC_CHARACTER = 0x1B, CTRL_C_CHARACTER = 0x03;
    const auto character = static_cast<std::uint8_t>(key & 0xFF);
    const auto scan = static_cast<std::uint8_t>(key >> 8);
    return (character == 0 && scan == F10_SCAN) || character == ESC_CHARACTER || character == 'q' ||
           character == CTRL_C_CHARACTER;
}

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
    // the key read last was (a drop of keys typed during work keeps them).
    virtual bool key_pasted() { return false; }
    // The keys that came while the program worked. The keys waiting when the
    // program took a key came with it (one read of the keyboard: fast typing, a
    // paste without brackets); the keys that came later came while the program
    // acted on it. key_taken_ms() is when the key read last was taken, on
    // clock_ms() (0 before the first); drop_keys_come_since_taken() first takes
    // in what the keyboard has sent, then drops the keys that came later, but
    // for pasted ones and SCREEN_RESIZED.
    virtual std::int32_t key_taken_ms() = 0;
    virtual void drop_keys_come_since_taken() = 0;
    // While work runs: looks at the keyboard as key_waiting() does (the screen
    // may go out then), and takes the first waiting key that wanted says yes
    // to, before the keys ahead of it, which stay waiting in order for the
    // next question; NO_KEY when none waits.
    virtual KeyValue take_key_out_of_turn(bool (*wanted)(KeyValue key)) = 0;
    // A key that quits was typed while the size notice hid the screen. It stays
    // true; from then on no key is waited for or taken as pasted, and every key
    // the program reads is Esc (get_key), which closes each window in turn and
    // then the main screen, so the program ends as after Esc, by its own ways.
    virtual bool quit_asked() { return false; }

    // Millisecond clock, monotonic, counting from the start of the program.
    virtual std::int32_t clock_ms() = 0;
    // Waits until clock_ms() >= deadline, sleeping rather than spinning.
    virtual void sleep_until(std::int32_t deadline_ms) = 0;
    // Speaker: a tone of the given frequency sounds from tone_on to tone_off.
    virtual void tone_on(int frequency_hz) = 0;
    virtual void tone_off() = 0;
    // Puts UTF-8 text on the terminal's clipboard (OSC 52, which terminals and
    // tmux with set-clipboard on take, over SSH too); false where the terminal
    // is known not to take it.
    virtual bool copy_to_clipboard(std::string_view text) {
        (void)text;
        return false;
    }
};

}  // namespace vellumin
