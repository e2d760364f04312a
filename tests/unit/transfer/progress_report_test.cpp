// RECEIVE and TRANSMIT report the bytes of their block to the progress meter as they move.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/progress.h"
#include "tests/unit/support/srecord.h"
#include "transfer/file_transfer.h"
#include "transfer_rig.h"

namespace orbi::test {
namespace {

using Kind = ProgressFigures::Kind;

struct ProgressCase {
    const char* name;
    bool receive;
    int format;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class TransferProgressReports : public ::testing::TestWithParam<ProgressCase> {};

// 0x900 bytes at 9600 baud (two chunks for RECEIVE): the figures start at 0 of the block,
// never go down, are passed no more often than the meter's interval, reach the whole block, and
// end with nothing in progress.
TEST_P(TransferProgressReports, FiguresGrowToTheBlockAtMostOncePerInterval) {
    const ProgressCase& c = GetParam();
    SimulatorConfig paced;
    TransferRig rig(paced);
    NotedProgress sink;
    ProgressMeter meter(sink, rig.clock);
    rig.drawing.showProgressAt(&meter);
    rig.sim.loadRamPattern(3);
    rig.useFormat(c.format);
    rig.at("00000", "00900");
    rig.memory.init_adr = "00000";
    const std::string data = test::asText(test::randomBytes(0x900, 11));
    test::Scratch tmp;
    rig.files.files["IMAGE"] = c.format == 3 ? data : test::binaryToSrec(tmp, data, c.format, 0);
    rig.memory.file_name = c.receive ? "BACK" : "IMAGE";
    const TimePoint start = rig.clock.now();
    TransferEnd end;
    if (c.receive) {
        rig.parameterStage();
        end = receiveFile(rig.x, rig.memory, rig.block, rig.files);
    } else {
        end = transmitFile(rig.x, rig.memory, rig.block, rig.files);
        // TRANSMIT is done whatever the programmer answered; the RAM shows it took the stream.
        ASSERT_EQ(rig.ram(0, 0x900), data) << rig.dump();
    }
    ASSERT_TRUE(end.done) << rig.dump();
    const Duration took = rig.clock.now() - start;

    ASSERT_GE(sink.shown.size(), 4u);
    const char* what = c.receive ? "RECEIVE" : "TRANSMIT";
    EXPECT_EQ(sink.shown.front().kind, Kind::Transfer);
    EXPECT_EQ(sink.shown.front().what, what);
    EXPECT_EQ(sink.shown.front().done, 0u);
    EXPECT_EQ(sink.shown.front().total, 0x900u);
    EXPECT_EQ(sink.shown.back().kind, Kind::None);
    std::uint64_t before = 0;
    std::size_t within = 0;  // figures strictly between nothing and the whole block
    for (std::size_t i = 0; i + 1 < sink.shown.size(); ++i) {
        const ProgressFigures& f = sink.shown[i];
        EXPECT_EQ(f.kind, Kind::Transfer) << i;
        EXPECT_GE(f.done, before) << i;
        before = f.done;
        if (f.done > 0 && f.done < f.total) ++within;
    }
    EXPECT_EQ(before, 0x900u);
    EXPECT_GE(within, 2u);
    // The start, the end and one per interval between them.
    const auto intervals = static_cast<std::size_t>(took / ProgressMeter::kInterval);
    EXPECT_LE(sink.shown.size(), intervals + 3)
        << sink.shown.size() << " in " << took.count() << " us";
}

INSTANTIATE_TEST_SUITE_P(Transfers, TransferProgressReports,
                         ::testing::Values(ProgressCase{"ReceiveIntelHex", true, 1},
                                           ProgressCase{"ReceiveBinary", true, 3},
                                           ProgressCase{"TransmitMotorola", false, 2},
                                           ProgressCase{"TransmitBinary", false, 3}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orbi::test
