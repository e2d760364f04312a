// RECEIVE as the line carries it: Escape at a low rate while a chunk still streams in (no
// status query and no command line goes out into the rest of it, and the next command
// works).

#include <optional>
#include <string>

#include "harness.h"

namespace orbi::e2e {
namespace {

constexpr const char* kNoConnection = "NO CONNECTION, CHANGE BAUD RATE (Y/N) ?";
constexpr const char* kRatePrompt = "Select BAUD RATE ( 1.. 7 ) ,or press <ESC> to exit";
constexpr const char* kWaiting = "*** WAITING FOR THE PROGRAMMER TO END ITS REPLY ***";
// Noted by the simulator once the last byte of a reply to "O" has gone out.
constexpr const char* kOutputDelivered = "# output delivered";

class E2eReceive : public E2eTest {
protected:
    // The programmer at 1200 baud, paced; the console finds it through the rate question.
    ::testing::AssertionResult startAt1200() {
        writeFile("OBFORMAT.TXT", " 1 \r\n");
        SimulatorOptions sim;
        sim.args = {"--baud", "1200"};
        if (auto r = startBoth(sim); !r) return r;
        if (auto r = waitForOutput(kNoConnection); !r) return r;
        command("y");
        if (auto r = waitForOutput(kRatePrompt); !r) return r;
        command("4");
        return waitForPrompt();
    }
};

struct LowRateCase {
    const char* name;
    bool second_escape;   // pressed while the console waits for the end of the chunk
};

void PrintTo(const LowRateCase& c, std::ostream* os) { *os << c.name; }

class E2eReceiveLowRate : public E2eReceive, public ::testing::WithParamInterface<LowRateCase> {};

// At 1200 baud a chunk of 0x100 bytes takes six seconds on the line. Escape early in it:
// the console says at once that it waits for the programmer; the status query (one Escape)
// or the next command's first line (a second Escape, which stops the waiting and asks for
// no status) goes out only after the last byte of the chunk; no bogus message follows, and
// DISPLAY RAM works.
TEST_P(E2eReceiveLowRate, NothingGoesOutWhileTheChunkStreams) {
    const LowRateCase& c = GetParam();
    ASSERT_TRUE(startAt1200());
    ASSERT_TRUE(control("ram pattern 1"));
    command("RX DUMP.HEX 0 100");
    std::size_t output_at = 0;
    ASSERT_TRUE(waitForTraffic("> O", step().traffic, &output_at));
    press(Key::Esc);
    ASSERT_TRUE(waitForOutput("*** INTERRUPTED ***"));
    ASSERT_TRUE(waitForOutput(kWaiting));
    ASSERT_FALSE(findTraffic(kOutputDelivered, output_at)) << "the chunk was over too soon\n" << report();
    if (c.second_escape) press(Key::Esc);
    ASSERT_TRUE(waitForPrompt());

    std::optional<std::size_t> status = findTraffic("> F", output_at);
    if (c.second_escape) {
        EXPECT_FALSE(status) << report();
    } else {
        ASSERT_TRUE(status) << report();
        const std::optional<std::size_t> delivered = findTraffic(kOutputDelivered, output_at);
        ASSERT_TRUE(delivered) << report();
        EXPECT_LT(*delivered, *status) << report();
        EXPECT_EQ(traffic()[*status + 1], "< 00000000>\\r\\n") << report();
    }
    EXPECT_TRUE(nowhereOnScreen(" PARAMETERS ERROR ")) << report();

    command("D 0");
    ASSERT_TRUE(waitForOutputThenPrompt("00000  "));
    EXPECT_FALSE(output().contains(" DEVICE NOT PROGRAMMABLE ")) << report();
    EXPECT_EQ(output().findText(kWaiting) != 0, c.second_escape) << report();
    const std::optional<std::size_t> address = findTraffic("> 00000<", output_at);
    const std::optional<std::size_t> delivered = findTraffic(kOutputDelivered, output_at);
    ASSERT_TRUE(address && delivered) << report();
    EXPECT_LT(*delivered, *address) << report();
    EXPECT_EQ(traffic()[*address + 1], "< >\\r\\n") << report();
}

INSTANTIATE_TEST_SUITE_P(Keys, E2eReceiveLowRate,
                         ::testing::Values(LowRateCase{"OneEscape", false},
                                           LowRateCase{"TwoEscapes", true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi::e2e
