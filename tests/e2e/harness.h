#pragma once
// End-to-end harness: the real orbi743 in an 80x25 pseudo-terminal whose screen is read by an
// in-process libvterm, and the simulated programmer sim743 on COM1, each test in a scratch
// folder of its own.
//
// Rows and columns are counted from 1, as the program counts them. Every wait blocks in
// poll() on the terminal master, the child processes (pidfds) and the scratch folder
// (inotify), with a generous deadline, and looks only at what followed the step it waits
// for: the screen below the row the step typed on, or the traffic log after the step's
// mark (see Mark and StepOutput). A failed wait returns an AssertionResult whose message
// holds the whole screen, the cursor, where the step's row is, and the traffic log.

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

// The screen as one complete update left it.
struct ScreenFrame {
    int rows = 0;
    int columns = 0;
    std::vector<CellLook> cells;     // rows x columns, row by row
    std::vector<std::string> texts;  // each row's text
    int cursor_row = 1;
    int cursor_column = 1;
    bool alt_screen = false;

    // The `count` cells from (row, column) as UTF-8; outside the screen, nothing.
    std::string text(int row, int column, int count) const;
    const std::string& rowText(int row) const;
    CellLook cell(int row, int column) const;
    // Every row with its number, and the cursor.
    std::string dump() const;
};

// A byte sequence spotted in a stream that arrives in pieces.
class SequenceWatch {
public:
    explicit SequenceWatch(std::string_view sequence) : sequence_(sequence) {}
    // True when `c` would complete the sequence.
    bool completedBy(char c) const {
        return matched_ + 1 == sequence_.size() && sequence_[matched_] == c;
    }
    // Takes one byte; true when it completed the sequence.
    bool feed(char c);

private:
    std::string_view sequence_;
    std::size_t matched_ = 0;
};

// libvterm over a pseudo-terminal master: bytes from the master go in, encoded keys and
// terminal replies go back to it.
//
// The program draws through ncurses, which brings the terminal up to date in many small
// writes, top to bottom, so a read often ends in the middle of an update: rows above the
// point reached show the new screen, rows below it the old one. Everything read from this
// class is therefore the screen as of the last complete update (a "frame"): ncurses ends
// every update that changed a cell by putting the attributes back to normal (sgr0), which
// it sends nowhere else here: on the 256-colour terminal type the harness gives the
// program, every cell it draws carries a colour pair and no attribute. Updates that
// only move the cursor change no cell and are taken at once; so is the screen the program
// left behind when its output has ended (takeLive).
class VtScreen {
public:
    VtScreen(int rows, int columns);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void attach(int master_fd) { master_ = master_fd; }
    void feed(const char* bytes, std::size_t n);
    // The emulator's screen as it stands becomes the frame (for the end of the output).
    void takeLive();

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    const ScreenFrame& frame() const { return frame_; }
    // The `count` cells from (row, column) as UTF-8; cells never written read as blanks.
    std::string text(int row, int column, int count) const {
        return frame_.text(row, column, count);
    }
    const std::string& rowText(int row) const { return frame_.rowText(row); }
    CellLook cell(int row, int column) const { return frame_.cell(row, column); }
    int cursorRow() const { return frame_.cursor_row; }
    int cursorColumn() const { return frame_.cursor_column; }
    bool altScreen() const { return frame_.alt_screen; }
    // The rows of the alternate screen as they were when the program left it (empty before).
    const std::vector<std::string>& lastAlternateRows() const { return last_alt_rows_; }

    void unichar(char32_t c);
    void key(VTermKey k);
    // The emulated terminal takes a new size (what a resized window does).
    void resize(int rows, int columns);
    // Every row of the frame with its number, and the cursor; then the emulator's own screen
    // when bytes of an unfinished update have changed it since.
    std::string dump() const;

private:
    static void output(const char* s, std::size_t len, void* user);
    static int setTermProp(VTermProp prop, VTermValue* val, void* user);
    static int damage(VTermRect rect, void* user);
    CellLook liveCell(int row, int column) const;
    ScreenFrame liveFrame() const;
    void takeCursor(ScreenFrame& f) const;   // the cursor and the terminal's modes
    void write(const char* bytes, std::size_t n);

    int rows_;
    int columns_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    bool alt_screen_ = false;
    SequenceWatch leave_{"\x1b[?1049l"};
    SequenceWatch update_end_{"\x1b(B\x1b[m"};
    bool changed_since_frame_ = false;   // cells changed by bytes after the last frame
    ScreenFrame frame_;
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

// Where a step began: the screen and the traffic log just before its first key. A step is
// what a test sends between two waits (a command line and its Enter, an answer, one key);
// the start of the console is a step too, on an empty screen.
struct Mark {
    ScreenFrame frame;         // its cursor is where the step's typing began
    std::size_t traffic = 0;   // entries of the traffic log
};

// What a step brought to the screen: the cells from where its typing began to the end of
// the screen, the row it typed on followed as the screen scrolls.
//
// The screen only ever scrolls up, so the typed row is found by where the rows above it at
// the mark have moved to (most of them, when some were written over), and everything from
// there on came after the mark. When they are not found, they scrolled away or the screen
// was written anew, and the whole screen counts, except for text that stood below the
// typed row at the mark and could have been left there. Text that stood at a place at the
// mark never counts there. The view reads the screen as it stands whenever it is asked; it
// refers to the screen and the mark it was made from, so use it at once.
class StepOutput {
public:
    StepOutput(const VtScreen& screen, const Mark& mark) : screen_(screen), mark_(mark) {}

    // The row the step typed on, 0 when it is not found on the screen any more.
    int typedRow() const;
    // First place (in reading order) where `text` stands within one row; its row, 0 if none.
    int findText(const std::string& text, int* column = nullptr) const;
    // First row wholly after the mark whose text, trailing blanks dropped, is `text`; 0 if none.
    int findRow(const std::string& text) const;
    // Rows wholly after the mark whose text starts with `start`.
    int countRows(const std::string& start) const;
    // The text stands in the output, also across the end of a row.
    bool contains(const std::string& text) const;
    // The "*" prompt after the step: the cursor at column 2 of a row holding only "*".
    bool promptShown() const;
    // `text` stands at (row, column) and did not stand at that column at or below that row
    // at the mark: the step drew it there (for screens drawn at fixed places).
    bool drawnAt(int row, int column, const std::string& text) const;
    // The anchor, for failure messages.
    std::string describe() const;

private:
    struct Anchor {
        bool found = false;   // the typed row is on the screen
        int row = 1;          // where the output begins
        int column = 1;
        int shift = 0;        // rows scrolled since the mark, when found
    };
    Anchor anchor() const;
    bool stoodAtTheMark(const Anchor& a, int row, int column, const std::string& text) const;
    bool rowStoodAtTheMark(const Anchor& a, int row,
                           const std::function<bool(const std::string&)>& matches) const;
    bool wholly(const Anchor& a, int row) const;

    const VtScreen& screen_;
    const Mark& mark_;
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
    // Until the exchanges after the step's mark (or from entry `from`) hold `run` as
    // consecutive entries.
    ::testing::AssertionResult waitForExchanges(const std::vector<std::string>& run);
    ::testing::AssertionResult waitForExchanges(const std::vector<std::string>& run,
                                                std::size_t from);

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
    // Types a line and presses Enter.
    void command(const std::string& line) {
        type(line);
        press(Key::Enter);
    }

    // --- steps and waits --------------------------------------------------------------------
    // Every wait looks at what followed a step: the screen below the row the step typed on
    // (StepOutput) or the traffic log after the step's mark. The step begins at the first
    // key sent after a wait, or at the start of the console.
    const Mark& step() const { return step_; }
    StepOutput output() const { return StepOutput(*vt_, step_); }
    StepOutput output(const Mark& mark) const { return StepOutput(*vt_, mark); }

    // Pumps the terminal until `predicate` holds or the deadline passes. The predicate looks
    // at the step's output or the traffic after its mark, never at the whole screen.
    ::testing::AssertionResult waitFor(const std::function<bool()>& predicate,
                                       const std::string& description,
                                       milliseconds deadline = kDeadline);
    // Until `text` stands in the step's output.
    ::testing::AssertionResult waitForOutput(const std::string& text);
    // Until `text` stands in the step's output and the "*" prompt follows: the command ended.
    ::testing::AssertionResult waitForOutputThenPrompt(const std::string& text);
    // Until the step draws `text` at (row, column), for screens drawn at fixed places.
    ::testing::AssertionResult waitForDrawnText(int row, int column, const std::string& text);
    // Until the row the step typed on reads `text` (trailing blanks dropped): its echo.
    ::testing::AssertionResult waitForTypedLine(const std::string& text);
    // The "*" prompt below the row the step typed on.
    ::testing::AssertionResult waitForPrompt();
    // Until the traffic log holds `line` at or after entry `from` (a mark's, such as
    // step().traffic); its index in *at.
    ::testing::AssertionResult waitForTraffic(const std::string& line, std::size_t from,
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
    // The text stands nowhere on the screen (not even across the end of a row): for checks
    // that something is gone. Positive checks look at the step's output.
    ::testing::AssertionResult nowhereOnScreen(const std::string& text) const;

    // Sends a signal to the console process.
    void signalConsole(int signal_number);
    // Resizes the console's terminal: the emulated screen and the pseudo-terminal (which
    // sends SIGWINCH to the console).
    void resizeConsole(int rows, int columns);
    const Child& consoleProcess() const { return console_; }
    const Child& simulatorProcess() const { return simulator_; }
    // The termios of the console's terminal (read through the master).
    std::optional<termios> consoleTermios() const;

    // Screen, cursor, the step's anchor, console state and traffic log, for failure messages.
    std::string report() const;

private:
    void markStep();
    // Sending a key: the first one after a wait begins a step.
    void keyOfAStep();
    // With ORBI_E2E_STALL_MS=N in the environment, the console and the simulator are
    // stopped for N ms at the first key of every step, so that a wait that runs ahead of
    // the program (and passes on what was there before) shows itself at once.
    void stallForTheStep();
    void resumeAfterStall(bool now);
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
    Mark step_;
    bool in_step_ = false;   // keys were sent since the last wait
    milliseconds stall_{0};
    std::optional<std::chrono::steady_clock::time_point> resume_at_;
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
