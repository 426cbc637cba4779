// The terminal platform: the viewer on a real terminal through ncurses. The cell
// memory stays the truth; this copies it to the terminal (changed cells only)
// when the program waits for a key, and at most about thirty times a second
// while it polls during long work. Keys arrive as PC key values, the speaker is
// the terminal bell (a real tone on a Linux virtual console), and the terminal is
// given back as it was on every way out: the end of the object, exit(), and
// every signal that ends the program (terminal_signals.h).
//
// Nothing touches the terminal before begin(): constructing the object is free,
// so text written to standard output before the screen is set up stays plain
// text on the user's console. Every operation that needs the terminal (waiting
// for or polling keys, a tone) calls begin() itself; calling it earlier only
// shows the screen sooner.
//
// There is one terminal, so at most one TerminalPlatform may have begun at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/key_queue.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_keys.h"

namespace vellumin {

class TerminalPlatform : public Platform {
public:
    TerminalPlatform();
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    // Why the viewer cannot run on the terminal it would use (none at all, an
    // unknown TERM, a terminal that cannot move its cursor), as one line for the
    // user; empty when it can. Touches nothing on the screen.
    static std::string terminal_problem();

    // Takes over the terminal (alternate screen, keys, colours, mouse). Ends the
    // program with a message on standard error and exit code 1 when the terminal
    // cannot be driven (an unknown TERM). Keys and screen use /dev/tty when standard
    // input or output is not the terminal. Does nothing the second time.
    void begin();
    // Gives the terminal back. Safe to call more than once, and before begin().
    void end();

    TextScreen& screen() override { return screen_; }
    bool key_waiting() override;
    void wait_for_key() override;
    KeyValue read_key() override;
    char32_t key_character() override { return keys_.character(); }
    bool key_pasted() override { return !quit_asked_ && keys_.pasted(); }
    std::int32_t key_taken_ms() override { return keys_.taken_ms(); }
    void drop_keys_come_since_taken() override;
    KeyValue take_key_out_of_turn(bool (*wanted)(KeyValue key)) override;
    bool quit_asked() override { return quit_asked_; }

    std::int32_t clock_ms() override;
    void sleep_until(std::int32_t deadline_ms) override;
    void tone_on(int frequency_hz) override;
    void tone_off() override;
    bool copy_to_clipboard(std::string_view text) override;

    struct Session;  // the curses side, from begin() to end()

private:
    void look_at_keyboard();
    void follow_terminal_size();
    void present();
    void read_input(bool wait);
    void take(int kind, std::uint32_t received);
    void take_after_escape();
    void suspend();
    void push(KeyValue key);
    void push_character(char32_t c);
    void push_pasted(char32_t c);  // a character typed: its PC key, or UNICODE_KEY

    TextScreen screen_;
    std::unique_ptr<Session> session_;
    KeyQueue keys_;
    PasteFilter paste_;
    bool resize_pending_ = false;  // SCREEN_RESIZED is in keys_, not yet read
    bool quit_asked_ = false;      // a key that quits came while the notice showed
    std::int64_t start_ns_ = 0;
    std::int64_t last_poll_ms_;
    std::int64_t last_frame_ms_;
};

}  // namespace vellumin
