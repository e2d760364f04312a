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
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace orbi::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string binDir() {
    const char* d = std::getenv("ORBI_BIN_DIR");
    return d ? d : "build/bin";
}

class Sim743 {
public:
    explicit Sim743(std::vector<std::string> extra = {}) {
        char tmpl[] = "/tmp/sim743testXXXXXX";
        dir_ = mkdtemp(tmpl);
        std::vector<std::string> args = {binDir() + "/sim743", "--link", link(), "--log", logPath(),
                                         "--control", controlPath(), "--no-pace"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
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
            struct stat st{};
            return ::lstat(link().c_str(), &st) == 0 && fs::exists(controlPath());
        });
    }
    std::string log() const {
        std::ifstream in(logPath());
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
    int stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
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
        if (::write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "write failed";
        std::string got;
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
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
    EXPECT_TRUE(Sim743::waitFor([&] { return sim.log().find("< 0F>\\r\\n") != std::string::npos; })) << sim.log();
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
    sim.control("fail-next 00000800");
    ASSERT_TRUE(Sim743::waitFor([&] { return sim.log().find("# control: fail-next 00000800") != std::string::npos; }));
    EXPECT_EQ(port.exchange("H"), "F\r\n");
    EXPECT_EQ(port.exchange("F"), "00000800>\r\n");
    EXPECT_EQ(port.exchange("B"), "F\r\n") << "socket 1 holds the sample content";
    sim.control("socket 1 110C blank");
    ASSERT_TRUE(Sim743::waitFor([&] { return sim.log().find("# control: socket 1 110C blank") != std::string::npos; }));
    EXPECT_EQ(port.exchange("B"), "01 8000 >\r\n");
    const int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st{};
    EXPECT_NE(::lstat(sim.link().c_str(), &st), 0) << "the link is removed at exit";
}

}  // namespace
}  // namespace orbi::test
