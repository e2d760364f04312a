#pragma once
// What the benchmarks share: the programs they start (looked for in ORBI_BIN_DIR, else
// beside the benchmark), sim743 on a pseudo-terminal in a scratch folder with its control
// FIFO, orbi743 in a pseudo-terminal of its own against it (the keys typed at it, its
// process ended), the wall clock and the CPU time of a process.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/keyboard.h"

namespace orbi::bench {

// The keyboard of a benchmark: no key is ever pressed.
class NoKeys final : public KeySource {
public:
    std::optional<std::uint8_t> readByte(Millis) override { return std::nullopt; }
};

using Wall = std::chrono::steady_clock;

inline double millisSince(Wall::time_point t) {
    return std::chrono::duration<double, std::milli>(Wall::now() - t).count();
}

// Wire time of `characters` characters of 10 bits at `baud`, in ms.
inline double wireMs(std::size_t characters, int baud) {
    return static_cast<double>(characters) * 10.0 * 1000.0 / baud;
}

// CPU time of process `pid` so far, in ms: the time it ran on a CPU, in nanoseconds in
// /proc/PID/schedstat (finer than the clock ticks of /proc/PID/stat).
inline double cpuMsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    in >> ns;
    return ns / 1e6;
}

// The time from the first "sent" entry of a trace file to the end of its last "received"
// entry (its time plus the wire time of its bytes), in ms; 0 when there is none. Only the
// entries from byte `from` of the file on count.
inline double trafficSpanMs(const std::string& path, std::streamoff from = 0) {
    std::ifstream in(path);
    in.seekg(from);
    std::string line;
    double first = -1, last_end = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        double ms = 0;
        std::string unit, event, bytes;
        int baud = 0;
        if (!(fields >> ms >> unit >> baud >> event)) continue;
        std::getline(fields, bytes);
        const std::size_t start = bytes.find_first_not_of(' ');
        bytes = start == std::string::npos ? "" : bytes.substr(start);
        // Each escape (\r, \xHH, ...) stands for one byte.
        std::size_t count = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i, ++count) {
            if (bytes[i] != '\\' || i + 1 >= bytes.size()) continue;
            i += bytes[i + 1] == 'x' ? 3 : 1;
        }
        if (event == "sent" && first < 0) first = ms;
        if (event == "received") last_end = ms + wireMs(count, baud);
    }
    return first < 0 ? 0 : last_end - first;
}

inline bool waitForPath(const std::string& path, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A program of this build, as an absolute path: ORBI_BIN_DIR/name, else beside the
// benchmark.
inline std::string programPath(const char* argv0, const std::string& name) {
    if (const char* dir = std::getenv("ORBI_BIN_DIR"))
        return std::filesystem::absolute(std::filesystem::path(dir) / name).string();
    return (std::filesystem::absolute(argv0).parent_path() / name).string();
}

// In a child process: replaces it with the program `words[0]`, given `words`; ends it with
// status 127 when that cannot be started.
[[noreturn]] inline void execWords(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::perror(("exec " + words[0]).c_str());
    std::_Exit(127);
}

// sim743 in a scratch folder of its own: its line at link(), its control FIFO at fifo().
// Ended (SIGTERM) before the folder is removed.
class Simulator {
public:
    explicit Simulator(const char* name) {
        std::string tmpl = std::string("/tmp/") + name + ".XXXXXX";
        if (const char* made = ::mkdtemp(tmpl.data())) dir_ = made;
    }
    ~Simulator() {
        stop();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts `program` with --link, --control and `args`; true once the line and the FIFO
    // are there.
    bool start(const std::string& program, const std::vector<std::string>& args) {
        if (dir_.empty() || ::access(program.c_str(), X_OK) != 0) return false;
        std::vector<std::string> all{program, "--link", link(), "--control", fifo()};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) execWords(std::move(all));
        return pid_ > 0 && waitForPath(link(), 5000) && waitForPath(fifo(), 5000);
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Writes one control line; the simulator takes it within a few milliseconds.
    bool control(const std::string& command) const {
        const int fd = ::open(fifo().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string line = command + "\n";
        const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return ok;
    }

    const std::string& dir() const { return dir_; }
    std::string link() const { return dir_ + "/COM1"; }
    std::string fifo() const { return dir_ + "/control"; }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// orbi743 (`program`) in a pseudo-terminal of 80 x 25 in the simulator's folder, with TERM
// `term`, COM1 the simulator's line and COM2 a name with nothing behind it. Its pid (-1 when
// it cannot be started), and the terminal's master in `master`; the caller ends it.
inline pid_t startConsole(const std::string& program, const Simulator& sim, const char* term,
                          int& master, unsigned short rows = 25) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = 80;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (::chdir(sim.dir().c_str()) != 0) std::_Exit(126);
        ::setenv("TERM", term, 1);
        ::setenv("ORBI_COM1", sim.link().c_str(), 1);
        ::setenv("ORBI_COM2", (sim.dir() + "/none").c_str(), 1);
        ::execl(program.c_str(), "orbi743", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    return pid;
}

// orbi743 (`program`) --run job.txt in the simulator's folder, with `extra` arguments, standard
// output to /dev/null; when `input` names a file of that folder (a loop's next-set answers),
// standard input from it and standard error (the loop's questions) to /dev/null too; its pid.
inline pid_t startRun(const std::string& program, const Simulator& sim,
                      const std::vector<std::string>& extra, const std::string& input = "") {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(sim.dir().c_str()) != 0) std::_Exit(126);
        ::setenv("ORBI_COM1", sim.link().c_str(), 1);
        ::setenv("ORBI_COM2", (sim.dir() + "/none").c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        if (!input.empty()) {
            const int in = ::open(input.c_str(), O_RDONLY);
            if (in < 0) std::_Exit(126);
            ::dup2(in, STDIN_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        std::vector<std::string> all{program, "--run", "job.txt"};
        all.insert(all.end(), extra.begin(), extra.end());
        execWords(std::move(all));
    }
    return pid;
}

// Keys typed at the console's terminal (its master).
inline void typeKeys(int master, const std::string& keys) {
    if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        std::perror("write to the console's terminal");
}

// The console's process and its terminal, ended (and waited for) before the simulator.
struct ConsoleProcess {
    pid_t pid = -1;
    int master = -1;
    ConsoleProcess() = default;
    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;
    ~ConsoleProcess() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (master >= 0) ::close(master);
    }
};

// The console's process and its terminal, and what it wrote to the terminal.
struct WatchedConsole : ConsoleProcess {
    std::string out;  // everything read from the terminal
    // Reads what is there within `wait_ms`; false when nothing came.
    bool take(int wait_ms) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) return false;
        char buf[8192];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    // Reads until nothing came for `quiet_ms` (at most `limit_ms`); the bytes read.
    std::size_t drain(int quiet_ms, int limit_ms) {
        const std::size_t before = out.size();
        const auto start = Wall::now();
        auto last = Wall::now();
        while (millisSince(start) < limit_ms && millisSince(last) < quiet_ms)
            if (take(10)) last = Wall::now();
        return out.size() - before;
    }
    // Reads until `text` is in what came after `from` (at most `limit_ms`).
    bool waitFor(const std::string& text, std::size_t from, int limit_ms) {
        const auto start = Wall::now();
        while (out.find(text, from) == std::string::npos) {
            if (millisSince(start) > limit_ms) return false;
            take(20);
        }
        return true;
    }
    void type(const std::string& keys) const { typeKeys(master, keys); }
};

// orbi743 started at the keyboard against `sim` (INTEL-HEX), read until its prompt stands
// and the terminal is quiet; false when it did not get there.
inline bool startAtPrompt(WatchedConsole& c, const std::string& program, const Simulator& sim) {
    std::ofstream(sim.dir() + "/OBFORMAT.TXT") << " 1 \r\n";
    c.pid = startConsole(program, sim, "xterm-256color", c.master);
    if (c.pid < 0) return false;
    // One word: blanks already on the screen are not written again.
    if (!c.waitFor("ERASED", 0, 20000)) return false;
    c.drain(500, 5000);
    return true;
}

}  // namespace orbi::bench
