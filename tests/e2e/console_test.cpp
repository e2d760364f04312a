// The console as a person sees it: start, the prompt, QUIT, the signals that end it, HELP
// through F1 or "H", and a terminal too small for the screen.

#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "harness.h"
#include "tests/screen_texts.h"

namespace orbi::e2e {
namespace {

using namespace test;

class E2eConsole : public E2eTest {
protected:
    // The sample files, a serial-format file (so no format question is asked) and the
    // simulator; returns at the first prompt.
    ::testing::AssertionResult startAtPrompt() {
        writeFile("OBFORMAT.TXT", " 1 \r\n");
        auto r = startBoth(quickSimulator());
        if (!r) return r;
        return waitForPrompt();
    }
};

// Rows holding text, trailing blanks dropped.
std::vector<std::string> nonBlank(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (std::string row : rows) {
        row.erase(row.find_last_not_of(' ') + 1);
        if (!row.empty()) out.push_back(row);
    }
    return out;
}

std::vector<std::string> screenRows(const VtScreen& s) {
    std::vector<std::string> rows;
    for (int r = 1; r <= s.rows(); ++r) rows.push_back(s.rowText(r));
    return rows;
}

// True when `part` appears in `whole` as consecutive entries.
bool containsRun(const std::vector<std::string>& whole, const std::vector<std::string>& part) {
    if (part.empty()) return true;
    for (std::size_t i = 0; i + part.size() <= whole.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < part.size() && all; ++k) all = whole[i + k] == part[k];
        if (all) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) out += "  |" + r + "|\n";
    return out;
}

TEST_F(E2eConsole, QuitEndsAtOnceAndRestoresTheTerminal) {
    ASSERT_TRUE(startAtPrompt());
    // While the program runs the terminal is in its raw mode ...
    auto running = consoleTermios();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->c_lflag & (ICANON | ECHO), 0u) << "the program left the terminal cooked";
    EXPECT_TRUE(screen().altScreen());

    type("q");
    // readField echoes the upper-cased key in reverse video.
    ASSERT_TRUE(waitForTypedLine("*Q"));
    EXPECT_TRUE(inReverse(output().typedRow(), 2, 1)) << report();

    press(Key::Enter);
    ASSERT_TRUE(waitForExit(0));

    // ... and after QUIT the terminal is back in its normal mode, on the main screen, with
    // the last screen's text printed on it.
    auto after = consoleTermios();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->c_lflag & ICANON, static_cast<tcflag_t>(ICANON));
    EXPECT_EQ(after->c_lflag & ECHO, static_cast<tcflag_t>(ECHO));
    EXPECT_FALSE(screen().altScreen()) << report();
    std::vector<std::string> last = nonBlank(screen().lastAlternateRows());
    ASSERT_FALSE(last.empty()) << "the program never left the alternate screen";
    EXPECT_TRUE(containsRun(last, {"*Q", "! QUIT"})) << joined(last);
    std::vector<std::string> shown = nonBlank(screenRows(screen()));
    // Ending the last printed row on row 25 may scroll the top row away.
    std::vector<std::string> tail(last.begin() + (last.empty() ? 0 : 1), last.end());
    EXPECT_TRUE(containsRun(shown, last) || containsRun(shown, tail))
        << "last screen:\n"
        << joined(last) << "main screen after the end:\n"
        << joined(shown);
    EXPECT_TRUE(containsRun(shown, {"*Q"})) << joined(shown);
}

// A signal that ends the process by default (SIGINT, SIGTERM, SIGHUP, and the others nobody
// meant for the console), at the prompt or while it awaits the programmer's reply without a
// time-out: the terminal is restored just as after QUIT, the last screen is left on it, and
// the console ends with 128 + n.
class E2eSignal : public E2eConsole, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(E2eSignal, RestoresTheTerminalAndEndsWith128PlusN) {
    const int sig = std::get<0>(GetParam());
    ASSERT_TRUE(startAtPrompt());
    auto running = consoleTermios();
    ASSERT_TRUE(running.has_value());
    ASSERT_EQ(running->c_lflag & (ICANON | ECHO), 0u);
    if (std::get<1>(GetParam())) {
        ASSERT_TRUE(control("silent on"));
        command("b");
        ASSERT_TRUE(waitForExchanges({"> 00000:"}));
        ASSERT_TRUE(waitForOutput("*** Wait ***"));
    }
    signalConsole(sig);
    ASSERT_TRUE(waitForExit(128 + sig));
    auto after = consoleTermios();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_FALSE(screen().altScreen()) << report();
    std::vector<std::string> last = nonBlank(screen().lastAlternateRows());
    ASSERT_FALSE(last.empty());
    std::vector<std::string> shown = nonBlank(screenRows(screen()));
    std::vector<std::string> tail(last.begin() + 1, last.end());
    EXPECT_TRUE(containsRun(shown, last) || containsRun(shown, tail))
        << "last screen:\n"
        << joined(last) << "main screen after the end:\n"
        << joined(shown);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& row) {
        return row.find("DEVICE ERASED STATE") != std::string::npos;
    })) << joined(shown);
}

std::string signalCaseName(const ::testing::TestParamInfo<std::tuple<int, bool>>& case_info) {
    const int sig = std::get<0>(case_info.param);
    std::string name =
        sig >= SIGRTMIN ? "RTMIN" + std::to_string(sig - SIGRTMIN) : std::string(sigabbrev_np(sig));
    return name + (std::get<1>(case_info.param) ? "AwaitingReply" : "AtPrompt");
}

INSTANTIATE_TEST_SUITE_P(AtThePrompt, E2eSignal,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT,
                                                              SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                                              SIGXCPU),
                                            ::testing::Values(false)),
                         signalCaseName);
INSTANTIATE_TEST_SUITE_P(AwaitingAReply, E2eSignal,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT,
                                                              SIGUSR1),
                                            ::testing::Values(true)),
                         signalCaseName);

// HELP by F1 and by the typed command: both pages, the pause in reverse video on row 25.
struct HelpWay {
    const char* name;
    bool f1;
    friend void PrintTo(const HelpWay& w, std::ostream* os) { *os << w.name; }
};

class E2eHelp : public E2eConsole, public ::testing::WithParamInterface<HelpWay> {};

TEST_P(E2eHelp, ShowsBothPages) {
    ASSERT_TRUE(startAtPrompt());
    if (GetParam().f1) {
        press(Key::F1);
    } else {
        command("h");
    }
    ASSERT_TRUE(waitForDrawnText(25, 1, kHitAnyKey));
    // F1 gives the text "H" and Enter at the prompt.
    int ack = output().findRow("! HELP");
    ASSERT_GE(ack, 2) << report();
    EXPECT_EQ(rowTrimmed(ack - 1), "*H") << report();
    EXPECT_TRUE(inReverse(25, 1, static_cast<int>(std::string(kHitAnyKey).size()))) << report();

    // Page 1: the syntax lines of rows 0 to 21 without HELP, in order, on consecutive rows.
    // The last one ends on row 25 when the screen scrolled, under the pause text.
    std::vector<std::string> page1 = helpLines(0, 21);
    int first = output().findRow(page1.front());
    ASSERT_NE(first, 0) << "no " << page1.front() << "\n" << report();
    for (std::size_t i = 0; i < page1.size(); ++i) {
        int r = first + static_cast<int>(i);
        if (r == 25) {
            // Only what the pause text leaves of the row.
            EXPECT_EQ(text(25, 30, 51),
                      page1[i].substr(29) + std::string(51 - (page1[i].size() - 29), ' '))
                << report();
        } else {
            EXPECT_EQ(rowTrimmed(r), page1[i]) << "row " << r << "\n" << report();
        }
    }
    EXPECT_EQ(output().findText("SETUP               :SU"), 0) << "page 2 before the key\n"
                                                               << report();

    // Any key, here Esc, continues with page 2 and the closing line.
    press(Key::Esc);
    ASSERT_TRUE(waitForOutput("for command syntax"));
    std::vector<std::string> page2 = helpLines(22, 27);
    int second = output().findRow(page2.front());
    ASSERT_NE(second, 0) << report();
    for (std::size_t i = 0; i < page2.size(); ++i)
        EXPECT_EQ(rowTrimmed(second + static_cast<int>(i)), page2[i]) << report();
    int closing = output().findRow("Enter <CMND> ?<CR> for command syntax");
    ASSERT_NE(closing, 0) << report();
    EXPECT_EQ(closing, second + static_cast<int>(page2.size()) + 1) << report();
    EXPECT_TRUE(inReverse(closing, 7, 12)) << report();  // "<CMND> ?<CR>"
    EXPECT_TRUE(inNormal(closing, 1, 6)) << report();
    EXPECT_TRUE(inNormal(closing, 19, 19)) << report();
    // The pause text is wiped and the prompt comes back; no "*** DONE ***" after HELP.
    ASSERT_TRUE(waitForPrompt());
    EXPECT_TRUE(nowhereOnScreen(kHitAnyKey));
    EXPECT_TRUE(nowhereOnScreen("*** DONE ***"));
}

INSTANTIATE_TEST_SUITE_P(Ways, E2eHelp,
                         ::testing::Values(HelpWay{"F1", true}, HelpWay{"TypedH", false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// F1 of a terminal whose description gives it other bytes than xterm's (a sun sends
// ESC [ 224 z) runs HELP as well.
TEST_F(E2eConsole, F1AsTheTerminalsDescriptionSendsItRunsHelp) {
    ConsoleOptions options;
    options.env = {{"TERM", "sun"}};
    ASSERT_TRUE(startToPrompt(quickSimulator(), options));
    type("\x1b[224z");
    ASSERT_TRUE(waitForDrawnText(25, 1, kHitAnyKey));
    EXPECT_GE(output().findRow("! HELP"), 2) << report();
    press(Key::Esc);
    ASSERT_TRUE(waitForOutputThenPrompt("for command syntax"));
}

// A terminal smaller than 80x25 is refused at start, with a message, before any screen.
struct SmallTerminal {
    int rows;
    int columns;
    friend void PrintTo(const SmallTerminal& t, std::ostream* os) {
        *os << t.columns << "x" << t.rows;
    }
};

class E2eSmallTerminal : public E2eTest, public ::testing::WithParamInterface<SmallTerminal> {};

TEST_P(E2eSmallTerminal, IsRefusedWithAMessage) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator()));
    ConsoleOptions options;
    options.rows = GetParam().rows;
    options.columns = GetParam().columns;
    ASSERT_TRUE(startConsole(options));
    ASSERT_TRUE(waitForEnd());
    const int st = consoleProcess().status();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0)
        << "the console " << consoleProcess().describeStatus();
    EXPECT_FALSE(screen().altScreen());
    // The message names the size the program needs (it may wrap at the terminal's edge).
    EXPECT_TRUE(output().contains("80 columns and 25 rows")) << report();
    // Nothing was sent to the programmer.
    EXPECT_TRUE(exchanges().empty()) << report();
    auto t = consoleTermios();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

INSTANTIATE_TEST_SUITE_P(Sizes, E2eSmallTerminal,
                         ::testing::Values(SmallTerminal{24, 80}, SmallTerminal{25, 79}),
                         [](const auto& case_info) {
                             return std::to_string(case_info.param.columns) + "x" +
                                    std::to_string(case_info.param.rows);
                         });

}  // namespace
}  // namespace orbi::e2e
