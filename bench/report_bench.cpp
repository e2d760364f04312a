// report_bench — orbi743 --report over a year of a small floor's result logs.
// Generates, in a scratch folder, the log of a year: three stations of four sockets, runs of
// 1000 to 4000 sets, each set its four part records and its set record, a run's first and
// last records; 1,000,000 part records in all, and a log of the first tenth of them (100,000).
// Then the same logs with the three command records (B, P, V) that each set also writes.
// Runs orbi743 --report (and --report --csv) over each, on one CPU, standard output to
// /dev/null, and prints, measured in one run: the wall time, the CPU time and the peak
// resident memory of the process (wait4's rusage), for the tenth and the whole, and the
// whole's figures over the tenth's. The aim: the whole in at most 3 s on one CPU, and a peak
// memory that does not grow with the log (what a run keeps, its counters and its bounded
// grid, grows with the runs: ten times the runs in the whole).
// orbi743 is looked for in ORBI_BIN_DIR, else beside this program.

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using namespace orbi;
using bench::millisSince;
using bench::Wall;

constexpr long kYearParts = 1000000;
constexpr int kSockets = 4;
const char* const kPorts[] = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"};

// A small generator of the same sequence every time (the runs' lengths, the failures).
struct Dice {
    unsigned long long state = 0x2545F4914F6CDD1DULL;
    unsigned roll(unsigned sides) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<unsigned>(state % sides);
    }
};

class LogWriter {
public:
    explicit LogWriter(const std::string& path) : out_(std::fopen(path.c_str(), "w")) {}
    ~LogWriter() {
        if (out_) std::fclose(out_);
    }
    bool good() const { return out_ != nullptr; }
    template <class... Values>
    void line(const char* format, Values... values) {
        std::fprintf(out_, format, values...);
        std::fputc('\n', out_);
    }

private:
    std::FILE* out_;
};

struct Written {
    std::uintmax_t bytes = 0;
    int runs = 0;
};

// Writes the log of the first `parts` part records of the year, with the command records of
// each set or without them.
Written writeYear(const std::string& path, long parts, bool commands) {
    int runs = 0;
    {
        LogWriter log(path);
        if (!log.good()) return {};
        Dice dice;
        const char* const time = "2026-12-25T05:04:03+01:00";
        const char* const sha = "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b";
        long written = 0;
        for (int run = 0; written < parts; ++run, ++runs) {
            char id[33];
            std::snprintf(id, sizeof id, "%08x%08x%08x%08x", run, dice.roll(1u << 31),
                          dice.roll(1u << 31), dice.roll(1u << 31));
            log.line(
                R"({"time":"%s","run_id":"%s","run":"start","job":"sets.job","port":"%s","programmer":"2140","files":[{"file":"FW.HEX","bytes":32768,"sha256":"%s"}]})",
                time, id, kPorts[run % 3], sha);
            const int sets = 1000 + static_cast<int>(dice.roll(3001));
            int set = 1;
            for (; set <= sets && written < parts; ++set) {
                // One part in fifty fails, at BLANK CHECK or VERIFY; one set in a thousand
                // loses the line.
                const bool lost = dice.roll(1000) == 0;
                int failed = 0;
                for (int socket = 1; socket <= kSockets; ++socket, ++written) {
                    const unsigned fate = lost ? 100 : dice.roll(50);
                    if (fate == 100) {
                        log.line(
                            R"({"time":"%s","run_id":"%s","record":"part","set":%d,"socket":%d,"device":"110C","verdict":"unfinished","steps":[{"step":"BLANK CHECK","command":"B","outcome":"passed"},{"step":"PROGRAM","command":"P 0 8000 0","outcome":"passed","checksum":"3F2A"},{"step":"VERIFY","command":"V 0 8000 0","outcome":"not run"}],"failed_step":"VERIFY","reason":"line lost","seconds":31.2})",
                            time, id, set, socket);
                    } else if (fate == 0) {
                        ++failed;
                        log.line(
                            R"({"time":"%s","run_id":"%s","record":"part","set":%d,"socket":%d,"device":"110C","verdict":"failed","steps":[{"step":"BLANK CHECK","command":"B","outcome":"failed","message":"DEVICE ERROR"},{"step":"PROGRAM","command":"P 0 8000 0","outcome":"not run"},{"step":"VERIFY","command":"V 0 8000 0","outcome":"not run"}],"failed_step":"BLANK CHECK","reason":"DEVICE ERROR","seconds":2.4})",
                            time, id, set, socket);
                    } else {
                        log.line(
                            R"({"time":"%s","run_id":"%s","record":"part","set":%d,"socket":%d,"device":"110C","verdict":"passed","steps":[{"step":"BLANK CHECK","command":"B","outcome":"passed"},{"step":"PROGRAM","command":"P 0 8000 0","outcome":"passed","checksum":"3F2A"},{"step":"VERIFY","command":"V 0 8000 0","outcome":"passed","checksum":"3F2A"}],"seconds":%d.%u})",
                            time, id, set, socket, 40, dice.roll(10));
                    }
                }
                for (const char* command : {"B", "P 0 8000 0", "V 0 8000 0"})
                    if (commands)
                        log.line(
                            R"({"time":"%s","run_id":"%s","set":%d,"command":"%s","outcome":"done","device":"110C","sockets":[{"socket":1,"passed":true,"checksum":"3F2A"},{"socket":2,"passed":true,"checksum":"3F2A"},{"socket":3,"passed":true,"checksum":"3F2A"},{"socket":4,"passed":true,"checksum":"3F2A"}],"seconds":13.%u})",
                            time, id, set, command, dice.roll(1000));
                log.line(
                    R"({"time":"%s","run_id":"%s","record":"set","set":%d,"verdict":"%s","parts":{"passed":%d,"failed":%d,"unfinished":%d},"seconds":%d.%u})",
                    time, id, set,
                    lost     ? "unfinished"
                    : failed ? "failed"
                             : "passed",
                    lost ? 0 : kSockets - failed, failed, lost ? kSockets : 0,
                    40 + static_cast<int>(dice.roll(5)), dice.roll(10));
            }
            log.line(
                R"({"time":"%s","run_id":"%s","run":"end","commands":%d,"done":%d,"failed":0,"sets":%d,"sets_failed":0,"parts":{"passed":0,"failed":0,"unfinished":0},"sockets":[],"status":1,"seconds":%d.5})",
                time, id, 3 * (set - 1), 3 * (set - 1), set - 1, 42 * (set - 1));
        }
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return {ec ? 0 : size, runs};
}

struct Measure {
    bool ok = false;
    double wall_ms = 0;
    double cpu_ms = 0;
    long peak_kib = 0;
};

// orbi743 `args` on the CPU this process runs on, standard output and error to /dev/null.
Measure runReport(const std::string& program, const std::vector<std::string>& args) {
    Measure m;
    const int cpu = ::sched_getcpu();
    const Wall::time_point began = Wall::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu < 0 ? 0 : cpu, &one);
        ::sched_setaffinity(0, sizeof one, &one);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        bench::execWords(std::move(words));
    }
    if (pid < 0) return m;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return m;
    m.wall_ms = millisSince(began);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    m.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    m.peak_kib = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

void print(const char* what, const Measure& tenth, const Measure& year, int more_runs) {
    std::printf("%-34s %10.0f ms wall %8.0f ms CPU %8ld KiB peak | %10.0f ms wall %8.0f ms CPU "
                "%8ld KiB peak | x%.2f CPU, x%.2f memory (%.1f KiB a run more)\n",
                what, tenth.wall_ms, tenth.cpu_ms, tenth.peak_kib, year.wall_ms, year.cpu_ms,
                year.peak_kib, year.cpu_ms / tenth.cpu_ms,
                static_cast<double>(year.peak_kib) / static_cast<double>(tenth.peak_kib),
                static_cast<double>(year.peak_kib - tenth.peak_kib) / more_runs);
}

}  // namespace

int main(int, char** argv) {
    const std::string program = bench::programPath(argv[0], "orbi743");
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/report_bench.XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string tenth_log = folder + "/tenth.log";
    const std::string year_log = folder + "/year.log";
    int status = 0;
    std::printf("%-34s %-56s | %s\n", "", "a tenth of the year", "the year");
    for (const bool commands : {false, true}) {
        const Written tenth_log_size = writeYear(tenth_log, kYearParts / 10, commands);
        const Written year_log_size = writeYear(year_log, kYearParts, commands);
        if (tenth_log_size.bytes == 0 || year_log_size.bytes == 0) {
            std::fprintf(stderr, "report_bench: cannot write the logs in %s\n", folder.c_str());
            status = 1;
            break;
        }
        std::printf("%s: %ld part records, %d runs, %.0f MB | %ld part records, %d runs, %.0f MB\n",
                    commands ? "parts, sets, runs and the commands' records"
                             : "parts, sets and runs",
                    kYearParts / 10, tenth_log_size.runs,
                    static_cast<double>(tenth_log_size.bytes) / 1e6, kYearParts, year_log_size.runs,
                    static_cast<double>(year_log_size.bytes) / 1e6);
        for (const bool csv : {false, true}) {
            std::vector<std::string> tenth_args{"--report", tenth_log};
            std::vector<std::string> year_args{"--report", year_log};
            if (csv) {
                tenth_args.insert(tenth_args.begin() + 1, "--csv");
                year_args.insert(year_args.begin() + 1, "--csv");
            }
            const Measure tenth = runReport(program, tenth_args);
            const Measure year = runReport(program, year_args);
            if (!tenth.ok || !year.ok) {
                std::fprintf(stderr, "report_bench: %s --report did not end with status 0\n",
                             program.c_str());
                status = 1;
                break;
            }
            print(csv ? "  orbi743 --report --csv" : "  orbi743 --report", tenth, year,
                  year_log_size.runs - tenth_log_size.runs);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
