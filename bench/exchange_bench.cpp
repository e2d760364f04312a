// exchange_bench — the exchange with the programmer against sim743 on a pseudo-terminal at
// 9600 baud with pacing, over the real serial port. Prints, measured in one run:
//   - the median time of one exchange beyond the wire time of its characters;
//   - the CPU time (user + system, getrusage) used per second of wall time while the program
//     awaits a long operation with progress dots on.
// sim743 is looked for in ORBI_BIN_DIR, else beside this program.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/exchange.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/serial.h"

namespace {

using namespace orbi;
using Wall = std::chrono::steady_clock;

constexpr int kExchanges = 200;
constexpr int kBaud = 9600;
constexpr int kLongOperationMs = 4000;

// The keyboard is not used here.
class NoKeys final : public KeySource {
public:
    std::optional<std::uint8_t> readByte(Millis) override { return std::nullopt; }
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

double millisSince(Wall::time_point t) {
    return std::chrono::duration<double, std::milli>(Wall::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wire time of `characters` characters of 10 bits at the bench rate, in ms.
double wireMs(std::size_t characters) { return static_cast<double>(characters) * 10.0 * 1000.0 / kBaud; }

bool waitForPath(const std::string& path, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        struct stat st{};
        if (::stat(path.c_str(), &st) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string simulatorPath(const char* argv0) {
    if (const char* dir = std::getenv("ORBI_BIN_DIR")) return std::string(dir) + "/sim743";
    return (std::filesystem::absolute(argv0).parent_path() / "sim743").string();
}

bool control(const std::string& fifo, const std::string& command) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string line = command + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return ok;
}

// The simulator process and the scratch folder; the simulator is ended first, then the
// folder removed.
struct Simulator {
    pid_t pid = -1;
    std::string dir;
    ~Simulator() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

struct TimedExchange {
    const char* command;
    std::size_t reply_length;   // characters of the simulator's reply, terminator included
};

}  // namespace

int main(int, char** argv) {
    const std::string sim = simulatorPath(argv[0]);
    if (::access(sim.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "exchange_bench: no simulator at %s\n", sim.c_str());
        return 2;
    }
    char dir_template[] = "/tmp/exchange_bench.XXXXXX";
    const char* dir = ::mkdtemp(dir_template);
    if (!dir) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string link = std::string(dir) + "/com1";
    const std::string fifo = std::string(dir) + "/control";

    Simulator simulator;
    simulator.dir = dir;
    simulator.pid = ::fork();
    if (simulator.pid == 0) {
        ::execl(sim.c_str(), "sim743", "--link", link.c_str(), "--control", fifo.c_str(),
                "--baud", "9600", "--think-ms", "0", static_cast<char*>(nullptr));
        std::perror("exec sim743");
        std::_Exit(127);
    }
    if (!waitForPath(link, 5000) || !waitForPath(fifo, 5000)) {
        std::fprintf(stderr, "exchange_bench: the simulator did not come up\n");
        return 2;
    }

    int status = 0;
    try {
        TextScreen screen;
        NoKeys keys;
        Keyboard keyboard(keys);
        PosixFileSystem files(dir);
        SteadyClock clock;
        LinuxSerialPort port(SerialDevices{link, std::string(dir) + "/none"});
        ProgrammerLink link_state(port);
        Messages messages;
        ProgrammerConfig config;
        SetupState setup;
        Exchange s{link_state, screen, keyboard, clock, messages, config, setup};
        openPort(s);

        // One exchange: "H" (reply ">" CR LF) and "G" (four version characters and the
        // prompt), timed from the call to its return.
        const TimedExchange exchanges[] = {{"H", 3}, {"G", 7}};
        for (const TimedExchange& e : exchanges) {
            sendCommand(s, e.command);   // warm-up
            if (!s.link.succeeded || s.link.last_reply.size() != e.reply_length) {
                std::fprintf(stderr, "exchange_bench: unexpected reply to %s\n", e.command);
                return 1;
            }
            std::vector<double> beyond_all;
            std::vector<double> beyond_reply;
            for (int i = 0; i < kExchanges; ++i) {
                const auto start = Wall::now();
                sendCommand(s, e.command);
                const double took = millisSince(start);
                if (!s.link.succeeded) {
                    std::fprintf(stderr, "exchange_bench: exchange %d of %s failed\n", i, e.command);
                    return 1;
                }
                const std::size_t line = std::string(e.command).size() + 1;
                beyond_all.push_back(took - wireMs(line + e.reply_length));
                beyond_reply.push_back(took - wireMs(e.reply_length));
            }
            // The pseudo-terminal carries the command line at once; only the reply is paced,
            // so the time beyond the reply's wire time is the figure that counts.
            std::printf("exchange %-2s, median of %d at %d baud: %.2f ms beyond the reply's wire "
                        "time (%.2f ms); %.2f ms beyond the wire time of line and reply (%.2f ms)\n",
                        e.command, kExchanges, kBaud, median(beyond_reply), wireMs(e.reply_length),
                        median(beyond_all),
                        wireMs(std::string(e.command).size() + 1 + e.reply_length));
        }

        // A long operation: the simulator thinks for kLongOperationMs before it answers; the
        // program waits with progress dots on, as for PROGRAM.
        if (!control(fifo, "think " + std::to_string(kLongOperationMs))) {
            std::fprintf(stderr, "exchange_bench: control FIFO not writable\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        s.link.long_operation = true;
        const double cpu_before = cpuSeconds();
        const auto start = Wall::now();
        sendCommand(s, "H");
        const double wall = millisSince(start) / 1000.0;
        const double cpu = cpuSeconds() - cpu_before;
        s.link.long_operation = false;
        control(fifo, "think 0");
        int dots = 0;
        for (int r = 1; r <= TextScreen::kRows; ++r)
            for (char c : screen.rowText(r)) dots += c == '.' ? 1 : 0;
        std::printf("long operation: %.2f s awaited, %.4f s CPU: %.3f %% of one CPU per second of "
                    "wall time (%s, %d dots on the row at the end)\n",
                    wall, cpu, 100.0 * cpu / wall, s.link.succeeded ? "answered" : "failed",
                    dots);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exchange_bench: %s\n", e.what());
        status = 1;
    }
    return status;
}
