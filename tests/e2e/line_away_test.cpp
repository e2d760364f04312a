// The line going away under the console: the programmer hangs up, is killed, is stopped,
// or changes its rate behind the console's back. The console never hangs for good and
// never leaves its terminal: it finds out through the connection check, or its wait is
// broken off with Ctrl-C, and the operator can go on.

#include <signal.h>

#include <functional>
#include <ostream>
#include <string>

#include "harness.h"

namespace orbi::e2e {
namespace {

constexpr const char* kNoConnection = "NO CONNECTION, CHANGE BAUD RATE (Y/N) ?";
constexpr const char* kRatePrompt = "Select BAUD RATE ( 1.. 7 ) ,or press <ESC> to exit";

class E2eLineAway : public E2eTest {
protected:
    // Ctrl-C into a wait without end: broken off, the prompt again.
    ::testing::AssertionResult breakOff() {
        type("\x03");
        return waitForOutputThenPrompt("*** WAIT BROKEN OFF ***");
    }
    // The no-connection question, answered "N": the link-down notice, the prompt again.
    ::testing::AssertionResult giveUpTheLink() {
        if (auto r = waitForOutput(kNoConnection); !r) return r;
        command("n");
        return waitForOutputThenPrompt("RS-232C NOT OPERATING");
    }
    // PROGRAMMER CONFIG. finds the programmer answering at `rate_number` of the list (after
    // the no-connection question when `asked`), and shows the configuration.
    ::testing::AssertionResult configurationAgain(bool asked, const std::string& rate_number) {
        command("pc");
        if (asked) {
            if (auto r = waitForOutput(kNoConnection); !r) return r;
            command("y");
            if (auto r = waitForOutput(kRatePrompt); !r) return r;
            command(rate_number);
        }
        return waitForOutputThenPrompt("DEVICE ERASED STATE : FF");
    }
};

class E2eLineAwayCase;

struct LineAwayCase {
    const char* name;
    std::function<void(E2eLineAwayCase&)> run;
    friend void PrintTo(const LineAwayCase& c, std::ostream* os) { *os << c.name; }
};

// The cases' steps run outside the fixture: what they use is public here.
class E2eLineAwayCase : public E2eLineAway, public ::testing::WithParamInterface<LineAwayCase> {
public:
    using E2eLineAway::breakOff;
    using E2eLineAway::command;
    using E2eLineAway::configurationAgain;
    using E2eLineAway::control;
    using E2eLineAway::giveUpTheLink;
    using E2eLineAway::simulatorProcess;
    using E2eLineAway::waitForExchanges;
    using E2eLineAway::waitForOutput;
};

TEST_P(E2eLineAwayCase, TheOperatorGoesOn) {
    ASSERT_TRUE(startToPrompt());
    GetParam().run(*this);
    if (HasFatalFailure()) return;
    command("q");
    ASSERT_TRUE(waitForExit(0));
}

// A reply awaited without a time-out that does not come: the simulator takes the lines and
// answers none.
void startAnEndlessWait(E2eLineAwayCase& t) {
    ASSERT_TRUE(t.control("silent on"));
    t.command("b");
    ASSERT_TRUE(t.waitForExchanges({"> 00000:"}));
    ASSERT_TRUE(t.waitForOutput("*** Wait ***"));
}

const LineAwayCase kLineAwayCases[] = {
    // The pty closes at the prompt: the next command meets the dead line, the connection
    // check finds no programmer, "N" gives the link-down notice; once it is back, PC finds it.
    {"HangUpAtThePrompt",
     [](E2eLineAwayCase& t) {
         ASSERT_TRUE(t.control("hangup"));
         t.command("b");
         ASSERT_TRUE(t.giveUpTheLink());
         ASSERT_TRUE(t.control("reconnect"));
         ASSERT_TRUE(t.configurationAgain(true, "7"));
     }},
    // The pty closes while a reply is awaited without a time-out.
    {"HangUpDuringAnEndlessWait",
     [](E2eLineAwayCase& t) {
         startAnEndlessWait(t);
         ASSERT_TRUE(t.control("hangup"));
         ASSERT_TRUE(t.giveUpTheLink());
         ASSERT_TRUE(t.control("silent off"));
         ASSERT_TRUE(t.control("reconnect"));
         ASSERT_TRUE(t.configurationAgain(true, "7"));
     }},
    // The simulator dies (SIGKILL) while a reply is awaited: its end of the line is gone.
    {"ProgrammerKilledDuringAnEndlessWait",
     [](E2eLineAwayCase& t) {
         startAnEndlessWait(t);
         ::kill(t.simulatorProcess().pid(), SIGKILL);
         ASSERT_TRUE(t.giveUpTheLink());
     }},
    // The simulator is stopped (SIGSTOP): the line stays, nothing comes; Ctrl-C breaks the
    // wait off, and once it runs again the next command is answered.
    {"ProgrammerStoppedDuringAnEndlessWait",
     [](E2eLineAwayCase& t) {
         startAnEndlessWait(t);
         ::kill(t.simulatorProcess().pid(), SIGSTOP);
         ASSERT_TRUE(t.breakOff());
         ::kill(t.simulatorProcess().pid(), SIGCONT);
         ASSERT_TRUE(t.control("silent off"));
         ASSERT_TRUE(t.configurationAgain(false, ""));
     }},
    // A wait broken off while the programmer works on (a minute): it answers nothing else
    // meanwhile, so the next command finds no connection, and "N" leaves it at the notice.
    {"ProgrammerStillBusyAfterABreakOff",
     [](E2eLineAwayCase& t) {
         ASSERT_TRUE(t.control("think 60000"));
         t.command("b");
         ASSERT_TRUE(t.waitForExchanges({"> 00000:"}));
         ASSERT_TRUE(t.breakOff());
         t.command("pc");
         ASSERT_TRUE(t.giveUpTheLink());
     }},
    // The programmer's rate is changed behind the console's back: no reply can come and
    // no time-out is armed. Ctrl-C, then PC finds the rate through the question.
    {"RateChangedAtTheProgrammer",
     [](E2eLineAwayCase& t) {
         ASSERT_TRUE(t.control("baud 2400"));
         t.command("b");
         ASSERT_TRUE(t.waitForExchanges({"> 00000:"}));
         ASSERT_TRUE(t.breakOff());
         ASSERT_TRUE(t.configurationAgain(true, "5"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, E2eLineAwayCase, ::testing::ValuesIn(kLineAwayCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi::e2e
