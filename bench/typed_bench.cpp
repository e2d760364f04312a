// typed_bench — orbi743 at the keyboard, the way an operator uses it: in a pseudo-terminal of
// 80x25 (xterm-256color) against sim743 paced at 9600 baud. Prints, measured in one run:
//   - key to echo: from a key written to the terminal's input to the first byte the console
//     draws for it (a character at the "*" prompt, and a Backspace), mean, least and most;
//   - Enter to the drawn result: for a job of 20 commands typed at the prompt, from the Enter
//     of each (its text typed before) to its "*** DONE ***" on the terminal, mean, least and
//     most; and their sum against the time the commands' line traffic needs (from the first
//     line each sends to the last byte of its last reply, by the console's own trace); the
//     same job run unattended (--run) against its line traffic.
// orbi743 and sim743 are looked for in ORBI_BIN_DIR, else beside this program.

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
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
constexpr int kJobCommands = 20;
const char* const kCommand = "CR 0 800";

struct Spread {
    std::vector<double> ms;
    void print(const char* what) const {
        if (ms.empty()) {
            std::printf("%s: not measured\n", what);
            return;
        }
        double sum = 0;
        for (double m : ms) sum += m;
        std::printf("%s: %.2f ms mean, %.2f least, %.2f most (%zu)\n", what,
                    sum / static_cast<double>(ms.size()), *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()), ms.size());
    }
};

// From `keys` typed to the first byte drawn after them, in ms; negative when nothing came.
double firstByteMs(bench::WatchedConsole& c, const std::string& keys) {
    const std::size_t from = c.out.size();
    const auto start = Wall::now();
    c.type(keys);
    while (c.out.size() == from && millisSince(start) < 2000) c.take(1);
    return c.out.size() == from ? -1 : millisSince(start);
}

std::streamoff fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::streamoff>(st.st_size) : 0;
}

}  // namespace

int main(int, char** argv) {
    const std::string program = bench::programPath(argv[0], "orbi743");
    const std::string sim743 = bench::programPath(argv[0], "sim743");
    const std::vector<std::string> sim_args{"--baud", std::to_string(kBaud)};
    int status = 0;
    double typed_ratio = 0;
    {
        bench::Simulator sim("typed_bench");
        const std::string trace = sim.dir() + "/trace.txt";
        ::setenv("ORBI_TRACE", trace.c_str(), 1);
        bench::WatchedConsole c;
        const bool started = sim.start(sim743, sim_args) && bench::startAtPrompt(c, program, sim);
        ::unsetenv("ORBI_TRACE");
        if (!started) {
            std::fprintf(stderr, "typed_bench: the console did not reach its prompt\n");
            return 2;
        }
        Spread key, backspace;
        for (int i = 0; i < 10; ++i) {
            key.ms.push_back(firstByteMs(c, "Q"));
            c.drain(100, 2000);
            backspace.ms.push_back(firstByteMs(c, "\x7f"));
            c.drain(100, 2000);
        }
        key.print("key to echo, a character");
        backspace.print("key to echo, a Backspace");

        // Each command's own traffic: the entries the trace got from its Enter on (the
        // terminal quiet for 100 ms after its result, so its reply is in).
        Spread enter;
        double traffic = 0;
        for (int i = 0; i < kJobCommands; ++i) {
            c.type(kCommand);
            c.drain(100, 2000);
            const std::streamoff before = fileSize(trace);
            const std::size_t from = c.out.size();
            const auto start = Wall::now();
            c.type("\r");
            if (!c.waitFor("DONE", from, 10000)) {
                std::fprintf(stderr, "typed_bench: %s did not end\n", kCommand);
                return 1;
            }
            enter.ms.push_back(millisSince(start));
            c.drain(100, 2000);
            traffic += bench::trafficSpanMs(trace, before);
        }
        enter.print((std::string("Enter to the drawn result of ") + kCommand).c_str());
        double typed = 0;
        for (double m : enter.ms) typed += m;
        typed_ratio = traffic > 0 ? typed / traffic : 0;
        std::printf("typed job of %d x %s: Enter to result %.1f ms in all, line traffic %.1f ms, "
                    "ratio %.4f\n",
                    kJobCommands, kCommand, typed, traffic, typed_ratio);
    }
    {
        bench::Simulator sim("typed_bench_run");
        if (!sim.start(sim743, sim_args)) return 2;
        std::ofstream(sim.dir() + "/OBFORMAT.TXT") << " 1 \r\n";
        std::string job;
        for (int i = 0; i < kJobCommands; ++i) job += std::string(kCommand) + "\n";
        std::ofstream(sim.dir() + "/job.txt") << job;
        const std::string trace = sim.dir() + "/trace.txt";
        const auto start = Wall::now();
        const pid_t pid = bench::startRun(program, sim, {"--trace", trace});
        int ended = 0;
        ::waitpid(pid, &ended, 0);
        const double wall = millisSince(start);
        const double span = bench::trafficSpanMs(trace);
        if (!WIFEXITED(ended) || WEXITSTATUS(ended) != 0) status = 1;
        std::printf(
            "the same job unattended (--run, exit status %d): %.1f ms, line traffic %.1f ms, "
            "ratio %.4f; typed against unattended %.3f\n",
            WIFEXITED(ended) ? WEXITSTATUS(ended) : -1, wall, span, span > 0 ? wall / span : 0.0,
            span > 0 && wall > 0 ? typed_ratio / (wall / span) : 0.0);
    }
    return status;
}
