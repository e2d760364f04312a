#include "simulator/pty_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/linux/fd_write.h"
#include "platform/linux/unique_fd.h"
#include "simulator/control.h"
#include "simulator/line_input.h"
#include "simulator/programmer.h"

namespace orbi {

namespace {

[[noreturn]] void failWithErrno(const std::string& what) {
    throw RunFailure(what + ": " + std::strerror(errno));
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
    default: return -1;  // a rate the programmer never runs at
    }
}

TimePoint now() { return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now()); }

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

// Writes `bytes` into a file made beside `path` and renames it over `path`, so the file is
// there only when whole; what stands at `path` may only be a regular file (a link, a FIFO or
// a device is left alone). Returns why it was not written.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return std::string("not a regular file");
    std::string temp = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.open()) return std::string(std::strerror(errno));
    int err = writeAllBytes(fd.get(), bytes);
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    if (err != 0) {
        const std::string why = std::strerror(err);
        ::unlink(temp.c_str());
        return why;
    }
    fd.reset();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return why;
    }
    return std::nullopt;
}

// The pty: the master for the whole run (or until a hang-up), one slave descriptor held so
// that the master sees no hang-up while no program has the line open, and the link to the
// slave, made last (the link is the sign that the simulator is ready).
class Pty final : public ControlledLine {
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
        ++openings_;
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
    void hangUp() override { close(); }
    std::optional<std::string> reconnect() override {
        if (master() >= 0) return std::nullopt;
        try {
            open();
            link();
        } catch (const RunFailure& e) {
            close();
            return e.what();
        }
        return std::nullopt;
    }
    std::optional<std::string> writeFile(const std::string& path, std::string_view bytes) override {
        return writeWholeFile(path, bytes);
    }
    int master() const { return master_.get(); }
    // Counts the pty's openings: a new count is a new line.
    unsigned openings() const { return openings_; }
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
    unsigned openings_ = 0;
    UniqueFd master_;
    UniqueFd slave_;
    MadePath link_;  // declared last: removed before the descriptors close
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

// The termination signals (SIGTERM, SIGINT, SIGHUP), blocked and taken instead through the
// descriptor returned, which the loop polls.
UniqueFd takeTerminationSignals() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    UniqueFd sig_fd(::signalfd(-1, &mask, SFD_CLOEXEC));
    if (!sig_fd.open()) failWithErrno("cannot take the termination signals");
    return sig_fd;
}

// The traffic log at `path`, made new; no descriptor for an empty path.
UniqueFd openLog(const std::string& path) {
    if (path.empty()) return UniqueFd();
    UniqueFd log(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
    if (!log.open()) failWithErrno("cannot write the log " + path);
    return log;
}

// The programmer on the pty: what it sends written out as the pty takes it, the PC's bytes
// handed on as the line would carry them, the control lines applied and noted.
class PtyRun {
public:
    PtyRun(const SimOptions& opt, Pty& pty, int log, const ControlFifo& fifo)
        : pty_(pty), log_(log), fifo_(fifo), sim_(opt.config), control_(sim_, pty) {
        if (log_ >= 0)
            sim_.setLogSink(
                [log](const TrafficEntry& e) { writeAllBytes(log, formatEntry(e) + "\n"); });
        if (opt.silent) sim_.setSilent(true);
    }
    const SimulatedProgrammer& sim() const { return sim_; }

    // One round: what is due goes either way, then the wait for the next thing to do; false
    // once a termination signal has come.
    bool round(int sig_fd) {
        deliver();
        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = pollfd{sig_fd, POLLIN, 0};
        const nfds_t master_at = pty_.master() >= 0 ? n : 99;
        if (pty_.master() >= 0) {
            const short in_events = line_in_.size() < kReadAhead ? POLLIN : 0;
            fds[n++] =
                pollfd{pty_.master(),
                       static_cast<short>(in_events | (pending_out_.empty() ? 0 : POLLOUT)), 0};
        }
        const nfds_t ctl_at = fifo_.read_end.open() ? n : 99;
        if (fifo_.read_end.open()) fds[n++] = pollfd{fifo_.read_end.get(), POLLIN, 0};
        if (::poll(fds, n, timeoutMs()) < 0 && errno != EINTR) failWithErrno("poll");

        if (fds[0].revents & POLLIN) return false;
        if (master_at != 99 && (fds[master_at].revents & POLLIN)) readLine();
        if (ctl_at != 99 && (fds[ctl_at].revents & POLLIN)) readControl();
        return true;
    }

private:
    // Only a little of the PC's bytes is read ahead, so that the pty's buffer fills and holds
    // up the writer as a line at the rate would.
    static constexpr std::size_t kReadAhead = 256;

    // The programmer is told of a new rate on the PC side before bytes go either way.
    void followPcRate() {
        const int b = pty_.pcBaud();
        if (b == pc_baud_) return;
        pc_baud_ = b;
        sim_.pcLineSettings(b, now());
    }
    // What the programmer sends out to the pty (lost while the line is down), and the PC's
    // bytes that have arrived by now in to the programmer.
    void deliver() {
        if (pty_.master() >= 0) {
            followPcRate();
            pending_out_ += sim_.transmit(now());
            if (!pending_out_.empty()) {
                const ssize_t n = ::write(pty_.master(), pending_out_.data(), pending_out_.size());
                if (n > 0) pending_out_.erase(0, static_cast<std::size_t>(n));
            }
        } else {
            pending_out_.clear();
            sim_.transmit(now());
        }
        TimePoint arrived{};
        const std::string in = line_in_.take(now(), arrived);
        if (!in.empty()) sim_.receive(in, arrived);
    }
    // Until the next byte is due either way; at most 200 ms, as the PC side may still change
    // its rate and is looked at now and then.
    int timeoutMs() {
        int timeout_ms = -1;
        std::optional<TimePoint> next = sim_.nextByteTime();
        if (const auto next_in = line_in_.nextArrival(); next_in && (!next || *next_in < *next))
            next = next_in;
        if (next) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(*next - now()).count();
            timeout_ms = static_cast<int>(std::clamp<long long>(wait + 1, 0, 60'000));
        }
        if (timeout_ms < 0 || timeout_ms > 200) timeout_ms = 200;
        return timeout_ms;
    }
    void readLine() {
        char buf[kReadAhead];
        const ssize_t got = ::read(pty_.master(), buf, sizeof buf);
        if (got <= 0) return;
        followPcRate();
        line_in_.add(std::string_view(buf, static_cast<std::size_t>(got)), now(), sim_.baud(),
                     sim_.pacing());
    }
    void readControl() {
        char buf[1024];
        const ssize_t got = ::read(fifo_.read_end.get(), buf, sizeof buf);
        if (got <= 0) return;
        const unsigned line_before = pty_.openings();
        for (const ControlNote& note :
             control_.take(std::string_view(buf, static_cast<std::size_t>(got)), now())) {
            if (note.refusal) std::fprintf(stderr, "%s\n", refusalLine(note).c_str());
            if (log_ >= 0) writeAllBytes(log_, logEntry(note) + "\n");
        }
        // What was on its way when the line went down is lost with it: bytes the PC wrote
        // before a hang-up never reach the programmer on the line put back (the program that
        // wrote them may be gone, and another one may be talking now), nor does a reply to
        // that program go out there.
        if (pty_.master() < 0 || pty_.openings() != line_before) {
            line_in_ = LineInput();
            pending_out_.clear();
        }
    }

    Pty& pty_;
    const int log_;
    const ControlFifo& fifo_;
    SimulatedProgrammer sim_;
    ControlReader control_;
    int pc_baud_ = 0;
    std::string pending_out_;  // taken from the programmer, not yet written to the pty
    LineInput line_in_;        // the PC's bytes on their way
};

}  // namespace

int runOnPty(const SimOptions& opt) {
    const UniqueFd sig_fd = takeTerminationSignals();
    ::signal(SIGPIPE, SIG_IGN);

    // Declared in the order they are made; each is undone by its destructor, the link first.
    Pty pty(opt.link);
    pty.open();
    const UniqueFd log = openLog(opt.log);
    ControlFifo fifo;
    if (!opt.control.empty()) fifo = makeControlFifo(opt.control);
    PtyRun run(opt, pty, log.get(), fifo);

    pty.link();
    std::printf("sim743: %s at %s, %d baud\n", pty.slaveName().c_str(), opt.link.c_str(),
                run.sim().baud());
    std::fflush(stdout);
    while (run.round(sig_fd.get())) {
    }
    return 0;
}

}  // namespace orbi
