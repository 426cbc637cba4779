// The signal handlers of the terminal platform. See terminal_signals.h.
#include "platform/terminal/terminal_signals.h"

#include "platform/unfinished_file.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <vector>

namespace vellumin {

namespace {

// Signals whose default action ends the process, besides SIGPIPE (ignored) and
// the real-time signals (all of them, added at install time).
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS,
};

struct Disposition {
    bool changed = false;
    struct sigaction old {};
};

// Process-wide, as the dispositions themselves.
struct SignalState {
    std::atomic<const TerminalReset*> reset{nullptr};
    std::array<Disposition, NSIG> dispositions{};
    volatile std::sig_atomic_t stop_requested = 0;
};

SignalState& state() {
    static SignalState signals;
    return signals;
}

std::vector<int> ending_signals() {
    std::vector<int> numbers(std::begin(ENDING_SIGNALS), std::end(ENDING_SIGNALS));
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
    return numbers;
}

// Everything the handlers act on, for blocking them together.
sigset_t handled_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : ending_signals()) sigaddset(&set, number);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGPIPE);
    return set;
}

// Async-signal-safe: write() and tcsetattr() only.
void give_back(const TerminalReset& reset) {
    const char* bytes = reset.bytes.data();
    std::size_t left = reset.bytes.size();
    while (left > 0) {
        ssize_t put = ::write(reset.output_fd, bytes, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        bytes += put;
        left -= static_cast<std::size_t>(put);
    }
    if (reset.have_shell_modes) tcsetattr(reset.input_fd, TCSANOW, &reset.shell_modes);
}

extern "C" void on_ending_signal(int number) {
    const TerminalReset* reset = state().reset.load();
    if (reset != nullptr) give_back(*reset);
    die_of_signal(number);
}

extern "C" void on_stop_signal(int) { state().stop_requested = 1; }

void set_handler(int number, void (*handler)(int), int flags) {
    SignalState& signals = state();
    Disposition& disposition = signals.dispositions[static_cast<std::size_t>(number)];
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) != 0) return;
    // A signal the program was started with ignored stays ignored.
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    // One handler at a time: a second signal waits until the first has acted.
    action.sa_mask = handled_set();
    if (sigaction(number, &action, nullptr) != 0) return;
    if (!disposition.changed) disposition.old = old;
    disposition.changed = true;
}

}  // namespace

void install_signal_handlers(const TerminalReset& reset) {
    state().reset.store(&reset);
    for (int number : ending_signals()) set_handler(number, on_ending_signal, 0);
    set_handler(SIGPIPE, SIG_IGN, 0);
    // No SA_RESTART: a read waiting for a key returns at once and the stop follows.
    set_handler(SIGTSTP, on_stop_signal, 0);
}

void remove_signal_handlers() {
    SignalState& signals = state();
    for (std::size_t number = 1; number < signals.dispositions.size(); ++number) {
        Disposition& disposition = signals.dispositions[number];
        if (!disposition.changed) continue;
        sigaction(static_cast<int>(number), &disposition.old, nullptr);
        disposition.changed = false;
    }
    signals.reset.store(nullptr);
    signals.stop_requested = 0;
}

HeldSignals::HeldSignals() {
    sigset_t held = handled_set();
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void die_of_signal(int signal_number) {
    // A save cut short leaves the file it was replacing as it was, and nothing beside it.
    remove_unfinished_file();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);
    // A signal whose default action is to be ignored gets here.
    _exit(128 + signal_number);
}

bool take_stop_request() {
    SignalState& signals = state();
    if (signals.stop_requested == 0) return false;
    signals.stop_requested = 0;
    return true;
}

void stop_process() {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &fallback, &ours);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigset_t before;
    pthread_sigmask(SIG_UNBLOCK, &unblock, &before);
    raise(SIGTSTP);  // stops here until continued
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    state().stop_requested = 0;
}

}  // namespace vellumin
