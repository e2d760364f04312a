// run_bench — orbi743 --run JOB against sim743 on a pseudo-terminal at 9600 baud with pacing.
// Prints, measured in one run:
//   - a typical job's wall time (the process from its start to its exit) against the time its
//     line traffic needs: from the first line sent to the last byte of the last reply, as the
//     run's own trace file records them; and the ratio (the aim: at most 1.01); the same for
//     a production loop of three sets with a result log (the sets' answers ready on its
//     standard input);
//   - the CPU time the process uses in a window of 3 s while it waits for the programmer (a
//     long PROGRAM), unattended and, the same wait, at the keyboard in a pseudo-terminal (the
//     aim: the first no more than the second).
// orbi743 and sim743 are looked for in ORBI_BIN_DIR, else beside this program.

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace orbi;
using bench::millisSince;
using bench::Wall;

constexpr int kBaud = 9600;
const char* const kTypicalJob = "SD\nC\n110C\nB\nP 0 8000 0\nV 0 8000 0\n";
const char* const kLoopJob = "SD\nC\n110C\n--- sets\nB\nP 0 8000 0\nV 0 8000 0\n";

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Runs `job` with a trace (standard input from `input`, if named) and prints its exit status
// and its wall time against the time its line traffic needs.
void timedAgainstTraffic(const char* what, const std::string& console, const bench::Simulator& sim,
                         const char* job, std::vector<std::string> extra,
                         const std::string& input) {
    writeText(sim.dir() + "/job.txt", job);
    const std::string trace = sim.dir() + "/trace.txt";
    std::remove(trace.c_str());
    extra.insert(extra.end(), {"--trace", trace});
    const Wall::time_point t = Wall::now();
    const pid_t pid = bench::startRun(console, sim, extra, input);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double wall = millisSince(t);
    const double span = bench::trafficSpanMs(trace);
    std::printf("%s: exit status %d\n", what, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("  wall time %.1f ms, line traffic %.1f ms, ratio %.4f (aim: at most 1.01)\n", wall,
                span, span > 0 ? wall / span : 0.0);
}

double idleWindowCpuMs(pid_t pid) {
    const double before = bench::cpuMsOf(pid);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return bench::cpuMsOf(pid) - before;
}

}  // namespace

int main(int, char** argv) {
    const std::string console = bench::programPath(argv[0], "orbi743");
    const std::string simulator = bench::programPath(argv[0], "sim743");
    // A programmer that takes 20 ms per KB a device operation handles: a PROGRAM or VERIFY
    // of 32 KB in four sockets keeps the line waiting for a few seconds, as a real one does.
    const std::vector<std::string> sockets{"--socket", "1=110C:blank", "--socket", "2=110C:blank",
                                           "--socket", "3=110C:blank", "--socket", "4=110C:blank"};
    {
        bench::Simulator sim("run_bench");
        std::vector<std::string> args{"--baud", std::to_string(kBaud), "--op-us-per-kb", "20000"};
        args.insert(args.end(), sockets.begin(), sockets.end());
        if (!sim.start(simulator, args)) {
            std::fprintf(stderr, "run_bench: cannot start %s\n", simulator.c_str());
            return 1;
        }
        writeText(sim.dir() + "/OBFORMAT.TXT", " 1 \r\n");
        timedAgainstTraffic("typical job (SD, B, P and V of 32 KB)", console, sim, kTypicalJob, {},
                            "");
        // The loop: SD once, then three sets of B, P and V, the parts' records logged.
        writeText(sim.dir() + "/sets.txt", "\n\n");
        timedAgainstTraffic("production loop (SD, then 3 sets of B, P and V of 32 KB, logged)",
                            console, sim, kLoopJob, {"--repeat", "--log", sim.dir() + "/run.log"},
                            "sets.txt");
    }
    {
        // The wait: a PROGRAM of 32 KB at 200 ms per KB, some 6 s; the window begins 1.5 s
        // after the command.
        bench::Simulator sim("run_bench_idle");
        std::vector<std::string> args{"--baud", std::to_string(kBaud), "--op-us-per-kb", "200000"};
        args.insert(args.end(), sockets.begin(), sockets.end());
        if (!sim.start(simulator, args)) return 1;
        writeText(sim.dir() + "/OBFORMAT.TXT", " 1 \r\n");
        writeText(sim.dir() + "/job.txt", "P 0 8000 0\n");
        const pid_t run = bench::startRun(console, sim, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double run_cpu = idleWindowCpuMs(run);
        int status = 0;
        ::waitpid(run, &status, 0);

        int master = -1;
        const pid_t keyboard = bench::startConsole(console, sim, "xterm-256color", master);
        // The terminal's output is read away by a thread, so that the console never waits
        // on a full terminal; the read ends when the console has ended.
        std::thread reader([master] {
            char buf[4096];
            while (::read(master, buf, sizeof buf) > 0) {
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::string typed = "P 0 8000 0\r";
        if (::write(master, typed.data(), typed.size()) < 0) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double keyboard_cpu = idleWindowCpuMs(keyboard);
        ::kill(keyboard, SIGTERM);
        ::waitpid(keyboard, &status, 0);
        reader.join();
        ::close(master);
        std::printf("CPU while waiting 3 s for the programmer: unattended %.2f ms, at the keyboard "
                    "%.2f ms\n",
                    run_cpu, keyboard_cpu);
    }
    return 0;
}
