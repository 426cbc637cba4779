// The platform seam: everything the viewer needs from the machine, in one small
// interface with two implementations, the terminal (ncurses) and the headless
// double for tests. The screen is cell memory owned here; keys come as PC key
// values (scan code in the high byte, character in the low byte); the speaker,
// the millisecond clock and the file facts come through here too, so tests can
// drive all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text_screen.h"

namespace vellumin {

// Key values as the PC keyboard reports them: scan code << 8 | character.
using KeyValue = std::uint16_t;

// Last-write date of a file in the DOS packed form: day in bits 0-4, month in
// bits 5-8, year - 1980 in bits 9-15.
using PackedDate = std::uint16_t;

enum class EntryCheck { Missing, Exists, Unknown };

class Platform {
public:
    virtual ~Platform() = default;

    // The screen. Drawing code changes the cells; the platform shows them when the
    // program waits for a key (and, during long work, from key_waiting()).
    virtual TextScreen& screen() = 0;

    // Keyboard, like the PC keyboard services: is a key waiting (it stays waiting),
    // wait until one is, and take the waiting key (waits when none is).
    virtual bool key_waiting() = 0;
    virtual void wait_for_key() = 0;
    virtual KeyValue read_key() = 0;
    // Shift-state word of the PC keyboard (bit 0 right Shift, 1 left Shift,
    // 2 Ctrl, 3 Alt, ...); 0 where the platform cannot tell.
    virtual std::uint16_t shift_state() = 0;

    // Millisecond clock, monotonic, counting from the start of the program.
    virtual std::int32_t clock_ms() = 0;
    // Waits until clock_ms() >= deadline, sleeping rather than spinning.
    virtual void sleep_until(std::int32_t deadline_ms) = 0;
    // Speaker: a tone of the given frequency sounds from tone_on to tone_off.
    virtual void tone_on(int frequency_hz) = 0;
    virtual void tone_off() = 0;

    // File facts.
    virtual std::string current_directory() = 0;  // absolute, ending in '/'
    virtual EntryCheck directory_entry(const std::string& name) = 0;  // any kind of entry
    virtual PackedDate file_date(int fd) = 0;                         // last-write date
    virtual std::int64_t file_length(int fd) = 0;                     // -1 when unknown
    // Writes to a file the viewer saves into, as write(2) does: the count taken,
    // or -1 with errno set. (The headless platform can play a full disk here.)
    virtual std::ptrdiff_t write_bytes(int fd, const std::uint8_t* bytes, std::size_t count) = 0;
};

// Packs a calendar date into the DOS form (years before 1980 give 1980).
PackedDate pack_date(int year, int month, int day);

}  // namespace vellumin
