// The keys of the viewer fuzzer: a key byte of its input presses KEYS[byte %
// KEY_COUNT]. SEED_SCRIPT is the key script its seeds start with, named by the
// keys themselves; seed_key_bytes turns a script into the bytes that press it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace vellumin::fuzz {

using HP = HeadlessPlatform;

inline const KeyValue KEYS[] = {
    HP::ESC,   HP::ENTER, HP::BACKSPACE, HP::TAB,  HP::F1,   HP::F2,   HP::F3,  HP::F4,
    HP::F5,    HP::F6,    HP::F7,        HP::F8,   HP::F9,   HP::F10,  HP::HOME, HP::UP,
    HP::PGUP,  HP::LEFT,  HP::RIGHT,     HP::END,  HP::DOWN, HP::PGDN, HP::INS, HP::DEL,
    HP::character('0'), HP::character('1'), HP::character('2'), HP::character('3'),
    HP::character('4'), HP::character('5'), HP::character('6'), HP::character('7'),
    HP::character('8'), HP::character('9'), HP::character(' '), HP::character('a'),
    HP::character('l'),
};
inline constexpr std::size_t KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

// Through both views, names on, a save, Go to, a conversion, the file
// information, the first and last records and Go to a number past the end;
// then Esc to quit and Enter for a message box that may still stand.
inline const std::vector<KeyValue> SEED_SCRIPT = {
    HP::PGDN, HP::character('l'), HP::F4,  HP::DOWN, HP::F2,   HP::F5, HP::character('2'), HP::ENTER, HP::F8,
    HP::DOWN, HP::ENTER, HP::F4, HP::END,  HP::F2, HP::F1, HP::ENTER, HP::HOME,
    HP::PGUP, HP::UP,  HP::F5,   HP::character('9'), HP::character('9'), HP::ENTER, HP::ESC, HP::ENTER,
};

// The count byte and one index byte per key, as the fuzzer's input begins
// after its first byte; a key not in KEYS is left out.
inline std::string seed_key_bytes(const std::vector<KeyValue>& script) {
    std::string indexes;
    for (KeyValue key : script) {
        for (std::size_t i = 0; i < KEY_COUNT; ++i) {
            if (KEYS[i] == key) {
                indexes += static_cast<char>(i);
                break;
            }
        }
    }
    return static_cast<char>(indexes.size()) + indexes;
}

}  // namespace vellumin::fuzz
