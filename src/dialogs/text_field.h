// A one-line text field of the dialogs, edited in overwrite or insert mode with
// Left, Right, Home, End, Ins, Del and Backspace, taking any character the
// keyboard gives. A field may open holding a text that a character typed
// before any editing key replaces as a whole; after an editing key the text is
// edited in place. Private to the dialogs.
#pragma once

#include <string>

#include "console/console.h"
#include "dialogs/modal.h"
#include "platform/platform.h"

namespace vellumin {

struct TextField {
    std::u32string text;
    std::size_t position = 0;  // the character the cursor stands on (text.size(): after the last)
    int cells = 0;             // the most cells the text may take
    bool insert = false;       // every opening starts in overwrite mode
    bool held = false;         // the text given is untouched: a character typed replaces it

    int cells_of(const std::u32string& t) const;
    int cursor_cells() const { return cells_of(text.substr(0, position)); }

    // A text as the field shows it, in UTF-8. A combining mark at its start has
    // no character in the field to sit on: it sits on a dotted circle in the
    // field's first cell, as on the first cell of a row, and never on the
    // blank in front of the field. The cells are counted from this same text,
    // after the screen's NFC, so the field never takes more cells than it has.
    static std::string shown_utf8(const std::u32string& t);
};

// Carries out an editing key or a typed character: Continue, or Beep for a key
// that changes nothing (a character that would not fit, a key of no edit).
KeyStep edit_text_field(Platform& platform, TextField& field, KeyCode key);

}  // namespace vellumin
