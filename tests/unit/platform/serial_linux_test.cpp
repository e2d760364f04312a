/*
 * Runs the Linux serial port against a pseudo-terminal: the port opens the slave by its path as if
 * it were a serial device, while the test reads, writes and inspects settings through the master.
 * The fixture makes a new pair for each of its tests, so settings, locks and waiting bytes do not
 * carry over. The tests follow the port through opening, transfer, reopening, closing and hang-up,
 * and check the kind of failure and often its exact message. Others cover exclusive use of the
 * device, descriptors left after a refusal, and a wait ended by a termination signal.
 */
#include "platform/linux/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/linux/signals.h"
#include "tests/unit/support/failures.h"

namespace orbi {
namespace {

using std::chrono::milliseconds;
using test::failureOf;

// A pseudo-terminal whose slave plays the serial device; the test holds the master.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
    termios before{};
    // Sets the slave to raw mode at 2400 baud and records those settings in `before`. No test
    // opens the port at 2400, so finding that rate again after a close shows that the old settings
    // were put back.
    Pty() {
        char name[128];
        termios t{};
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL;
        ::cfsetispeed(&t, B2400);
        ::cfsetospeed(&t, B2400);
        // On failure both descriptors stay -1; a constructor cannot make a fatal assertion, so
        // SetUp checks the master instead.
        if (::openpty(&master, &slave, name, &t, nullptr) != 0) return;
        path = name;
        ::tcgetattr(slave, &before);
        // The test keeps no slave open: the port under test opens its own.
        ::close(slave);
        slave = -1;
    }
    ~Pty() {
        // The hang-up test closes the master itself and sets it to -1, which keeps it from being
        // closed twice here.
        if (master >= 0) ::close(master);
    }
    // On Linux, tcgetattr on the master reports the settings of the slave, so the port's changes
    // can be seen without opening the device a second time.
    termios masterView() const {
        termios t{};
        ::tcgetattr(master, &t);
        return t;
    }
    // Collects until at least `want` bytes are in. Each wait is limited to 2 seconds, so missing
    // output gives a short string and a failed comparison, not a hang. The last read can bring
    // more than was asked for.
    std::string readMaster(std::size_t want) const {
        std::string out;
        while (out.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            char buf[256];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
};

struct LinuxSerial : ::testing::Test {
    Pty pty;
    SerialDevices devices() const { return SerialDevices{pty.path, "/nonexistent/orbi-com2"}; }
    void SetUp() override { ASSERT_GE(pty.master, 0) << "openpty failed"; }
};

TEST_F(LinuxSerial, RateFromOptionTextSeenOnTheMaster) {
    LinuxSerialPort port(devices());
    struct Case {
        const char* options;
        speed_t speed;
    };
    const Case cases[] = {{"9600,N,8,,CS,DS", B9600},
                          {"110,N,8,,CS,DS", B110},
                          {"1200,N,8,,CS,DS", B1200},
                          {"4800,N,8,,CS,DS", B4800}};
    for (const Case& c : cases) {
        // The port is not closed between cases, so from the second case on this also checks that
        // opening an open port applies the new rate.
        port.open("com1:", c.options);
        const termios t = pty.masterView();
        EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.options;
        EXPECT_EQ(::cfgetispeed(&t), c.speed) << c.options;
        // Whatever the rate, the line must carry bytes unchanged: no flow control by RTS/CTS or
        // XON/XOFF, no line editing and no echo. CLOCAL makes the driver ignore the modem control
        // lines.
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << c.options;
        EXPECT_NE(t.c_cflag & CLOCAL, 0u) << c.options;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u) << c.options;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << c.options;
    }
}

TEST_F(LinuxSerial, BytesBothWays) {
    LinuxSerialPort port(devices());
    port.open("COM1", "9600,N,8,,CS,DS");
    port.write("V\r");
    EXPECT_EQ(pty.readMaster(2), "V\r");
    EXPECT_FALSE(port.waitReadable(milliseconds(20)));
    ASSERT_EQ(::write(pty.master, "743>\r\n", 6), 6);
    ASSERT_TRUE(port.waitReadable(milliseconds(2000)));
    std::string got;
    // The six bytes may arrive in several pieces, so reading goes on until all are there or a wait
    // runs out.
    while (got.size() < 6 && port.waitReadable(milliseconds(2000)))
        got += port.read(port.available());
    EXPECT_EQ(got, "743>\r\n");
    EXPECT_EQ(port.available(), 0u);
    // With nothing waiting, read returns an empty string at once; it does not block for the ten
    // bytes or throw.
    EXPECT_EQ(port.read(10), "");
}

// A write returns once the kernel has taken the bytes, long before a line at the rate could
// have carried them, and a pseudo-terminal counts none of them as queued: the console paces a
// stream by the rate itself (link/exchange.h, waitForLine).
TEST_F(LinuxSerial, APseudoTerminalTakesKilobytesAtOnceAndReportsNoneQueued) {
    LinuxSerialPort port(devices());
    port.open("COM1:", "110,N,8,,CS,DS");
    const auto start = std::chrono::steady_clock::now();
    port.write(std::string(4096, 'U'));
    // At ten bits a character (start, eight data, stop), 4096 characters are 40960 bits, and 40960
    // / 110 is about 372 seconds. A limit of 5 seconds therefore separates the two behaviours even
    // on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "4096 characters take 372 s at 110 baud";
    EXPECT_EQ(port.outputQueued(), 0u);
    // The master is read only now, so the kernel held all 4096 bytes while nobody was taking them.
    EXPECT_EQ(pty.readMaster(4096).size(), 4096u);
}

TEST_F(LinuxSerial, ReopeningTheSameDeviceKeepsWaitingBytes) {
    LinuxSerialPort port(devices());
    port.open("COM1:", "9600,N,8,,CS,DS");
    ASSERT_EQ(::write(pty.master, "ab", 2), 2);
    ASSERT_TRUE(port.waitReadable(milliseconds(2000)));
    // Opened again without a close: the new rate takes effect, but the two bytes already received
    // must not be flushed.
    port.open("COM1:", "1200,N,8,,CS,DS");
    const termios t = pty.masterView();
    EXPECT_EQ(::cfgetospeed(&t), B1200);
    std::string got;
    while (got.size() < 2 && port.waitReadable(milliseconds(2000))) got += port.read(10);
    EXPECT_EQ(got, "ab");
}

TEST_F(LinuxSerial, SecondOpenerIsToldAnotherProgramUsesTheDevice) {
    LinuxSerialPort first(devices());
    first.open("COM1:", "9600,N,8,,CS,DS");
    LinuxSerialPort second(devices());
    std::string message;
    EXPECT_EQ(failureOf([&] { second.open("COM1:", "9600,N,8,,CS,DS"); }, &message),
              Failure::SerialUnavailable);
    EXPECT_EQ(message, "another program is using " + pty.path);
    // The refused port must not count itself open, and once the first port is closed the same
    // object can open the device.
    EXPECT_FALSE(second.isOpen());
    first.close();
    EXPECT_NO_THROW(second.open("COM1:", "9600,N,8,,CS,DS"));
}

TEST_F(LinuxSerial, OriginalSettingsRestoredOnClose) {
    {
        LinuxSerialPort port(devices());
        port.open("COM1:", "9600,N,8,,CS,DS");
        // The cast binds the returned temporary to a const reference, which allows its address to
        // be taken; it lives until the end of the full expression, long enough for cfgetospeed.
        EXPECT_EQ(::cfgetospeed(&static_cast<const termios&>(pty.masterView())), B9600);
        port.close();
        const termios t = pty.masterView();
        EXPECT_EQ(::cfgetospeed(&t), B2400);
        port.open("COM1:", "300,N,8,,CS,DS");
    }  // the destructor closes too
    const termios t = pty.masterView();
    EXPECT_EQ(::cfgetospeed(&t), B2400);
    EXPECT_EQ(t.c_lflag, pty.before.c_lflag);
    EXPECT_EQ(t.c_iflag, pty.before.c_iflag);
}

TEST_F(LinuxSerial, HangUpIsAnInputOutputError) {
    LinuxSerialPort port(devices());
    port.open("COM1:", "9600,N,8,,CS,DS");
    ::close(pty.master);
    // Marks the descriptor as closed for the destructor, which could otherwise close an unrelated
    // descriptor that had been given the same number.
    pty.master = -1;
    // Closing the master hangs up the slave. Each call must then throw, so that a lost line is not
    // mistaken for a quiet one: no time-out from waitReadable, no 0 from available, no empty
    // string from read.
    EXPECT_EQ(failureOf([&] { port.waitReadable(milliseconds(2000)); }), Failure::SerialIoError);
    EXPECT_EQ(failureOf([&] { port.available(); }), Failure::SerialIoError);
    EXPECT_EQ(failureOf([&] { port.read(10); }), Failure::SerialIoError);
    EXPECT_EQ(failureOf([&] { port.write("V\r"); }), Failure::SerialIoError);
}

TEST_F(LinuxSerial, UnavailableDevicesSayWhatToDo) {
    SerialDevices named = devices();
    named.com1_naming = "--port (or ORBI_COM1)";
    named.com2_naming = "--alt-port (or ORBI_COM2)";
    LinuxSerialPort port(named);
    std::string message;
    EXPECT_EQ(failureOf([&] { port.open("COM2:", "9600,N,8,,CS,DS"); }, &message),
              Failure::SerialUnavailable);
    EXPECT_NE(message.find("/nonexistent/orbi-com2"), std::string::npos) << message;
    EXPECT_NE(message.find("ORBI_COM2"), std::string::npos) << message;

    // A name without a device behind it fails in the same way as a device that cannot be opened.
    EXPECT_EQ(failureOf([&] { port.open("COM3:", "9600,N,8,,CS,DS"); }),
              Failure::SerialUnavailable);

    // /dev/null exists and can be opened, so this refusal comes from the check for a terminal and
    // not from the open itself.
    LinuxSerialPort not_tty(SerialDevices{"/dev/null", "/dev/null", named.com1_naming, ""});
    EXPECT_EQ(failureOf([&] { not_tty.open("COM1:", "9600,N,8,,CS,DS"); }, &message),
              Failure::SerialUnavailable);
    EXPECT_NE(message.find("not a serial device"), std::string::npos) << message;
    EXPECT_NE(message.find("ORBI_COM1"), std::string::npos) << message;
}

TEST_F(LinuxSerial, NoPermissionNamesTheDeviceGroup) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens any device";
    // With mode 0 even the owner of the device is refused, which is why the test means nothing for
    // root, whom permission bits do not stop.
    ASSERT_EQ(::chmod(pty.path.c_str(), 0), 0);
    LinuxSerialPort port(devices());
    std::string message;
    EXPECT_EQ(failureOf([&] { port.open("COM1:", "9600,N,8,,CS,DS"); }, &message),
              Failure::SerialUnavailable);
    EXPECT_NE(message.find(pty.path), std::string::npos) << message;
    EXPECT_NE(message.find("group"), std::string::npos) << message;
}

// The errno of an open of `path` by a program of a plain user (0 when it succeeded). Root
// passes the exclusive mode of a terminal, so as root the open is made by a child process
// that gives up root first.
int openAsPlainUser(const std::string& path) {
    if (::geteuid() != 0) {
        // O_NOCTTY keeps the terminal from becoming the controlling one of this process, and
        // O_NONBLOCK keeps the open from waiting for a carrier.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return errno;
        ::close(fd);
        return 0;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        // The group is given up first, because after setuid the process no longer has the right to
        // change it. The child leaves by _exit so that it does not run the test program's exit
        // handlers or flush its copied buffers. Its exit status carries errno, which fits in the
        // eight bits available (EBUSY is 16); 255 means root could not be given up.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(255);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd < 0 ? errno : 0);
    }
    int status = 0;
    // -1 stands for no answer: the fork or the wait failed, or the child did not exit normally. It
    // equals neither 0 nor an errno, so the callers' comparisons fail.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(LinuxSerial, OtherProgramsCannotOpenThePortWhileItIsOpen) {
    // Any user may open the device, so only the exclusive mode keeps one out.
    ASSERT_EQ(::chmod(pty.path.c_str(), 0666), 0);
    // Shows that the device can be opened beforehand, so the EBUSY below can only come from the
    // port holding it.
    ASSERT_EQ(openAsPlainUser(pty.path), 0);
    LinuxSerialPort port(devices());
    port.open("COM1:", "9600,N,8,,CS,DS");
    EXPECT_EQ(openAsPlainUser(pty.path), EBUSY);
    if (::geteuid() == 0) {
        // Root's open passes; through it the mode can be read.
        const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        int exclusive = 0;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_NE(exclusive, 0);
        ::close(fd);
    }
    port.close();
    EXPECT_EQ(openAsPlainUser(pty.path), 0) << "the exclusive mode outlived the port";
}

// The descriptors this process holds.
std::size_t openDescriptors() {
    std::size_t n = 0;
    // The iterator holds a descriptor of its own on the directory while it counts, so the result
    // is one too high. That happens at every call and cancels out when two counts are compared.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Every refusal after the device was opened closes it again.
TEST_F(LinuxSerial, ARefusedOpenLeavesNoDescriptorOpen) {
    LinuxSerialPort first(devices());
    // This port stays open through the loop, since the second case needs the device to be held.
    first.open("COM1:", "9600,N,8,,CS,DS");
    struct Refusal {
        const char* what;
        SerialDevices devices;
    };
    const Refusal refusals[] = {
        {"not a terminal", SerialDevices{"/dev/null", "/dev/null"}},
        {"held by another port", devices()},  // as root past the exclusive mode, then locked
    };
    for (const Refusal& r : refusals) {
        // Counted after the first port has opened and before the refused one tries, so only the
        // refused open can change the number.
        const std::size_t before = openDescriptors();
        LinuxSerialPort port(r.devices);
        EXPECT_EQ(failureOf([&] { port.open("COM1:", "9600,N,8,,CS,DS"); }),
                  Failure::SerialUnavailable)
            << r.what;
        // The refused port is still alive here, so its destructor cannot have done the closing:
        // the failed open must have done it.
        EXPECT_EQ(openDescriptors(), before) << r.what;
    }
}

TEST(SerialDevicesTest, TheDosNamesMapToTheirDevices) {
    // The port is never opened, so these devices need not exist; the lookup only maps names. Case
    // and the final colon make no difference, and an unknown name gives nullopt.
    const LinuxSerialPort port(SerialDevices{"/dev/pts/77", "/dev/ttyS1"});
    EXPECT_EQ(port.devicePath("com1:"), "/dev/pts/77");
    EXPECT_EQ(port.devicePath("Com2"), "/dev/ttyS1");
    EXPECT_EQ(port.devicePath("LPT1:"), std::nullopt);
}

// The refusal of a device adds how to name another one only where the opener gave the way,
// and that of the port refused.
TEST(SerialDevicesTest, ARefusalNamesTheWayToAnotherDeviceAsGiven) {
    struct Case {
        const char* what;
        const char* port;
        SerialDevices devices;
        std::string says;
    };
    // In the case without a naming, COM2 still has one, yet the message for COM1 ends without
    // advice: the text for the other port must not be borrowed.
    const Case cases[] = {
        {"COM1 with its naming",
         "COM1:",
         {"/nonexistent/a", "/nonexistent/b", "-1 (or ONE)", "-2"},
         "serial device /nonexistent/a for COM1 does not exist; name the device to use with -1 (or "
         "ONE)"},
        {"COM2 with its naming",
         "COM2",
         {"/nonexistent/a", "/nonexistent/b", "-1", "-2 (or TWO)"},
         "serial device /nonexistent/b for COM2 does not exist; name the device to use with -2 (or "
         "TWO)"},
        {"without a naming",
         "COM1",
         {"/nonexistent/a", "/nonexistent/b", "", "-2"},
         "serial device /nonexistent/a for COM1 does not exist"},
        {"a device that is no terminal",
         "COM2",
         {"/dev/null", "/dev/null", "-1", "-2"},
         "/dev/null is not a serial device (not a terminal); name the device to use for COM2 "
         "with -2"},
    };
    for (const Case& c : cases) {
        LinuxSerialPort port(c.devices);
        std::string message;
        EXPECT_EQ(failureOf([&] { port.open(c.port, "9600,N,8,,CS,DS"); }, &message),
                  Failure::SerialUnavailable)
            << c.what;
        // The whole message is compared, so advice added where none was given would fail the case,
        // as would the naming of the wrong port.
        EXPECT_EQ(message, c.says) << c.what;
    }
}

TEST_F(LinuxSerial, TerminationSignalEndsAWait) {
    LinuxSerialPort port(devices());
    port.open("COM1:", "9600,N,8,,CS,DS");
    // Must exist before the sender thread starts; with no handling in place, SIGTERM would take
    // its default action and end the test program.
    TerminationSignals signals;
    // The signal comes from another thread while the wait blocks; the wait is far longer
    // than the test may take, so only the signal can end it.
    std::thread sender([] {
        // The pause gives the main thread time to enter the wait, so that the signal interrupts a
        // wait already blocking.
        std::this_thread::sleep_for(milliseconds(50));
        ::kill(::getpid(), SIGTERM);
    });
    try {
        port.waitReadable(std::chrono::seconds(30));
        ADD_FAILURE() << "the wait ended without the signal";
    } catch (const TerminationRequested& t) {
        EXPECT_EQ(t.signal_number, SIGTERM);
    }
    // Reached both after a normal return and after the expected exception, since destroying a
    // thread that was not joined ends the program. No second signal is sent for the wait below, so
    // the request has to remain in force after it was first thrown.
    sender.join();
    // A signal that came before the wait ends it too.
    EXPECT_THROW(port.waitReadable(std::chrono::seconds(30)), TerminationRequested);
}

}  // namespace
}  // namespace orbi
