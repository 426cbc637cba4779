// Keys folded into KeyCodes, the three read modes, and tone strings played
// through the headless speaker and clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "console/console.h"
#include "platform/headless/headless_platform.h"

namespace vellumin {
namespace {

using HP = HeadlessPlatform;

// A key value holds the scan code in its high byte and the character in its low byte. A character
// wins where there is one: 0x011B gives 0x1B, which is Esc. With a low byte of 0, or of 0xE0 as
// the grey keys send, the scan code decides, so 0x48E0 and 0x4800 are both Up. As 0xE0 is also a
// letter, scan codes 0x00 and 0x23 keep it as a character, while 0x24E0 becomes 0x1000 + 0x24.
TEST(KeyFold, PcKeyValuesBecomeKeyCodes) {
    struct Row {
        const char* name;
        KeyValue value;
        KeyCode expected;
    };
    const Row rows[] = {
        {"F1 has no character", 0x3B00, KEY_F1},
        {"F10", 0x4400, KEY_F10},
        {"Esc is its character", 0x011B, KEY_ESC},
        {"Enter", 0x1C0D, KEY_ENTER},
        {"grey Enter keeps its character", 0xE00D, KEY_ENTER},
        {"Backspace", 0x0E08, KEY_BACKSPACE},
        {"grey Up", 0x48E0, KEY_UP},
        {"keypad Up", 0x4800, KEY_UP},
        {"grey Del", 0x53E0, KEY_DEL},
        {"Alt+keypad 224 is the letter er", 0x00E0, 0xE0},
        {"the er key of the Russian layout", 0x23E0, 0xE0},
        {"another scan code with 0xE0 is a key", 0x24E0, 0x1024},
        {"digit", 0x0231, '1'},
        {"Cyrillic a from its key", 0x21A0, 0xA0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fold_key(row.value), row.expected);
    }
}

TEST(GetKey, PollWithNothingWaitingReturnsZeroAndTakesNothing) {
    HP platform;
    platform.press(HP::F1);  // pressed later: not waiting yet
    EXPECT_EQ(get_key(platform, KeyWaitMode::Poll), 0);
    // A poll must leave the later key in the script for a read that waits.
    EXPECT_EQ(platform.keys_left(), 1u);
}

TEST(GetKey, PollTakesTheWaitingKey) {
    HP platform;
    platform.type_ahead(HP::ESC);
    EXPECT_EQ(get_key(platform, KeyWaitMode::Poll), KEY_ESC);
    // The second poll shows that the first one removed the key.
    EXPECT_EQ(get_key(platform, KeyWaitMode::Poll), 0);
}

// Flush reads after work on each key: keys typed during long work are dropped,
// keys that came together with a key, or during short work, are all taken.
TEST(GetKey, FlushModeDropsOnlyKeysTypedDuringLongWork) {
    struct Row {
        const char* name;
        std::function<void(HP&)> script;
        std::int32_t work_ms;  // the clock moves on by this after each key read
        std::vector<KeyCode> wanted;
    };
    const KeyValue j = HP::character('j');
    // The limit is checked from both sides: work of LONG_WORK_MS drops the keys typed meanwhile,
    // one millisecond less keeps them. Each script ends with a key pressed later, so the read
    // after a drop still has something to wait for.
    const Row rows[] = {
        {"typed ahead while the start took long: dropped",
         [](HP& p) {
             p.type_ahead(HP::F1);
             p.type_ahead(HP::F2);
             p.type_ahead(HP::F4);
             // No key has been read yet, so the time that counts here is the time since the start,
             // at clock 0.
             p.now_ms = LONG_WORK_MS;
             p.press(HP::F5);
         },
         0, {KEY_F5}},
        {"typed ahead within a moment of the start: taken",
         [](HP& p) {
             p.type_ahead(HP::F1);
             p.type_ahead(HP::F2);
             p.now_ms = LONG_WORK_MS - 1;
             p.press(HP::F5);
         },
         0, {KEY_F1, KEY_F2, KEY_F5}},
        {"repeats of a held key during its long work: dropped",
         [](HP& p) {
             // The length of the work is given to press_busy itself, so work_ms stays 0 in this
             // row.
             p.press_busy(HP::PGDN, LONG_WORK_MS, {HP::PGDN, HP::PGDN});
             p.press(HP::F10);
         },
         0, {KEY_PGDN, KEY_F10}},
        {"keys while a key's screen is drawn: taken",
         [](HP& p) {
             p.press_busy(HP::PGDN, LONG_WORK_MS - 1, {HP::PGDN, HP::PGDN});
             p.press(HP::F10);
         },
         0, {KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_F10}},
        {"keys that came together: taken however long each one's work",
         [j](HP& p) {
             p.press_together({j, j, j, HP::F3});
             p.press(HP::F10);
         },
         10 * LONG_WORK_MS, {'j', 'j', 'j', KEY_F3, KEY_F10}},
        {"keys typed during the long work on the first of a burst: dropped, the burst stays",
         [j](HP& p) {
             // F1 comes during the work on F3 and is dropped, but the two j that arrived with F3
             // must survive the same flush.
             p.press_together({HP::F3, j, j}, {HP::F1});
             p.press(HP::F10);
         },
         LONG_WORK_MS, {KEY_F3, 'j', 'j', KEY_F10}},
        {"keys typed during the short work on the first of a burst: taken after it",
         [j](HP& p) {
             // F1 is kept this time and takes its place by arrival, behind the rest of the burst.
             p.press_together({HP::F3, j, j}, {HP::F1});
             p.press(HP::F10);
         },
         LONG_WORK_MS - 1, {KEY_F3, 'j', 'j', KEY_F1, KEY_F10}},
        {"a new size during long work: still read",
         [](HP& p) {
             // The resize stands between two keys that are dropped, so the flush has to pick it
             // out rather than clear the whole queue.
             p.press_busy(HP::PGDN, LONG_WORK_MS, {HP::F1, SCREEN_RESIZED, HP::F2});
             p.press(HP::F10);
         },
         0, {KEY_PGDN, KEY_RESIZE, KEY_F10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HP platform;
        row.script(platform);
        std::vector<KeyCode> read;
        // Reads exactly as many keys as are wanted; a key wrongly kept shows up as a wrong entry
        // or in keys_left.
        for (std::size_t i = 0; i < row.wanted.size(); ++i) {
            read.push_back(get_key(platform, KeyWaitMode::Flush));
            // Moves the clock between two reads, which is how the next get_key comes to see long
            // or short work.
            platform.now_ms += row.work_ms;
        }
        EXPECT_EQ(read, row.wanted);
        EXPECT_EQ(platform.keys_left(), 0u);
        // No read ran past the end of the script.
        EXPECT_EQ(platform.exhausted_waits(), 0);
    }
}

TEST(GetKey, WaitModeTakesAKeyTypedAhead) {
    HP platform;
    platform.type_ahead(HP::F2);
    platform.press(HP::F5);
    // The key already waiting comes before the one pressed later.
    EXPECT_EQ(get_key(platform, KeyWaitMode::Wait), KEY_F2);
    EXPECT_EQ(get_key(platform, KeyWaitMode::Wait), KEY_F5);
}

TEST(PlayTones, ToneStrings) {
    struct Row {
        const char* name;
        const char* text;
        // Counts the groups carried out, pauses included, so it can be larger than the number of
        // tones.
        int played;
        std::vector<ToneRecord> tones;
        std::int32_t elapsed_ms;
    };
    // A group is frequency-seconds:milliseconds, and frequency 0 is a pause. Numbers follow the C
    // prefixes: 075 is 61, raised to the minimum of 75, and 0x100 is 256. The third row plays
    // three groups but records two tones, and takes 75 + 500 + 200 = 775 ms. A malformed group
    // ends the string, and what was played before it still counts.
    const Row rows[] = {
        {"error beep: octal 075 raised to the minimum", "1000-00:075", 1, {{1000, 75}}, 75},
        {"whole seconds skip the minimum", "440-1:0", 1, {{440, 1000}}, 1000},
        {"tone, pause, tone", "440-0:10 0-0:500 880-0:200", 3, {{440, 75}, {880, 200}}, 775},
        {"a pause has no minimum", "0-0:10", 1, {}, 10},
        {"empty", "", 0, {}, 0},
        {"blanks only", "    ", 0, {}, 0},
        {"first group malformed", "x 440-0:100", 0, {}, 0},
        {"stops at a malformed group", "500-0:100 x 600-0:100", 1, {{500, 100}}, 100},
        {"several blanks separate like one", "  500-0:100    600-0:100", 2, {{500, 100}, {600, 100}}, 200},
        {"hexadecimal milliseconds", "300-0:0x100", 1, {{300, 256}}, 256},
        {"a frequency above 16 bits sounds as written", "40000-0:100", 1, {{40000, 100}}, 100},
        {"milliseconds above 16 bits are waited whole", "0-0:40000", 1, {}, 40000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HP platform;
        EXPECT_EQ(play_tones(platform, row.text), row.played);
        EXPECT_EQ(platform.tones(), row.tones);
        EXPECT_EQ(platform.clock_ms(), row.elapsed_ms);
    }
}

TEST(Delay, MinutesSecondsAndMillisecondsAddUp) {
    HP platform;
    platform.now_ms = 1000;
    // 1 minute, 2 seconds and 3 ms make 62,003 ms; the result is the clock after the wait, not the
    // length waited.
    EXPECT_EQ(delay(platform, 1, 2, 3), 1000 + 62003);
}

TEST(Delay, LongAndNegativeLengthsNeitherWrapNorWaitBackwards) {
    HP platform;
    platform.now_ms = 1000;
    EXPECT_EQ(delay(platform, 600, 0, 0), 1000 + 36'000'000);  // 36,000 s overflow 16 bits
    // The clock stays where the first delay left it: a negative length waits for nothing.
    EXPECT_EQ(delay(platform, 0, -5, 0), 1000 + 36'000'000);
}

}  // namespace
}  // namespace vellumin
