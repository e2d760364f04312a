#pragma once
// The termination signals: every signal whose default action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, the real-time signals, ...), but for
// the faults of the program itself (see LinuxTerminal) and SIGKILL and SIGSTOP. While a
// TerminationSignals object lives, such a signal only records itself and wakes the
// platform's blocking waits, which then throw TerminationRequested; the program unwinds,
// every destructor puts the terminal and the serial port back, and it ends with 128 + n.
// SIGPIPE does nothing: the write that met the closed pipe fails with EPIPE instead; nor does
// SIGXFSZ: a write beyond the file size limit fails with EFBIG, a full disk to the program.
// SIGWINCH, the terminal's new size, is handed to the window-change handler by the next
// blocking wait (which then goes on waiting), or taken with takeWindowChange. SIGTSTP, a stop
// asked for from outside (Ctrl-Z is a key in raw mode), is handed to the stop handler the
// same way, which gives the terminal back before the process stops.

#include <poll.h>

#include <chrono>
#include <functional>

namespace orbi {

class TerminationSignals {
public:
    TerminationSignals();   // installs the handlers (without SA_RESTART)
    ~TerminationSignals();  // puts the previous handlers back
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Called by the blocking waits, outside the signal handler, after a SIGWINCH.
    void setWindowChangeHandler(std::function<void()> handler);
    // Called by the blocking waits, outside the signal handler, after a SIGTSTP; it stops the
    // process (SIGSTOP) and returns when it goes on. Without one the process just stops.
    void setStopHandler(std::function<void()> handler);
};

// True once after each SIGWINCH that no wait has handed on yet.
bool takeWindowChange();

// The signal that asked for the end, 0 when none did.
int pendingTerminationSignal();

// poll(2) on `fds` that also wakes on a termination signal and then throws
// TerminationRequested. `timeout` in milliseconds, negative waits without limit; EINTR is
// absorbed (the remaining time is waited). Returns poll's count (0 on time-out); a failure of
// poll itself returns -1 with errno set.
int pollOrTerminate(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout);

}  // namespace orbi
