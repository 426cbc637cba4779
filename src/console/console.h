// Console services: keys folded into KeyCodes, and the tone player with its delay.
// They sit on the platform's keyboard, speaker and millisecond clock.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vellumin {

// A character code (1..255), or 0x1000 | scan code for a key without one; 0 only
// from a poll with no key waiting.
using KeyCode = std::uint16_t;

inline constexpr KeyCode KEY_F1 = 0x103B, KEY_F2 = 0x103C, KEY_F3 = 0x103D, KEY_F4 = 0x103E, KEY_F5 = 0x103F,
                         KEY_F6 = 0x1040, KEY_F7 = 0x1041, KEY_F8 = 0x1042, KEY_F9 = 0x1043, KEY_F10 = 0x1044;
inline constexpr KeyCode KEY_HOME = 0x1047, KEY_UP = 0x1048, KEY_PGUP = 0x1049, KEY_LEFT = 0x104B,
                         KEY_RIGHT = 0x104D, KEY_END = 0x104F, KEY_DOWN = 0x1050, KEY_PGDN = 0x1051,
                         KEY_INS = 0x1052, KEY_DEL = 0x1053;
inline constexpr KeyCode KEY_SHIFT_F6 = 0x1059, KEY_SHIFT_F7 = 0x105A, KEY_SHIFT_TAB = 0x100F;
inline constexpr KeyCode KEY_ENTER = 13, KEY_ESC = 27, KEY_BACKSPACE = 8, KEY_TAB = 9;
// Not a key: the screen has a new size and everything on it is to be drawn again
// (SCREEN_RESIZED folded). Every loop that reads keys acts on it; it is never
// dropped as typed ahead.
inline constexpr KeyCode KEY_RESIZE = 0x10FF;

enum class KeyWaitMode {
    Poll,   // 0 at once when nothing waits
    Wait,   // the next key, one typed ahead first
    Flush,  // after long work drop the keys typed during it, then wait
};

// Work on a key this long (a scan, a search, an export, on the platform's
// clock from the moment the key was taken) makes the keys typed meanwhile
// blind: a Flush drops them before the next question. Keys that came together
// with the key (fast typing, a paste without brackets: one read of the
// keyboard), pasted keys and a new size are never dropped, and after shorter
// work (drawing, a beep) every key is taken in order.
inline constexpr std::int32_t LONG_WORK_MS = 250;

// Once the platform says the user asked to quit (Platform::quit_asked), every
// call gives KEY_ESC at once, in every mode: every window gives up on Esc.
KeyCode get_key(Platform& platform, KeyWaitMode mode);
// The fold of one PC key value into a KeyCode.
KeyCode fold_key(KeyValue value);

inline constexpr const char* ERROR_BEEP = "1000-00:075";  // 1000 Hz, raised to the 75 ms minimum
inline constexpr int MIN_TONE_MS = 75;

int play_tones(Platform& platform, const char* text);
// Waits the given time on the platform clock and gives its reading after.
std::int32_t delay(Platform& platform, int minutes, int seconds, int milliseconds);
inline void error_beep(Platform& platform) { play_tones(platform, ERROR_BEEP); }

}  // namespace vellumin
