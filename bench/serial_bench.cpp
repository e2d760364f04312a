// serial_bench — what stamping serial numbers into a set costs beyond its line traffic:
// orbi743 --run JOB --repeat against sim743 on a pseudo-terminal at 9600 baud with pacing,
// one set of four parts without serial numbers, then the same set with --serial. For each
// run: its wall time (the process from its start to its exit) and the time its line traffic
// needs (from the first line sent to the last byte of the last reply, as its own trace file
// records them; the programmer's own time between a line and its reply is in it). The
// stamping's cost is the difference of the wall times, its line traffic the difference of
// the traffic times. Prints, measured in one run, the three against each other and their
// ratios (the aim for the stamping: at most 1.01).
// orbi743 and sim743 are looked for in ORBI_BIN_DIR, else beside this program.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace orbi;
using bench::millisSince;
using bench::Wall;

constexpr int kBaud = 9600;
// A 2 KB device, its image the erased RAM: the set's B, P and V take a few hundred ms.
const char* const kJob = "SD\nC\n1108\n--- sets\nB\nP 0 800 0\nV 0 800 0\n";

struct Measured {
    int status = -1;
    double wall_ms = 0;
    double traffic_ms = 0;
};

// One run of the job in the simulator's folder with `extra` options, traced into `trace`.
Measured runJob(const std::string& console, const bench::Simulator& sim, const std::string& trace,
                const std::vector<std::string>& extra) {
    Measured m;
    const Wall::time_point started = Wall::now();
    std::vector<std::string> all{"--repeat", "--trace", trace};
    all.insert(all.end(), extra.begin(), extra.end());
    // No answer for a next set: the loop ends after the first.
    const pid_t pid = bench::startRun(console, sim, all, "no-sets.txt");
    int status = 0;
    ::waitpid(pid, &status, 0);
    m.wall_ms = millisSince(started);
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.traffic_ms = bench::trafficSpanMs(sim.dir() + "/" + trace);
    return m;
}

void print(const char* what, double wall, double traffic) {
    std::printf("  %s: wall time %.1f ms, line traffic %.1f ms, ratio %.4f\n", what, wall, traffic,
                traffic > 0 ? wall / traffic : 0.0);
}

}  // namespace

int main(int, char** argv) {
    const std::string console = bench::programPath(argv[0], "orbi743");
    const std::string simulator = bench::programPath(argv[0], "sim743");
    bench::Simulator sim("serial_bench");
    std::vector<std::string> args{"--baud", std::to_string(kBaud), "--device", "1108"};
    for (int k = 1; k <= 4; ++k)
        args.insert(args.end(), {"--socket", std::to_string(k) + "=1108:blank"});
    if (!sim.start(simulator, args)) {
        std::fprintf(stderr, "serial_bench: cannot start %s\n", simulator.c_str());
        return 1;
    }
    std::ofstream(sim.dir() + "/OBFORMAT.TXT") << " 1 \r\n";
    std::ofstream(sim.dir() + "/job.txt") << kJob;
    std::ofstream(sim.dir() + "/next.txt") << "1000\n";
    std::ofstream(sim.dir() + "/no-sets.txt");

    const Measured plain = runJob(console, sim, "plain.txt", {});
    // Programming the erased image left the devices blank: the same set again, stamped.
    const Measured stamped =
        runJob(console, sim, "stamped.txt", {"--serial", "7F0:4:le", "--serial-file", "next.txt"});
    std::printf(
        "a set of four parts (B, P and V of 2 KB): exit status %d; stamped: exit status %d\n",
        plain.status, stamped.status);
    print("the run without serial numbers", plain.wall_ms, plain.traffic_ms);
    print("the run with serial numbers", stamped.wall_ms, stamped.traffic_ms);
    print("the stamping of the four parts", stamped.wall_ms - plain.wall_ms,
          stamped.traffic_ms - plain.traffic_ms);
    std::printf("  (aim for the stamping: a ratio of at most 1.01)\n");
    return 0;
}
