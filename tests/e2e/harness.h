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

#include "child.h"
#include "step_output.h"
#include "terminal_screen.h"

namespace orbi::e2e {

using std::chrono::milliseconds;
constexpr milliseconds kDeadline{20000};

// The keys tests press, sent as the terminal would encode them.
enum class Key { Enter, Esc, Backspace, F1, Up, Down, Left, Right, Tab };

struct SimulatorOptions {
    std::filesystem::path program;  // the simulator to run: empty means the built sim743
    std::vector<std::string> args;  // extra command-line arguments of sim743
    std::string link = "COM1";      // name of the slave link in the scratch folder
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
    std::vector<std::pair<std::string, std::string>> env;  // further variables
    std::vector<std::string> args;                         // the console's command-line arguments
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
    std::filesystem::path simulatorSlave() const;  // the pty slave behind the link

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

    void type(const std::string& text);  // one key per character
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
    ::testing::AssertionResult waitForEnd();  // ended, whatever the status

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
    // The cells are drawn in the terminal's own colours, which stand for the program's
    // normal colours (7 on 0).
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
    bool in_step_ = false;  // keys were sent since the last wait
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
