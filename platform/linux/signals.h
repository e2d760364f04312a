#pragma once
// The termination signals (SIGINT, SIGTERM, SIGHUP). While a TerminationSignals object
// lives, such a signal only records itself and wakes the platform's blocking waits, which
// then throw TerminationRequested; the program unwinds and every destructor puts the
// terminal and the serial port back. SIGXFSZ is ignored meanwhile: a write beyond the file
// size limit then fails with EFBIG, a full disk to the program, instead of ending it with
// the terminal left raw.

#include <poll.h>

#include <chrono>

namespace orbi {

class TerminationSignals {
public:
    TerminationSignals();    // installs the handlers (without SA_RESTART)
    ~TerminationSignals();   // puts the previous handlers back
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
};

// The signal that asked for the end, 0 when none did.
int pendingTerminationSignal();

// poll(2) on `fds` that also wakes on a termination signal and then throws
// TerminationRequested. `timeout` in milliseconds, negative waits without limit; EINTR is
// absorbed (the remaining time is waited). Returns poll's count (0 on time-out); a failure of
// poll itself returns -1 with errno set.
int pollOrTerminate(pollfd* fds, nfds_t count, std::chrono::milliseconds timeout);

}  // namespace orbi
