// The waiting keys of a platform.
#include "platform/key_queue.h"

namespace vellumin {

KeyValue KeyQueue::take() {
    const Entry front = keys_.front();
    keys_.pop_front();
    last_character_ = front.key == UNICODE_KEY ? front.character : 0;
    last_pasted_ = front.pasted;
    return front.key;
}

}  // namespace vellumin
