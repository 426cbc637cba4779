// The headless platform's key script, fake clock and tone log.
#include "platform/headless/headless_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_facts.h"

namespace vellumin {

namespace {

// PC scan codes of the printable keys of the US layout, by character.
struct ScanRow {
    const char* chars;  // unshifted then shifted forms share the scan code
    std::uint8_t scan;
};
constexpr ScanRow SCAN_ROWS[] = {
    {"1!", 0x02}, {"2@", 0x03}, {"3#", 0x04}, {"4$", 0x05}, {"5%", 0x06}, {"6^", 0x07}, {"7&", 0x08},
    {"8*", 0x09}, {"9(", 0x0A}, {"0)", 0x0B}, {"-_", 0x0C}, {"=+", 0x0D}, {"qQ", 0x10}, {"wW", 0x11},
    {"eE", 0x12}, {"rR", 0x13}, {"tT", 0x14}, {"yY", 0x15}, {"uU", 0x16}, {"iI", 0x17}, {"oO", 0x18},
    {"pP", 0x19}, {"[{", 0x1A}, {"]}", 0x1B}, {"aA", 0x1E}, {"sS", 0x1F}, {"dD", 0x20}, {"fF", 0x21},
    {"gG", 0x22}, {"hH", 0x23}, {"jJ", 0x24}, {"kK", 0x25}, {"lL", 0x26}, {";:", 0x27}, {"'\"", 0x28},
    {"`~", 0x29}, {"\\|", 0x2B}, {"zZ", 0x2C}, {"xX", 0x2D}, {"cC", 0x2E}, {"vV", 0x2F}, {"bB", 0x30},
    {"nN", 0x31}, {"mM", 0x32}, {",<", 0x33}, {".>", 0x34}, {"/?", 0x35}, {"  ", 0x39},
};

constexpr KeyValue EXHAUSTED_KEY = HeadlessPlatform::ESC;
constexpr int MAX_EXHAUSTED_WAITS = 1000;

}  // namespace

KeyValue HeadlessPlatform::character(char c) {
    for (const ScanRow& row : SCAN_ROWS) {
        if (std::strchr(row.chars, c) != nullptr && c != '\0') {
            return static_cast<KeyValue>(row.scan << 8 | static_cast<std::uint8_t>(c));
        }
    }
    return static_cast<std::uint8_t>(c);
}

void HeadlessPlatform::press_text(const std::string& text) {
    for (char c : text) press(character(c));
}

void HeadlessPlatform::wait_for_key() {
    if (keep_snapshots) snapshots_.push_back(screen_);
    if (!waiting_.empty()) return;
    if (!later_.empty()) {
        ScriptedKey next = std::move(later_.front());
        later_.pop_front();
        waiting_.push_back(next.key);
        pending_busy_ = std::move(next.typed_while_busy);
        return;
    }
    // The script is used up: Esc closes every dialog and ends the program.
    if (++exhausted_waits_ > MAX_EXHAUSTED_WAITS) {
        std::fprintf(stderr, "headless platform: the program keeps waiting for keys after the script ended\n");
        std::abort();
    }
    waiting_.push_back(EXHAUSTED_KEY);
}

KeyValue HeadlessPlatform::read_key() {
    if (waiting_.empty()) wait_for_key();
    KeyValue key = waiting_.front();
    waiting_.pop_front();
    for (KeyValue busy : pending_busy_) waiting_.push_back(busy);
    pending_busy_.clear();
    return key;
}

void HeadlessPlatform::sleep_until(std::int32_t deadline_ms) {
    if (deadline_ms > now_ms) now_ms = deadline_ms;
}

void HeadlessPlatform::tone_on(int frequency_hz) {
    tone_frequency_ = frequency_hz;
    tone_start_ = now_ms;
}

void HeadlessPlatform::tone_off() {
    if (!tone_frequency_) return;
    tones_.push_back({*tone_frequency_, now_ms - tone_start_});
    tone_frequency_.reset();
}

std::string HeadlessPlatform::current_directory() {
    return fake_current_directory ? *fake_current_directory : posix_current_directory();
}

EntryCheck HeadlessPlatform::directory_entry(const std::string& name) { return posix_directory_entry(name); }

PackedDate HeadlessPlatform::file_date(int fd) { return fake_file_date ? *fake_file_date : posix_file_date(fd); }

std::int64_t HeadlessPlatform::file_length(int fd) { return posix_file_length(fd); }

}  // namespace vellumin
