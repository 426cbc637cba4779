// The waiting keys of a platform.
#include "platform/key_queue.h"

#include <algorithm>
#include <iterator>

namespace vellumin {

KeyValue KeyQueue::take(std::int32_t now_ms) {
    const Entry front = keys_.front();
    keys_.pop_front();
    // Counted after the pop, so the taken key is left out. Since push appends, these keys are
    // always the first ones in keys_.
    came_with_taken_ = keys_.size();
    taken_ms_ = now_ms;
    last_character_ = front.key == UNICODE_KEY ? front.character : 0;
    last_pasted_ = front.pasted;
    return front.key;
}

std::size_t KeyQueue::drop_come_since_taken() {
    const auto since = keys_.begin() + static_cast<std::ptrdiff_t>(std::min(came_with_taken_, keys_.size()));
    // A paste is no key typed blind, and a new size must still be drawn.
    const auto kept_end = std::stable_partition(since, keys_.end(), [](const Entry& entry) {
        return entry.pasted || entry.key == SCREEN_RESIZED;
    });
    const auto dropped = static_cast<std::size_t>(std::distance(kept_end, keys_.end()));
    keys_.erase(kept_end, keys_.end());
    return dropped;
}

KeyValue KeyQueue::take_first_of(bool (*wanted)(KeyValue key)) {
    const auto found = std::find_if(keys_.begin(), keys_.end(), [wanted](const Entry& entry) { return wanted(entry.key); });
    if (found == keys_.end()) return NO_KEY;
    const KeyValue key = found->key;
    // With a count of 2, taking index 1 lowers it to 1, while index 2 leaves it. Unlike take, this
    // leaves the taken time, character and paste mark unchanged.
    if (static_cast<std::size_t>(found - keys_.begin()) < came_with_taken_) --came_with_taken_;
    keys_.erase(found);
    return key;
}

}  // namespace vellumin
