// The one loop of every window that takes the keys. A dialog gives only its
// drawing and its key handling; the loop owns the rest: it places the window
// for the screen's size and saves what the window and its shadow cover, draws
// it, waits for a key (keys typed during long work are dropped, LONG_WORK_MS;
// keys that came together are all taken in order), shows the cursor while it
// waits where the dialog wants it, beeps for a key that changes nothing, and
// when the screen gets a new size has the backdrop drawn again and the window
// drawn over it in its new place with its state. When the dialog is done the
// loop puts back what the window covered, so nobody redraws after it. The
// main screen runs in the same loop as the panel below every window.
//
// The windows shown while work runs (the progress and copy windows) have the
// other loop here: the keys are looked at between the steps of the work, each
// step waits at most ESC_NOTICE_MS, Esc ends the work, a new size has the
// backdrop and the window drawn again, and other keys wait for after the work.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "console/console.h"
#include "platform/platform.h"
#include "screen/layout.h"

namespace vellumin {

// What a key did to a dialog: it stays open, it stays open and the key beeps
// (the key changes nothing), or it is done and closes.
enum class KeyStep { Continue, Beep, Done };

// The same with the dialog's answer when it is done.
template <typename Value>
struct KeyReply {
    KeyReply(KeyStep key_step) : step(key_step) {}  // Continue or Beep
    static KeyReply done(Value answer) {
        KeyReply reply(KeyStep::Done);
        reply.value = std::move(answer);
        return reply;
    }
    KeyStep step;
    Value value{};
};

// Where the cursor shows while the dialog waits for a key, on the screen.
struct DialogCursor {
    int row, column;
};

// Draws the whole window with its state where at places it; returns where the
// cursor shows, or nothing for a dialog without one.
using DialogDraw = std::function<std::optional<DialogCursor>(TextScreen& screen, const DialogPlace& at)>;

// Runs a dialog whose window is design in the 80 x 25 layout, until a key is Done.
// A window whose inside scrolls (WindowRows::Scrolled) may be given fewer rows
// than its design on a low screen: at says how many it gave up.
void run_dialog(Platform& platform, Rect design, const DialogDraw& draw, const std::function<KeyStep(KeyCode)>& on_key,
                WindowRows rows = WindowRows::Fixed);

// The main screen is the bottom panel of the same loop: it has no window, so it
// covers nothing and shows no cursor; its keys draw what they change, and a new
// size has resized draw it again. It runs until a key is Done.
void run_bottom_panel(Platform& platform, const std::function<void()>& resized,
                      const std::function<KeyStep(KeyCode)>& on_key);

// The same for a dialog with an answer: the value of the reply that was Done.
template <typename Value>
Value ask_dialog(Platform& platform, Rect design, const DialogDraw& draw,
                 const std::function<KeyReply<Value>(KeyCode)>& on_key, WindowRows rows = WindowRows::Fixed) {
    Value answer{};
    run_dialog(platform, design, draw, [&](KeyCode key) {
        KeyReply<Value> reply = on_key(key);
        if (reply.step == KeyStep::Done) answer = std::move(reply.value);
        return reply.step;
    }, rows);
    return answer;
}

inline constexpr std::int32_t ESC_NOTICE_MS = 20;  // the longest the keyboard goes unlooked at while work runs

enum class WorkOutcome { Done, Escaped };

// Runs work until step returns false, or until Esc. Before each step the
// keyboard is looked at: an Esc waiting anywhere ends the work (one already
// waiting always wins), and a new size of the screen has the backdrop drawn
// again and then redraw_window, when given. Other keys stay waiting, in order:
// the next question drops those typed during the work when it took long
// (LONG_WORK_MS) and takes the keys that came with the key that began it.
// step(wait_ms) waits at most wait_ms for something to do.
WorkOutcome run_work(Platform& platform, const std::function<void()>& redraw_window,
                     const std::function<bool(std::int32_t wait_ms)>& step);

}  // namespace vellumin
