// The terminal platform on ncurses (wide-character build): the one place that
// talks to curses. Output: the cell memory is compared with the last frame sent
// and the changed runs of each row (row_diff.h) go out through ncursesw's
// wide-character calls, each cell its character with its combining marks in the
// PC colours; ncurses turns that into the terminal's own sequences. Input: ncurses
// decodes the terminal's key sequences through terminfo; the key tables turn
// what it gives into PC key values. Polling is cheap: key_waiting() answers from
// its last look for a few milliseconds, so a loop that polls once per record
// makes a system call only every few milliseconds.
//
// The terminal runs in cbreak mode, not raw: Ctrl-C stays the interrupt key.
// Every signal that ends the program gives the terminal back first
// (terminal_signals.h). Ctrl-Z stops the program at its next look at the
// keyboard, with the terminal given back; when it continues, the terminal is
// taken again and the screen repainted.
#include "platform/terminal/terminal_platform.h"

#include "platform/colour_roles.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/terminal/glyphs.h"
#include "platform/terminal/row_diff.h"
#include "platform/terminal/terminal_check.h"
#include "platform/terminal/terminal_colours.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_signals.h"

namespace vellumin {

namespace {

constexpr std::int64_t POLL_INTERVAL_MS = 5;    // key_waiting() looks at the terminal this often
constexpr std::int64_t FRAME_INTERVAL_MS = 33;  // at most about thirty frames a second while polling
constexpr int ESC_DELAY_MS = 50;                // a lone Esc is told from a key sequence this fast
constexpr long PIT_CLOCK_HZ = 1193180;          // the console tone ioctl counts in PC timer ticks
constexpr int LOST_INPUT_ERRORS = 100;          // blocking reads failing in a row: the input is gone
constexpr wchar_t UNSHOWABLE = L'?';
constexpr std::uint32_t ESC_CHARACTER = 0x1B;
constexpr std::int64_t NS_PER_MS = 1000000;
constexpr std::int64_t NS_PER_S = 1000000000;

// Key sequences that terminals send and a mismatched terminfo entry may lack
// (a TERM of xterm inside tmux, rxvt's Home and End, the Linux console's F1-F5).
// Each is added only when ncurses does not know the sequence already.
// The codes curses gives the marks around a bracketed paste: past its own keys.
constexpr int PASTE_START_CODE = KEY_MAX + 1;
constexpr int PASTE_END_CODE = KEY_MAX + 2;

struct ExtraSequence {
    const char* sequence;
    int code;
};
const ExtraSequence EXTRA_SEQUENCES[] = {
    {"\033[1~", KEY_HOME},      {"\033[7~", KEY_HOME},      {"\033[H", KEY_HOME},       {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END},       {"\033[8~", KEY_END},       {"\033[F", KEY_END},        {"\033OF", KEY_END},
    {"\033[A", KEY_UP},         {"\033OA", KEY_UP},         {"\033[B", KEY_DOWN},       {"\033OB", KEY_DOWN},
    {"\033[C", KEY_RIGHT},      {"\033OC", KEY_RIGHT},      {"\033[D", KEY_LEFT},       {"\033OD", KEY_LEFT},
    {"\033[2~", KEY_IC},        {"\033[3~", KEY_DC},        {"\033[5~", KEY_PPAGE},     {"\033[6~", KEY_NPAGE},
    {"\033OP", KEY_F(1)},       {"\033OQ", KEY_F(2)},       {"\033OR", KEY_F(3)},       {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)},     {"\033[12~", KEY_F(2)},     {"\033[13~", KEY_F(3)},     {"\033[14~", KEY_F(4)},
    {"\033[15~", KEY_F(5)},     {"\033[17~", KEY_F(6)},     {"\033[18~", KEY_F(7)},     {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)},     {"\033[21~", KEY_F(10)},    {"\033[[A", KEY_F(1)},      {"\033[[B", KEY_F(2)},
    {"\033[[C", KEY_F(3)},      {"\033[[D", KEY_F(4)},      {"\033[[E", KEY_F(5)},       {"\033OM", KEY_ENTER},
};

// The line-drawing pieces by their letter in the terminal's alternate character
// set (terminfo's acsc), which ncurses keeps as the WACS_ characters.
struct LineArtLetter {
    LineArt piece;
    char letter;
};
constexpr LineArtLetter LINE_ART_LETTERS[] = {
    {LineArt::UpperLeft, 'l'},  {LineArt::UpperRight, 'k'}, {LineArt::LowerLeft, 'm'},  {LineArt::LowerRight, 'j'},
    {LineArt::TeeRight, 't'},   {LineArt::TeeLeft, 'u'},    {LineArt::TeeDown, 'w'},    {LineArt::TeeUp, 'v'},
    {LineArt::Cross, 'n'},      {LineArt::Horizontal, 'q'}, {LineArt::Vertical, 'x'},   {LineArt::Block, '0'},
    {LineArt::Shade, 'a'},      {LineArt::Bullet, '~'},     {LineArt::Degree, 'f'},     {LineArt::ArrowUp, '-'},
    {LineArt::ArrowDown, '.'},  {LineArt::ArrowLeft, ','},  {LineArt::ArrowRight, '+'}, {LineArt::Diamond, '`'},
};


std::int64_t monotonic_ns(clockid_t clock) {
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

// The cheap clock of the poll throttle: read from the vDSO, no system call.
std::int64_t coarse_ms() { return monotonic_ns(CLOCK_MONOTONIC_COARSE) / NS_PER_MS; }

// How one character is drawn: a character and the attributes it needs (the
// alternate character set for a line-drawing piece).
struct GlyphForm {
    wchar_t character = L' ';
    attr_t attributes = A_NORMAL;
};

// How one attribute byte is drawn: a colour pair and video attributes.
struct CellLook {
    bool ready = false;
    std::int16_t pair = 0;
    attr_t attributes = A_NORMAL;
};

}  // namespace

struct TerminalPlatform::Session {
    SCREEN* terminal = nullptr;
    std::FILE* tty = nullptr;  // /dev/tty, when standard input or output is not the terminal
    int input_fd = STDIN_FILENO;
    int output_fd = STDOUT_FILENO;
    int console_fd = -1;        // a Linux virtual console, which can sound real tones
    bool console_tone = false;  // a console tone is sounding
    bool clear_on_exit = false;  // no alternate screen: leave a blank screen behind
    bool restored = false;
    int colours = 0;  // 0 on a terminal without colours
    ColourPairs pairs{0};
    bool utf8 = true;  // the locale's encoding is UTF-8: every character is itself
    // Forms of the characters met so far, on a terminal that is not UTF-8.
    std::unordered_map<char32_t, GlyphForm> forms;
    std::array<CellLook, 256> looks{};
    // The last frame sent, to send only what changed.
    std::vector<Cell> sent;
    bool frame_valid = false;
    std::uint64_t sent_generation = 0;
    int sent_row = 0, sent_column = 0;
    int cursor_shown = -1;  // what curs_set was last told; -1 not yet
    // The notice of a terminal too small for the screen.
    bool notice_shown = false;
    int notice_width = 0, notice_height = 0;
    int input_errors = 0;
    TerminalReset reset;  // for the signal handlers
};

namespace {

// The session that exit() and the signal handlers give back.
TerminalPlatform::Session* active_session = nullptr;

void set_cursor(TerminalPlatform::Session& session, bool shown) {
    int wanted = shown ? 1 : 0;
    if (session.cursor_shown == wanted) return;
    curs_set(wanted);
    session.cursor_shown = wanted;
}

void paste_mode(const TerminalPlatform::Session& session, bool on);

// Puts the terminal back as the user had it: no tone, the cursor, the colours
// and, through the alternate screen, the former contents.
void restore_terminal(TerminalPlatform::Session& session) {
    if (session.restored) return;
    session.restored = true;
    if (session.console_tone) ioctl(session.console_fd, KIOCSOUND, 0);
    session.console_tone = false;
    if (session.clear_on_exit) {
        wattrset(stdscr, A_NORMAL);
        wbkgdset(stdscr, ' ');
        werase(stdscr);
        wnoutrefresh(stdscr);
        doupdate();
    }
    curs_set(1);
    paste_mode(session, false);
    endwin();
}

void restore_at_exit() {
    if (active_session != nullptr) restore_terminal(*active_session);
}

// Ends the program as the signal would, with the terminal given back first.
[[noreturn]] void end_by_signal(TerminalPlatform::Session& session, int signal_number) {
    {
        HeldSignals held;
        restore_terminal(session);
        remove_signal_handlers();
        active_session = nullptr;
    }
    die_of_signal(signal_number);
}

// A terminal capability as bytes to send, without padding (a signal handler
// cannot wait); empty when the terminal lacks it.
std::string capability_bytes(const char* value) {
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
    std::string bytes;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        bytes += *p;
    }
    return bytes;
}

std::string capability(const char* name) { return capability_bytes(tigetstr(name)); }

// Bracketed paste on or off, on a terminal whose terminfo entry has it (BE,
// BD). Sent straight to the terminal, as curses has sent all it had then.
void paste_mode(const TerminalPlatform::Session& session, bool on) {
    const std::string bytes = capability(on ? "BE" : "BD");
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(session.output_fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
}

// What curses sends to switch mouse reporting off: the terminal's own XM
// sequence, or the xterm one on a terminal that reports the mouse at all.
std::string mouse_off_bytes() {
    const char* xm = tigetstr("XM");
    if (xm != nullptr && xm != reinterpret_cast<const char*>(-1)) return capability_bytes(tiparm(xm, 0));
    return capability("kmous").empty() ? "" : "\033[?1000l";
}

// The bytes a signal handler sends to give the terminal back, in the order
// endwin() uses: mouse off, plain colours, (a clear screen without an
// alternate one), the cursor, the keypad in local mode, the former screen.
std::string reset_bytes(bool clear_screen) {
    return capability("BD") + mouse_off_bytes() + capability("sgr0") + (clear_screen ? capability("clear") : "") +
           capability("cnorm") + capability("rmkx") + capability("rmcup");
}

// Terminals today are UTF-8; a plain C locale (or an unusable one) most often
// only means nobody set one, so the terminal is taken for UTF-8 then. Only the
// character type is set: the rest of the program keeps the C locale.
bool choose_locale() {
    const char* name = std::setlocale(LC_CTYPE, "");
    if (is_plain_c_locale(name)) {
        if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C");
    }
    return is_utf8_codeset(nl_langinfo(CODESET));
}

bool locale_can_show(wchar_t c) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state {};
    return std::wcrtomb(bytes, c, &state) != static_cast<std::size_t>(-1);
}

GlyphForm line_art_form(LineArt piece) {
    for (const LineArtLetter& row : LINE_ART_LETTERS) {
        if (row.piece != piece) continue;
        wchar_t characters[CCHARW_MAX + 1] = {};
        attr_t attributes = A_NORMAL;
        short pair = 0;
        if (getcchar(NCURSES_WACS(row.letter), characters, &attributes, &pair, nullptr) == ERR) break;
        return {characters[0], attributes & A_ALTCHARSET};
    }
    return {UNSHOWABLE, A_NORMAL};
}

// The form of a character in the terminal's encoding. In UTF-8 every character
// is itself; otherwise frames come from the line-drawing set, other characters
// the encoding has are themselves, and the rest shows as "?".
GlyphForm glyph_form(TerminalPlatform::Session& session, char32_t glyph) {
    if (session.utf8) return {static_cast<wchar_t>(glyph), A_NORMAL};
    auto known = session.forms.find(glyph);
    if (known != session.forms.end()) return known->second;
    GlyphForm form;
    auto character = static_cast<wchar_t>(glyph);
    if (!is_frame_glyph(glyph) && locale_can_show(character) && wcwidth(character) == 1) {
        form = {character, A_NORMAL};
    } else if (LineArt piece = line_art_for(glyph); piece != LineArt::None) {
        form = line_art_form(piece);
    } else {
        form = {UNSHOWABLE, A_NORMAL};
    }
    session.forms.emplace(glyph, form);
    return form;
}

void define_missing_keys() {
    for (const ExtraSequence& extra : EXTRA_SEQUENCES) {
        if (key_defined(extra.sequence) == 0) define_key(extra.sequence, extra.code);
    }
    define_key(PASTE_START, PASTE_START_CODE);
    define_key(PASTE_END, PASTE_END_CODE);
}

int linux_console_fd(int input_fd, int output_fd) {
    for (int fd : {input_fd, output_fd}) {
        char keyboard_type = 0;
        if (ioctl(fd, KDGKBTYPE, &keyboard_type) == 0) return fd;
    }
    return -1;
}

bool has_alternate_screen() {
    const char* leave = tigetstr("rmcup");
    return leave != nullptr && leave != reinterpret_cast<char*>(-1) && *leave != '\0';
}

const CellLook& look_for(TerminalPlatform::Session& session, std::uint8_t attribute) {
    CellLook& look = session.looks[attribute];
    if (look.ready) return look;
    look.ready = true;
    if (session.colours > 0) {
        CellColours colours = colours_for_attribute(attribute, session.colours);
        ColourPairs::Pair pair = session.pairs.pair_for(colours.foreground, colours.background);
        if (pair.is_new) init_pair(pair.number, colours.foreground, colours.background);
        look.pair = pair.number;
        look.attributes = colours.bold ? A_BOLD : A_NORMAL;
    } else {
        // No colours: each role as its monochrome look.
        const MonochromeLook mono = monochrome_look(attribute);
        look.attributes = (mono.reverse ? A_REVERSE : A_NORMAL) | (mono.bold ? A_BOLD : A_NORMAL);
    }
    return look;
}

void set_cell_text(cchar_t& out, const wchar_t* text, attr_t attributes, const CellLook& look) {
    setcchar(&out, text, attributes | look.attributes, look.pair, nullptr);
}

// The ncurses cells of screen cell column of a row, appended to run: one for a
// character, none for the right half of a wide one (ncurses draws the wide
// character over both). Where the terminal's idea of a character's width is not
// the cells' one, the character gives way to "?" so the columns stay in place.
void add_cell(TerminalPlatform::Session& session, std::span<const Cell> row, int column, std::vector<cchar_t>& run) {
    const Cell& cell = row[static_cast<std::size_t>(column)];
    const CellLook& look = look_for(session, cell.attr);
    if (cell.ch == CONTINUATION) {
        // A right half with its wide character before it was sent with it.
        if (column > 0 && row[static_cast<std::size_t>(column - 1)].ch != CONTINUATION) return;
        const wchar_t blank[2] = {L' ', L'\0'};
        set_cell_text(run.emplace_back(), blank, A_NORMAL, look);
        return;
    }
    bool wide = static_cast<std::size_t>(column + 1) < row.size() && row[static_cast<std::size_t>(column + 1)].ch == CONTINUATION;
    GlyphForm form = glyph_form(session, cell.ch);
    wchar_t text[CCHARW_MAX + 1] = {};
    text[0] = form.character;
    if (session.utf8) {
        int terminal_width = wcwidth(form.character);
        if (wide && terminal_width != 2) {
            // The right half is drawn as a blank of its own.
            text[0] = terminal_width == 1 ? form.character : UNSHOWABLE;
            set_cell_text(run.emplace_back(), text, form.attributes, look);
            const wchar_t blank[2] = {L' ', L'\0'};
            set_cell_text(run.emplace_back(), blank, A_NORMAL, look);
            return;
        }
        if (!wide && terminal_width != 1) text[0] = UNSHOWABLE;
        if (text[0] != UNSHOWABLE) {
            // ncurses keeps over a character only marks that take no column,
            // and a mark it would give one drops the rest of the cell with it:
            // such a mark (one this C library does not know) is left out.
            std::size_t used = 1;
            for (char32_t mark : cell.marks) {
                if (mark == 0 || used >= CCHARW_MAX) break;
                if (wcwidth(static_cast<wchar_t>(mark)) == 0) text[used++] = static_cast<wchar_t>(mark);
            }
        }
    } else if (wide) {
        // Not UTF-8: no wide characters on this terminal.
        text[0] = UNSHOWABLE;
        set_cell_text(run.emplace_back(), text, A_NORMAL, look);
        set_cell_text(run.emplace_back(), text, A_NORMAL, look);
        return;
    }
    set_cell_text(run.emplace_back(), text, form.attributes, look);
}

// The cells that differ from the last frame sent go to curses (all of them when
// there is no valid last frame), and the screen becomes the last frame sent.
void send_changed_cells(TerminalPlatform::Session& session, const TextScreen& screen) {
    const auto columns = static_cast<std::size_t>(screen.columns);
    if (session.sent.size() != screen.cells.size()) session.frame_valid = false;
    std::vector<cchar_t> run;
    run.reserve(columns);
    for (int row = 0; row < screen.rows; ++row) {
        std::span<const Cell> cells(screen.cells.data() + static_cast<std::size_t>(row) * columns, columns);
        std::vector<CellRun> runs;
        if (session.frame_valid) {
            runs = changed_runs({session.sent.data() + static_cast<std::size_t>(row) * columns, columns}, cells);
        } else {
            runs.push_back({0, screen.columns - 1});
        }
        for (const CellRun& changed : runs) {
            run.clear();
            for (int column = changed.first; column <= changed.last; ++column) {
                add_cell(session, cells, column, run);
            }
            mvwadd_wchnstr(stdscr, row, changed.first, run.data(), static_cast<int>(run.size()));
        }
    }
    session.sent = screen.cells;
    session.sent_generation = screen.generation;
    session.frame_valid = true;
}

void show_size_notice(TerminalPlatform::Session& session, int width, int height) {
    if (session.notice_shown && session.notice_width == width && session.notice_height == height) return;
    char notice[128];
    std::snprintf(notice, sizeof notice, "vellumin needs a terminal of at least %d x %d; this one is %d x %d",
                  MIN_SCREEN_COLUMNS, MIN_SCREEN_ROWS, width, height);
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    mvwaddstr(stdscr, 0, 0, notice);  // wraps at the terminal's width
    set_cursor(session, false);
    wnoutrefresh(stdscr);
    doupdate();
    session.notice_shown = true;
    session.notice_width = width;
    session.notice_height = height;
    session.frame_valid = false;
}

}  // namespace

std::string TerminalPlatform::terminal_problem() { return terminal_check_problem(); }

TerminalPlatform::TerminalPlatform()
    : start_ns_(monotonic_ns(CLOCK_MONOTONIC)), last_poll_ms_(INT64_MIN / 2), last_frame_ms_(INT64_MIN / 2) {
    // The screen has the terminal's size from the start, so the first drawing is
    // already laid out for it; asking the size writes nothing to the terminal.
    // Should the terminal turn out otherwise once it is taken over, begin()
    // resizes like any later change.
    winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row >= MIN_SCREEN_ROWS &&
        size.ws_col >= MIN_SCREEN_COLUMNS) {
        resize_screen(screen_, size.ws_row, size.ws_col);
    }
}

TerminalPlatform::~TerminalPlatform() { end(); }

void TerminalPlatform::begin() {
    if (session_) return;
    // Whatever the program wrote before the screen goes out first, as plain text.
    std::fflush(stdout);
    bool utf8 = choose_locale();
    auto session = std::make_unique<Session>();
    std::FILE* output = stdout;
    std::FILE* input = stdin;
    if (!standard_streams_are_terminal()) {
        session->tty = open_controlling_terminal();
        if (session->tty == nullptr) {
            std::fputs("vellumin needs a terminal\n", stderr);
            std::exit(1);
        }
        output = input = session->tty;
        session->input_fd = fileno(session->tty);
    }
    session->output_fd = fileno(output);
    session->reset.input_fd = session->input_fd;
    session->reset.output_fd = session->output_fd;
    session->reset.have_shell_modes = tcgetattr(session->input_fd, &session->reset.shell_modes) == 0;
    session->terminal = newterm(nullptr, output, input);
    if (session->terminal == nullptr) {
        std::fprintf(stderr, "%s\n", unknown_type_message(std::getenv("TERM")).c_str());
        std::exit(1);
    }
    set_term(session->terminal);
    cbreak();
    noecho();
    nonl();
    // Ctrl-S and Ctrl-Q are keys here, not flow control: with IXON on, Ctrl-S
    // would freeze the output until Ctrl-Q. The modes are saved as the
    // program's own, so curses sets them again after a stop and a resume.
    if (termios modes{}; tcgetattr(session->input_fd, &modes) == 0) {
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        tcsetattr(session->input_fd, TCSANOW, &modes);
        def_prog_mode();
    }
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(ESC_DELAY_MS);
    define_missing_keys();
    mouseinterval(0);
    mousemask(BUTTON1_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    // NO_COLOR set and not empty: every role in its monochrome look.
    const char* no_color = std::getenv("NO_COLOR");
    const bool colours_wanted = no_color == nullptr || *no_color == '\0';
    if (colours_wanted && has_colors() && start_color() == OK) {
        // Pair 0 stays the terminal's own colours, for the notice.
        use_default_colors();
        session->colours = COLORS;
        session->pairs = ColourPairs(COLOR_PAIRS);
    }
    session->utf8 = utf8;
    session->console_fd = linux_console_fd(session->input_fd, fileno(output));
    session->clear_on_exit = !has_alternate_screen();
    session->reset.bytes = reset_bytes(session->clear_on_exit);
    set_cursor(*session, false);
    paste_mode(*session, true);

    session_ = std::move(session);
    active_session = session_.get();
    follow_terminal_size();
    install_signal_handlers(session_->reset);
    static bool exit_handler_registered = false;
    if (!exit_handler_registered) {
        std::atexit(restore_at_exit);
        exit_handler_registered = true;
    }
}

void TerminalPlatform::end() {
    if (!session_) return;
    // A signal in the middle would find the terminal half given back: hold the
    // signals until the handlers are gone, then let them act as they would.
    {
        HeldSignals held;
        restore_terminal(*session_);
        remove_signal_handlers();
        active_session = nullptr;
    }
    delscreen(session_->terminal);
    if (session_->tty != nullptr) std::fclose(session_->tty);
    session_.reset();
    keys_.clear();
    resize_pending_ = false;
}

// The terminal's size, at the start and after each change: too small, the notice
// shows instead of the screen; large enough, the screen takes the new size and
// the program hears of it through SCREEN_RESIZED, so it draws everything again
// before the next frame goes out.
void TerminalPlatform::follow_terminal_size() {
    Session& session = *session_;
    int height = 0, width = 0;
    getmaxyx(stdscr, height, width);
    if (height < MIN_SCREEN_ROWS || width < MIN_SCREEN_COLUMNS) {
        show_size_notice(session, width, height);
        return;
    }
    if (session.notice_shown) {
        werase(stdscr);
        session.notice_shown = false;
    }
    session.frame_valid = false;
    if (height != screen_.rows || width != screen_.columns) {
        resize_screen(screen_, height, width);
        resize_pending_ = true;
        keys_.push(SCREEN_RESIZED);
    }
}

void TerminalPlatform::present() {
    Session& session = *session_;
    // Blank cells of a new size are not shown: the program is about to draw them.
    if (session.notice_shown || resize_pending_) return;
    bool cursor_moved = screen_.row != session.sent_row || screen_.column != session.sent_column;
    bool cells_changed = !session.frame_valid || session.sent_generation != screen_.generation;
    if (!cells_changed && !cursor_moved) return;
    // A cursor that only moved needs no look at the cells.
    if (cells_changed) send_changed_cells(session, screen_);
    set_cursor(session, screen_.cursor_visible);
    if (screen_.cursor_visible) wmove(stdscr, screen_.row - 1, screen_.column - 1);
    wnoutrefresh(stdscr);
    doupdate();

    session.sent_row = screen_.row;
    session.sent_column = screen_.column;
    last_frame_ms_ = coarse_ms();
}

void TerminalPlatform::read_input(bool wait) {
    Session& session = *session_;
    for (;;) {
        if (take_stop_request()) suspend();
        wtimeout(stdscr, wait ? -1 : 0);
        wint_t received = 0;
        int kind = wget_wch(stdscr, &received);
        if (kind == ERR) {
            if (!wait) break;
            // A blocking read fails only when interrupted, or for good when the
            // terminal has gone away: then it is a hang-up.
            pollfd input{session.input_fd, POLLIN, 0};
            int ready = poll(&input, 1, POLL_INTERVAL_MS);
            bool gone = ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            if (gone || ++session.input_errors >= LOST_INPUT_ERRORS) end_by_signal(session, SIGHUP);
            break;
        }
        session.input_errors = 0;
        take(kind, static_cast<std::uint32_t>(received));
        // Once a key is in (or the user asked to quit), take what else has
        // arrived but wait no more.
        if (!keys_.empty() || quit_asked_) wait = false;
    }
}

// Ctrl-Z: the terminal goes back to the shell for the stop; when the program
// continues, curses takes it again on the first update, which repaints all.
void TerminalPlatform::suspend() {
    Session& session = *session_;
    tone_off();
    curs_set(1);
    paste_mode(session, false);
    endwin();
    stop_process();
    clearok(curscr, TRUE);
    session.frame_valid = false;
    session.cursor_shown = -1;
    if (session.notice_shown) {
        session.notice_width = -1;  // the notice again, or the screen if it fits now
        follow_terminal_size();
    }
    present();
    // Coming back from endwin() leaves the keypad in local mode.
    keypad(stdscr, TRUE);
    paste_mode(session, true);
}

void TerminalPlatform::push(KeyValue key) {
    if (key == NO_KEY) return;
    // While the notice hides the screen, keys would act blind: they are
    // dropped, but for those that quit.
    if (session_->notice_shown) {
        quit_asked_ = quit_asked_ || quits_under_notice(key);
        return;
    }
    keys_.push(key);
}

void TerminalPlatform::push_character(char32_t c) {
    if (paste_.pasting()) {
        push_pasted(c);
        return;
    }
    KeyValue key = key_for_character(c);
    // A printable character no PC key gives still reaches the program, which
    // can ask for the character.
    if (key == NO_KEY && c >= 0xA0 && c <= 0x10FFFF && !session_->notice_shown) {
        keys_.push(UNICODE_KEY, c);
        return;
    }
    push(key);
}

// A character of a paste, kept up to a control character: its PC key, or
// UNICODE_KEY, marked as pasted.
void TerminalPlatform::push_pasted(char32_t c) {
    if (!paste_.keep(c) || session_->notice_shown) return;
    const KeyValue key = key_for_character(c);
    if (key != NO_KEY) {
        keys_.push(key, 0, true);
    } else if (c >= 0xA0 && c <= 0x10FFFF) {
        keys_.push(UNICODE_KEY, c, true);
    }
}

void TerminalPlatform::take(int kind, std::uint32_t received) {
    Session& session = *session_;
    if (kind == KEY_CODE_YES && static_cast<int>(received) == PASTE_START_CODE) {
        paste_.start();
        return;
    }
    if (kind == KEY_CODE_YES && static_cast<int>(received) == PASTE_END_CODE) {
        paste_.end();
        return;
    }
    if (kind == KEY_CODE_YES && paste_.pasting() && received != KEY_RESIZE) {
        paste_.cut();  // a key sequence inside pasted text
        return;
    }
    if (kind != KEY_CODE_YES) {
        if (received == ESC_CHARACTER) {
            take_after_escape();
        } else {
            push_character(static_cast<char32_t>(received));
        }
        return;
    }
    if (received == KEY_RESIZE) {
        // The new size is in place: start from a clean terminal.
        clearok(curscr, TRUE);
        werase(stdscr);
        follow_terminal_size();
        present();
        return;
    }
    if (received == KEY_MOUSE) {
        MEVENT event {};
        if (getmouse(&event) != OK || session.notice_shown) return;
        if ((event.bstate & BUTTON4_PRESSED) != 0) {
            push(key_for_wheel(Wheel::Up));
        } else if ((event.bstate & BUTTON5_PRESSED) != 0) {
            push(key_for_wheel(Wheel::Down));
        } else if ((event.bstate & BUTTON1_PRESSED) != 0) {
            push(press_key(screen_, event.y + 1, event.x + 1));
        }
        return;
    }
    const char* name = keyname(static_cast<int>(received));
    push(key_for_key_name(name != nullptr ? name : ""));
}

// ncurses hands over an Esc alone when what followed it within the Esc delay
// matched no key it knows. Whatever came with it at once tells what it was: an
// unknown key sequence (dropped whole, so it cannot end the program as an Esc),
// Alt with a key, or nothing: the Esc key itself.
void TerminalPlatform::take_after_escape() {
    wtimeout(stdscr, 0);
    wint_t next = 0;
    int kind = wget_wch(stdscr, &next);
    if (paste_.pasting()) {
        // An Esc inside pasted text ends the paste; the end mark, should curses
        // not have matched it, still ends the pasting.
        paste_.cut();
        std::u32string sequence = U"\033";
        while (kind != ERR && kind != KEY_CODE_YES && sequence.size() < std::char_traits<char>::length(PASTE_END)) {
            sequence += static_cast<char32_t>(next);
            if (sequence.size() == std::char_traits<char>::length(PASTE_END)) break;
            kind = wget_wch(stdscr, &next);
        }
        if (sequence == U"\033[201~") paste_.end();
        if (kind == KEY_CODE_YES) take(kind, static_cast<std::uint32_t>(next));
        return;
    }
    if (kind == ERR) {
        push(key_for_character(ESC_CHARACTER));
    } else if (kind == KEY_CODE_YES) {
        take(kind, static_cast<std::uint32_t>(next));  // Alt with a decoded key: the key
    } else if (next == ESC_CHARACTER) {
        push(key_for_character(ESC_CHARACTER));
        take_after_escape();
    } else if (is_key_sequence_introducer(static_cast<char32_t>(next))) {
        char32_t introducer = static_cast<char32_t>(next);
        for (int length = 1;; ++length) {
            kind = wget_wch(stdscr, &next);
            if (kind == ERR) break;
            if (kind == KEY_CODE_YES) {
                take(kind, static_cast<std::uint32_t>(next));
                break;
            }
            if (ends_key_sequence(introducer, static_cast<char32_t>(next), length)) break;
        }
    } else {
        push(key_for_alt_character(static_cast<char32_t>(next)));
    }
}

bool TerminalPlatform::key_waiting() {
    if (!keys_.empty()) return true;
    look_at_keyboard();
    return !keys_.empty();
}

// A look at most every POLL_INTERVAL_MS: what the terminal has sent, then the
// frame, at most every FRAME_INTERVAL_MS.
void TerminalPlatform::look_at_keyboard() {
    std::int64_t now = coarse_ms();
    if (now - last_poll_ms_ < POLL_INTERVAL_MS) return;
    last_poll_ms_ = now;
    begin();
    // Input first, then the frame: a key that comes in after the user saw the
    // frame is left for the next look, so a key typed in answer to what the
    // frame shows is never taken in as typed before it.
    read_input(false);
    if (now - last_frame_ms_ >= FRAME_INTERVAL_MS) present();
}

KeyValue TerminalPlatform::take_key_out_of_turn(bool (*wanted)(KeyValue key)) {
    // Keys may wait already (a burst that came with the key that began the
    // work): the look happens anyway, for an Esc behind them and for the frame.
    look_at_keyboard();
    const KeyValue key = keys_.take_first_of(wanted);
    if (key == SCREEN_RESIZED) resize_pending_ = false;
    return key;
}

void TerminalPlatform::wait_for_key() {
    begin();
    present();
    while (keys_.empty() && !quit_asked_) read_input(true);
}

KeyValue TerminalPlatform::read_key() {
    if (keys_.empty()) wait_for_key();
    // Whatever read_input took in with this key came with it: one burst.
    KeyValue key = keys_.take(clock_ms());
    if (key == SCREEN_RESIZED) resize_pending_ = false;
    return key;
}

void TerminalPlatform::drop_keys_come_since_taken() {
    begin();
    // Keys typed during work that never looked at the keyboard are still with
    // the terminal: in with them, unthrottled, so they go too. The frame for the
    // next question is not out yet, so none of them answers it.
    read_input(false);
    keys_.drop_come_since_taken();
}

std::int32_t TerminalPlatform::clock_ms() {
    return static_cast<std::int32_t>((monotonic_ns(CLOCK_MONOTONIC) - start_ns_) / NS_PER_MS);
}

void TerminalPlatform::sleep_until(std::int32_t deadline_ms) {
    std::int64_t wake_ns = start_ns_ + static_cast<std::int64_t>(deadline_ms) * NS_PER_MS;
    timespec wake {static_cast<time_t>(wake_ns / NS_PER_S), static_cast<long>(wake_ns % NS_PER_S)};
    while (clock_ms() < deadline_ms) {
        // Interrupted sleeps go on to the same absolute time.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
    }
}

void TerminalPlatform::tone_on(int frequency_hz) {
    if (frequency_hz <= 0) return;
    begin();
    Session& session = *session_;
    if (session.console_fd >= 0 && ioctl(session.console_fd, KIOCSOUND, PIT_CLOCK_HZ / frequency_hz) == 0) {
        session.console_tone = true;
        return;
    }
    beep();
}

namespace {

std::string base64(std::string_view bytes) {
    static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            group = group << 8 | (j < left ? static_cast<std::uint8_t>(bytes[i + j]) : 0U);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            out += j <= left ? DIGITS[(group >> (18 - 6 * j)) & 0x3F] : '=';
        }
    }
    return out;
}

// Terminals known to drop OSC 52: the Linux console and a dumb terminal.
bool takes_osc52(const char* type) {
    if (type == nullptr) return false;
    const std::string_view name(type);
    return name != "linux" && name != "dumb" && !name.empty();
}

}  // namespace

// OSC 52 to the clipboard ("c"), ended by BEL, sent straight to the terminal
// after what curses holds: it draws nothing.
bool TerminalPlatform::copy_to_clipboard(std::string_view text) {
    if (!takes_osc52(std::getenv("TERM"))) return false;
    begin();
    doupdate();
    const std::string bytes = "\033]52;c;" + base64(text) + "\a";
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(session_->output_fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

void TerminalPlatform::tone_off() {
    if (!session_ || !session_->console_tone) return;
    ioctl(session_->console_fd, KIOCSOUND, 0);
    session_->console_tone = false;
}

}  // namespace vellumin
