// sim743 — the simulated model 743 set programmer on a pseudo-terminal. Its options and the
// commands of its control FIFO are in kUsage below (sim743 --help).
//
// Exit statuses: 0 at the end asked for (SIGTERM, SIGINT, SIGHUP) or after --help; 1 when the
// pty, the log, the FIFO or the link cannot be made, or the run fails; 2 for a command line it
// cannot take. On every way out the link and the FIFO it made are removed again.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/fd_write.h"
#include "platform/linux/unique_fd.h"
#include "simulator/line_input.h"
#include "simulator/programmer.h"

namespace {

using namespace orbi;

// A number the command line or the control channel takes: decimal digits, or "0x" and
// hexadecimal digits (with `hex`, hexadecimal digits alone); with `kilo` a "K" suffix
// multiplies by 1024. kUsage names these bounds.
struct NumberRange {
    std::int64_t lo;
    std::int64_t hi;   // at most 2^32: digits are read one at a time against it
    const char* unit;   // said in a refusal; may be empty
    bool kilo = false;
    bool hex = false;
};
constexpr NumberRange kRamBytes{1024, 0x100000, "bytes, K for 1024", true};
constexpr NumberRange kMilliseconds{0, 60'000, "ms"};
constexpr NumberRange kMicrosPerKbyte{0, 1'000'000, "us"};
constexpr NumberRange kBaud{0, 9600, "baud"};
constexpr NumberRange kSocketMask{0, 0xF, "bit 0 = socket 1", false, true};
constexpr NumberRange kStatusWord{0, 0xFFFFFFFF, "", false, true};
constexpr NumberRange kPatternSeed{0, 0xFFFFFFFF, "", false, true};
constexpr NumberRange kByte{0, 0xFF, "", false, true};

const char* const kUsage =
    "Usage: sim743 --link PATH [options]\n"
    "The simulated model 743 set programmer on a pseudo-terminal.\n"
    "  --link PATH            make the programmer's end of the line reachable at PATH: a\n"
    "                         symbolic link to the pty slave, removed at exit; the program\n"
    "                         under test opens PATH as its serial port\n"
    "  --ram-size N           user RAM, 1K to 1024K bytes (decimal, 0x hex, or K suffix);\n"
    "                         default 128K\n"
    "  --baud N               own line rate: 110 300 600 1200 2400 4800 9600 (default 9600)\n"
    "  --think-ms N           think time before each reply, 0 to 60000 ms (default 3)\n"
    "  --op-us-per-kb N       time operations take per KB handled, 0 to 1000000 us\n"
    "                         (default 200)\n"
    "  --socket N=CODE[:blank|:data]  socket N (1-4) holds a device of CODE, erased (default)\n"
    "                         or with sample content; repeatable\n"
    "  --device CODE          selected device type (default 110C)\n"
    "  --mask HEX             selected sockets, 0 to F, bit 0 = socket 1 (default F)\n"
    "  --version TEXT         version answered to \"G\", 4 characters (default 2140)\n"
    "  --setup-record HEX64   start setup record, 64 hex digits (default: the factory record)\n"
    "  --no-pace              send replies at once instead of 10 bits per character\n"
    "  --silent               start silent (lines are logged, not answered)\n"
    "  --log FILE             traffic log, one entry per line (\"> line\", \"< reply\",\n"
    "                         \"# note\"), written as it happens; \"# output delivered\"\n"
    "                         once the last byte of a reply to \"O\" has gone out\n"
    "  --control PATH         a FIFO made at PATH (removed at exit) taking one command a line:\n"
    "                           silent on|off            fail-next XXXXXXXX (8 hex digits)\n"
    "                           short-next               malformed-next\n"
    "                           stray-next (a stray \">\" CR LF 50 ms after the next reply)\n"
    "                           stray (a stray \">\" CR LF at once; \"# stray prompt\n"
    "                             delivered\" in the log once it has gone out)\n"
    "                           late-next (the next reply 1 s late; \"# late reply delivered\"\n"
    "                             in the log once it has gone out)\n"
    "                           the four -next faults take a LINE too: the next reply to\n"
    "                             that line, as in \"malformed-next O\"\n"
    "                           answer-k on|off (answer the \"k\" before a setup record)\n"
    "                           pieces on|off [GAP_MS]   think MS\n"
    "                           pace on|off              baud N\n"
    "                           hangup                   reconnect\n"
    "                           socket N CODE blank|data socket N empty\n"
    "                           device CODE (select a device type at the programmer)\n"
    "                           ram pattern SEED (the whole RAM: byte at address A is the top\n"
    "                             byte of (A + 1) x 9E3779B1 + SEED x 85EBCA6B, SEED 1 to 8 hex\n"
    "                             digits)\n"
    "                           ram fill XX (the whole RAM: the byte XX, 2 hex digits)\n"
    "                         MS and GAP_MS from 0 to 60000 (GAP_MS default 20). Each command\n"
    "                         taken is noted in the log as \"# control: COMMAND\"; one refused\n"
    "                         as \"# control: refused: COMMAND: REASON\" and on standard error.\n"
    "  --help                 this text\n"
    "The PC side's line rate is read from the pty before reply bytes are delivered; replies\n"
    "due while the PC side runs at another rate are lost. While pacing is on, the PC side's\n"
    "bytes reach the programmer one character time apart too, as the line would carry them.\n";

// A command line sim743 cannot take (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Anything else that ends the run (exit status 1).
struct RunFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void failWithErrno(const std::string& what) {
    throw RunFailure(what + ": " + std::strerror(errno));
}

// The value of `text` inside `range`, else nullopt. No length of digits overflows.
std::optional<std::int64_t> numberIn(std::string_view text, const NumberRange& range) {
    std::int64_t factor = 1;
    if (range.kilo && !text.empty() && (text.back() == 'K' || text.back() == 'k')) {
        factor = 1024;
        text.remove_suffix(1);
    }
    int base = 10;
    if (range.hex) {
        base = 16;
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        const int digit = hexValue(c);
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > range.hi / factor) return std::nullopt;
    }
    value *= factor;
    if (value < range.lo) return std::nullopt;
    return value;
}

// What a refusal says of a number: "a whole number from 0 to 60000 (ms)".
std::string rangeText(const NumberRange& range) {
    std::ostringstream s;
    if (range.hex) s << std::hex << std::uppercase;
    s << (range.hex ? "a hexadecimal number from " : "a whole number from ") << range.lo << " to "
      << range.hi;
    if (*range.unit) s << " (" << range.unit << ")";
    return s.str();
}

bool isBaud(std::optional<std::int64_t> n) {
    return n && baudCode(static_cast<int>(*n)) != 0;
}

bool allHexDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return hexValue(c) >= 0; });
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

// A path this program made in the file system (the link, the FIFO), removed when its holder
// goes. Only what the program made is ever removed.
class MadePath {
public:
    MadePath() = default;
    explicit MadePath(std::string path) : path_(std::move(path)) {}
    MadePath(MadePath&& o) noexcept : path_(std::exchange(o.path_, {})) {}
    MadePath& operator=(MadePath&& o) noexcept {
        std::swap(path_, o.path_);
        return *this;
    }
    ~MadePath() { reset(); }
    void reset() {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }

private:
    std::string path_;
};

// Removes what a run that ended without its clean-up left at `path`, when it is of the kind
// `kind_bits` (S_IFLNK, S_IFIFO); anything else at the path is left alone and then makes the
// new one fail.
void removeStale(const std::string& path, mode_t kind_bits) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind_bits)
        ::unlink(path.c_str());
}

// The pty: the master for the whole run (or until a hang-up), one slave descriptor held so
// that the master sees no hang-up while no program has the line open, and the link to the
// slave, made last (the link is the sign that the simulator is ready).
class Pty {
public:
    explicit Pty(std::string link) : link_path_(std::move(link)) {}

    void open() {
        UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!master.open() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
            failWithErrno("cannot open a pty");
        const char* name = ::ptsname(master.get());
        if (!name) failWithErrno("cannot name the pty slave");
        UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!slave.open()) failWithErrno(std::string("cannot open the pty slave ") + name);
        termios t{};
        ::tcgetattr(slave.get(), &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B9600);
        ::cfsetospeed(&t, B9600);
        ::tcsetattr(slave.get(), TCSANOW, &t);
        ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
        slave_name_ = name;
        master_ = std::move(master);
        slave_ = std::move(slave);
    }
    void link() {
        removeStale(link_path_, S_IFLNK);
        if (::symlink(slave_name_.c_str(), link_path_.c_str()) != 0)
            failWithErrno("cannot make the link " + link_path_);
        link_ = MadePath(link_path_);
    }
    void close() {
        link_.reset();
        master_.reset();
        slave_.reset();
    }
    int master() const { return master_.get(); }
    const std::string& slaveName() const { return slave_name_; }
    // The rate the program set on its end (-1 for a rate not in the table).
    int pcBaud() const {
        termios t{};
        if (!master_.open() || ::tcgetattr(master_.get(), &t) != 0) return -1;
        return speedToBaud(::cfgetospeed(&t));
    }

private:
    std::string link_path_;
    std::string slave_name_;
    UniqueFd master_;
    UniqueFd slave_;
    MadePath link_;   // declared last: removed before the descriptors close
};

// The control FIFO: the reading end, a writer of its own that keeps the FIFO from reporting
// end of file between two writers, and the path it made.
struct ControlFifo {
    MadePath path;
    UniqueFd read_end;
    UniqueFd keep_open;
};

ControlFifo makeControlFifo(const std::string& path) {
    ControlFifo f;
    removeStale(path, S_IFIFO);
    if (::mkfifo(path.c_str(), 0600) != 0) failWithErrno("cannot make the FIFO " + path);
    f.path = MadePath(path);
    f.read_end = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    f.keep_open = UniqueFd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!f.read_end.open() || !f.keep_open.open()) failWithErrno("cannot open the FIFO " + path);
    return f;
}

struct Options {
    SimulatorConfig config;
    std::string link, log, control;
    bool silent = false;
    bool help = false;
};

Options parseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError("missing value for " + a);
            return argv[++i];
        };
        // The value of a numeric option inside `range`.
        auto number = [&](const NumberRange& range) -> std::int64_t {
            const std::string v = value();
            if (auto n = numberIn(v, range)) return *n;
            throw UsageError(a + " takes " + rangeText(range) + ", not \"" + v + "\"");
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        } else if (a == "--link") {
            o.link = value();
        } else if (a == "--ram-size") {
            o.config.ram_size = static_cast<std::uint32_t>(number(kRamBytes));
        } else if (a == "--baud") {
            const std::string v = value();
            const auto n = numberIn(v, kBaud);
            if (!isBaud(n))
                throw UsageError("--baud takes one of 110 300 600 1200 2400 4800 9600, not \"" + v + "\"");
            o.config.baud = static_cast<int>(*n);
        } else if (a == "--think-ms") {
            o.config.think_time = std::chrono::milliseconds(number(kMilliseconds));
        } else if (a == "--op-us-per-kb") {
            o.config.time_per_kbyte = Duration{number(kMicrosPerKbyte)};
        } else if (a == "--socket") {
            const std::string v = value();
            if (v.size() < 2 || v[1] != '=' || v[0] < '1' || v[0] > '4')
                throw UsageError("--socket takes N=CODE[:blank|:data] with N from 1 to 4, not \"" + v + "\"");
            std::string code = v.substr(2);
            bool blank = true;
            if (const auto colon = code.find(':'); colon != std::string::npos) {
                const std::string kind = code.substr(colon + 1);
                if (kind != "blank" && kind != "data")
                    throw UsageError("--socket: the content is blank or data, not \"" + kind + "\"");
                blank = kind == "blank";
                code.resize(colon);
            }
            o.config.sockets[static_cast<std::size_t>(v[0] - '1')] = SocketStart{code, blank};
        } else if (a == "--device") {
            o.config.device_code = value();
        } else if (a == "--mask") {
            o.config.socket_mask = static_cast<unsigned>(number(kSocketMask));
        } else if (a == "--version") {
            o.config.version = value();
        } else if (a == "--setup-record") {
            const std::string v = value();
            if (v.size() != 64 || !allHexDigits(v))
                throw UsageError("--setup-record takes 64 hexadecimal digits, not \"" + v + "\"");
            o.config.setup_record = v;
        } else if (a == "--no-pace") {
            o.config.pacing = false;
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--log") {
            o.log = value();
        } else if (a == "--control") {
            o.control = value();
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    if (o.link.empty()) throw UsageError("--link PATH is required");
    return o;
}

// Applies one control line; returns why it is refused, or nullopt when it was taken.
std::optional<std::string> control(const std::string& line, SimulatedProgrammer& sim, Pty& pty) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return "an empty command";
    const std::string& cmd = w[0];
    auto words = [&](std::size_t lo, std::size_t hi) { return w.size() >= lo && w.size() <= hi; };
    auto onOff = [&](std::size_t i) { return w.size() > i && (w[i] == "on" || w[i] == "off"); };
    const std::string not_understood = "not understood (see sim743 --help)";

    if (cmd == "silent" && words(2, 2) && onOff(1)) {
        sim.setSilent(w[1] == "on");
    } else if (cmd == "fail-next" && words(2, 2)) {
        const auto status = numberIn(w[1], kStatusWord);
        if (w[1].size() != 8 || !status) return "the status word is 8 hexadecimal digits";
        sim.failNext(static_cast<std::uint32_t>(*status));
    } else if (cmd == "short-next" && words(1, 2)) {
        sim.faultNext(ReplyFault::Short, w.size() == 2 ? w[1] : std::string());
    } else if (cmd == "malformed-next" && words(1, 2)) {
        sim.faultNext(ReplyFault::Malformed, w.size() == 2 ? w[1] : std::string());
    } else if (cmd == "stray-next" && words(1, 2)) {
        sim.faultNext(ReplyFault::StrayPrompt, w.size() == 2 ? w[1] : std::string());
    } else if (cmd == "stray" && words(1, 1)) {
        sim.sendStrayPrompt(now());
    } else if (cmd == "late-next" && words(1, 2)) {
        sim.faultNext(ReplyFault::Late, w.size() == 2 ? w[1] : std::string());
    } else if (cmd == "answer-k" && words(2, 2) && onOff(1)) {
        sim.setAnswerAnnouncement(w[1] == "on");
    } else if (cmd == "pieces" && words(2, 3) && onOff(1)) {
        std::int64_t gap = 20;
        if (w.size() == 3) {
            const auto n = numberIn(w[2], kMilliseconds);
            if (!n) return "GAP_MS is " + rangeText(kMilliseconds);
            gap = *n;
        }
        sim.setPieces(w[1] == "on", std::chrono::milliseconds(gap));
    } else if (cmd == "think" && words(2, 2)) {
        const auto n = numberIn(w[1], kMilliseconds);
        if (!n) return "MS is " + rangeText(kMilliseconds);
        sim.setThinkTime(std::chrono::milliseconds(*n));
    } else if (cmd == "pace" && words(2, 2) && onOff(1)) {
        sim.setPacing(w[1] == "on");
    } else if (cmd == "baud" && words(2, 2)) {
        const auto n = numberIn(w[1], kBaud);
        if (!isBaud(n)) return "the rate is one of 110 300 600 1200 2400 4800 9600";
        sim.setBaud(static_cast<int>(*n));
    } else if (cmd == "device" && words(2, 2)) {
        if (!sim.selectDevice(w[1])) return "the device table has no type " + w[1];
    } else if (cmd == "hangup" && words(1, 1)) {
        sim.hangUp();
        pty.close();
    } else if (cmd == "reconnect" && words(1, 1)) {
        if (pty.master() < 0) {
            try {
                pty.open();
                pty.link();
            } catch (const RunFailure& e) {
                pty.close();
                return std::string("the line stays down: ") + e.what();
            }
        }
        sim.reconnect();
    } else if (cmd == "ram" && words(3, 3) && w[1] == "pattern") {
        const auto seed = numberIn(w[2], kPatternSeed);
        if (!seed || w[2].size() > 8) return "SEED is 1 to 8 hexadecimal digits";
        sim.loadRamPattern(static_cast<std::uint32_t>(*seed));
    } else if (cmd == "ram" && words(3, 3) && w[1] == "fill") {
        const auto byte = numberIn(w[2], kByte);
        if (!byte || w[2].size() != 2) return "XX is 2 hexadecimal digits";
        std::fill(sim.ram().begin(), sim.ram().end(), static_cast<std::uint8_t>(*byte));
    } else if (cmd == "socket" && words(3, 4)) {
        const std::string& n = w[1];
        if (n.size() != 1 || n[0] < '1' || n[0] > '4') return "the socket is 1 to 4";
        if (w[2] == "empty" && w.size() == 3) sim.removeDevice(n[0] - '0');
        else if (w.size() == 4 && (w[3] == "blank" || w[3] == "data")) sim.putDevice(n[0] - '0', w[2], w[3] == "blank");
        else return not_understood;
    } else {
        return not_understood;
    }
    return std::nullopt;
}

// Longest control line taken; a longer one is refused whole.
constexpr std::size_t kMaxControlLine = 1024;

int run(const Options& opt) {
    // The termination signals arrive through a descriptor the loop polls.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const UniqueFd sig_fd(::signalfd(-1, &mask, SFD_CLOEXEC));
    if (!sig_fd.open()) failWithErrno("cannot take the termination signals");
    ::signal(SIGPIPE, SIG_IGN);

    // Declared in the order they are made; each is undone by its destructor, the link first.
    Pty pty(opt.link);
    pty.open();
    UniqueFd log_fd;
    if (!opt.log.empty()) {
        log_fd = UniqueFd(::open(opt.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
        if (!log_fd.open()) failWithErrno("cannot write the log " + opt.log);
    }
    ControlFifo fifo;
    if (!opt.control.empty()) fifo = makeControlFifo(opt.control);

    SimulatedProgrammer sim(opt.config);
    const int log = log_fd.get();
    if (log >= 0) sim.setLogSink([log](const TrafficEntry& e) { writeAllBytes(log, formatEntry(e) + "\n"); });
    if (opt.silent) sim.setSilent(true);

    pty.link();
    std::printf("sim743: %s at %s, %d baud\n", pty.slaveName().c_str(), opt.link.c_str(), sim.baud());
    std::fflush(stdout);

    int pc_baud = 0;
    // The programmer is told of a new rate on the PC side before bytes go either way.
    auto followPcRate = [&] {
        const int b = pty.pcBaud();
        if (b == pc_baud) return;
        pc_baud = b;
        sim.pcLineSettings(b, now());
    };
    std::string pending_out;   // taken from the programmer, not yet written to the pty
    // The PC's bytes on their way. Only a little is read ahead, so that the pty's buffer
    // fills and holds up the writer as a line at the rate would.
    LineInput line_in;
    constexpr std::size_t kReadAhead = 256;
    std::string ctl_line;
    bool ctl_overlong = false;
    auto takeControlLine = [&] {
        if (!ctl_line.empty() && ctl_line.back() == '\r') ctl_line.pop_back();
        const auto refusal = ctl_overlong
            ? std::optional<std::string>("longer than " + std::to_string(kMaxControlLine) + " characters")
            : control(ctl_line, sim, pty);
        const std::string shown = escapeBytes(ctl_line) + (ctl_overlong ? "..." : "");
        if (refusal) std::fprintf(stderr, "sim743: control \"%s\" refused: %s\n", shown.c_str(), refusal->c_str());
        if (log >= 0)
            writeAllBytes(log, "# control: " + (refusal ? "refused: " + shown + ": " + *refusal : shown) + "\n");
        ctl_line.clear();
        ctl_overlong = false;
    };
    for (;;) {
        if (pty.master() >= 0) {
            followPcRate();
            pending_out += sim.transmit(now());
            if (!pending_out.empty()) {
                const ssize_t n = ::write(pty.master(), pending_out.data(), pending_out.size());
                if (n > 0) pending_out.erase(0, static_cast<std::size_t>(n));
            }
        } else {
            pending_out.clear();
            sim.transmit(now());
        }
        TimePoint arrived{};
        const std::string in = line_in.take(now(), arrived);
        if (!in.empty()) sim.receive(in, arrived);

        int timeout_ms = -1;
        std::optional<TimePoint> next = sim.nextByteTime();
        if (const auto next_in = line_in.nextArrival(); next_in && (!next || *next_in < *next)) next = next_in;
        if (next) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now()).count();
            timeout_ms = static_cast<int>(std::clamp<long long>(wait + 1, 0, 60'000));
        }
        // While the PC side may still change its rate, look at it now and then.
        if (timeout_ms < 0 || timeout_ms > 200) timeout_ms = 200;

        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = pollfd{sig_fd.get(), POLLIN, 0};
        const nfds_t master_at = pty.master() >= 0 ? n : 99;
        if (pty.master() >= 0) {
            const short in_events = line_in.size() < kReadAhead ? POLLIN : 0;
            fds[n++] = pollfd{pty.master(), static_cast<short>(in_events | (pending_out.empty() ? 0 : POLLOUT)), 0};
        }
        const nfds_t ctl_at = fifo.read_end.open() ? n : 99;
        if (fifo.read_end.open()) fds[n++] = pollfd{fifo.read_end.get(), POLLIN, 0};
        if (::poll(fds, n, timeout_ms) < 0 && errno != EINTR) failWithErrno("poll");

        if (fds[0].revents & POLLIN) return 0;
        if (master_at != 99 && (fds[master_at].revents & POLLIN)) {
            char buf[kReadAhead];
            const ssize_t got = ::read(pty.master(), buf, sizeof buf);
            if (got > 0) {
                followPcRate();
                line_in.add(std::string_view(buf, static_cast<std::size_t>(got)), now(), sim.baud(),
                            sim.pacing());
            }
        }
        if (ctl_at != 99 && (fds[ctl_at].revents & POLLIN)) {
            char buf[1024];
            const ssize_t got = ::read(fifo.read_end.get(), buf, sizeof buf);
            for (ssize_t i = 0; i < got; ++i) {
                if (buf[i] == '\n') {
                    takeControlLine();
                } else if (ctl_line.size() < kMaxControlLine) {
                    ctl_line.push_back(buf[i]);
                } else {
                    ctl_overlong = true;
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options opt = parseArgs(argc, argv);
        if (opt.help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        return run(opt);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "sim743: %s (see sim743 --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sim743: %s\n", e.what());
        return 1;
    }
}
