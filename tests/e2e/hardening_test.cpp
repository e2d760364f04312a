// The console tried the way an unlucky world tries it: SIGPIPE, the terminal it runs on named
// as its port, the terminal resized below its screen, and the look of the last screen after
// it ends. The signals that end it are in console_test.cpp.

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

class E2eHardening : public E2eTest {
protected:
    // The terminal is in its normal mode again and off the alternate screen.
    ::testing::AssertionResult terminalRestored() const {
        auto t = consoleTermios();
        if (!t) return ::testing::AssertionFailure() << "the terminal's settings cannot be read";
        if ((t->c_lflag & (ICANON | ECHO)) != (ICANON | ECHO))
            return ::testing::AssertionFailure() << "the terminal was left raw\n" << report();
        if (screen().altScreen())
            return ::testing::AssertionFailure() << "still on the alternate screen\n" << report();
        return ::testing::AssertionSuccess();
    }
    // After the end, on the normal screen (which held nothing before the console started):
    // the first row holding `text`, and its column; 0 when none does.
    int rowAfterTheEnd(const std::string& text, int* column = nullptr) const {
        for (int r = 1; r <= screen().rows(); ++r) {
            const std::size_t at = rowText(r).find(text);
            if (at == std::string::npos) continue;
            if (column) *column = static_cast<int>(at) + 1;
            return r;
        }
        return 0;
    }
};

// SIGPIPE is nothing to the console (a write to a closed pipe fails instead): it goes on.
TEST_F(E2eHardening, SigpipeIsNotTheEnd) {
    ASSERT_TRUE(startToPrompt());
    signalConsole(SIGPIPE);
    type("q");
    ASSERT_TRUE(waitForTypedLine("*Q"));
    press(Key::Enter);
    ASSERT_TRUE(waitForExit(0));
    EXPECT_TRUE(terminalRestored());
}

// The terminal the console runs on, named as COM1, is refused at start with a message that
// names it; the terminal is left as it was.
struct OwnTerminal {
    const char* name;
    const char* device;
    friend void PrintTo(const OwnTerminal& t, std::ostream* os) { *os << t.device; }
};

class E2eOwnTerminalAsPort : public E2eHardening,
                             public ::testing::WithParamInterface<OwnTerminal> {};

TEST_P(E2eOwnTerminalAsPort, IsRefusedWithAMessageNamingIt) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ConsoleOptions options;
    options.com1 = GetParam().device;
    ASSERT_TRUE(startConsole(options));
    ASSERT_TRUE(waitForExit(2));
    EXPECT_TRUE(terminalRestored());
    // The report may run across the end of a row.
    EXPECT_FALSE(
        nowhereOnScreen(std::string(GetParam().device) + " is the terminal this program runs on"))
        << report();
}

INSTANTIATE_TEST_SUITE_P(Names, E2eOwnTerminalAsPort,
                         ::testing::Values(OwnTerminal{"ControllingTerminal", "/dev/tty"},
                                           OwnTerminal{"StandardInput", "/proc/self/fd/0"},
                                           OwnTerminal{"StandardOutput", "/dev/stdout"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Made smaller than 80x25 at the prompt, the terminal shows one line saying so; a command
// typed meanwhile runs, and when the terminal is big enough again the whole screen is drawn,
// with everything the command wrote.
TEST_F(E2eHardening, ResizedBelowTheScreenAndBackLosesNothing) {
    ASSERT_TRUE(
        startToPrompt(quickSimulator({"--socket", "1=110C:blank", "--socket", "2=110C:blank",
                                      "--socket", "3=110C:blank", "--socket", "4=110C:blank"})));
    resizeConsole(10, 40);
    ASSERT_TRUE(waitForDrawnText(1, 1, "Terminal too small: needs 80x25 (40x10)"));
    for (int r = 2; r <= 10; ++r) EXPECT_EQ(rowTrimmed(r), "") << report();

    const std::size_t mark = traffic().size();
    type("p 0 100");
    press(Key::Enter);
    ASSERT_TRUE(waitForExchanges({"> P"}, mark));
    ASSERT_TRUE(
        waitFor([&] { return exchanges(mark).back().rfind("< ", 0) == 0; }, "the reply to P"));
    EXPECT_EQ(rowTrimmed(1), "Terminal too small: needs 80x25 (40x10)") << report();

    // The step's screen is a new one once the terminal is big again: the whole model drawn.
    resizeConsole(25, 80);
    ASSERT_TRUE(waitFor(
        [&] {
            const StepOutput out = output();
            const int ack = out.findRow("! PROGRAM");
            const int done = out.findRow("*** DONE ***");
            return ack > 1 && rowTrimmed(ack - 1) == "*P 0 100" && done > ack &&
                   out.promptShown() && cursorRow() > done;
        },
        "the command, its results and \"*** DONE ***\" below it, then the prompt"));
    const StepOutput out = output();
    const int ack = out.findRow("! PROGRAM");
    EXPECT_EQ(rowTrimmed(ack + 1), "** RAM    INITIAL ADDRESS - 00000") << report();
    const int sockets = out.findRow("SELECTED SOCKETS :  1, 2, 3, 4");
    EXPECT_GT(sockets, ack) << report();
    EXPECT_TRUE(inReverse(sockets, 1, 30)) << report();
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_GT(out.findText("** CHECKSUM DUT " + std::to_string(socket)), sockets) << report();
    EXPECT_TRUE(nowhereOnScreen("Terminal too small")) << report();
}

// Ctrl-C while the console awaits a reply that never ends (cut short by the programmer, so
// it has no terminator, and no time-out is armed): the wait is broken off with one line
// saying so and the prompt follows; the next command gets its own replies.
TEST_F(E2eHardening, CtrlCBreaksOffAnEndlessReplyWait) {
    ASSERT_TRUE(startToPrompt());
    ASSERT_TRUE(control("short-next"));
    command("b");
    ASSERT_TRUE(waitForExchanges({"> 00000:", "< >\\r"}));
    ASSERT_TRUE(waitForOutput("*** Wait ***"));
    type("\x03");
    ASSERT_TRUE(waitForOutputThenPrompt("*** WAIT BROKEN OFF ***"));
    EXPECT_EQ(output().findText("*** WAIT BROKEN OFF ***") + 1, cursorRow()) << report();
    // Nothing was sent after the line whose reply was awaited.
    EXPECT_TRUE(exchanges(step().traffic).empty()) << report();

    command("pc");
    ASSERT_TRUE(waitForOutputThenPrompt("PROGRAMMER VERSION  : 2-1.4"));
    const std::vector<std::string> ex = exchanges(step().traffic);
    ASSERT_GE(ex.size(), 4u) << report();
    EXPECT_EQ(std::vector<std::string>(ex.begin(), ex.begin() + 4),
              (std::vector<std::string>{"> H", "< >\\r\\n", "> G", "< 2140>\\r\\n"}))
        << report();
}

// SIGTSTP (a stop asked for from outside; Ctrl-Z is a key in raw mode): the terminal is
// given back while the console is stopped, and taken again with the whole screen when it
// goes on.
TEST_F(E2eHardening, StoppedAndContinuedGivesTheTerminalBackMeanwhile) {
    ASSERT_TRUE(startToPrompt());
    signalConsole(SIGTSTP);
    ASSERT_TRUE(waitFor(
        [&] {
            auto t = consoleTermios();
            return t && (t->c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
        },
        "the terminal given back"));
    // Off the alternate screen too (which keeps the rows it had).
    ASSERT_TRUE(waitFor([&] { return !screen().lastAlternateRows().empty(); },
                        "the alternate screen left"));
    signalConsole(SIGCONT);
    command("pc");
    ASSERT_TRUE(waitForOutputThenPrompt("DEVICE ERASED STATE : FF"));
    auto t = consoleTermios();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->c_lflag & (ICANON | ECHO), 0u) << "raw again";
    command("q");
    ASSERT_TRUE(waitForExit(0));
}

// A terminal type nothing knows: refused before anything is drawn, with a message naming
// it; the terminal is left as it was. (ncurses keeps a block it made for the refused type:
// its own, not counted by the leak check here.)
TEST_F(E2eHardening, AnUnknownTerminalTypeIsRefused) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    // The harness gives the console its own terminal type: a script in between sets another.
    const std::string console = std::string(std::getenv("ORBI_BIN_DIR")) + "/orbi743";
    writeFile("unknown-term",
              "#!/bin/sh\nTERM=no-such-terminal ASAN_OPTIONS=detect_leaks=0 exec '" + console +
                  "'\n");
    std::filesystem::permissions(inScratch("unknown-term"), std::filesystem::perms::owner_all);
    ConsoleOptions options;
    options.program = inScratch("unknown-term");
    ASSERT_TRUE(startConsole(options));
    ASSERT_TRUE(waitForExit(1));
    EXPECT_TRUE(terminalRestored());
    EXPECT_NE(rowAfterTheEnd("Cannot use the terminal type \"no-such-terminal\""), 0) << report();
}

// Without a terminal for its input: refused with a message, before the port is touched.
TEST_F(E2eHardening, NoTerminalIsRefused) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator()));
    const std::string console = std::string(std::getenv("ORBI_BIN_DIR")) + "/orbi743";
    const int status =
        runShell("ORBI_COM1=COM1 '" + console + "' </dev/null", scratch(), inScratch("run.log"));
    EXPECT_EQ(status, 1);
    EXPECT_NE(readFile("run.log").find("orbi743: This program needs a terminal"), std::string::npos)
        << readFile("run.log");
    EXPECT_TRUE(exchanges(0).empty()) << report();
}

// Ended by a signal in the middle of a RECEIVE: the last screen printed after the end names
// the file that keeps what came, and the file holds the first chunk.
TEST_F(E2eHardening, ASignalDuringReceiveLeavesTheKeptFileNamedOnTheLastScreen) {
    ASSERT_TRUE(startToPrompt(SimulatorOptions{}));  // paced: a chunk takes seconds
    ASSERT_TRUE(control("ram pattern 1"));
    command("RX DUMP.HEX 0 900");
    ASSERT_TRUE(waitForTraffic("> 00800<", step().traffic));
    signalConsole(SIGTERM);
    ASSERT_TRUE(waitForExit(128 + SIGTERM));
    ASSERT_TRUE(terminalRestored());
    const int kept = rowAfterTheEnd("** RECEIVED DATA KEPT IN  - DUMP.$$$");
    EXPECT_NE(kept, 0) << report();
    EXPECT_GT(kept, rowAfterTheEnd("*** Wait ***")) << report();
    EXPECT_EQ(readFile("DUMP.$$$").rfind(":10000000", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(inScratch("DUMP.HEX")));
}

// After QUIT the last screen is printed on the normal screen with its reverse video: a
// message and the echo of the typed command.
TEST_F(E2eHardening, TheLastScreenKeepsItsReverseVideo) {
    ASSERT_TRUE(startToPrompt());
    command("zz");
    ASSERT_TRUE(waitForOutputThenPrompt(" COMMAND DOES NOT EXIST "));
    type("q");
    ASSERT_TRUE(waitForTypedLine("*Q"));
    press(Key::Enter);
    ASSERT_TRUE(waitForExit(0));
    ASSERT_TRUE(terminalRestored());

    const std::string message = " COMMAND DOES NOT EXIST ";
    int column = 0;
    const int shown = rowAfterTheEnd(message, &column);
    ASSERT_NE(shown, 0) << report();
    EXPECT_TRUE(inReverse(shown, column, static_cast<int>(message.size()))) << report();
    const int quit = rowAfterTheEnd("*Q");
    ASSERT_NE(quit, 0) << report();
    EXPECT_TRUE(inReverse(quit, 2, 1)) << report();
    // The prompt and the rows in the normal colours are not reversed.
    EXPECT_FALSE(cell(quit, 1).reverse || cell(quit, 1).shownBg() == 7) << report();
    EXPECT_EQ(rowAfterTheEnd("! QUIT"), quit + 1) << report();
    EXPECT_FALSE(cell(quit + 1, 1).reverse || cell(quit + 1, 1).shownBg() == 7) << report();
}

}  // namespace
}  // namespace orbi::e2e
