// get_key folds the PC key values of the platform into KeyCodes; play_tones reads
// a tone string ("F-S:M" groups separated by blanks, each number in C's automatic
// base) and sounds it through the platform's speaker, timed with delay.
#include "console/console.h"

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
    if (mode == KeyWaitMode::Flush) {
        bool resized = false;
        // A paste is no key typed ahead: it stays for the field it was meant for.
        while (platform.key_waiting() && !platform.pasted_key_waiting()) {
            resized = platform.read_key() == SCREEN_RESIZED || resized;
        }
        if (resized) return KEY_RESIZE;
    }
    if (mode == KeyWaitMode::Poll && !platform.key_waiting()) return 0;
    while (!platform.key_waiting()) platform.wait_for_key();
    return fold_key(platform.read_key());
}

std::int32_t delay(Platform& platform, std::int16_t minutes, std::int16_t seconds, std::int16_t milliseconds) {
    std::int32_t reading = platform.clock_ms();
    std::int16_t whole_seconds = static_cast<std::int16_t>(minutes * 60 + seconds);
    std::int32_t end = reading + static_cast<std::int32_t>(whole_seconds) * 1000 + milliseconds;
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
        int f = 0, s = 0, m = 0;
        if (std::sscanf(p, "%i-%i:%i", &f, &s, &m) < 3) return count;
        auto frequency = static_cast<std::int16_t>(f);
        auto seconds = static_cast<std::int16_t>(s);
        auto milliseconds = static_cast<std::int16_t>(m);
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
