// The program sim743 on its pseudo-terminal: a port opened with termios at the link path
// exchanges lines with it; at another rate it gets no answer; the control FIFO and the log
// work while it runs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/version.h"
#include "simulator/programmer.h"

// Runs the built binary as a child process and checks it from outside, through its serial link,
// control FIFO, log file, standard streams and exit status. Each test makes its own Sim743, which
// creates a scratch folder and starts the child there. Tests that talk over the line first wait
// for linked(), then open a Port, set a rate and call exchange(). The line, the FIFO and the log
// are separate channels with no common ordering, so tests wait for a log note before relying on a
// control command. Tests of refused starts wait for exitStatus() and then look at what was printed
// and what is left in the folder.
extern char** environ;

namespace orbi::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The default is relative, so without ORBI_BIN_DIR the tests must run from the folder that holds
// build/bin.
std::string binDir() {
    const char* d = std::getenv("ORBI_BIN_DIR");
    return d ? d : "build/bin";
}

class Sim743 {
public:
    // `extra` follows the link, log and control options (a later option wins); "{dir}" in it
    // stands for the scratch folder. `prepare` is called with that folder before the start.
    explicit Sim743(std::vector<std::string> extra = {},
                    const std::function<void(const fs::path&)>& prepare = {}) {
        char tmpl[] = "/tmp/sim743testXXXXXX";
        dir_ = mkdtemp(tmpl);
        if (prepare) prepare(dir_);
        std::vector<std::string> args = {
            binDir() + "/sim743", "--link",      link(),     "--log", logPath(),
            "--control",          controlPath(), "--no-pace"};
        for (std::string a : extra) {
            if (const auto at = a.find("{dir}"); at != std::string::npos)
                a.replace(at, 5, dir_.string());
            args.push_back(a);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errorsPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Sim743() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        fs::remove_all(dir_);
    }
    std::string link() const { return (dir_ / "COM1").string(); }
    std::string logPath() const { return (dir_ / "line.log").string(); }
    std::string controlPath() const { return (dir_ / "control").string(); }
    std::string errorsPath() const { return (dir_ / "stderr").string(); }
    std::string outputPath() const { return (dir_ / "stdout").string(); }
    const fs::path& dir() const { return dir_; }
    bool started() const { return pid_ > 0; }

    // Waits (sleeping) until `ready` holds or the deadline passes.
    template <class F>
    static bool waitFor(F ready, std::chrono::milliseconds deadline = 15s) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    bool linked() const {
        return waitFor([&] {
            struct stat st {};
            return ::lstat(link().c_str(), &st) == 0 && fs::exists(controlPath());
        });
    }
    std::string log() const { return contents(logPath()); }
    // What the program wrote on its standard error.
    std::string errors() const { return contents(errorsPath()); }
    // What it wrote on its standard output.
    std::string output() const { return contents(outputPath()); }
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void control(const std::string& line) const {
        const int fd = ::open(controlPath().c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string l = line + "\n";
        ASSERT_EQ(::write(fd, l.data(), l.size()), static_cast<ssize_t>(l.size()));
        ::close(fd);
    }
    // A control line sent, and the programmer's note that it took it.
    bool controlled(const std::string& line) const {
        control(line);
        return waitFor(
            [&] { return log().find("# control: " + line + "\n") != std::string::npos; });
    }
    int stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    // The exit status once the program has ended by itself; nullopt when it still runs after
    // `deadline` (the destructor then stops it).
    std::optional<int> exitStatus(std::chrono::milliseconds deadline = 15s) {
        int status = 0;
        if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, deadline))
            return std::nullopt;
        pid_ = -1;
        if (!WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
};

// A serial port as a program opens it: the link path, no controlling terminal, raw, a rate.
class Port {
public:
    explicit Port(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
    ~Port() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void setRate(speed_t speed) {
        termios t{};
        ASSERT_EQ(::tcgetattr(fd_, &t), 0);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &t), 0);
    }
    // Writes `line` and CR, then reads until the reply ends with ">" CR LF, "?" CR LF or
    // "F" CR LF, or `deadline` passes.
    std::string exchange(const std::string& line, std::chrono::milliseconds deadline = 10s) {
        const std::string l = line + "\r";
        if (::write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
            return "write failed";
        std::string got;
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return got;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return got;
            got.append(buf, static_cast<std::size_t>(n));
            if (got.size() >= 3) {
                const std::string tail = got.substr(got.size() - 3);
                if (tail == ">\r\n" || tail == "?\r\n" || tail == "F\r\n") return got;
            }
        }
    }

private:
    int fd_;
};

TEST(SimProgram, AnswersOnItsPtyAtItsRateOnly) {
    Sim743 sim;
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.linked());
    Port port(sim.link());
    ASSERT_TRUE(port.ok());
    port.setRate(B9600);
    EXPECT_EQ(port.exchange("H"), ">\r\n");
    EXPECT_EQ(port.exchange("G"), "2140>\r\n");
    port.setRate(B4800);
    EXPECT_EQ(port.exchange("H", 800ms), "") << "no answer at another rate";
    port.setRate(B9600);
    EXPECT_EQ(port.exchange("u"), "0F>\r\n");
    EXPECT_TRUE(Sim743::waitFor([&] { return sim.log().find("< 0F>\\r\\n") != std::string::npos; }))
        << sim.log();
    const std::string log = sim.log();
    EXPECT_NE(log.find("> H\n< >\\r\\n\n"), std::string::npos) << log;
    EXPECT_NE(log.find("# reply lost: PC line at 4800 baud"), std::string::npos) << log;
}

TEST(SimProgram, ControlChannelAndCleanEnd) {
    Sim743 sim({"--baud", "2400", "--socket", "1=110C:data"});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.linked());
    Port port(sim.link());
    ASSERT_TRUE(port.ok());
    port.setRate(B2400);
    EXPECT_EQ(port.exchange("1="), ">\r\n");
    ASSERT_TRUE(sim.controlled("fail-next 00000800")) << sim.log();
    EXPECT_EQ(port.exchange("H"), "F\r\n");
    EXPECT_EQ(port.exchange("F"), "00000800>\r\n");
    EXPECT_EQ(port.exchange("B"), "F\r\n") << "socket 1 holds the sample content";
    ASSERT_TRUE(sim.controlled("socket 1 110C blank")) << sim.log();
    EXPECT_EQ(port.exchange("B"), "01 8000 >\r\n");
    const int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st {};
    EXPECT_NE(::lstat(sim.link().c_str(), &st), 0) << "the link is removed at exit";
}

bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The RAM loaded from the control channel, read back through the line; the PC's bytes of a
// stream are taken as the line carries them.
TEST(SimProgram, RamPatternFromTheControlChannel) {
    Sim743 sim({"--baud", "2400"});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.linked());
    Port port(sim.link());
    ASSERT_TRUE(port.ok());
    port.setRate(B2400);
    ASSERT_TRUE(sim.controlled("ram pattern 5")) << sim.log();
    EXPECT_EQ(port.exchange("1A"), ">\r\n");
    EXPECT_EQ(port.exchange("00100<"), ">\r\n");
    EXPECT_EQ(port.exchange("0010;"), ">\r\n");
    std::string expected;
    for (std::uint32_t a = 0x100; a < 0x110; ++a)
        expected.push_back(static_cast<char>(ramPatternByte(a, 5)));
    EXPECT_EQ(port.exchange("O"), expected + ">\r\n");
    // A stream of 0x40 bytes is answered once its last byte has come.
    EXPECT_EQ(port.exchange("0040;"), ">\r\n");
    EXPECT_EQ(port.exchange("I", 300ms), "") << "no answer before the data";
    EXPECT_EQ(port.exchange(std::string(0x3F, 'z')), ">\r\n") << "the CR is the last byte";
    EXPECT_EQ(port.exchange("", 300ms), "") << "the CR that ends the stream";
    EXPECT_EQ(port.exchange("O"), std::string(0x40, 'z').replace(0x3F, 1, "\r") + ">\r\n");
}

// "dump" writes a socket's content into a file that appears whole; it replaces a regular
// file and leaves a link, and what it points at, alone.
TEST(SimProgram, DumpWritesTheSocketIntoAFile) {
    Sim743 sim({"--socket", "2=1108:blank"});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.linked());
    const std::string dump = (sim.dir() / "two.bin").string();
    { std::ofstream(dump) << "old"; }
    const std::string target = (sim.dir() / "target").string();
    { std::ofstream(target) << "kept"; }
    const std::string link = (sim.dir() / "link.bin").string();
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    sim.control("dump 2 " + dump);
    sim.control("dump 2 " + link);
    ASSERT_TRUE(Sim743::waitFor(
        [&] { return sim.log().find("# control: refused: dump 2 " + link) != std::string::npos; }));
    EXPECT_NE(sim.log().find("# control: dump 2 " + dump + "\n"), std::string::npos) << sim.log();
    EXPECT_EQ(Sim743::contents(dump), std::string(0x800, '\xFF'));
    EXPECT_NE(sim.errors().find("refused: cannot write " + link + ": not a regular file"),
              std::string::npos)
        << sim.errors();
    EXPECT_EQ(Sim743::contents(target), "kept");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(sim.dir())) ++entries;
    // COM1, the log, the FIFO, standard output and error, and the three files of the test.
    EXPECT_EQ(entries, 8u) << "no file of the writing is left beside the dump";
}

// Bytes a program wrote just before the line was hung up (it was killed in the middle of a
// line) are still on their way at the line's rate when the line is put back: they are lost
// with the old line and never reach the programmer as the start of the next program's line.
TEST(SimProgram, BytesOnTheirWayAreLostWithAHangUp) {
    Sim743 sim({"--baud", "300"});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.linked());
    ASSERT_TRUE(sim.controlled("pace on")) << sim.log();
    {
        Port old(sim.link());
        ASSERT_TRUE(old.ok());
        old.setRate(B300);
        // One write: the programmer takes "H" about 70 ms later, the rest takes two seconds.
        const std::string bytes = "H\r" + std::string(60, 'X');
        ASSERT_EQ(::write(old.fd(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(Sim743::waitFor([&] { return sim.log().find("> H\n") != std::string::npos; }))
            << sim.log();
        ASSERT_TRUE(sim.controlled("hangup")) << sim.log();
    }
    ASSERT_TRUE(sim.controlled("reconnect")) << sim.log();
    Port port(sim.link());
    ASSERT_TRUE(port.ok());
    port.setRate(B300);
    EXPECT_EQ(port.exchange("H"), ">\r\n") << sim.log();
    EXPECT_EQ(sim.log().find("XXXX"), std::string::npos) << sim.log();
}

TEST(SimProgram, RefusesABadCommandLineAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;        // 2: a command line it cannot take; 1: a failure of the run
        const char* says;  // on standard error
    };
    const Case cases[] = {
        {"think time beyond the clock",
         {"--think-ms", "9223372036854775"},
         2,
         "--think-ms takes a whole number from 0 to 60000"},
        {"think time of 20 digits", {"--think-ms", "99999999999999999999"}, 2, "--think-ms takes"},
        {"think time past its bound", {"--think-ms", "60001"}, 2, "--think-ms takes"},
        {"negative think time", {"--think-ms", "-1"}, 2, "--think-ms takes"},
        {"RAM size overflowing with K", {"--ram-size", "9999999999999999K"}, 2, "--ram-size takes"},
        {"RAM size below 1K", {"--ram-size", "1023"}, 2, "--ram-size takes"},
        {"RAM size above 1024K", {"--ram-size", "0x100001"}, 2, "--ram-size takes"},
        {"operation time past its bound", {"--op-us-per-kb", "1000001"}, 2, "--op-us-per-kb takes"},
        {"baud rate of 20 digits", {"--baud", "99999999999999999999"}, 2, "--baud takes one of"},
        {"baud rate not in the table", {"--baud", "19200"}, 2, "--baud takes one of"},
        {"socket mask beyond four sockets", {"--mask", "10"}, 2, "--mask takes"},
        {"socket mask not hexadecimal", {"--mask", "G"}, 2, "--mask takes"},
        {"setup record too short", {"--setup-record", "00"}, 2, "--setup-record takes 64"},
        {"socket 5", {"--socket", "5=110C"}, 2, "--socket takes"},
        {"unknown option after --link", {"--bogus"}, 2, "unknown option --bogus"},
        {"missing value", {"--think-ms"}, 2, "missing value for --think-ms"},
        {"FIFO in a missing folder",
         {"--control", "{dir}/none/control"},
         1,
         "cannot make the FIFO"},
        {"link in a missing folder", {"--link", "{dir}/none/COM1"}, 1, "cannot make the link"},
    };
    for (const Case& c : cases) {
        Sim743 sim(c.args);
        ASSERT_TRUE(sim.started()) << c.name;
        EXPECT_EQ(sim.exitStatus(), c.status) << c.name;
        EXPECT_NE(sim.errors().find(c.says), std::string::npos) << c.name << ": " << sim.errors();
        EXPECT_FALSE(present(sim.link())) << c.name << ": the link is left";
        EXPECT_FALSE(present(sim.controlPath())) << c.name << ": the FIFO is left";
        EXPECT_FALSE(present((sim.dir() / "none").string())) << c.name;
    }
}

// --help and --version answer on standard output and open nothing; a line refused beside
// them opens nothing either.
TEST(SimProgram, HelpAndVersionOpenNothing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;    // the start of standard output
        std::string errors;  // all of standard error
    };
    const std::string version = std::string("sim743 ") + kProjectVersion + "\n";
    const Case cases[] = {
        {{"--help"}, 0, "Usage: sim743 --link PATH [options]\n", ""},
        {{"--version"}, 0, version, ""},
        // What else the line holds is judged beside --version too.
        {{"--version", "--bogus"}, 2, "", "sim743: unknown option --bogus (see sim743 --help)\n"},
    };
    for (const Case& c : cases) {
        Sim743 sim(c.args);
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(sim.exitStatus(), c.status) << c.args.back();
        EXPECT_EQ(sim.output().rfind(c.says, 0), 0u) << sim.output();
        EXPECT_EQ(sim.errors(), c.errors);
        EXPECT_FALSE(present(sim.link())) << "no link";
        EXPECT_FALSE(present(sim.controlPath())) << "no FIFO";
        EXPECT_FALSE(present(sim.logPath())) << "no log";
    }
}

// The firmware version answered to "G" comes from --firmware, in either spelling.
TEST(SimProgram, AnswersTheFirmwareVersionItWasGiven) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--firmware", "2150"}, {"--firmware=2150"}}) {
        Sim743 sim(args);
        ASSERT_TRUE(sim.started());
        ASSERT_TRUE(sim.linked()) << sim.errors();
        Port port(sim.link());
        ASSERT_TRUE(port.ok());
        port.setRate(B9600);
        EXPECT_EQ(port.exchange("G"), "2150>\r\n") << args.front();
    }
}

TEST(SimProgram, LeavesAloneWhatItDidNotMake) {
    struct Case {
        const char* name;
        const char* in_the_way;
        const char* says;
    };
    const Case cases[] = {
        {"a file at the link path", "COM1", "cannot make the link"},
        {"a file at the FIFO path", "control", "cannot make the FIFO"},
    };
    for (const Case& c : cases) {
        Sim743 sim({},
                   [&](const fs::path& dir) { std::ofstream(dir / c.in_the_way) << "keep me"; });
        EXPECT_EQ(sim.exitStatus(), 1) << c.name;
        EXPECT_NE(sim.errors().find(c.says), std::string::npos) << c.name << ": " << sim.errors();
        EXPECT_EQ(Sim743::contents((sim.dir() / c.in_the_way).string()), "keep me") << c.name;
        fs::remove(sim.dir() / c.in_the_way);
        EXPECT_FALSE(present(sim.link())) << c.name;
        EXPECT_FALSE(present(sim.controlPath())) << c.name;
    }
}

TEST(SimProgram, TakesValuesAtTheirBounds) {
    Sim743 sim(
        {"--ram-size", "1024K", "--think-ms", "0", "--op-us-per-kb", "1000000", "--mask", "0"});
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.linked()) << sim.errors();
    Port port(sim.link());
    ASSERT_TRUE(port.ok());
    port.setRate(B9600);
    EXPECT_EQ(port.exchange("M"), "FFFFF>\r\n");
    EXPECT_EQ(port.exchange("u"), "00>\r\n");
}

TEST(SimProgram, RefusesBadControlCommandsAndGoesOn) {
    Sim743 sim;
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.linked());
    struct Case {
        std::string command;
        bool taken;
    };
    const Case cases[] = {
        {"think 99999999999999999999", false},
        {"think 60001", false},
        {"think -5", false},
        {"think", false},
        {"think 5 6", false},
        {"pieces on 99999999999999999999", false},
        {"pieces on x", false},
        {"baud 99999999999999999999", false},
        {"baud 1234", false},
        {"fail-next 0000080G", false},
        {"fail-next 800", false},
        {"fail-next 000000800", false},
        {"socket 5 110C blank", false},
        {"socket 1 110C", false},
        {"device ZZZZ", false},
        {"silent maybe", false},
        {"frobnicate", false},
        {"silent on" + std::string(1100, ' ') + "x", false},
        {"ram pattern 123456789", false},
        {"ram pattern G", false},
        {"ram pattern", false},
        {"ram fill 100", false},
        {"ram fill 5", false},
        {"ram clear 00", false},
        {"ram pattern 1F", true},
        {"ram fill A5", true},
        {"think 0", true},
        {"pieces off 60000", true},
        {"baud 9600", true},
    };
    for (const Case& c : cases) {
        const std::string shown = c.command.substr(0, 40);
        sim.control(c.command);
        const std::string note = c.taken ? "# control: " + c.command + "\n"
                                         : "# control: refused: " + c.command.substr(0, 1024);
        EXPECT_TRUE(Sim743::waitFor([&] { return sim.log().find(note) != std::string::npos; }))
            << shown << "\n"
            << sim.log();
        const std::string refusal = "sim743: control \"" + c.command.substr(0, 1024);
        EXPECT_EQ(sim.errors().find(refusal) != std::string::npos, !c.taken) << shown << "\n"
                                                                             << sim.errors();
    }
    EXPECT_NE(sim.log().find("...: longer than 1024 characters"), std::string::npos);
    // None of the refused commands took effect: not silent, at 9600 baud, no failure armed,
    // no long think time.
    Port port(sim.link());
    ASSERT_TRUE(port.ok());
    port.setRate(B9600);
    EXPECT_EQ(port.exchange("H", 2s), ">\r\n");
}

}  // namespace
}  // namespace orbi::test
