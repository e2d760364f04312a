#pragma once
// sim743's host: the simulated programmer on a pseudo-terminal, reachable through a link, with
// its traffic log and control FIFO, until a termination signal. The pty, the link, the log and
// the FIFO are held by objects that undo them on every way out (the link first, so no program
// opens a line that is going).

#include <stdexcept>

#include "simulator/sim_options.h"

namespace orbi {

// What ends the run other than a termination signal: a pty, log, FIFO or link that cannot be
// made, a failing poll (exit status 1).
struct RunFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs the programmer of `options` until SIGTERM, SIGINT or SIGHUP; returns 0 then. Prints
// "sim743: SLAVE at LINK, BAUD baud" once the link is there. Throws RunFailure.
int runOnPty(const SimOptions& options);

}  // namespace orbi
