// The console tried the way an unlucky world tries it: signals nobody meant for it, the
// terminal it runs on named as its port, the terminal resized below its screen, and the look
// of the last screen after it ends.

#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <ostream>
#include <string>
#include <tuple>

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

// A signal that ends the process by default, at the prompt or while the console awaits the
// programmer's reply without a time-out: the terminal is restored and the console ends with
// 128 + n, as for SIGINT, SIGTERM and SIGHUP.
class E2eEndingSignal : public E2eHardening,
                        public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(E2eEndingSignal, RestoresTheTerminalAndEndsWith128PlusN) {
    const int sig = std::get<0>(GetParam());
    ASSERT_TRUE(startToPrompt());
    if (std::get<1>(GetParam())) {
        ASSERT_TRUE(control("silent on"));
        const std::size_t mark = traffic().size();
        type("b");
        press(Key::Enter);
        ASSERT_TRUE(waitForExchanges({"> 00000:"}, mark));
        ASSERT_TRUE(waitForOutput("*** Wait ***"));
    }
    signalConsole(sig);
    ASSERT_TRUE(waitForExit(128 + sig));
    EXPECT_TRUE(terminalRestored());
    // The last screen is left on the normal screen, as after QUIT.
    EXPECT_NE(rowAfterTheEnd("DEVICE ERASED STATE"), 0) << report();
}

std::string signalCaseName(const ::testing::TestParamInfo<std::tuple<int, bool>>& case_info) {
    const int sig = std::get<0>(case_info.param);
    std::string name = sig >= SIGRTMIN ? "RTMIN" + std::to_string(sig - SIGRTMIN)
                                       : std::string(sigabbrev_np(sig));
    return name + (std::get<1>(case_info.param) ? "AwaitingReply" : "AtPrompt");
}

INSTANTIATE_TEST_SUITE_P(AtThePrompt, E2eEndingSignal,
                         ::testing::Combine(::testing::Values(SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                                              SIGVTALRM, SIGXCPU),
                                            ::testing::Values(false)),
                         signalCaseName);
INSTANTIATE_TEST_SUITE_P(AwaitingAReply, E2eEndingSignal,
                         ::testing::Combine(::testing::Values(SIGQUIT, SIGUSR1),
                                            ::testing::Values(true)),
                         signalCaseName);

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
    EXPECT_FALSE(nowhereOnScreen(std::string(GetParam().device) +
                                 " is the terminal this program runs on"))
        << report();
}

INSTANTIATE_TEST_SUITE_P(
    Names, E2eOwnTerminalAsPort,
    ::testing::Values(OwnTerminal{"ControllingTerminal", "/dev/tty"},
                      OwnTerminal{"StandardInput", "/proc/self/fd/0"},
                      OwnTerminal{"StandardOutput", "/dev/stdout"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Made smaller than 80x25 at the prompt, the terminal shows one line saying so; a command
// typed meanwhile runs, and when the terminal is big enough again the whole screen is drawn,
// with everything the command wrote.
TEST_F(E2eHardening, ResizedBelowTheScreenAndBackLosesNothing) {
    ASSERT_TRUE(startToPrompt(quickSimulator({"--socket", "1=110C:blank", "--socket",
                                              "2=110C:blank", "--socket", "3=110C:blank",
                                              "--socket", "4=110C:blank"})));
    resizeConsole(10, 40);
    ASSERT_TRUE(waitForDrawnText(1, 1, "Terminal too small: needs 80x25 (40x10)"));
    for (int r = 2; r <= 10; ++r) EXPECT_EQ(rowTrimmed(r), "") << report();

    const std::size_t mark = traffic().size();
    type("p 0 100");
    press(Key::Enter);
    ASSERT_TRUE(waitForExchanges({"> P"}, mark));
    ASSERT_TRUE(waitFor([&] { return exchanges(mark).back().rfind("< ", 0) == 0; },
                        "the reply to P"));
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

// After QUIT the last screen is printed on the normal screen with its reverse video: a
// message and the echo of the typed command.
TEST_F(E2eHardening, TheLastScreenKeepsItsReverseVideo) {
    ASSERT_TRUE(startToPrompt());
    command("zz");
    ASSERT_TRUE(waitForOutput(" COMMAND DOES NOT EXIST "));
    ASSERT_TRUE(waitForPrompt());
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
