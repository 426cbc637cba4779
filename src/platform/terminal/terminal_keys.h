// Key decoding for the terminal: what ncurses hands over (a character, or a key
// it decoded through terminfo, known by the name keyname() gives it), and the
// few mouse events the viewer uses, become the key values of a PC keyboard with
// an enhanced cursor block: scan code in the high byte, character in the low.
// Pure tables and lookups, so they are tested without a terminal.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace vellumin {

// A character from the terminal: control bytes as their Ctrl keys (Enter, Esc,
// Tab, Backspace for both ^H and DEL), ASCII with the scan code of its key on the
// US layout, Cyrillic letters as their code page 866 byte with the scan code of
// their key on the standard Russian layout (р is 0x23E0), other characters of
// code page 866 with scan code 0.
KeyValue key_for_character(char32_t c);

// A character that came right behind an Esc which ncurses could not match to a
// key sequence: what terminals send for Alt with that key. Letters and
// punctuation give their scan code with character 0, the digit row the PC's own
// Alt codes (Alt-1 is 0x7800); NO_KEY for anything else.
KeyValue key_for_alt_character(char32_t c);

// True when c ends a key sequence that began with Esc and introducer ('[' for
// CSI, 'O' for SS3) and of which c is the length-th character after the
// introducer: how an unknown sequence is dropped whole instead of arriving as
// an Esc and stray characters.
bool ends_key_sequence(char32_t introducer, char32_t c, int length);
inline bool is_key_sequence_introducer(char32_t c) { return c == U'[' || c == U'O'; }

// A key ncurses decoded, by its keyname(): "KEY_F(1)" .. "KEY_F(60)" (the
// modified function keys as xterm numbers them), "KEY_HOME", "KEY_DC", the
// shifted forms, and the extended names of modified cursor keys ("kUP5").
KeyValue key_for_key_name(std::string_view name);

// Bracketed paste: the terminal, once asked with PASTE_MODE_ON, sends pasted
// text between PASTE_START and PASTE_END, so that it is known from typing.
inline constexpr const char* PASTE_MODE_ON = "\033[?2004h";
inline constexpr const char* PASTE_MODE_OFF = "\033[?2004l";
inline constexpr const char* PASTE_START = "\033[200~";
inline constexpr const char* PASTE_END = "\033[201~";

// What becomes of what the terminal sends between PASTE_START and PASTE_END: the
// text's characters are kept, up to the first control character or line break,
// which ends the paste (it and everything after it up to PASTE_END are dropped,
// never read as keys). A key the terminal decoded inside a paste ends it too.
class PasteFilter {
public:
    bool pasting() const { return pasting_; }
    void start() {
        pasting_ = true;
        cut_ = false;
    }
    void end() { pasting_ = false; }
    // A character of the paste: true when it is kept as pasted text.
    bool keep(char32_t c);
    void cut() { cut_ = true; }

private:
    bool pasting_ = false;
    bool cut_ = false;
};

enum class Wheel { Up, Down };

// The mouse wheel turned anywhere on the screen: Up or Down. (What a press means
// depends on what stands where: press_key in platform/text_screen.h.)
KeyValue key_for_wheel(Wheel turn);

}  // namespace vellumin
