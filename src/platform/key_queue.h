// The keys a platform holds for the program, in the order they came, each
// UNICODE_KEY with its character, and each marked when it came from a paste. Both platforms keep their waiting keys here,
// so the character read with a key is always the one that came with it.
#pragma once

#include <cstddef>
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
    // Takes the key at the front (the queue must not be empty); its character
    // becomes character().
    KeyValue take();
    // The character of the key taken last: 0 unless that was a UNICODE_KEY.
    char32_t character() const { return last_character_; }
    // Whether the key taken last came from a paste, and whether the next one does.
    bool pasted() const { return last_pasted_; }
    bool front_pasted() const { return !keys_.empty() && keys_.front().pasted; }
    void clear() { keys_.clear(); }

private:
    struct Entry {
        KeyValue key;
        char32_t character;
        bool pasted;
    };
    std::deque<Entry> keys_;
    char32_t last_character_ = 0;
    bool last_pasted_ = false;
};

}  // namespace vellumin
