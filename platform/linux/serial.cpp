#include "platform/linux/serial.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/linux/signals.h"
#include "platform/linux/unique_fd.h"

namespace orbi {

LinuxSerialPort::LinuxSerialPort(SerialDevices devices) : devices_(std::move(devices)) {}

LinuxSerialPort::~LinuxSerialPort() { close(); }

namespace {

std::string portKey(const std::string& name) {
    std::string k;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c)))
            k.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (!k.empty() && k.back() == ':') k.pop_back();
    return k;
}

speed_t speedOf(int baud) {
    switch (baud) {
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    default: return B0;
    }
}

std::string errnoText(int err) { return std::strerror(err); }

// The terminal device behind `fd`: for /dev/tty the terminal it stands for, not /dev/tty.
std::optional<dev_t> terminalDevice(int fd) {
    unsigned int dev = 0;
    if (::ioctl(fd, TIOCGDEV, &dev) == 0) return static_cast<dev_t>(dev);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return st.st_rdev;
    return std::nullopt;
}

// The name of the terminal the program runs on when `fd` is that terminal (the same device
// as its standard input, output or error); nullopt otherwise.
std::optional<std::string> ownTerminal(int fd) {
    const auto dev = terminalDevice(fd);
    if (!dev) return std::nullopt;
    for (int own : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (!::isatty(own) || terminalDevice(own) != dev) continue;
        const char* name = ::ttyname(own);
        return name ? std::string(name) : std::string("standard input");
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LinuxSerialPort::devicePath(const std::string& name) const {
    const std::string k = portKey(name);
    if (k == "COM1") return devices_.com1;
    if (k == "COM2") return devices_.com2;
    return std::nullopt;
}

void LinuxSerialPort::fail(Failure kind, const std::string& what) const {
    throw PlatformError(kind, what, FailureSite::SerialPort);
}

void LinuxSerialPort::ioFailure(int err, const char* what) const {
    fail(serialFailureFromErrno(err), std::string(what) + " " + device_ + ": " + errnoText(err));
}

std::string LinuxSerialPort::namingAdvice(const std::string& name, const char* advice) const {
    const std::string& naming =
        portKey(name) == "COM1" ? devices_.com1_naming : devices_.com2_naming;
    if (naming.empty()) return "";
    return std::string("; ") + advice + " " + naming;
}

void LinuxSerialPort::failMissing(const std::string& name, const std::string& path) const {
    fail(Failure::SerialUnavailable, "serial device " + path + " for " + portKey(name) +
                                         " does not exist" +
                                         namingAdvice(name, "name the device to use with"));
}

void LinuxSerialPort::checkPresent(const std::string& name) const {
    const auto path = devicePath(name);
    if (!path)
        fail(Failure::SerialUnavailable, "\"" + name + "\" is not a serial port (COM1 or COM2)");
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 && errno == ENOENT) failMissing(name, *path);
}

void LinuxSerialPort::open(const std::string& name, const std::string& options) {
    const PortOptions o = parsePortOptions(options);
    const auto path = devicePath(name);
    if (!path) {
        close();
        fail(Failure::SerialUnavailable, "\"" + name + "\" is not a serial port (COM1 or COM2)");
    }
    if (fd_ >= 0 && *path == device_) {
        apply(o);
        return;
    }
    close();

    // Held by `owner` until every check has passed, so each refusal below closes it.
    UniqueFd owner(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int fd = owner.get();
    if (!owner.open()) {
        const int err = errno;
        std::string msg;
        if (err == ENOENT) {
            failMissing(name, *path);
        } else if (err == EACCES || err == EPERM) {
            msg = "no permission to open serial device " + *path;
            struct stat st {};
            if (::stat(path->c_str(), &st) == 0) {
                const group* g = ::getgrgid(st.st_gid);
                const std::string gname = g ? g->gr_name : std::to_string(st.st_gid);
                msg += ": the operator must be a member of its group " + gname;
            }
        } else if (err == EBUSY) {
            msg = "another program is using " + *path + " (it holds the device exclusively)";
        } else {
            msg = "cannot open serial device " + *path + ": " + errnoText(err);
        }
        fail(Failure::SerialUnavailable, msg);
    }
    if (!::isatty(fd)) {
        fail(Failure::SerialUnavailable,
             *path + " is not a serial device (not a terminal)" +
                 namingAdvice(name,
                              ("name the device to use for " + portKey(name) + " with").c_str()));
    }
    // Taken as the line, the terminal would get the programmer's commands and, at the end,
    // the settings the program itself had given it.
    if (const auto own = ownTerminal(fd)) {
        fail(Failure::SerialUnavailable,
             *path + " is the terminal this program runs on (" + *own + "), not a serial line" +
                 namingAdvice(name, "name the device of the programmer's line with"));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK)
            fail(Failure::SerialUnavailable, "another program is using " + *path);
        fail(Failure::SerialUnavailable,
             "cannot lock serial device " + *path + ": " + errnoText(err));
    }
    // flock keeps out only the programs that ask for it; in exclusive mode any further open
    // of the device fails with EBUSY (but for root's), so no other program can take a reply.
    ::ioctl(fd, TIOCEXCL);
    termios original{};
    if (::tcgetattr(fd, &original) != 0) {
        const int err = errno;
        fail(Failure::SerialUnavailable,
             "cannot read the settings of " + *path + ": " + errnoText(err));
    }
    fd_ = owner.release();
    device_ = *path;
    original_ = original;
    try {
        apply(o);
    } catch (...) {
        close();
        throw;
    }
}

// Stages the new settings from the device's original ones and applies them in one call; a
// failure leaves the device as it was. Parity and data bits are not read back: a
// pseudo-terminal keeps 8 bits without parity whatever it is asked.
void LinuxSerialPort::apply(const PortOptions& o) {
    termios t = original_;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (o.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (o.parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (o.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_cflag |= CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t s = speedOf(o.baud);
    if (s == B0) fail(Failure::SerialUnavailable, "unsupported rate " + std::to_string(o.baud));
    ::cfsetispeed(&t, s);
    ::cfsetospeed(&t, s);
    // Output still queued goes out at the old rate first.
    while (::tcsetattr(fd_, TCSADRAIN, &t) != 0) {
        if (errno != EINTR) ioFailure(errno, "cannot set up");
        if (int sig = pendingTerminationSignal()) throw TerminationRequested{sig};
    }
    baud_ = o.baud;
}

void LinuxSerialPort::close() {
    if (fd_ < 0) return;
    // After what was written has gone out at the rate in force: a setup record that moves the
    // programmer to another rate must leave whole before the port is opened at the new one.
    ::tcsetattr(fd_, TCSADRAIN, &original_);  // failures ignored: the line may be gone
    ::ioctl(fd_, TIOCNXCL);                   // the mode outlives this descriptor otherwise
    ::close(fd_);                             // releases the lock too
    fd_ = -1;
    device_.clear();
}

std::size_t LinuxSerialPort::available() {
    if (fd_ < 0) fail(Failure::SerialIoError, "the serial port is not open");
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) ioFailure(errno, "cannot count the bytes waiting in");
    if (n > 0) return static_cast<std::size_t>(n);
    hungUpCheck();
    return 0;
}

// Tells a line whose far end went away from a quiet one (a hung-up tty also reports POLLIN).
void LinuxSerialPort::hungUpCheck() const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        fail(Failure::SerialIoError, "serial device " + device_ + ": the far end hung up");
}

std::string LinuxSerialPort::read(std::size_t max) {
    if (fd_ < 0) fail(Failure::SerialIoError, "the serial port is not open");
    std::string out(std::min<std::size_t>(max, 1 << 16), '\0');
    if (out.empty()) return out;
    for (;;) {
        const ssize_t n = ::read(fd_, out.data(), out.size());
        if (n > 0) {
            out.resize(static_cast<std::size_t>(n));
            return out;
        }
        // With VMIN and VTIME 0 a tty reads 0 bytes when none wait; a hung-up one too.
        if (n == 0) {
            hungUpCheck();
            return {};
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return {};
        ioFailure(errno, "cannot read from");
    }
}

void LinuxSerialPort::write(std::string_view bytes) {
    if (fd_ < 0) fail(Failure::SerialIoError, "the serial port is not open");
    // A line that takes no byte for this long is stuck: long enough for the kernel to send
    // half a kilobyte at the open rate.
    const auto stall = std::chrono::milliseconds(
        std::max<long long>(5000, 2LL * 512 * 10 * 1000 / std::max(baud_, 1)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) ioFailure(errno, "cannot write to");
        pollfd p{fd_, POLLOUT, 0};
        const int r = pollOrTerminate(&p, 1, stall);
        if (r < 0) ioFailure(errno, "cannot wait for");
        if (r == 0)
            fail(Failure::SerialTimeout, "serial device " + device_ + " takes no more output");
        if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLOUT))
            fail(Failure::SerialIoError, "serial device " + device_ + ": the far end hung up");
    }
}

std::size_t LinuxSerialPort::outputQueued() {
    if (fd_ < 0) fail(Failure::SerialIoError, "the serial port is not open");
    int n = 0;
    if (::ioctl(fd_, TIOCOUTQ, &n) != 0) ioFailure(errno, "cannot count the bytes queued for");
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool LinuxSerialPort::waitReadable(Duration timeout) {
    if (fd_ < 0) fail(Failure::SerialIoError, "the serial port is not open");
    const auto ms = timeout.count() < 0 ? std::chrono::milliseconds(-1)
                                        : std::chrono::ceil<std::chrono::milliseconds>(timeout);
    pollfd p{fd_, POLLIN, 0};
    const int r = pollOrTerminate(&p, 1, ms);
    if (r < 0) ioFailure(errno, "cannot wait for");
    if (r == 0) return false;
    return available() > 0;
}

}  // namespace orbi
