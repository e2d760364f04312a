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
        ASSERT_TRUE(waitFor([&] { return findRowAbove("*** Wait ***", cursorRow() + 1) != 0; },
                            "\"*** Wait ***\" above the cursor"));
    }
    signalConsole(sig);
    ASSERT_TRUE(waitForExit(128 + sig));
    EXPECT_TRUE(terminalRestored());
    // The last screen is left on the normal screen, as after QUIT.
    EXPECT_TRUE(screenContains("DEVICE ERASED STATE")) << report();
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
    const int row = cursorRow();
    type("q");
    ASSERT_TRUE(waitForText(row, 1, "*Q"));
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
    EXPECT_TRUE(screenContains(std::string(GetParam().device) +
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
    ASSERT_TRUE(waitForText(1, 1, "Terminal too small: needs 80x25 (40x10)"));
    for (int r = 2; r <= 10; ++r) EXPECT_EQ(rowTrimmed(r), "") << report();

    const std::size_t mark = traffic().size();
    type("p 0 100");
    press(Key::Enter);
    ASSERT_TRUE(waitForExchanges({"> P"}, mark));
    ASSERT_TRUE(waitFor([&] { return exchanges(mark).back().rfind("< ", 0) == 0; },
                        "the reply to P"));
    EXPECT_EQ(rowTrimmed(1), "Terminal too small: needs 80x25 (40x10)") << report();

    resizeConsole(25, 80);
    ASSERT_TRUE(waitFor(
        [&] {
            const int ack = findRow("! PROGRAM");
            return ack > 1 && rowTrimmed(ack - 1) == "*P 0 100" &&
                   findRow("*** DONE ***", ack + 1) != 0 && rowTrimmed(cursorRow()) == "*" &&
                   cursorRow() > findRow("*** DONE ***", ack + 1);
        },
        "the command, its results and \"*** DONE ***\" below it, then the prompt"));
    const int ack = findRow("! PROGRAM");
    EXPECT_EQ(rowTrimmed(ack + 1), "** RAM    INITIAL ADDRESS - 00000") << report();
    EXPECT_NE(findRow("SELECTED SOCKETS :  1, 2, 3, 4", ack + 1), 0) << report();
    EXPECT_TRUE(inReverse(findRow("SELECTED SOCKETS :  1, 2, 3, 4", ack + 1), 1, 30)) << report();
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_NE(findText("** CHECKSUM DUT " + std::to_string(socket)), 0) << report();
    EXPECT_EQ(findText("Terminal too small"), 0) << report();
}

// After QUIT the last screen is printed on the normal screen with its reverse video: a
// message and the echo of the typed command.
TEST_F(E2eHardening, TheLastScreenKeepsItsReverseVideo) {
    ASSERT_TRUE(startToPrompt());
    type("zz");
    press(Key::Enter);
    // The screen may scroll: the command's row is found again, the message right below it.
    ASSERT_TRUE(waitFor(
        [&] {
            const int command = findRow("*ZZ");
            return command != 0 && rowTrimmed(command + 1) == " COMMAND DOES NOT EXIST" &&
                   rowTrimmed(cursorRow()) == "*" && cursorRow() > command + 1;
        },
        "the message below the command, then the prompt"));
    const int row = cursorRow();
    type("q");
    ASSERT_TRUE(waitForText(row, 1, "*Q"));
    press(Key::Enter);
    ASSERT_TRUE(waitForExit(0));
    ASSERT_TRUE(terminalRestored());

    const std::string message = " COMMAND DOES NOT EXIST ";
    int column = 0;
    const int shown = findText(message, &column);
    ASSERT_NE(shown, 0) << report();
    EXPECT_TRUE(inReverse(shown, column, static_cast<int>(message.size()))) << report();
    const int quit = findRow("*Q");
    ASSERT_NE(quit, 0) << report();
    EXPECT_TRUE(inReverse(quit, 2, 1)) << report();
    // The prompt and the rows in the normal colours are not reversed.
    EXPECT_FALSE(cell(quit, 1).reverse || cell(quit, 1).shownBg() == 7) << report();
    EXPECT_EQ(findRow("! QUIT"), quit + 1) << report();
    EXPECT_FALSE(cell(quit + 1, 1).reverse || cell(quit + 1, 1).shownBg() == 7) << report();
}

}  // namespace
}  // namespace orbi::e2e
