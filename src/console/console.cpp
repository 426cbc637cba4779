// get_key folds the PC key values of the platform into KeyCodes; play_tones reads
// a tone string ("F-S:M" groups separated by blanks, each number in C's automatic
// base) and sounds it through the platform's speaker, timed with delay.
#include "console/console.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vellumin {

KeyCode fold_key(KeyValue value) {
    std::uint8_t ch = static_cast<std::uint8_t>(value & 0xFF);
    std::uint8_t scan = static_cast<std::uint8_t>(value >> 8);
    // Cyrillic small er (0xE0) typed with Alt+keypad or from its key on the
    // Russian layout is the letter; every other 0xE0 is the grey cursor block.
    if (value == 0x00E0 || value == 0x23E0) return 0xE0;
    if (ch == 0x00 || ch == 0xE0) return static_cast<KeyCode>(0x1000 | scan);
    return ch;
}

KeyCode get_key(Platform& platform, KeyWaitMode mode) {
    if (platform.quit_asked()) return KEY_ESC;
    if (mode == KeyWaitMode::Flush && platform.clock_ms() - platform.key_taken_ms() >= LONG_WORK_MS) {
        platform.drop_keys_come_since_taken();
    }
    if (mode == KeyWaitMode::Poll && !platform.key_waiting()) return platform.quit_asked() ? KEY_ESC : 0;
    // A wait ends with a key, or with the user asking to quit while the size
    // notice shows (no key then).
    while (!platform.key_waiting()) {
        platform.wait_for_key();
        if (platform.quit_asked()) return KEY_ESC;
    }
    return fold_key(platform.read_key());
}

std::int32_t delay(Platform& platform, int minutes, int seconds, int milliseconds) {
    std::int32_t reading = platform.clock_ms();
    // Worked out in 64 bits and kept within what the clock can reach: a
    // negative length waits for nothing.
    const std::int64_t length = (std::int64_t{minutes} * 60 + seconds) * 1000 + milliseconds;
    const std::int64_t room = std::int64_t{INT32_MAX} - reading;
    const auto end = static_cast<std::int32_t>(reading + std::clamp<std::int64_t>(length, 0, room));
    while (reading < end) {
        platform.sleep_until(end);
        reading = platform.clock_ms();
    }
    return reading;
}

int play_tones(Platform& platform, const char* text) {
    int count = 0;
    const char* p = text;
    while (*p == ' ') ++p;
    while (*p != '\0') {
        int frequency = 0, seconds = 0, milliseconds = 0;
        if (std::sscanf(p, "%i-%i:%i", &frequency, &seconds, &milliseconds) < 3) return count;
        if (frequency != 0) {
            if (seconds == 0 && milliseconds < MIN_TONE_MS) milliseconds = MIN_TONE_MS;
            platform.tone_on(frequency);
            delay(platform, 0, seconds, milliseconds);
            platform.tone_off();
        } else {
            delay(platform, 0, seconds, milliseconds);
        }
        ++count;
        while (*p != '\0' && *p != ' ') ++p;
        while (*p == ' ') ++p;
    }
    return count;
}

}  // namespace vellumin
