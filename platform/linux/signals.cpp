#include "platform/linux/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/failure.h"

namespace orbi {

namespace {

// A signal handler can reach nothing but static storage: the signal number and the write
// end of a pipe whose read end every blocking wait polls (so a signal that comes just before
// a wait still ends it).
volatile sig_atomic_t g_signal = 0;
int g_wake_read = -1;
int g_wake_write = -1;

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, 3> g_previous{};
struct sigaction g_previous_xfsz {};
bool g_installed = false;

extern "C" void onTermination(int sig) {
    const int saved_errno = errno;
    g_signal = sig;
    if (g_wake_write >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = ::write(g_wake_write, &b, 1);
    }
    errno = saved_errno;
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
    struct sigaction sa {};
    sa.sa_handler = onTermination;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no SA_RESTART: a blocking call returns EINTR
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &g_previous_xfsz);
    g_installed = true;
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    sigaction(SIGXFSZ, &g_previous_xfsz, nullptr);
    ::close(g_wake_read);
    ::close(g_wake_write);
    g_wake_read = g_wake_write = -1;
    g_signal = 0;   // acted upon: the program has unwound to the owner of this object
    g_installed = false;
}

int pendingTerminationSignal() { return g_signal; }

int pollOrTerminate(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout) {
    using std::chrono::steady_clock;
    const bool forever = timeout.count() < 0;
    const auto deadline = steady_clock::now() + (forever ? std::chrono::milliseconds(0) : timeout);
    std::vector<pollfd> all(fds, fds + count);
    if (g_wake_read >= 0) all.push_back(pollfd{g_wake_read, POLLIN, 0});
    for (;;) {
        if (g_signal != 0) throw TerminationRequested{g_signal};
        int wait_ms = -1;
        if (!forever) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
            wait_ms = left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        const int n = ::poll(all.data(), static_cast<nfds_t>(all.size()), wait_ms);
        if (n < 0 && errno == EINTR) continue;
        if (g_signal != 0) throw TerminationRequested{g_signal};
        if (n < 0) return n;
        for (nfds_t i = 0; i < count; ++i) fds[i].revents = all[i].revents;
        return n;
    }
}

}  // namespace orbi
