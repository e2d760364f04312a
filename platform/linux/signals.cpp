#include "platform/linux/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/failure.h"

namespace orbi {

namespace {

// A signal handler can reach nothing but static storage: the signal number and the write
// end of a pipe whose read end every blocking wait polls (so a signal that comes just before
// a wait still ends it).
volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_window_changed = 0;
std::function<void()> g_on_window_change;
struct sigaction g_previous_winch {};
volatile sig_atomic_t g_stop_requested = 0;
std::function<void()> g_on_stop;
struct sigaction g_previous_tstp {};
int g_wake_read = -1;
int g_wake_write = -1;

// Every signal whose default action ends the process, except the faults of the program
// itself (SIGSEGV and its kind, which the terminal's crash path handles), SIGKILL and
// SIGSTOP (which cannot be caught), and SIGPIPE and SIGXFSZ (below). The real-time signals
// are added at run time.
constexpr int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
std::vector<int> g_signals;
std::vector<struct sigaction> g_previous;
struct sigaction g_previous_pipe {};
struct sigaction g_previous_xfsz {};
bool g_installed = false;

// SIGPIPE and SIGXFSZ are caught rather than ignored: the write that met a closed pipe fails
// with EPIPE, the one beyond the file size limit with EFBIG (a full disk to the program), and
// each is reported like any failed write; a program started in this one's place gets the
// default actions back (an ignored signal would stay ignored across exec).
extern "C" void onFailedWrite(int) {}

// Wakes the blocking waits: one byte into the pipe (async-signal-safe, errno kept). The
// waits look at the flags, not at the byte.
void wakeTheWaits() {
    const int saved_errno = errno;
    if (g_wake_write >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = ::write(g_wake_write, &b, 1);
    }
    errno = saved_errno;
}

extern "C" void onWindowChange(int) {
    g_window_changed = 1;
    wakeTheWaits();
}

extern "C" void onStopRequest(int) {
    g_stop_requested = 1;
    wakeTheWaits();
}

// The stop asked for, acted upon outside the signal handler.
void stopIfAsked() {
    if (!g_stop_requested) return;
    g_stop_requested = 0;
    if (g_on_stop) g_on_stop();
    else ::raise(SIGSTOP);
}

void drainWakePipe() {
    char buf[64];
    while (::read(g_wake_read, buf, sizeof buf) > 0) {
    }
}

extern "C" void onTermination(int sig) {
    g_signal = sig;
    wakeTheWaits();
}

// Puts `handler` on `sig` with `flags` (SA_RESTART or 0), the action it had into *previous.
void catchSignal(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, previous);
}

}  // namespace

TerminationSignals::TerminationSignals() {
    if (g_installed) throw std::logic_error("termination signals installed twice");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    g_wake_read = fds[0];
    g_wake_write = fds[1];
    g_signal = 0;
    g_signals.assign(std::begin(kEndingSignals), std::end(kEndingSignals));
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) g_signals.push_back(sig);
    g_previous.assign(g_signals.size(), {});
    // Not restarted: a blocking call returns EINTR.
    for (std::size_t i = 0; i < g_signals.size(); ++i)
        catchSignal(g_signals[i], onTermination, 0, &g_previous[i]);
    catchSignal(SIGPIPE, onFailedWrite, SA_RESTART, &g_previous_pipe);
    catchSignal(SIGXFSZ, onFailedWrite, SA_RESTART, &g_previous_xfsz);
    // Restarted: a resize or a stop must not cut short a write to the terminal.
    catchSignal(SIGWINCH, onWindowChange, SA_RESTART, &g_previous_winch);
    g_window_changed = 0;
    catchSignal(SIGTSTP, onStopRequest, SA_RESTART, &g_previous_tstp);
    g_stop_requested = 0;
    g_installed = true;
}

void TerminationSignals::setWindowChangeHandler(std::function<void()> handler) {
    g_on_window_change = std::move(handler);
}

void TerminationSignals::setStopHandler(std::function<void()> handler) {
    g_on_stop = std::move(handler);
}

bool takeWindowChange() {
    if (!g_window_changed) return false;
    g_window_changed = 0;
    return true;
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < g_signals.size(); ++i)
        sigaction(g_signals[i], &g_previous[i], nullptr);
    sigaction(SIGPIPE, &g_previous_pipe, nullptr);
    sigaction(SIGXFSZ, &g_previous_xfsz, nullptr);
    sigaction(SIGWINCH, &g_previous_winch, nullptr);
    sigaction(SIGTSTP, &g_previous_tstp, nullptr);
    g_on_window_change = nullptr;
    g_on_stop = nullptr;
    ::close(g_wake_read);
    ::close(g_wake_write);
    g_wake_read = g_wake_write = -1;
    g_signal = 0;  // acted upon: the program has unwound to the owner of this object
    g_installed = false;
}

int pendingTerminationSignal() { return g_signal; }

int pollOrTerminate(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout) {
    using std::chrono::steady_clock;
    const bool forever = timeout.count() < 0;
    const auto deadline = steady_clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
    // The descriptors and the wake pipe; the waits ask for one or two, so no allocation.
    std::array<pollfd, 4> few{};
    std::vector<pollfd> many;
    pollfd* all = few.data();
    if (count + 1 > few.size()) {
        many.resize(count + 1);
        all = many.data();
    }
    std::copy(fds, fds + count, all);
    nfds_t used = count;
    if (g_wake_read >= 0) all[used++] = pollfd{g_wake_read, POLLIN, 0};
    for (;;) {
        if (g_signal != 0) throw TerminationRequested{g_signal};
        int wait_ms = -1;
        if (!forever) {
            auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
            wait_ms =
                left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        int n = ::poll(all, used, wait_ms);
        if (n < 0 && errno == EINTR) continue;
        if (g_signal != 0) throw TerminationRequested{g_signal};
        if (n < 0) return n;
        if (used > count && (all[count].revents & POLLIN)) {
            // The terminal's size changed, or a stop was asked for: acted upon here, then the
            // wait goes on.
            drainWakePipe();
            --n;
            stopIfAsked();
            if (takeWindowChange() && g_on_window_change) g_on_window_change();
            if (n == 0 && (forever || steady_clock::now() < deadline)) continue;
        }
        for (nfds_t i = 0; i < count; ++i) fds[i].revents = all[i].revents;
        return n;
    }
}

}  // namespace orbi
