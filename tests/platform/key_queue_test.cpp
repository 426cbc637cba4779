// The waiting keys of both platforms: each UNICODE_KEY is read with the
// character that came with it, whatever stands between them, and no character
// outlives its key.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/key_queue.h"

namespace vellumin {
namespace {

using HP = HeadlessPlatform;

struct Read {
    KeyValue key;
    char32_t character;
    bool operator==(const Read&) const = default;
};

std::vector<Read> take_all(KeyQueue& queue) {
    std::vector<Read> reads;
    while (!queue.empty()) {
        KeyValue key = queue.take(0);
        reads.push_back({key, queue.character()});
    }
    return reads;
}

TEST(KeyQueue, EachCharacterIsReadWithItsOwnKey) {
    KeyQueue queue;
    queue.push(UNICODE_KEY, U'λ');
    queue.push(HP::DOWN);
    queue.push(UNICODE_KEY);  // a UNICODE_KEY that came without a character
    queue.push(UNICODE_KEY, U'ж');
    queue.push(SCREEN_RESIZED, U'x');  // only a UNICODE_KEY carries a character
    EXPECT_EQ(queue.size(), 5u);
    const std::vector<Read> wanted = {
        {UNICODE_KEY, U'λ'}, {HP::DOWN, 0}, {UNICODE_KEY, 0}, {UNICODE_KEY, U'ж'}, {SCREEN_RESIZED, 0},
    };
    EXPECT_EQ(take_all(queue), wanted);
}

TEST(KeyQueue, ClearedKeysTakeTheirCharactersWithThem) {
    KeyQueue queue;
    queue.push(UNICODE_KEY, U'λ');
    queue.push(UNICODE_KEY, U'μ');
    queue.clear();
    EXPECT_TRUE(queue.empty());
    queue.push(UNICODE_KEY, U'ж');
    EXPECT_EQ(take_all(queue), (std::vector<Read>{{UNICODE_KEY, U'ж'}}));
}

// The keys waiting when a key is taken came with it and stay; of those pushed
// since, only pasted ones and a new size stay, each in its place; the
// characters stay with their keys.
TEST(KeyQueue, DroppingKeepsWhatCameWithTheTakenKey) {
    KeyQueue queue;
    queue.push(HP::F3);
    queue.push(UNICODE_KEY, U'λ');
    queue.push(HP::character('j'));
    EXPECT_EQ(queue.take(40), HP::F3);
    EXPECT_EQ(queue.taken_ms(), 40);
    queue.push(HP::character('x'));          // came since
    queue.push(UNICODE_KEY, U'ж', true);     // pasted
    queue.push(HP::DOWN);
    queue.push(SCREEN_RESIZED);
    queue.push(UNICODE_KEY, U'μ');
    EXPECT_EQ(queue.drop_come_since_taken(), 3u);
    const std::vector<Read> wanted = {
        {UNICODE_KEY, U'λ'}, {HP::character('j'), 0}, {UNICODE_KEY, U'ж'}, {SCREEN_RESIZED, 0},
    };
    EXPECT_EQ(take_all(queue), wanted);
}

// A key taken out of its turn (Esc during work) leaves the others in order, and
// what came with the key taken before stays told apart from what came since.
TEST(KeyQueue, AKeyTakenOutOfTurnLeavesTheRestAsTheyCame) {
    KeyQueue queue;
    queue.push(HP::F3);
    queue.push(HP::character('j'));
    queue.push(HP::ESC);
    EXPECT_EQ(queue.take(0), HP::F3);
    queue.push(HP::character('x'));  // came since
    const auto is_esc = [](KeyValue key) { return key == HP::ESC; };
    EXPECT_EQ(queue.take_first_of(is_esc), HP::ESC);
    EXPECT_EQ(queue.take_first_of(is_esc), NO_KEY);
    EXPECT_EQ(queue.drop_come_since_taken(), 1u);
    EXPECT_EQ(take_all(queue), (std::vector<Read>{{HP::character('j'), 0}}));
}

// Before any key is taken, every waiting key came since.
TEST(KeyQueue, BeforeTheFirstTakeEveryKeyCameSince) {
    KeyQueue queue;
    queue.push(HP::F1);
    queue.push(HP::F2);
    EXPECT_EQ(queue.taken_ms(), 0);
    EXPECT_EQ(queue.drop_come_since_taken(), 2u);
    EXPECT_TRUE(queue.empty());
}

// The headless script: a UNICODE_KEY typed ahead by hand has no character, and
// the pressed ones keep theirs, with keys typed while busy in between.
TEST(KeyQueue, HeadlessCharactersFollowTheScript) {
    HP platform;
    platform.type_ahead(UNICODE_KEY);
    platform.press_unicode(U'λ');
    platform.press(HP::F7, {HP::ESC});
    platform.press_unicode(U'ж');
    std::vector<Read> reads;
    for (int i = 0; i < 5; ++i) {
        KeyValue key = platform.read_key();
        reads.push_back({key, platform.key_character()});
    }
    const std::vector<Read> wanted = {
        {UNICODE_KEY, 0}, {UNICODE_KEY, U'λ'}, {HP::F7, 0}, {HP::ESC, 0}, {UNICODE_KEY, U'ж'},
    };
    EXPECT_EQ(reads, wanted);
}

}  // namespace
}  // namespace vellumin
