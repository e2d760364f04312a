// sim743 — the simulated model 743 set programmer on a pseudo-terminal.
//
// Usage: sim743 --link PATH [options]
//   --link PATH            make the programmer's end of the line reachable at PATH (a symbolic
//                          link to the pty slave, removed at exit); the program under test
//                          opens PATH as its serial port
//   --ram-size N           user RAM in bytes (decimal, 0x hex, or with K suffix); default 128K
//   --baud N               own line rate: 110 300 600 1200 2400 4800 9600 (default 9600)
//   --think-ms N           think time before each reply, ms (default 3)
//   --op-us-per-kb N       time operations take per KB handled, microseconds (default 200)
//   --socket N=CODE[:blank|:data]   socket N (1-4) holds a device of CODE, erased (default)
//                          or with sample content; repeatable
//   --device CODE          selected device type (default 110C)
//   --mask HEX             selected sockets, bit 0 = socket 1 (default F)
//   --version TEXT         4-character version answered to "G" (default 2140)
//   --setup-record HEX64   start setup record (default: the factory record)
//   --no-pace              send replies at once instead of 10 bits per character
//   --silent               start silent (lines are logged, not answered)
//   --log FILE             traffic log, one entry per line ("> line", "< reply", "# note"),
//                          written as it happens
//   --control PATH         a FIFO created at PATH (removed at exit) taking one command a line:
//                            silent on|off        fail-next XXXXXXXX     short-next
//                            malformed-next       pieces on|off [GAP_MS] think MS
//                            pace on|off          baud N                 hangup
//                            reconnect            socket N CODE blank|data
//                            socket N empty       device CODE
//                          each accepted command is noted in the log as "# control: ...".
//   --help                 this text
// The program reads the PC side's line rate from the pty (tcgetattr on the master) before it
// delivers reply bytes; replies due while the PC side runs at another rate are lost. It ends
// cleanly on SIGTERM and SIGINT.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/programmer.h"
#include "platform/linux/fd_write.h"

namespace {

using namespace orbi;

const char* kUsage =
    "Usage: sim743 --link PATH [options]\n"
    "  --link PATH            symbolic link to the programmer's end of the line (removed at exit)\n"
    "  --ram-size N           user RAM in bytes (decimal, 0x hex, or K suffix); default 128K\n"
    "  --baud N               own line rate 110..9600 (default 9600)\n"
    "  --think-ms N           think time before each reply in ms (default 3)\n"
    "  --op-us-per-kb N       operation time per KB handled in microseconds (default 200)\n"
    "  --socket N=CODE[:blank|:data]  a device in socket N (1-4), erased or with sample content\n"
    "  --device CODE          selected device type (default 110C)\n"
    "  --mask HEX             selected sockets, bit 0 = socket 1 (default F)\n"
    "  --version TEXT         4-character version (default 2140)\n"
    "  --setup-record HEX64   start setup record (default: factory record)\n"
    "  --no-pace              replies at once instead of 10 bits per character\n"
    "  --silent               start silent\n"
    "  --log FILE             traffic log, one entry per line, written as it happens\n"
    "  --control PATH         FIFO for run-time commands, one per line:\n"
    "                           silent on|off, fail-next XXXXXXXX, short-next, malformed-next,\n"
    "                           pieces on|off [GAP_MS], think MS, pace on|off, baud N,\n"
    "                           hangup, reconnect, socket N CODE blank|data, socket N empty,\n"
    "                           device CODE (select a device type at the programmer)\n"
    "  --help                 this text\n";

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "sim743: %s\n", what.c_str());
    std::exit(2);
}

long parseNumber(const std::string& text, const char* flag) {
    std::string t = text;
    long factor = 1;
    if (!t.empty() && (t.back() == 'K' || t.back() == 'k')) {
        factor = 1024;
        t.pop_back();
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 0);
    if (t.empty() || *end != '\0' || errno != 0 || v < 0) die(std::string("bad number for ") + flag + ": " + text);
    return v * factor;
}

int speedToBaud(speed_t s) {
    switch (s) {
    case B110: return 110;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    default: return -1;   // a rate the programmer never runs at
    }
}

TimePoint now() {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}


// The pty: master kept open for the whole run (or until a hang-up), one slave descriptor held
// so the master never sees a hang-up while no program has the line open, and the link.
class Pty {
public:
    explicit Pty(std::string link) : link_(std::move(link)) {}
    ~Pty() { close(); }

    void open() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) die("cannot open a pty");
        const char* name = ::ptsname(master_);
        if (!name) die("ptsname failed");
        slave_name_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) die("cannot open the pty slave");
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B9600);
        ::cfsetospeed(&t, B9600);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        struct stat st{};
        if (::lstat(link_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(link_.c_str());
        if (::symlink(slave_name_.c_str(), link_.c_str()) != 0) die("cannot create the link " + link_ + ": " + std::strerror(errno));
    }
    void close() {
        if (master_ >= 0) {
            ::unlink(link_.c_str());
            ::close(master_);
            ::close(slave_);
        }
        master_ = slave_ = -1;
    }
    int master() const { return master_; }
    const std::string& slaveName() const { return slave_name_; }
    // The rate the program set on its end (-1 for a rate not in the table).
    int pcBaud() const {
        termios t{};
        if (master_ < 0 || ::tcgetattr(master_, &t) != 0) return -1;
        return speedToBaud(::cfgetospeed(&t));
    }

private:
    std::string link_;
    std::string slave_name_;
    int master_ = -1;
    int slave_ = -1;
};

struct Options {
    SimulatorConfig config;
    std::string link, log, control;
    bool silent = false;
};

Options parseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value for " + a);
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (a == "--link") o.link = value();
        else if (a == "--ram-size") o.config.ram_size = static_cast<std::uint32_t>(parseNumber(value(), "--ram-size"));
        else if (a == "--baud") {
            o.config.baud = static_cast<int>(parseNumber(value(), "--baud"));
            if (!baudCode(o.config.baud)) die("--baud must be one of 110 300 600 1200 2400 4800 9600");
        } else if (a == "--think-ms") o.config.think_time = std::chrono::milliseconds(parseNumber(value(), "--think-ms"));
        else if (a == "--op-us-per-kb") o.config.time_per_kbyte = Duration{parseNumber(value(), "--op-us-per-kb")};
        else if (a == "--socket") {
            const std::string v = value();
            const auto eq = v.find('=');
            if (eq != 1 || v[0] < '1' || v[0] > '4') die("--socket N=CODE[:blank|:data], N from 1 to 4");
            std::string code = v.substr(2);
            bool blank = true;
            if (const auto colon = code.find(':'); colon != std::string::npos) {
                const std::string kind = code.substr(colon + 1);
                if (kind != "blank" && kind != "data") die("--socket: content is blank or data");
                blank = kind == "blank";
                code.resize(colon);
            }
            o.config.sockets[static_cast<std::size_t>(v[0] - '1')] = SocketStart{code, blank};
        } else if (a == "--device") o.config.device_code = value();
        else if (a == "--mask") o.config.socket_mask = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 16));
        else if (a == "--version") o.config.version = value();
        else if (a == "--setup-record") o.config.setup_record = value();
        else if (a == "--no-pace") o.config.pacing = false;
        else if (a == "--silent") o.silent = true;
        else if (a == "--log") o.log = value();
        else if (a == "--control") o.control = value();
        else die("unknown option " + a + " (see --help)");
    }
    if (o.link.empty()) die("--link PATH is required (see --help)");
    return o;
}

// Applies one control line; returns false when it is not understood.
bool control(const std::string& line, SimulatedProgrammer& sim, Pty& pty) {
    std::istringstream in(line);
    std::string cmd, a, b, c;
    in >> cmd >> a >> b >> c;
    if (cmd == "silent" && (a == "on" || a == "off")) sim.setSilent(a == "on");
    else if (cmd == "fail-next" && a.size() == 8) sim.failNext(static_cast<std::uint32_t>(std::strtoul(a.c_str(), nullptr, 16)));
    else if (cmd == "short-next") sim.faultNext(ReplyFault::Short);
    else if (cmd == "malformed-next") sim.faultNext(ReplyFault::Malformed);
    else if (cmd == "pieces" && (a == "on" || a == "off"))
        sim.setPieces(a == "on", std::chrono::milliseconds(b.empty() ? 20 : std::atol(b.c_str())));
    else if (cmd == "think" && !a.empty()) sim.setThinkTime(std::chrono::milliseconds(std::atol(a.c_str())));
    else if (cmd == "pace" && (a == "on" || a == "off")) sim.setPacing(a == "on");
    else if (cmd == "baud" && baudCode(std::atoi(a.c_str()))) sim.setBaud(std::atoi(a.c_str()));
    else if (cmd == "device" && !a.empty()) return sim.selectDevice(a);
    else if (cmd == "hangup") {
        sim.hangUp();
        pty.close();
    } else if (cmd == "reconnect") {
        if (pty.master() < 0) pty.open();
        sim.reconnect();
    } else if (cmd == "socket" && a.size() == 1 && a[0] >= '1' && a[0] <= '4') {
        if (b == "empty") sim.removeDevice(a[0] - '0');
        else if (!b.empty() && (c == "blank" || c == "data")) sim.putDevice(a[0] - '0', b, c == "blank");
        else return false;
    } else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = parseArgs(argc, argv);

    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int sig_fd = signalfd(-1, &mask, SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);

    int log_fd = -1;
    if (!opt.log.empty()) {
        log_fd = ::open(opt.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (log_fd < 0) die("cannot write the log " + opt.log);
    }
    int ctl_fd = -1, ctl_keep = -1;
    if (!opt.control.empty()) {
        ::unlink(opt.control.c_str());
        if (::mkfifo(opt.control.c_str(), 0600) != 0) die("cannot create the FIFO " + opt.control);
        ctl_fd = ::open(opt.control.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A writer of our own keeps the FIFO from reporting end of file between test writers.
        ctl_keep = ::open(opt.control.c_str(), O_WRONLY | O_CLOEXEC);
        if (ctl_fd < 0 || ctl_keep < 0) die("cannot open the FIFO " + opt.control);
    }

    SimulatedProgrammer sim(opt.config);
    if (log_fd >= 0)
        sim.setLogSink([log_fd](const TrafficEntry& e) { writeAllBytes(log_fd, formatEntry(e) + "\n"); });
    if (opt.silent) sim.setSilent(true);

    Pty pty(opt.link);
    pty.open();
    std::printf("sim743: %s at %s, %d baud\n", pty.slaveName().c_str(), opt.link.c_str(), sim.baud());
    std::fflush(stdout);

    int pc_baud = 0;
    std::string pending_out;   // taken from the programmer, not yet written to the pty
    std::string ctl_line;
    for (;;) {
        if (pty.master() >= 0) {
            const int b = pty.pcBaud();
            if (b != pc_baud) {
                pc_baud = b;
                sim.pcLineSettings(b, now());
            }
            pending_out += sim.transmit(now());
            if (!pending_out.empty()) {
                const ssize_t n = ::write(pty.master(), pending_out.data(), pending_out.size());
                if (n > 0) pending_out.erase(0, static_cast<std::size_t>(n));
            }
        } else {
            pending_out.clear();
            sim.transmit(now());
        }

        int timeout_ms = -1;
        if (const auto next = sim.nextByteTime()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now()).count();
            timeout_ms = static_cast<int>(std::clamp<long long>(wait + 1, 0, 60'000));
        }
        // While the PC side may still change its rate, look at it now and then.
        if (timeout_ms < 0 || timeout_ms > 200) timeout_ms = 200;

        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = pollfd{sig_fd, POLLIN, 0};
        const nfds_t master_at = pty.master() >= 0 ? n : 99;
        if (pty.master() >= 0)
            fds[n++] = pollfd{pty.master(), static_cast<short>(POLLIN | (pending_out.empty() ? 0 : POLLOUT)), 0};
        const nfds_t ctl_at = ctl_fd >= 0 ? n : 99;
        if (ctl_fd >= 0) fds[n++] = pollfd{ctl_fd, POLLIN, 0};
        if (::poll(fds, n, timeout_ms) < 0 && errno != EINTR) die("poll failed");

        if (fds[0].revents & POLLIN) break;
        if (master_at != 99 && (fds[master_at].revents & POLLIN)) {
            char buf[4096];
            const ssize_t got = ::read(pty.master(), buf, sizeof buf);
            if (got > 0) {
                const int b = pty.pcBaud();
                if (b != pc_baud) {
                    pc_baud = b;
                    sim.pcLineSettings(b, now());
                }
                sim.receive(std::string_view(buf, static_cast<std::size_t>(got)), now());
            }
        }
        if (ctl_at != 99 && (fds[ctl_at].revents & POLLIN)) {
            char buf[1024];
            const ssize_t got = ::read(ctl_fd, buf, sizeof buf);
            for (ssize_t i = 0; i < got; ++i) {
                if (buf[i] != '\n') {
                    if (ctl_line.size() < 1024) ctl_line.push_back(buf[i]);
                    continue;
                }
                if (!ctl_line.empty() && ctl_line.back() == '\r') ctl_line.pop_back();
                const bool ok = control(ctl_line, sim, pty);
                if (log_fd >= 0) writeAllBytes(log_fd, std::string("# control: ") + (ok ? "" : "not understood: ") + escapeBytes(ctl_line) + "\n");
                ctl_line.clear();
            }
        }
    }

    pty.close();
    if (ctl_fd >= 0) {
        ::close(ctl_fd);
        ::close(ctl_keep);
        ::unlink(opt.control.c_str());
    }
    if (log_fd >= 0) ::close(log_fd);
    return 0;
}
