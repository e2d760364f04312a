// RECEIVE as the line carries it: Escape at a low rate while a chunk still streams in (no
// status query and no command line goes out into the rest of it, and the next command
// works), and a chunk with bad framing (a message, the partial kept under its shown name,
// the prompt on a row of its own).

#include <optional>
#include <string>

#include "harness.h"
#include "tests/unit/support/srecord.h"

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
    bool second_escape;  // pressed while the console waits for the end of the chunk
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
    ASSERT_FALSE(findTraffic(kOutputDelivered, output_at)) << "the chunk was over too soon\n"
                                                           << report();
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

struct BadChunkCase {
    const char* name;
    bool second_chunk;  // the fault hits the second chunk: the first is kept
};

void PrintTo(const BadChunkCase& c, std::ostream* os) { *os << c.name; }

class E2eReceiveBadChunk : public E2eReceive, public ::testing::WithParamInterface<BadChunkCase> {};

// The simulator's "malformed-next O": the reply to an output command without the framing of
// its format. The programmer's status has no message, so the failure handler's "ERROR" line
// says so in words; the data of a first chunk that came whole is kept under the name shown; the
// prompt stands on a row of its own, not at the end of the dots.
TEST_P(E2eReceiveBadChunk, SaysSo) {
    const BadChunkCase& c = GetParam();
    writeFile("DUMP.HEX", "old contents\r\n");
    ASSERT_TRUE(startToPrompt(SimulatorOptions{}));  // paced: the first chunk takes six seconds
    ASSERT_TRUE(control("ram pattern 1"));
    if (!c.second_chunk) {
        ASSERT_TRUE(control("malformed-next O"));
    }
    command("RX DUMP.HEX 0 900");
    std::size_t output_at = 0;
    ASSERT_TRUE(waitForTraffic("> O", step().traffic, &output_at));
    if (c.second_chunk) {
        ASSERT_TRUE(control("malformed-next O"));
    }
    ASSERT_TRUE(waitForOutputThenPrompt("ERROR "));

    const int error_row = output().findText("ERROR ");
    EXPECT_TRUE(inReverse(error_row, 1, 6)) << report();
    EXPECT_EQ(error_row, output().findText("ERROR 20 6 CHUNK WITHOUT THE FRAMING OF INTEL-HEX"))
        << report();
    EXPECT_EQ(output().findText("*** DONE ***"), 0) << report();
    const int kept = output().findRow("** RECEIVED DATA KEPT IN  - DUMP.$$$");
    EXPECT_EQ(kept != 0, c.second_chunk) << report();
    if (c.second_chunk) {
        EXPECT_LT(kept, error_row) << report();
        test::Scratch tmp;
        const std::string records = readFile("DUMP.$$$");
        EXPECT_EQ(test::srecToBinary(tmp, records + ":00000001FF\r\n", 1, 0).size(), 0x800u);
        EXPECT_EQ(records.rfind(":10000000", 0), 0u) << records.substr(0, 40);
    }
    EXPECT_EQ(readFile("DUMP.HEX"), "old contents\r\n");
    // The programmer's status was asked for after the chunk.
    std::size_t last_output = output_at;
    if (c.second_chunk) {
        ASSERT_TRUE(waitForTraffic("> O", output_at + 1, &last_output));
    }
    EXPECT_TRUE(findTraffic("> F", last_output)) << report();
}

INSTANTIATE_TEST_SUITE_P(Chunks, E2eReceiveBadChunk,
                         ::testing::Values(BadChunkCase{"FirstChunk", false},
                                           BadChunkCase{"SecondChunk", true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi::e2e
