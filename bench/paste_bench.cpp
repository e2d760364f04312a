// paste_bench — a paste of 10 KB at the "*" prompt of orbi743, in a pseudo-terminal of 80x25,
// against sim743 (no pacing). The paste is lines that are no command, so every line ends in
// the message "COMMAND DOES NOT EXIST" and the screen scrolls three rows a line: the work is
// the console's own (editor, parser, screen), not the programmer's.
//
// Each case delivers the paste in pieces of a given size with a gap between them, the way a
// terminal or a remote link hands it on, and reads the console's output at a given rate, the
// way a terminal draws it (0: as fast as it comes). Printed for each case, measured in one
// run: the time from the first piece to the last byte drawn, that time as a multiple of the
// time the delivery itself took, and the bytes drawn per KB pasted.
//
// orbi743 and sim743 are looked for in ORBI_BIN_DIR, else beside this program.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_support.h"

namespace {

using orbi::bench::Wall;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::size_t kPasteBytes = 10 * 1024;

double secondsSince(Wall::time_point t) {
    return std::chrono::duration<double>(Wall::now() - t).count();
}


// The console's output as a terminal takes it: at most `rate` bytes a second (0: all there
// is), counted and searched for the text the case waits for.
class Drawer {
public:
    explicit Drawer(int master) : master_(master) {}
    void setRate(std::size_t bytes_per_second) {
        rate_ = bytes_per_second;
        start_ = Wall::now();
        taken_ = 0;
    }
    // Reads what the rate allows within `wait`; true when something was read.
    bool take(milliseconds wait) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
        std::size_t allowed = 1 << 16;
        if (rate_ != 0) {
            const double due = secondsSince(start_) * static_cast<double>(rate_);
            if (due <= static_cast<double>(taken_)) {
                std::this_thread::sleep_for(milliseconds(1));
                return false;
            }
            allowed = std::min<std::size_t>(allowed, static_cast<std::size_t>(due) - taken_ + 1);
        }
        char buf[1 << 16];
        const ssize_t n = ::read(master_, buf, allowed);
        if (n <= 0) return false;
        taken_ += static_cast<std::size_t>(n);
        total_ += static_cast<std::size_t>(n);
        last_ = Wall::now();
        tail_.append(buf, static_cast<std::size_t>(n));
        if (tail_.size() > 4096) tail_.erase(0, tail_.size() - 4096);
        return true;
    }
    // Reads until nothing came for `quiet`, at most `limit`.
    void drain(milliseconds quiet, milliseconds limit) {
        const auto until = Wall::now() + limit;
        auto quiet_since = Wall::now();
        while (Wall::now() < until && Wall::now() - quiet_since < quiet) {
            if (take(milliseconds(10))) quiet_since = Wall::now();
        }
    }
    std::size_t total() const { return total_; }
    Wall::time_point last() const { return last_; }
    const std::string& tail() const { return tail_; }

private:
    int master_;
    std::size_t rate_ = 0;
    Wall::time_point start_ = Wall::now();
    std::size_t taken_ = 0;
    std::size_t total_ = 0;
    Wall::time_point last_ = Wall::now();
    std::string tail_;
};

struct Case {
    const char* name;
    std::size_t piece;          // bytes per write to the terminal's input
    microseconds gap;           // between the pieces
    std::size_t drawn_per_sec;  // output rate of the terminal, 0: unlimited
};

}  // namespace

int main(int, char** argv) {
    const std::string program = orbi::bench::programPath(argv[0], "orbi743");
    if (::access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "paste_bench: no program at %s\n", program.c_str());
        return 2;
    }
    orbi::bench::Simulator sim("paste_bench");
    if (!sim.start(orbi::bench::programPath(argv[0], "sim743"), {"--no-pace", "--think-ms", "1"})) {
        std::fprintf(stderr, "paste_bench: the simulator did not come up\n");
        return 2;
    }
    std::ofstream(sim.dir() + "/OBFORMAT.TXT") << " 1 \r\n";

    orbi::bench::ConsoleProcess run;
    run.pid = orbi::bench::startConsole(program, sim, "xterm-256color", run.master);
    if (run.pid < 0) {
        std::perror("forkpty");
        return 2;
    }
    Drawer drawer(run.master);
    const auto started = Wall::now();
    while (drawer.tail().find("ERASED") == std::string::npos && secondsSince(started) < 20)
        drawer.take(milliseconds(50));
    drawer.drain(milliseconds(300), milliseconds(5000));
    if (drawer.tail().find("ERASED") == std::string::npos) {
        std::fprintf(stderr, "paste_bench: the console did not reach its prompt\n");
        return 1;
    }
    const int flags = ::fcntl(run.master, F_GETFL);
    ::fcntl(run.master, F_SETFL, flags | O_NONBLOCK);

    std::string paste;
    while (paste.size() < kPasteBytes) paste += "the quick brown fox jumps\r";
    paste.resize(kPasteBytes);

    const Case cases[] = {
        {"one piece, terminal unlimited", kPasteBytes, microseconds(0), 0},
        {"64-byte pieces 1 ms apart, terminal unlimited", 64, microseconds(1000), 0},
        {"16-byte pieces 0.5 ms apart, terminal unlimited", 16, microseconds(500), 0},
        {"64-byte pieces 1 ms apart, terminal drawing 100 KB/s", 64, microseconds(1000),
         100 * 1024},
        {"16-byte pieces 0.5 ms apart, terminal drawing 100 KB/s", 16, microseconds(500),
         100 * 1024},
        {"1-byte pieces 50 us apart, terminal unlimited", 1, microseconds(50), 0},
        {"1-byte pieces 50 us apart, terminal drawing 100 KB/s", 1, microseconds(50), 100 * 1024},
        {"1-byte pieces 50 us apart, terminal drawing 30 KB/s", 1, microseconds(50), 30 * 1024},
    };
    for (const Case& c : cases) {
        drawer.setRate(c.drawn_per_sec);
        const std::size_t before = drawer.total();
        const auto start = Wall::now();
        std::size_t sent = 0;
        auto next = start;
        while (sent < paste.size()) {
            if (Wall::now() >= next) {
                const std::size_t n = std::min(c.piece, paste.size() - sent);
                const ssize_t w = ::write(run.master, paste.data() + sent, n);
                if (w > 0) sent += static_cast<std::size_t>(w);
                next += c.gap;
            }
            drawer.take(milliseconds(0));
        }
        const double delivered = secondsSince(start);
        drawer.drain(milliseconds(1000), milliseconds(120000));
        const double shown = std::chrono::duration<double>(drawer.last() - start).count();
        const double per_kb = static_cast<double>(drawer.total() - before) / (kPasteBytes / 1024.0);
        std::printf("%-56s shown after %7.3f s (%5.1f x the delivery's %.3f s), %8.0f bytes drawn "
                    "per KB pasted\n",
                    c.name, shown, shown / std::max(delivered, 1e-3), delivered, per_kb);
        // The next case starts at an empty prompt.
        orbi::bench::typeKeys(run.master, "\x1b");
        drawer.setRate(0);
        drawer.drain(milliseconds(300), milliseconds(5000));
    }
    return 0;
}
