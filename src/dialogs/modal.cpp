// The dialog loop, run also by the main screen, and the loop of the windows
// shown while work runs.
#include "dialogs/modal.h"

#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs.h"

namespace vellumin {

namespace {

// An open window: its rectangle in the 80 x 25 design, whether its inside
// scrolls, where that stands on the screen, and the cells it and its shadow
// cover there.
struct OpenWindow {
    OpenWindow(Rect design_rect, WindowRows window_rows) : design(design_rect), rows(window_rows) {}
    Rect design;
    WindowRows rows;
    DialogPlace place{0, 0};
    SavedRect saved;
    Rect covered() const { return place.fitted(dialog_parts::with_shadow(design)); }
};

// Places the window for the screen's size and saves what it covers.
void open_window(TextScreen& screen, OpenWindow& window) {
    window.place = place_window(screen, window.design, window.rows);
    save_rect(screen, window.covered(), window.saved);
}

void close_window(TextScreen& screen, OpenWindow& window) { restore_rect(screen, window.covered(), window.saved); }

// The keys that work takes out of turn: Esc ends it, a new size redraws.
bool ends_or_redraws_work(KeyValue key) { return key == SCREEN_RESIZED || fold_key(key) == KEY_ESC; }

// The loop every window and the bottom panel share: draw, the cursor while
// it waits, a key, a new size handed to resized, pasted text dropped where
// there is no field, and the key's step.
void take_keys(Platform& platform, const std::function<std::optional<DialogCursor>()>& draw,
               const std::function<void()>& resized, const std::function<KeyStep(KeyCode)>& on_key) {
    TextScreen& screen = platform.screen();
    for (;;) {
        const std::optional<DialogCursor> cursor = draw();
        // The cursor shows only while the dialog waits for a key.
        if (cursor) {
            set_position(screen, cursor->row, cursor->column);
            show_cursor(screen, true);
        }
        const KeyCode key = get_key(platform, KeyWaitMode::Flush);
        if (cursor) show_cursor(screen, false);
        if (key == KEY_RESIZE) {
            resized();
            continue;
        }
        // Pasted text is typed only into a field: a window without one ignores it.
        if (!cursor && platform.key_pasted()) continue;
        const KeyStep step = on_key(key);
        if (step == KeyStep::Beep) error_beep(platform);
        if (step == KeyStep::Done) return;
    }
}

}  // namespace

void run_dialog(Platform& platform, Rect design, const DialogDraw& draw, const std::function<KeyStep(KeyCode)>& on_key,
                WindowRows rows) {
    TextScreen& screen = platform.screen();
    OpenWindow window(design, rows);
    open_window(screen, window);
    take_keys(
        platform, [&] { return draw(screen, window.place); },
        [&] {
            // The screen below for its new size, then the window placed and
            // saved anew; the next round draws it there.
            window.saved.reset();
            redraw_backdrop(screen);
            open_window(screen, window);
        },
        on_key);
    close_window(screen, window);
}

void run_bottom_panel(Platform& platform, const std::function<void()>& resized,
                      const std::function<KeyStep(KeyCode)>& on_key) {
    take_keys(platform, [] { return std::optional<DialogCursor>(); }, resized, on_key);
}

WorkOutcome run_work(Platform& platform, const std::function<void()>& redraw_window,
                     const std::function<bool(std::int32_t wait_ms)>& step) {
    for (;;) {
        if (platform.quit_asked()) return WorkOutcome::Escaped;
        for (KeyValue key = platform.take_key_out_of_turn(ends_or_redraws_work); key != NO_KEY;
             key = platform.take_key_out_of_turn(ends_or_redraws_work)) {
            if (key != SCREEN_RESIZED) return WorkOutcome::Escaped;
            redraw_backdrop(platform.screen());
            if (redraw_window) redraw_window();
        }
        if (!step(ESC_NOTICE_MS)) return WorkOutcome::Done;
    }
}

}  // namespace vellumin
