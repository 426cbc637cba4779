// The headless platform's key script, fake clock and tone log.
#include "platform/headless/headless_platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/pc_keyboard.h"

namespace vellumin {

namespace {

constexpr KeyValue EXHAUSTED_KEY = HeadlessPlatform::ESC;
// A program that never ends on Esc would wait forever, so the run aborts after this many answers
// rather than hang.
constexpr int MAX_EXHAUSTED_WAITS = 1000;

}  // namespace

KeyValue HeadlessPlatform::character(char c) {
    auto ch = static_cast<std::uint8_t>(c);
    // For 'a', scan code 0x1E and character 0x61 give 0x1E61. A character that sits on no key has
    // scan code 0, which leaves its value as the bare byte.
    return static_cast<KeyValue>(us_layout_scan_code(ch) << 8 | ch);
}

void HeadlessPlatform::press_text(const std::string& text) {
    for (char c : text) press(character(c));
}

// Script entries are used up until one makes something wait or asks to quit; entries that give the
// program nothing are skipped within the same wait.
void HeadlessPlatform::wait_for_key() {
    if (keep_snapshots) snapshots_.push_back(screen_);
    if (!waiting_.empty()) return;
    while (!later_.empty()) {
        ScriptedKey next = std::move(later_.front());
        // The entry leaves the script before its callback runs, so the callback may add further
        // keys to later_.
        later_.pop_front();
        if (next.before) next.before();
        if (next.kind == ScriptedKey::Kind::Resize) {
            // A size below the minimum leaves screen_ as it was. Going 80 x 25, 80 x 10, 80 x 25
            // therefore only shows and clears the notice, with no SCREEN_RESIZED.
            notice_shown_ = next.row < MIN_SCREEN_ROWS || next.column < MIN_SCREEN_COLUMNS;
            if (notice_shown_ || (next.row == screen_.rows && next.column == screen_.columns)) continue;
            resize_screen(screen_, next.row, next.column);
            waiting_.push(SCREEN_RESIZED);
            return;
        }
        if (next.kind == ScriptedKey::Kind::Paste) {
            // Returning on an empty paste would leave read_key with nothing to take, so the script
            // goes on. A paste under the notice is not counted in dropped_keys_.
            if (notice_shown_ || next.pasted.empty()) continue;
            for (char32_t c : next.pasted) {
                if (c < 0x80) {
                    waiting_.push(character(static_cast<char>(c)), 0, true);
                } else {
                    waiting_.push(UNICODE_KEY, c, true);
                }
            }
            return;
        }
        if (!next.together.empty()) {
            if (notice_shown_) {
                // As each key alone: dropped, but for one that quits.
                for (KeyValue together : next.together) {
                    quit_asked_ = quit_asked_ || quits_under_notice(together);
                    if (!quit_asked_) ++dropped_keys_;
                }
                if (quit_asked_) return;
                continue;
            }
            for (KeyValue together : next.together) waiting_.push(together);
            pending_busy_ = std::move(next.typed_while_busy);
            return;
        }
        KeyValue key = next.kind == ScriptedKey::Kind::MousePress ? press_key(screen_, next.row, next.column) : next.key;
        // A press of the mouse under the notice is dropped, as the terminal drops it.
        if (notice_shown_ && next.kind == ScriptedKey::Kind::Key && quits_under_notice(key)) {
            quit_asked_ = true;
            return;
        }
        // A dropped key takes its typed_while_busy and busy_ms with it: neither reaches the
        // pending fields.
        if (notice_shown_ || key == NO_KEY) {
            ++dropped_keys_;
            continue;
        }
        waiting_.push(key, next.character);
        pending_busy_ = std::move(next.typed_while_busy);
        pending_busy_ms_ = next.busy_ms;
        return;
    }
    // The script is used up: Esc closes every dialog and ends the program.
    if (++exhausted_waits_ > MAX_EXHAUSTED_WAITS) {
        std::fprintf(stderr, "headless platform: the program keeps waiting for keys after the script ended\n");
        std::abort();
    }
    waiting_.push(EXHAUSTED_KEY);
}

KeyValue HeadlessPlatform::read_key() {
    if (waiting_.empty()) wait_for_key();
    // The time of the take is read without a step of the clock: the program did
    // not read it.
    KeyValue key = waiting_.take(now_ms);
    // The order matters: a key taken at 100 with 500 ms of work keeps 100 as its taken time while
    // the clock reads 600. The busy keys are pushed after the take, so the queue counts them as
    // come since.
    now_ms += pending_busy_ms_;
    pending_busy_ms_ = 0;
    for (KeyValue busy : pending_busy_) waiting_.push(busy);
    pending_busy_.clear();
    return key;
}

void HeadlessPlatform::sleep_until(std::int32_t deadline_ms) {
    // A deadline already past leaves the clock alone, so it never runs backwards here.
    if (deadline_ms > now_ms) now_ms = deadline_ms;
}

void HeadlessPlatform::tone_on(int frequency_hz) {
    tone_frequency_ = frequency_hz;
    tone_start_ = now_ms;
}

void HeadlessPlatform::tone_off() {
    // Without a tone sounding there is nothing to log.
    if (!tone_frequency_) return;
    tones_.push_back({*tone_frequency_, now_ms - tone_start_});
    tone_frequency_.reset();
}

}  // namespace vellumin
