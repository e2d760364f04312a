/*
 * Runs the console on a pseudo-terminal and the simulated programmer as a second process, with a
 * fresh scratch folder for each test. Keys go through the virtual terminal to the console; what
 * the console draws comes back through the master into the same virtual terminal, and the
 * simulator's log file supplies the traffic. The waits share one loop: read, test a condition,
 * sleep in poll until something changes. Checks are relative to a step, whose start is marked at
 * the first key sent after a wait. The simulator has to be started before the console, which takes
 * its link as the first port.
 */
#include "harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace orbi::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// argv/envp storage built before fork(), so the child only calls exec.
struct ExecArgs {
    // Has to be complete before get() is called: adding a string later may move the others and
    // leave the pointers dangling.
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    // Builds the null-terminated array that execve expects. The pointers lead into this object's
    // own strings, so it has to outlive their use and must not be copied in between.
    char* const* get() {
        pointers.clear();
        for (auto& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

// In a child just forked, before its exec: standard output and error appended to `out`,
// standard input from /dev/null, and the working folder `dir` (else it ends with 126).
void setUpChild(const char* out, const char* dir) {
    // The descriptors stay above 2 and are duplicated onto the standard ones. A log that cannot be
    // opened is no reason to stop: the child then keeps the output it inherited.
    int fd = open(out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
    }
    if (in >= 0) dup2(in, 0);
    if (chdir(dir) != 0) _exit(126);
}

// The test's own environment without the names in `unset` and `set`, followed by the entries of
// `set`. The old value has to go, not just be followed by the new one, because a lookup usually
// stops at the first match.
ExecArgs environmentWith(const std::vector<std::pair<std::string, std::string>>& set,
                         const std::vector<std::string>& unset) {
    ExecArgs env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = std::find(unset.begin(), unset.end(), name) != unset.end();
        for (const auto& kv : set) drop = drop || kv.first == name;
        if (!drop) env.strings.push_back(entry);
    }
    // A later entry of `set` takes the place of an earlier one of the same name.
    for (std::size_t i = 0; i < set.size(); ++i) {
        // With TERM=a at index 0 and TERM=b at index 5, the search from index 1 finds the later
        // one, so TERM=a is skipped and TERM=b is added once.
        const bool replaced =
            std::any_of(set.begin() + static_cast<std::ptrdiff_t>(i) + 1, set.end(),
                        [&](const auto& later) { return later.first == set[i].first; });
        if (!replaced) env.strings.push_back(set[i].first + "=" + set[i].second);
    }
    return env;
}

}  // namespace

// ----------------------------------------------------------------------------------------
// Running commands

int runShell(const std::string& command, const fs::path& dir, const fs::path& log) {
    // The paths become strings before the fork, so the child has no conversions or allocations to
    // do.
    std::string dir_s = dir.string();
    std::string log_s = log.string();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setUpChild(log_s.c_str(), dir_s.c_str());
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    // A signal that interrupts the wait is not the child's end, so the wait is taken up again.
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // The command's own exit status, or -1 when a signal ended the shell. 126 and 127 can also
    // come from the child before the shell runs.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// ----------------------------------------------------------------------------------------
// Fixture

void E2eTest::SetUp() {
    const char* bin = std::getenv("ORBI_BIN_DIR");
    const char* data = std::getenv("ORBI_DATA_DIR");
    ASSERT_TRUE(bin && data) << "ORBI_BIN_DIR and ORBI_DATA_DIR must be set";
    bin_dir_ = bin;
    data_dir_ = data;
    ASSERT_TRUE(fs::exists(data_dir_ / "DEVICE.743")) << "no sample files in " << data_dir_;

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have a slash in their names. Replaced by an underscore, it cannot split
    // the folder's name into two path components: "Kinds/E2eFormatFile.X/AFifo" becomes
    // "Kinds_E2eFormatFile.X_AFifo".
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    fs::path base = std::getenv("ORBI_E2E_SCRATCH") ? fs::path(std::getenv("ORBI_E2E_SCRATCH"))
                                                    : fs::temp_directory_path();
    fs::create_directories(base);
    std::string templ = (base / ("orbi-e2e-" + name + "-XXXXXX")).string();
    // mkdtemp writes the final name over the six X's in place. scratch_ is set only after it
    // succeeds, and TearDown takes an empty scratch_ to mean that there is no folder to remove.
    ASSERT_NE(mkdtemp(templ.data()), nullptr) << "mkdtemp " << templ << ": " << strerror(errno);
    scratch_ = templ;

    // Each test works on copies, so it can change or delete them without touching the sample
    // files. Subfolders are not copied.
    for (const auto& entry : fs::directory_iterator(data_dir_))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), scratch_ / entry.path().filename());

    // A terminfo entry like xterm-256color without REP, which libvterm 0.1.4 renders one
    // column short at the end of a row.
    int rc = runShell("infocmp -x xterm-256color | sed -e 's/^xterm-256color|/xterm-norep|/' "
                      "-e 's/\\brep=[^,]*, *//' > xterm-norep.src && "
                      "tic -x -o terminfo xterm-norep.src && "
                      "! infocmp -x -A terminfo xterm-norep | grep -q 'rep='",
                      scratch_, scratch_ / "tic.log");
    ASSERT_EQ(rc, 0) << "compiling the terminfo entry failed:\n" << readFile("tic.log");

    // Unset leaves the stall as it was; text that atoi cannot read gives 0, which stallForTheStep
    // takes as no stall.
    if (const char* stall = std::getenv("ORBI_E2E_STALL_MS"))
        stall_ = milliseconds{std::atoi(stall)};

    // A change to a file in the scratch folder, such as a new line in the traffic log, makes this
    // descriptor readable and so wakes pumpOnce. The watch does not reach into subfolders.
    inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_fd_, 0);
    inotify_add_watch(inotify_fd_, scratch_.c_str(),
                      IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
}

void E2eTest::TearDown() {
    // Programs held by a stall are continued first, since a stopped process cannot run a handler
    // for a signal that asks it to end. This also runs after a failed SetUp, hence the tests for
    // descriptors that were never opened.
    resumeAfterStall(true);
    console_.stop();
    simulator_.stop();
    if (master_fd_ >= 0) close(master_fd_);
    master_fd_ = -1;
    if (inotify_fd_ >= 0) close(inotify_fd_);
    inotify_fd_ = -1;
    if (scratch_.empty()) return;
    if (HasFailure() || std::getenv("ORBI_E2E_KEEP")) {
        std::cout << "[ scratch  ] kept " << scratch_.string() << std::endl;
    } else {
        // With the error code given, a file that cannot be removed does not throw out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }
}

// A file that is missing or cannot be opened reads as empty; a test that must tell these apart has
// to check for the file itself.
std::string E2eTest::readFile(const std::string& name) const {
    std::ifstream in(scratch_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps "\r\n" byte for byte, and an existing file is replaced.
void E2eTest::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream out(scratch_ / name, std::ios::binary | std::ios::trunc);
    out << content;
}

// --- simulator ----------------------------------------------------------------------------

::testing::AssertionResult E2eTest::startSimulator(const SimulatorOptions& options) {
    fs::path exe = options.program.empty() ? bin_dir_ / "sim743" : options.program;
    if (!fs::exists(exe)) return ::testing::AssertionFailure() << exe << " is not built";
    sim_link_ = (scratch_ / options.link).string();
    sim_log_ = (scratch_ / "sim743.log").string();
    sim_control_ = (scratch_ / "sim743.ctl").string();

    ExecArgs argv;
    argv.strings = {exe.string(), "--link",    sim_link_,   "--log",
                    sim_log_,     "--control", sim_control_};
    // The test's own arguments come last, after the ones for quick running.
    if (options.quick) argv.strings.insert(argv.strings.end(), {"--no-pace", "--think-ms", "1"});
    argv.strings.insert(argv.strings.end(), options.args.begin(), options.args.end());
    ExecArgs env = environmentWith({}, {});
    std::string out = (scratch_ / "sim743.out").string();
    std::string dir = scratch_.string();
    // Both arrays are built here, while the parent may still allocate; the child just uses the
    // pointers.
    char* const* av = argv.get();
    char* const* ev = env.get();

    pid_t pid = fork();
    if (pid < 0) return ::testing::AssertionFailure() << "fork: " << strerror(errno);
    if (pid == 0) {
        // In a process group of its own, the simulator is not reached by signals sent to the
        // test's group.
        setpgid(0, 0);
        setUpChild(out.c_str(), dir.c_str());
        execve(av[0], av, ev);
        _exit(127);
    }
    simulator_.adopt(pid);
    // symlink_status looks at the link itself, so the wait ends when the link appears, whatever it
    // leads to. A simulator that dies early ends the wait too if no console is left to change
    // anything.
    return waitFor([&] { return fs::exists(fs::symlink_status(sim_link_)); },
                   "the simulator's link " + sim_link_);
}

::testing::AssertionResult E2eTest::stopSimulator() {
    // A simulator held by a stall has to run again before it can end and take its link away.
    resumeAfterStall(true);
    simulator_.stop();
    if (!simulator_.ended()) return ::testing::AssertionFailure() << "sim743 did not end";
    return waitFor([&] { return !fs::exists(fs::symlink_status(sim_link_)); },
                   "the simulator's link to go");
}

std::filesystem::path E2eTest::simulatorSlave() const {
    std::error_code ec;
    // The terminal device behind the link, or an empty path when the link cannot be read.
    return fs::read_symlink(sim_link_, ec);
}

::testing::AssertionResult E2eTest::control(const std::string& command) {
    if (sim_control_.empty()) return ::testing::AssertionFailure() << "no simulator started";
    // The simulator keeps a writer of its own on the FIFO, so this open never blocks.
    int fd = open(sim_control_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ::testing::AssertionFailure()
               << "opening the control FIFO " << sim_control_ << ": " << strerror(errno);
    // Taken before the write, so the note of an earlier control line is not mistaken for this one
    // and a quick answer is not missed.
    std::size_t mark = traffic().size();
    std::string line = command + "\n";
    ssize_t w = write(fd, line.data(), line.size());
    close(fd);
    if (w != static_cast<ssize_t>(line.size()))
        return ::testing::AssertionFailure() << "writing to the control FIFO failed";
    // The simulator notes every control line it read in the traffic log.
    std::string note;
    auto r = waitFor(
        [&] {
            auto lines = traffic();
            for (std::size_t i = mark; i < lines.size(); ++i)
                if (lines[i].rfind("# control: ", 0) == 0) {
                    note = lines[i];
                    return true;
                }
            return false;
        },
        "the simulator to take the control line \"" + command + "\"");
    if (!r) return r;
    // The first note after the mark has to repeat the command exactly. Anything added to it or
    // different in it fails, and the note is shown in the message.
    if (note != "# control: " + command)
        return ::testing::AssertionFailure() << "control line \"" << command << "\": " << note;
    return ::testing::AssertionSuccess();
}

std::vector<std::string> E2eTest::traffic() const {
    std::vector<std::string> lines;
    if (sim_log_.empty()) return lines;
    std::ifstream in(sim_log_);
    std::string line;
    // Only whole lines: the simulator may be in the middle of writing the last one (a write
    // that crosses a page of the file is seen in two parts), and a line cut short is not
    // what it will say.
    while (std::getline(in, line) && !in.eof()) lines.push_back(line);
    return lines;
}

// The index counts entries of the whole log, notes included, so it can serve as a `from` value
// elsewhere.
std::optional<std::size_t> E2eTest::findTraffic(const std::string& line, std::size_t from) const {
    auto lines = traffic();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return std::nullopt;
}

// The log without its notes, the lines that start with "# " or are a bare "#". `from` counts log
// entries, notes included, so it is not an index into an earlier result of this method.
std::vector<std::string> E2eTest::exchanges(std::size_t from) const {
    std::vector<std::string> out;
    auto lines = traffic();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("# ", 0) != 0 && lines[i] != "#") out.push_back(lines[i]);
    return out;
}

::testing::AssertionResult E2eTest::waitForExchanges(const std::vector<std::string>& run) {
    // Looks from the start of the current step. A caller that sends more keys after a wait moves
    // that start and needs the overload with an explicit mark.
    return waitForExchanges(run, step_.traffic);
}

::testing::AssertionResult E2eTest::waitForExchanges(const std::vector<std::string>& run,
                                                     std::size_t from) {
    std::string what = "the exchanges";
    for (const auto& l : run) what += "\n  " + l;
    what += "\nin the traffic log from entry " + std::to_string(from);
    return waitFor(
        [&] {
            auto ex = exchanges(from);
            // The run has to appear without other exchanges in between. The sum on the left avoids
            // an unsigned subtraction that would wrap when the log is still shorter than the run:
            // 2 wanted among 3 gives starts 0 and 1, 2 among 1 gives none.
            for (std::size_t i = 0; i + run.size() <= ex.size(); ++i)
                if (std::equal(run.begin(), run.end(), ex.begin() + static_cast<long>(i)))
                    return true;
            return false;
        },
        what);
}

// --- console ------------------------------------------------------------------------------

::testing::AssertionResult E2eTest::startConsole(const ConsoleOptions& options) {
    fs::path exe = options.program.empty() ? bin_dir_ / "orbi743" : options.program;
    if (!fs::exists(exe)) return ::testing::AssertionFailure() << exe << " is not built";
    // A port given by the test comes first, then the simulator's link if one was started, else a
    // name in the scratch folder.
    std::string com1 = !options.com1.empty() ? options.com1
                       : !sim_link_.empty()  ? sim_link_
                                             : (scratch_ / "NO-COM1").string();
    std::string com2 = !options.com2.empty() ? options.com2 : (scratch_ / "NO-COM2").string();

    std::vector<std::pair<std::string, std::string>> set = {{"TERM", "xterm-norep"},
                                                            {"TERMINFO", terminfoDir()},
                                                            {"ORBI_COM1", com1},
                                                            {"ORBI_COM2", com2},
                                                            {"ORBI_MARK_UPDATES", "1"}};
    // Added after the defaults, so a test's value for the same name wins in environmentWith.
    set.insert(set.end(), options.env.begin(), options.env.end());
    // LINES and COLUMNS would make ncurses ignore the real window size, and the other two could
    // lead it to a different terminal description.
    ExecArgs env = environmentWith(set, {"LINES", "COLUMNS", "TERMINFO_DIRS", "TERMCAP"});
    ExecArgs argv;
    argv.strings = {exe.string()};
    argv.strings.insert(argv.strings.end(), options.args.begin(), options.args.end());
    char* const* av = argv.get();
    char* const* ev = env.get();
    std::string dir = scratch_.string();

    vt_ = std::make_unique<VtScreen>(options.rows, options.columns);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options.rows);
    ws.ws_col = static_cast<unsigned short>(options.columns);
    int master = -1;
    // The child gets the slave side as its controlling terminal and standard streams, with the
    // window size already set, so the console sees the right size from its first query.
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return ::testing::AssertionFailure() << "forkpty: " << strerror(errno);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(av[0], av, ev);
        _exit(127);
    }
    master_fd_ = master;
    master_done_ = false;
    // Close-on-exec keeps a program started later from holding the master open. Non-blocking mode
    // lets readMaster read until nothing is left and then return.
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    vt_->attach(master_fd_);
    console_.adopt(pid);
    // The start is the first step: an empty screen, the traffic so far.
    markStep();
    // The first key still opens a step of its own; until then, output is counted from the start of
    // the console.
    in_step_ = false;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult E2eTest::startBoth(const SimulatorOptions& sim,
                                              const ConsoleOptions& console) {
    auto s = startSimulator(sim);
    if (!s) return s;
    return startConsole(console);
}

::testing::AssertionResult E2eTest::startToPrompt(const SimulatorOptions& sim,
                                                  const ConsoleOptions& console) {
    // A format file that the test wrote beforehand is kept. Otherwise one is supplied, so start-up
    // goes to the prompt without asking for the format.
    if (!fs::exists(scratch_ / "OBFORMAT.TXT")) writeFile("OBFORMAT.TXT", " 1 \r\n");
    auto r = startBoth(sim, console);
    if (!r) return r;
    return waitForPrompt();
}

void E2eTest::signalConsole(int signal_number) {
    // Once the process has been reaped its number may belong to another, so nothing is sent after
    // the end.
    if (console_.running()) kill(console_.pid(), signal_number);
}

void E2eTest::resizeConsole(int rows, int columns) {
    // The virtual terminal changes first: the ioctl makes the kernel send SIGWINCH, and the redraw
    // that follows has to land on a screen of the new size.
    vt_->resize(rows, columns);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (master_fd_ >= 0) ioctl(master_fd_, TIOCSWINSZ, &ws);
}

void E2eTest::markStep() {
    // Frame and log length are taken together; later questions about output and exchanges are
    // answered relative to them.
    step_.frame = vt_->frame();
    step_.traffic = traffic().size();
}

void E2eTest::keyOfAStep() {
    // Keys sent without a wait between them belong to one step: type("p 0 100") and the
    // press(Key::Enter) after it share a mark. Called before the key is sent, so what the key
    // causes falls after the mark.
    if (in_step_) return;
    in_step_ = true;
    stallForTheStep();
    markStep();
}

void E2eTest::stallForTheStep() {
    // Stops both programs for stall_ milliseconds. The key waits in the terminal's input
    // meanwhile, so a check made without waiting sees the state from before it.
    if (stall_.count() <= 0) return;
    if (console_.running()) kill(console_.pid(), SIGSTOP);
    if (simulator_.running()) kill(simulator_.pid(), SIGSTOP);
    resume_at_ = Clock::now() + stall_;
}

void E2eTest::resumeAfterStall(bool now) {
    // Without `now`, continues the programs only when their time is up. Clearing resume_at_ makes
    // further calls do nothing until the next stall.
    if (!resume_at_ || (!now && Clock::now() < *resume_at_)) return;
    resume_at_.reset();
    if (console_.running()) kill(console_.pid(), SIGCONT);
    if (simulator_.running()) kill(simulator_.pid(), SIGCONT);
}

void E2eTest::type(const std::string& text) {
    keyOfAStep();
    // Goes byte by byte, so a character of several UTF-8 bytes would be sent as several
    // characters. A line end becomes the Enter key; the step is already open then, and press does
    // not start another.
    for (unsigned char c : text) {
        if (c == '\r' || c == '\n') {
            press(Key::Enter);
        } else {
            vt_->unichar(c);
        }
    }
    // A timeout of zero takes in what is ready without waiting for the console to react.
    pumpOnce(milliseconds{0});
}

void E2eTest::press(Key key) {
    keyOfAStep();
    switch (key) {
    case Key::Enter: vt_->key(VTERM_KEY_ENTER); break;
    case Key::Esc: vt_->key(VTERM_KEY_ESCAPE); break;
    case Key::Backspace: vt_->key(VTERM_KEY_BACKSPACE); break;
    case Key::F1: vt_->key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1))); break;
    case Key::Up: vt_->key(VTERM_KEY_UP); break;
    case Key::Down: vt_->key(VTERM_KEY_DOWN); break;
    case Key::Left: vt_->key(VTERM_KEY_LEFT); break;
    case Key::Right: vt_->key(VTERM_KEY_RIGHT); break;
    case Key::Tab: vt_->key(VTERM_KEY_TAB); break;
    }
    pumpOnce(milliseconds{0});
}

void E2eTest::readMaster() {
    if (master_fd_ < 0 || master_done_) return;
    char buf[4096];
    for (;;) {
        // Reads on until EAGAIN, so a long redraw is taken in whole as far as it has arrived, not
        // just its first 4096 bytes.
        ssize_t n = read(master_fd_, buf, sizeof buf);
        if (n > 0) {
            vt_->feed(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // EIO (or 0): every slave is closed and the output is read to its end; what the
        // program left on the terminal is final, update or not.
        master_done_ = true;
        vt_->takeLive();
        return;
    }
}

void E2eTest::pumpOnce(milliseconds timeout) {
    std::vector<pollfd> fds;
    // A master whose slaves are all closed polls as ready every time. Leaving it out once it is
    // read to its end keeps the waits from spinning.
    if (master_fd_ >= 0 && !master_done_) fds.push_back({master_fd_, POLLIN, 0});
    if (console_.pollFd() >= 0) fds.push_back({console_.pollFd(), POLLIN, 0});
    if (simulator_.pollFd() >= 0) fds.push_back({simulator_.pollFd(), POLLIN, 0});
    if (inotify_fd_ >= 0) fds.push_back({inotify_fd_, POLLIN, 0});
    if (resume_at_) {
        // Sleeps no longer than the rest of the stall. Rounding up matters: 0.4 ms left gives 1
        // ms, where rounding down would give a run of polls with no sleep. A stall already over
        // gives a negative rest, clamped to 0.
        const auto left = std::chrono::ceil<milliseconds>(*resume_at_ - Clock::now());
        timeout = std::clamp(left, milliseconds{0}, timeout);
    }
    int r = fds.empty() ? 0 : poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    // Comes before the error check, so an interrupted poll cannot delay the end of a stall.
    resumeAfterStall(false);
    if (r < 0) return;
    readMaster();
    console_.reap();
    simulator_.reap();
    if (inotify_fd_ >= 0) {
        char buf[4096];
        // The events themselves do not matter, since the conditions read the files anew. They have
        // to be emptied out, or the next poll would return at once.
        while (read(inotify_fd_, buf, sizeof buf) > 0) {
        }
    }
}

::testing::AssertionResult E2eTest::waitFor(const std::function<bool()>& predicate,
                                            const std::string& description, milliseconds deadline) {
    // Whatever is sent after a wait begins the next step.
    in_step_ = false;
    auto until = Clock::now() + deadline;
    for (;;) {
        // Output that has already arrived is taken in before the first test, and the condition is
        // tested before the time, so one that holds right at the deadline still passes.
        readMaster();
        if (predicate()) return ::testing::AssertionSuccess();
        // A program that was never started counts as final. The console is final only when it has
        // ended and its output is read to the end, as the last drawing may arrive after the
        // process is gone. With both final, the wait fails at once instead of using up its
        // deadline.
        bool console_final = !console_.started() || (console_.ended() && master_done_);
        bool simulator_final = !simulator_.started() || simulator_.ended();
        if (console_final && simulator_final)
            return ::testing::AssertionFailure()
                   << "waiting for " << description << ": nothing can change any more\n"
                   << report();
        auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return ::testing::AssertionFailure()
                   << "waiting for " << description << ": not seen within " << deadline.count()
                   << " ms\n"
                   << report();
        pumpOnce(left);
    }
}

::testing::AssertionResult E2eTest::waitForOutput(const std::string& text) {
    return waitFor([&] { return output().findText(text) != 0; },
                   "\"" + text + "\" in the step's output");
}

::testing::AssertionResult E2eTest::waitForOutputThenPrompt(const std::string& text) {
    return waitFor(
        [&] {
            // Text and prompt are looked for in the same snapshot, so they are seen together on
            // one screen and not at two different moments.
            const StepOutput out = output();
            return out.findText(text) != 0 && out.promptShown();
        },
        "\"" + text + "\" in the step's output, then the prompt");
}

::testing::AssertionResult E2eTest::waitForDrawnText(int row, int column, const std::string& text) {
    return waitFor([&] { return output().drawnAt(row, column, text); },
                   "\"" + text + "\" drawn by the step at row " + std::to_string(row) +
                       ", column " + std::to_string(column));
}

::testing::AssertionResult E2eTest::waitForTypedLine(const std::string& text) {
    return waitFor(
        [&] {
            // Row 0 means that the step has no typed row yet, and it must not be passed on as a
            // screen row, which count from 1.
            const int r = output().typedRow();
            return r != 0 && rowTrimmed(r) == text;
        },
        "the row the step typed on to read \"" + text + "\"");
}

::testing::AssertionResult E2eTest::waitForPrompt() {
    return waitFor([&] { return output().promptShown(); },
                   "the \"*\" prompt below the step's row (a row holding only \"*\", the "
                   "cursor after it)");
}

::testing::AssertionResult E2eTest::waitForTraffic(const std::string& line, std::size_t from,
                                                   std::size_t* at) {
    std::optional<std::size_t> found;
    auto r = waitFor(
        [&] {
            found = findTraffic(line, from);
            return found.has_value();
        },
        "\"" + line + "\" in the traffic log (from entry " + std::to_string(from) + ")");
    // `at` may be null and is written only on success, so after a failure the caller's value is
    // unchanged.
    if (r && at) *at = *found;
    return r;
}

::testing::AssertionResult E2eTest::waitForEnd() {
    // Both are needed: a process can be gone while its last output still waits in the master.
    return waitFor([&] { return console_.ended() && master_done_; }, "the console to end");
}

::testing::AssertionResult E2eTest::waitForExit(int status) {
    auto r = waitForEnd();
    if (!r) return r;
    int st = console_.status();
    // The program has to exit by itself with this status. Death by SIGTERM does not match 128 +
    // SIGTERM, though a shell would report both as 143.
    if (WIFEXITED(st) && WEXITSTATUS(st) == status) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the console " << console_.describeStatus()
                                         << ", expected exit status " << status << "\n"
                                         << report();
}

void E2eTest::settle(milliseconds quiet) {
    // Reads until the master stays silent for `quiet` (bounded by the deadline), once the
    // programs run again after a stall.
    while (resume_at_) pumpOnce(kDeadline);
    // The limit for a console that keeps drawing: with `quiet` at 50 ms and output every 30 ms,
    // the silence never comes, and the loop ends at kDeadline instead.
    auto until = Clock::now() + kDeadline;
    while (master_fd_ >= 0 && !master_done_ && Clock::now() < until) {
        pollfd p{master_fd_, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(quiet.count()));
        if (r <= 0) break;
        readMaster();
    }
    console_.reap();
    simulator_.reap();
}

std::string E2eTest::rowTrimmed(int row) const { return trimRight(vt_->rowText(row)); }

bool E2eTest::inReverse(int row, int column, int count) const {
    for (int c = column; c < column + count; ++c) {
        // Judged by the colours shown, 0 on 7, and not by the reverse flag. A count of 0 holds
        // without looking at a cell.
        CellLook l = vt_->cell(row, c);
        if (l.shownFg() != 0 || l.shownBg() != 7) return false;
    }
    return true;
}

bool E2eTest::inNormal(int row, int column, int count) const {
    for (int c = column; c < column + count; ++c) {
        CellLook l = vt_->cell(row, c);
        // Stricter than the opposite of inReverse: the flag must be off and both colours must be
        // -1, so a cell can fail both tests.
        if (l.reverse || l.fg != -1 || l.bg != -1) return false;
    }
    return true;
}

::testing::AssertionResult E2eTest::nowhereOnScreen(const std::string& text) const {
    std::string all;
    // Rows are joined without a separator, so text that runs across the end of a full row is found
    // too. Success means that the text is absent.
    for (int r = 1; r <= vt_->rows(); ++r) all += vt_->rowText(r);
    if (all.find(text) == std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" is on the screen\n" << report();
}

std::optional<termios> E2eTest::consoleTermios() const {
    termios t{};
    // On Linux the master answers with the settings of the terminal pair, so the console's mode
    // can be read from here, even after it has ended.
    if (master_fd_ < 0 || tcgetattr(master_fd_, &t) != 0) return std::nullopt;
    return t;
}

std::string E2eTest::report() const {
    std::ostringstream out;
    // A failure can come before the console was started, when there is no screen to show yet.
    if (vt_) {
        out << "--- screen ---\n" << vt_->dump();
        out << output().describe() << "\n";
    }
    out << "console: " << console_.describeStatus() << "\n";
    out << "simulator: " << simulator_.describeStatus() << "\n";
    if (!sim_log_.empty()) {
        out << "--- traffic log (" << sim_log_ << ") ---\n";
        // The log is read again here, so it may hold lines that came after the condition was last
        // tested.
        for (const auto& l : traffic()) out << l << "\n";
        std::string so = readFile("sim743.out");
        if (!so.empty()) out << "--- sim743 output ---\n" << so;
    }
    out << "scratch folder: " << scratch_.string() << "\n";
    return out.str();
}

}  // namespace orbi::e2e
