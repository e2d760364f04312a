// draw_bench — what orbi743 costs to show on a real terminal and how often it wakes, the
// program itself in a pseudo-terminal of 80x25 (xterm-256color) against sim743 paced at 9600
// baud. Prints, measured in one run:
//   - the bytes written to the terminal for one echoed key at the "*" prompt, and for one
//     Backspace that erases one (the means of several keys);
//   - the bytes written per progress dot while a long operation is awaited, and the CPU
//     time (on-CPU time from /proc/PID/schedstat) per second of that wait;
//   - the bytes written for "D 0" (the listing of the RAM display);
//   - the wake-ups (voluntary context switches, /proc/PID/status) per second and the CPU per second
//     during a RECEIVE of 2 KB in INTEL-HEX.
// orbi743 and sim743 are looked for in ORBI_BIN_DIR, else beside this program.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_support.h"

namespace {

using namespace orbi;
using bench::millisSince;
using bench::Wall;

// Voluntary context switches of a process so far: each is a wait that ended, a wake-up (the
// involuntary ones are the load of the machine).
long switchesOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atol(line.c_str() + line.find(':') + 1);
    return 0;
}

}  // namespace

int main(int, char** argv) {
    const std::string program = bench::programPath(argv[0], "orbi743");
    const std::string sim743 = bench::programPath(argv[0], "sim743");
    int status = 0;

    // Keys, the listing and RECEIVE against a programmer of the usual speed.
    {
        bench::Simulator sim("draw_bench");
        bench::WatchedConsole c;
        if (!sim.start(sim743, {"--baud", "9600"}) || !bench::startAtPrompt(c, program, sim)) {
            std::fprintf(stderr, "draw_bench: the console did not reach its prompt\n");
            return 2;
        }
        constexpr int kKeys = 10;
        std::size_t key_bytes = 0;
        for (int i = 0; i < kKeys; ++i) {
            c.type("A");
            key_bytes += c.drain(150, 2000);
        }
        std::size_t backspace_bytes = 0;
        for (int i = 0; i < kKeys; ++i) {
            c.type("\x7f");
            backspace_bytes += c.drain(150, 2000);
        }
        c.type("\x1b");
        c.drain(300, 2000);
        std::printf("one echoed key: %.1f bytes to the terminal (mean of %d)\n",
                    static_cast<double>(key_bytes) / kKeys, kKeys);
        std::printf("one Backspace: %.1f bytes to the terminal (mean of %d)\n",
                    static_cast<double>(backspace_bytes) / kKeys, kKeys);

        // The texts on the screen need not stand whole in what is written (a blank already
        // on the screen is skipped): the ends are told by a quiet terminal and by the file.
        std::size_t from = c.out.size();
        c.type("D 0\r");
        c.drain(1000, 20000);
        std::printf("D 0: %zu bytes to the terminal\n", c.out.size() - from);

        from = c.out.size();
        const double cpu0 = bench::cpuMsOf(c.pid);
        const long switches0 = switchesOf(c.pid);
        const auto start = Wall::now();
        c.type("RX DRAW.HEX 0 800\r");
        const std::string file = sim.dir() + "/DRAW.HEX";
        while (::access(file.c_str(), F_OK) != 0 && millisSince(start) < 60000) c.take(5);
        if (::access(file.c_str(), F_OK) != 0) {
            std::fprintf(stderr, "draw_bench: RX did not end\n");
            status = 1;
        }
        const double secs = millisSince(start) / 1000;
        const double cpu = (bench::cpuMsOf(c.pid) - cpu0) / 1000;  // s
        const long switches = switchesOf(c.pid) - switches0;
        std::printf("RECEIVE of 2 KB in INTEL-HEX at 9600: %.2f s, %.1f wake-ups a second, "
                    "%.3f %% of one CPU, %zu bytes to the terminal\n",
                    secs, static_cast<double>(switches) / secs, 100.0 * cpu / secs,
                    c.out.size() - from);
        c.drain(300, 2000);
    }

    // A long operation: CHECKSUM RAM of 8 KB at one second a KB.
    {
        bench::Simulator sim("draw_bench");
        bench::WatchedConsole c;
        if (!sim.start(sim743, {"--baud", "9600", "--op-us-per-kb", "1000000"}) ||
            !bench::startAtPrompt(c, program, sim)) {
            std::fprintf(stderr, "draw_bench: the console did not reach its prompt\n");
            return 2;
        }
        c.type("CR 0 2000\r");
        // The steady part of the wait: from 1 s after its start to 7 s.
        const auto start = Wall::now();
        while (millisSince(start) < 1000) c.take(20);
        const std::size_t mark = c.out.size();
        const double cpu0 = bench::cpuMsOf(c.pid);
        const long switches0 = switchesOf(c.pid);
        const auto measured = Wall::now();
        while (millisSince(measured) < 6000) c.take(20);
        const double secs = millisSince(measured) / 1000;
        const double cpu = (bench::cpuMsOf(c.pid) - cpu0) / 1000;  // s
        const long switches = switchesOf(c.pid) - switches0;
        const std::string part = c.out.substr(mark);
        const auto dots = std::count(part.begin(), part.end(), '.');
        std::printf("long operation: %.1f bytes to the terminal per progress dot (%zu bytes, %ld "
                    "dots in %.1f s), %.3f %% of one CPU, %.1f wake-ups a second\n",
                    dots ? static_cast<double>(part.size()) / static_cast<double>(dots) : 0.0,
                    part.size(), static_cast<long>(dots), secs, 100.0 * cpu / secs,
                    static_cast<double>(switches) / secs);
        c.drain(1500, 20000);
    }
    return status;
}
