// Programmers that leave a stale answer on the line: one that answers the "k" announcing a
// setup record, one that prompts again by itself, one whose probe replies come after their
// time-out. The configuration screen and the next checksum stay right: no reply is ever one
// step behind.

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

constexpr const char* kNoConnection = "NO CONNECTION, CHANGE BAUD RATE (Y/N) ?";
constexpr const char* kRatePrompt = "Select BAUD RATE ( 1.. 7 ) ,or press <ESC> to exit";

const std::vector<std::string> kConfiguration = {
    "              PROGRAMMER VERSION  : 2-1.4", "              USER RAM SIZE       : 128K",
    "              DEVICE CODE         : 110C",  "              DEVICE SIZE         :  32K X 8",
    "              DEVICE ERASED STATE : FF",
};

struct StaleCase {
    const char* name;
    const char* control;  // the fault, given at the prompt
    bool stray;           // the fault sends a stray prompt at once
    bool late_probes;     // PROGRAMMER CONFIG. meets the no-connection question
};
void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class E2eStaleAnswer : public E2eTest, public ::testing::WithParamInterface<StaleCase> {
protected:
    // The configuration rows below the step's row, as the simulator holds them.
    void expectConfiguration() {
        const int first = output().findRow(kConfiguration[0]);
        ASSERT_NE(first, 0) << report();
        for (std::size_t i = 0; i < kConfiguration.size(); ++i)
            EXPECT_EQ(rowTrimmed(first + static_cast<int>(i)), kConfiguration[i]) << report();
    }
};

TEST_P(E2eStaleAnswer, ConfigurationAndChecksumStayRight) {
    const StaleCase& c = GetParam();
    ASSERT_TRUE(startToPrompt());
    const std::size_t before = traffic().size();
    ASSERT_TRUE(control(c.control));
    // A stray prompt reaches the port before the operator types the next command: it has
    // gone out, and a person's moment later (a pseudo-terminal hands bytes on to the other
    // side asynchronously, later still on a loaded machine) the next command is typed.
    if (c.stray) {
        ASSERT_TRUE(waitForTraffic("# stray prompt delivered", before));
        settle(milliseconds{200});
    }

    command("pc");
    if (c.late_probes) {
        // The replies to the three probes come a second late, while the question is shown;
        // the operator answers after they have arrived.
        ASSERT_TRUE(waitForOutput(kNoConnection));
        ASSERT_TRUE(waitForTraffic("# late reply delivered", step().traffic));
        command("y");
        ASSERT_TRUE(waitForOutput(kRatePrompt));
        command("7");
    }
    ASSERT_TRUE(waitForPrompt());
    expectConfiguration();

    command("cr 0 10");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    const int sum = output().findText("** CHECKSUM RAM           - ");
    ASSERT_NE(sum, 0) << report();
    EXPECT_TRUE(
        std::regex_match(rowTrimmed(sum), std::regex(R"(\*\* CHECKSUM RAM {11}- [0-9A-F]{4})")))
        << report();
    // The checksum the simulator answered is the one shown.
    const std::vector<std::string> ex = exchanges(step().traffic);
    ASSERT_GE(ex.size(), 2u) << report();
    EXPECT_EQ(ex[ex.size() - 2], "> S") << report();
    EXPECT_EQ(ex.back(), "<  " + rowTrimmed(sum).substr(28) + ">\\r\\n") << report();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, E2eStaleAnswer,
    ::testing::Values(StaleCase{"AnswersTheRecordAnnouncement", "answer-k on", false, false},
                      StaleCase{"StrayPromptAtThePrompt", "stray", true, false},
                      StaleCase{"ProbesAnsweredLate", "late-next", false, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orbi::e2e
