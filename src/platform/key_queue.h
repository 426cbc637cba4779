// The keys a platform holds for the program, in the order they came, each
// UNICODE_KEY with its character, and each marked when it came from a paste. Both platforms keep their waiting keys here,
// so the character read with a key is always the one that came with it.
//
// The queue also knows which keys came with the key taken last: those already
// waiting when it was taken (one read of the keyboard, fast typing, a paste
// without brackets) arrived before the program acted on it; those pushed since
// arrived while it did. When the program has worked on a key for long, the
// keys of the second kind were typed blind, and drop_come_since_taken() lets
// them go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace vellumin {

class KeyQueue {
public:
    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }
    // A key at the back; character is what a UNICODE_KEY stands for (0 for any
    // other key).
    void push(KeyValue key, char32_t character = 0, bool pasted = false) { keys_.push_back({key, character, pasted}); }
    // Takes the key at the front (the queue must not be empty) at now_ms on the
    // platform's clock; its character becomes character(), and every key still
    // waiting counts as come with it.
    KeyValue take(std::int32_t now_ms);
    // The clock reading given with the key taken last; 0 before any.
    std::int32_t taken_ms() const { return taken_ms_; }
    // Drops the keys pushed since the last take, but for pasted ones and
    // SCREEN_RESIZED; the keys that came with the taken key stay, and the order
    // of all that stays is kept. Gives how many were dropped.
    std::size_t drop_come_since_taken();
    // Takes the first waiting key that wanted says yes to, out of its turn: the
    // others stay waiting in order, and what came with the key taken last stays
    // so. NO_KEY when none is waiting.
    KeyValue take_first_of(bool (*wanted)(KeyValue key));
    // The character of the key taken last: 0 unless that was a UNICODE_KEY.
    char32_t character() const { return last_character_; }
    // Whether the key taken last came from a paste.
    bool pasted() const { return last_pasted_; }
    void clear() {
        keys_.clear();
        came_with_taken_ = 0;
    }

private:
    struct Entry {
        KeyValue key;
        char32_t character;
        bool pasted;
    };
    std::deque<Entry> keys_;
    std::size_t came_with_taken_ = 0;  // the first keys_, waiting when the last key was taken
    std::int32_t taken_ms_ = 0;
    char32_t last_character_ = 0;
    bool last_pasted_ = false;
};

}  // namespace vellumin
