#pragma once
// End-to-end harness: the real orbi743 in an 80x25 pseudo-terminal whose screen is read by an
// in-process libvterm, and the simulated programmer sim743 on COM1, each test in a scratch
// folder of its own.
//
// Rows and columns are counted from 1, as the program counts them. Every wait blocks in
// poll() on the terminal master, the child processes (pidfds) and the scratch folder
// (inotify), with a generous deadline; a failed wait returns an AssertionResult whose message
// holds the whole screen, the cursor and the simulator's traffic log.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbi::e2e {

using std::chrono::milliseconds;
constexpr milliseconds kDeadline{20000};

// A child process watched through a pidfd, so its end wakes a poll().
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Takes over a forked child.
    void adopt(pid_t pid);
    bool running() const { return pid_ > 0 && !ended_; }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int pollFd() const { return ended_ ? -1 : pidfd_; }
    // Collects the exit status when the child has ended; true when it has.
    bool reap();
    bool ended() const { return ended_; }
    // The raw wait status (valid once ended).
    int status() const { return status_; }
    std::string describeStatus() const;
    // SIGTERM, then SIGKILL when it has not ended within `grace`.
    void stop(milliseconds grace = milliseconds{2000});

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// The look of one screen cell. Colours are indexed 0-255, -1 for the terminal's default.
struct CellLook {
    std::string text;   // UTF-8 of the cell's character; " " for a cell never written
    int fg = -1;
    int bg = -1;
    bool reverse = false;
    bool bold = false;
    // Colours as seen, the reverse attribute applied.
    int shownFg() const { return reverse ? bg : fg; }
    int shownBg() const { return reverse ? fg : bg; }
};

// libvterm over a pseudo-terminal master: bytes from the master go in, encoded keys and
// terminal replies go back to it.
class VtScreen {
public:
    VtScreen(int rows, int columns);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void attach(int master_fd) { master_ = master_fd; }
    void feed(const char* bytes, std::size_t n);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // The `count` cells from (row, column) as UTF-8; cells never written read as blanks.
    std::string text(int row, int column, int count) const;
    std::string rowText(int row) const { return text(row, 1, columns_); }
    CellLook cell(int row, int column) const;
    int cursorRow() const;
    int cursorColumn() const;
    bool cursorVisible() const { return cursor_visible_; }
    bool altScreen() const { return alt_screen_; }
    // The rows of the alternate screen as they were when the program left it (empty before).
    const std::vector<std::string>& lastAlternateRows() const { return last_alt_rows_; }

    void unichar(char32_t c);
    void key(VTermKey k);
    // The emulated terminal takes a new size (what a resized window does).
    void resize(int rows, int columns);
    // Every row with its number, and the cursor.
    std::string dump() const;

private:
    static void output(const char* s, std::size_t len, void* user);
    static int setTermProp(VTermProp prop, VTermValue* val, void* user);

    int rows_;
    int columns_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    bool alt_screen_ = false;
    bool cursor_visible_ = true;
    std::size_t leave_matched_ = 0;
    std::vector<std::string> last_alt_rows_;
};

// The keys tests press, sent as the terminal would encode them.
enum class Key { Enter, Esc, Backspace, F1, Up, Down, Left, Right, Tab };

struct SimulatorOptions {
    std::filesystem::path program;   // the simulator to run: empty means the built sim743
    std::vector<std::string> args;   // extra command-line arguments of sim743
    std::string link = "COM1";       // name of the slave link in the scratch folder
    // No line pacing and a short think time, for tests where timing is not the point.
    bool quick = false;
};

inline SimulatorOptions quickSimulator(std::vector<std::string> args = {}) {
    SimulatorOptions o;
    o.args = std::move(args);
    o.quick = true;
    return o;
}

struct ConsoleOptions {
    // The program to run in the terminal: empty means the built orbi743.
    std::filesystem::path program;
    int rows = 25;
    int columns = 80;
    // Device of COM1: empty means the simulator's link; a path is taken as given.
    std::string com1;
    // Device of COM2: empty means a path in the scratch folder that does not exist.
    std::string com2;
    std::vector<std::pair<std::string, std::string>> env;   // further variables
};

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // --- the scratch folder -------------------------------------------------------------
    const std::filesystem::path& scratch() const { return scratch_; }
    std::filesystem::path inScratch(const std::string& name) const { return scratch_ / name; }
    std::string readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& content) const;

    // --- the simulated programmer ---------------------------------------------------------
    // Starts sim743 with its slave linked at scratch/<link>, its traffic log and its control
    // channel in the scratch folder; returns when the link exists.
    ::testing::AssertionResult startSimulator(const SimulatorOptions& options = {});
    // Ends sim743 (SIGTERM) and waits until its link is gone; startSimulator may follow.
    ::testing::AssertionResult stopSimulator();
    // Writes one line to the simulator's control FIFO ("silent on", "fail-next 08000000",
    // "baud 2400", "socket 2 2764 data", ...; see sim743 --help) and waits until the
    // simulator has noted it as understood in the traffic log.
    ::testing::AssertionResult control(const std::string& command);
    // The traffic log, one entry a line.
    std::vector<std::string> traffic() const;
    // Index of the first traffic line at or after `from` that equals `line`, if any.
    std::optional<std::size_t> findTraffic(const std::string& line, std::size_t from = 0) const;
    std::filesystem::path simulatorSlave() const;   // the pty slave behind the link

    // Traffic entries that are lines and replies (notes "# ..." left out), from entry `from`.
    std::vector<std::string> exchanges(std::size_t from = 0) const;
    // Until the exchanges from entry `from` hold `run` as consecutive entries.
    ::testing::AssertionResult waitForExchanges(const std::vector<std::string>& run,
                                                std::size_t from = 0);

    // --- the console ---------------------------------------------------------------------
    ::testing::AssertionResult startConsole(const ConsoleOptions& options = {});
    // A serial-format file for INTEL-HEX unless the test wrote one, the simulator, the
    // console, and the first "*" prompt.
    ::testing::AssertionResult startToPrompt(const SimulatorOptions& sim = quickSimulator(),
                                             const ConsoleOptions& console = {});
    // Simulator, then console with the defaults.
    ::testing::AssertionResult startBoth(const SimulatorOptions& sim = {},
                                         const ConsoleOptions& console = {});

    void type(const std::string& text);   // one key per character
    void press(Key key);

    // Pumps the terminal until `predicate` holds or the deadline passes.
    ::testing::AssertionResult waitFor(const std::function<bool()>& predicate,
                                       const std::string& description,
                                       milliseconds deadline = kDeadline);
    ::testing::AssertionResult waitForText(const std::string& text);            // anywhere
    ::testing::AssertionResult waitForText(int row, int column, const std::string& text);
    // The "*" prompt: the cursor at column 2 of a row that holds only "*".
    ::testing::AssertionResult waitForPrompt();
    // Until the traffic log holds `line` at or after entry `from`; its index in *at.
    ::testing::AssertionResult waitForTraffic(const std::string& line, std::size_t from = 0,
                                              std::size_t* at = nullptr);
    // Until the console has ended and its output is read; then checks its exit status.
    ::testing::AssertionResult waitForExit(int status);
    ::testing::AssertionResult waitForEnd();   // ended, whatever the status

    // Waits without a condition of its own until the console has written nothing for
    // `quiet`; for checks that something did NOT appear, after a positive wait.
    void settle(milliseconds quiet = milliseconds{300});

    // --- what is seen --------------------------------------------------------------------
    const VtScreen& screen() const { return *vt_; }
    std::string rowText(int row) const { return vt_->rowText(row); }
    std::string rowTrimmed(int row) const;
    std::string text(int row, int column, int count) const { return vt_->text(row, column, count); }
    CellLook cell(int row, int column) const { return vt_->cell(row, column); }
    // The cells are drawn black on light grey (0 on 7), as the program's reverse video.
    bool inReverse(int row, int column, int count) const;
    // The cells are drawn light grey on black (7 on 0), the program's normal colours.
    bool inNormal(int row, int column, int count) const;
    int cursorRow() const { return vt_->cursorRow(); }
    int cursorColumn() const { return vt_->cursorColumn(); }
    // First row (from `from`) whose text, trailing blanks dropped, equals `text`; 0 if none.
    int findRow(const std::string& text, int from = 1) const;
    // First row holding `text` anywhere; 0 if none. Column of the find in *column.
    int findText(const std::string& text, int* column = nullptr) const;
    // The text is on the screen, also when it wraps from one row into the next.
    bool screenContains(const std::string& text) const;
    // Last row (searching upwards from `before`, exclusive) whose trimmed text is `text`.
    int findRowAbove(const std::string& text, int before) const;

    // Sends a signal to the console process.
    void signalConsole(int signal_number);
    // Resizes the console's terminal: the emulated screen and the pseudo-terminal (which
    // sends SIGWINCH to the console).
    void resizeConsole(int rows, int columns);
    bool consoleEnded() const { return console_.ended(); }
    const Child& consoleProcess() const { return console_; }
    const Child& simulatorProcess() const { return simulator_; }
    // The termios of the console's terminal (read through the master).
    std::optional<termios> consoleTermios() const;

    // Screen, cursor, console state and traffic log, for failure messages.
    std::string report() const;

private:
    void pumpOnce(milliseconds timeout);
    void readMaster();
    std::string terminfoDir() const { return (scratch_ / "terminfo").string(); }

    std::filesystem::path scratch_;
    std::filesystem::path bin_dir_;
    std::filesystem::path data_dir_;
    int inotify_fd_ = -1;
    int master_fd_ = -1;
    bool master_done_ = false;
    std::unique_ptr<VtScreen> vt_;
    Child console_;
    Child simulator_;
    std::string sim_link_;
    std::string sim_log_;
    std::string sim_control_;
};

// Runs a command through /bin/sh in `dir`, standard output and error to `log`; its exit code.
int runShell(const std::string& command, const std::filesystem::path& dir,
             const std::filesystem::path& log);

}  // namespace orbi::e2e
