// sim743 — the simulated model 743 set programmer on a pseudo-terminal. Its options and the
// commands of its control FIFO are in simUsage (sim743 --help).
//
// Exit statuses: 0 at the end asked for (SIGTERM, SIGINT, SIGHUP) or after --help or --version
// (which open nothing); 1 when the pty, the log, the FIFO or the link cannot be made, or the
// run fails; 2 for a command line it cannot take. On every way out the link and the FIFO it
// made are removed again.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/gnu_options.h"
#include "simulator/pty_host.h"
#include "simulator/sim_options.h"

int main(int argc, char** argv) {
    using namespace orbi;
    const ParsedSimArgs parsed = parseSimArgs(programArguments(argc, argv));
    if (const std::optional<int> status = endsAtOnce("sim743", parsed, simUsage())) return *status;
    const SimOptions& options = *parsed.options;
    try {
        return runOnPty(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sim743: %s\n", e.what());
        return 1;
    }
}
