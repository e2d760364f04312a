// sim743 — the simulated model 743 set programmer on a pseudo-terminal. Its options and the
// commands of its control FIFO are in simUsage (sim743 --help).
//
// Exit statuses: 0 at the end asked for (SIGTERM, SIGINT, SIGHUP) or after --help or --version
// (which open nothing); 1 when the pty, the log, the FIFO or the link cannot be made, or the
// run fails; 2 for a command line it cannot take. On every way out the link and the FIFO it
// made are removed again.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/version.h"
#include "simulator/pty_host.h"
#include "simulator/sim_options.h"

int main(int argc, char** argv) {
    using namespace orbi;
    try {
        const SimOptions options = parseSimArgs(std::vector<std::string>(argc > 0 ? argv + 1 : argv, argv + argc));
        if (options.help) {
            std::fputs(simUsage(), stdout);
            return 0;
        }
        if (options.version) {
            std::printf("sim743 %s\n", kProjectVersion);
            return 0;
        }
        return runOnPty(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "sim743: %s (see sim743 --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sim743: %s\n", e.what());
        return 1;
    }
}
