// Replies an unlucky programmer gives: cut short, malformed, failing, late, in pieces, with
// a stray prompt after them. Each command ends as its reply says, or the operator breaks
// off a wait that cannot end; the next command is answered as it should be.

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

struct BadReplyCase {
    const char* name;
    std::vector<std::string> controls;  // faults, given at the prompt
    std::string command;
    bool break_off;       // the wait cannot end: Ctrl-C
    std::string outcome;  // in the command's output before the prompt
    friend void PrintTo(const BadReplyCase& c, std::ostream* os) { *os << c.name; }
};

class E2eBadReply : public E2eTest, public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(E2eBadReply, TheCommandEndsAndTheNextIsAnswered) {
    const BadReplyCase& c = GetParam();
    ASSERT_TRUE(startToPrompt());
    for (const std::string& fault : c.controls) ASSERT_TRUE(control(fault));
    command(c.command);
    if (c.break_off) {
        ASSERT_TRUE(waitForExchanges({"> " + std::string(c.command == "pc" ? "H" : "00000<")}));
        type("\x03");
    }
    ASSERT_TRUE(waitForOutputThenPrompt(c.outcome));
    ASSERT_TRUE(control("pieces off"));
    command("cr 0 10");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    const std::vector<std::string> ex = exchanges(step().traffic);
    ASSERT_GE(ex.size(), 2u) << report();
    EXPECT_EQ(ex[ex.size() - 2], "> S") << report();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, E2eBadReply,
    ::testing::Values(
        // The probe's reply without its line end: the armed time-out fails that probe, the
        // next is answered, the configuration follows.
        BadReplyCase{
            "ShortReplyToTheProbe", {"short-next"}, "pc", false, "DEVICE ERASED STATE : FF"},
        // Judged by its last three characters, as every reply: a ready prompt.
        BadReplyCase{"MalformedReplyToTheProbe",
                     {"malformed-next"},
                     "pc",
                     false,
                     "DEVICE ERASED STATE : FF"},
        // A failure reply to the probe: its status word's message, then the next probe.
        BadReplyCase{"FailureReplyToTheProbe",
                     {"fail-next 08000000"},
                     "pc",
                     false,
                     "DEVICE ERASED STATE : FF"},
        // No time-out is armed after start-up: a cut-short reply is waited for until Ctrl-C.
        BadReplyCase{"ShortReplyToAParameterLine",
                     {"short-next"},
                     "cr 0 10",
                     true,
                     "*** WAIT BROKEN OFF ***"},
        BadReplyCase{
            "MalformedReplyToAParameterLine", {"malformed-next"}, "cr 0 10", false, "*** DONE ***"},
        BadReplyCase{"FailureReplyToAParameterLine",
                     {"fail-next 00001000"},
                     "cr 0 10",
                     false,
                     " PORT DATA DOES NOT CORRESPOND TO RAM DATA "},
        BadReplyCase{"LateReplyToAParameterLine", {"late-next"}, "cr 0 10", false, "*** DONE ***"},
        BadReplyCase{
            "StrayPromptAfterAParameterReply", {"stray-next"}, "cr 0 10", false, "*** DONE ***"},
        BadReplyCase{"RepliesInPieces", {"pieces on 30"}, "pc", false, "DEVICE ERASED STATE : FF"},
        BadReplyCase{"RamListInPieces", {"pieces on 5"}, "d 0", false, "00000 "}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi::e2e
