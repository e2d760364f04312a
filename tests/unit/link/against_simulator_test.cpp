// Configuration and device operations against the simulated programmer in-process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "link/configuration.h"
#include "link/connection.h"
#include "link/device_operations.h"
#include "link/exchange.h"
#include "simulator/device_table.h"
#include "simulator/programmer.h"
#include "tests/unit/support/doubles.h"
#include "records/programmer_config.h"

namespace orbi {
namespace {

// The whole start-up query and screen against the simulated programmer: 128 KB of user RAM,
// version 2140, device 110C (32768 words of 8 bits, erased FF), all sockets selected.
TEST(ConfigAgainstSimulator, QueryAndScreen) {
    SimulatedProgrammer sim;
    test::LinkRig rig;
    rig.port.setPeer(&sim);
    rig.x.link.settings.format = SerialFormat::Binary;

    ASSERT_TRUE(queryConfiguration(rig.x).succeeded()) << sim.logText();
    ASSERT_TRUE(finishConfiguration(rig.x).done) << sim.logText();

    const std::string pad(14, ' ');
    EXPECT_EQ(rig.row(1), pad + "PROGRAMMER VERSION  : 2-1.4") << rig.dump();
    EXPECT_EQ(rig.row(2), pad + "USER RAM SIZE       : 128K");
    EXPECT_EQ(rig.row(3), pad + "DEVICE CODE         : 110C");
    EXPECT_EQ(rig.row(4), pad + "DEVICE SIZE         :  32K X 8");
    EXPECT_EQ(rig.row(5), pad + "DEVICE ERASED STATE : FF");
    EXPECT_EQ(rig.x.config.selected_sockets, 0xF);
    EXPECT_EQ(rig.x.config.default_length, "08000");
    EXPECT_EQ(rig.x.config.ram_size_hex, "20000");
    // The programmer took the record with the forced values and BINARY at 3-4.
    const std::string& record = sim.setupRecord();
    ASSERT_EQ(record.size(), 64u);
    EXPECT_EQ(record.substr(2, 2), "03");
    EXPECT_EQ(record.substr(44, 4), "1113");
    EXPECT_EQ(record.substr(6, 6), "020003");
    EXPECT_EQ(sim.displayMode(), 0);
}

// The faults seen with a stand-in programmer: each leaves a stale answer in the port that
// would put every later reply one step behind. The configuration screen and a later CHECKSUM
// RAM value stay right.
struct StaleFaultCase {
    const char* name;
    std::function<void(SimulatedProgrammer&, test::LinkRig&)> before_configuration;
    std::function<void(SimulatedProgrammer&, test::LinkRig&)> before_checksum = {};
};

void PrintTo(const StaleFaultCase& c, std::ostream* os) { *os << c.name; }

class LinkAgainstFaultySimulator : public ::testing::TestWithParam<StaleFaultCase> {};

TEST_P(LinkAgainstFaultySimulator, ScreensStayRight) {
    SimulatedProgrammer sim;
    test::LinkRig rig;
    rig.port.setPeer(&sim);
    GetParam().before_configuration(sim, rig);

    queryConfiguration(rig.x);
    ASSERT_TRUE(finishConfiguration(rig.x).done) << sim.logText();
    const std::string pad(14, ' ');
    EXPECT_EQ(rig.row(1), pad + "PROGRAMMER VERSION  : 2-1.4") << rig.dump() << sim.logText();
    EXPECT_EQ(rig.row(2), pad + "USER RAM SIZE       : 128K");
    EXPECT_EQ(rig.row(3), pad + "DEVICE CODE         : 110C");
    EXPECT_EQ(rig.row(4), pad + "DEVICE SIZE         :  32K X 8");

    // Then a CHECKSUM RAM over 16 bytes of 0x01 reads its own value.
    for (int i = 0; i < 16; ++i) sim.ram()[static_cast<std::size_t>(i)] = 1;
    if (GetParam().before_checksum) GetParam().before_checksum(sim, rig);
    ASSERT_TRUE(sendCommand(rig.x, "00000<").succeeded()) << sim.logText();
    ASSERT_TRUE(sendCommand(rig.x, "00010;").succeeded()) << sim.logText();
    const Reply sum = sendCommand(rig.x, "S");
    EXPECT_TRUE(sum.succeeded());
    EXPECT_EQ(sum.text, " 0010>\r\n") << sim.logText();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LinkAgainstFaultySimulator,
    ::testing::Values(
        StaleFaultCase{"AnswersTheRecordAnnouncement",
                       [](SimulatedProgrammer& sim, test::LinkRig&) {
                           sim.setAnswerAnnouncement(true);
                       }},
        // A stray prompt after the reply of one typed command, before the operator types the
        // next.
        StaleFaultCase{"StrayPromptAfterAReply", [](SimulatedProgrammer&, test::LinkRig&) {},
                       [](SimulatedProgrammer& sim, test::LinkRig& rig) {
                           sim.faultNext(ReplyFault::StrayPrompt);
                           EXPECT_TRUE(sendCommand(rig.x, "H").succeeded());
                           rig.clock.sleepFor(std::chrono::milliseconds(500));
                       }},
        // The probes of a connection check are answered after their time-outs, while the
        // operator reads the no-connection question; the probe after it is answered at once.
        StaleFaultCase{"ProbesAnsweredLate",
                       [](SimulatedProgrammer& sim, test::LinkRig& rig) {
                           sim.faultNext(ReplyFault::Late);
                           for (int i = 0; i < 3; ++i) {
                               rig.x.link.timeout_armed = true;
                               EXPECT_FALSE(sendProbe(rig.x).succeeded());
                           }
                           rig.clock.sleepFor(std::chrono::seconds(3));
                           rig.x.link.timeout_armed = true;
                           EXPECT_TRUE(sendProbe(rig.x).succeeded()) << sim.logText();
                       }}),
    [](const auto& p) { return std::string(p.param.name); });

// BLANK CHECK against the simulated programmer with a programmed device in socket 2.
TEST(DeviceOpAgainstSimulator, BlankCheckShowsTheBlankSockets) {
    SimulatedProgrammer sim;
    for (int socket = 1; socket <= 4; ++socket) sim.putDevice(socket, "110C", socket != 2);
    test::LinkRig rig;
    rig.port.setPeer(&sim);
    rig.x.config.selected_sockets = 0xF;
    rig.x.config.default_length = "08000";

    blankCheck(rig.x);

    EXPECT_TRUE(rig.showsRow("SUCCEDED DEVICES IN SOCKETS :  1, , 3, 4"))
        << rig.dump() << sim.logText();
}

}  // namespace
}  // namespace orbi

namespace orbi {
namespace {

// A run gives up on a reply after kRunSilenceLimit of silence; no operation may come near it.
// The longest the simulated programmer takes (at its default pace): a device operation on
// the largest device in all four sockets, here PROGRAM over the whole device. It is to take
// less than a tenth of the limit.
TEST(RunSilenceLimit, OutlastsTheLongestOperationOfTheLargestDevice) {
    const auto bytes = [](const SimDeviceType& d) {
        return std::uint64_t{d.words} * static_cast<std::uint64_t>(d.width / 8);
    };
    const SimDeviceType* largest = nullptr;
    for (const SimDeviceType& d : simDeviceTable())
        if (!largest || bytes(d) > bytes(*largest)) largest = &d;
    ASSERT_NE(largest, nullptr);

    SimulatorConfig config;
    config.ram_size = 1024 * 1024;
    config.device_code = std::string(largest->code);
    for (SocketStart& socket : config.sockets) socket.device_code = std::string(largest->code);
    SimulatedProgrammer sim(config);
    test::LinkRig rig;
    rig.port.setPeer(&sim);
    ASSERT_TRUE(sendLines(rig.x, {"00000<", "00000;", "00000:"}).succeeded()) << sim.logText();
    markLongOperation(rig.link, true);
    const TimePoint asked = rig.clock.now();
    const Reply reply = sendCommand(rig.x, "P");
    const Duration took = rig.clock.now() - asked;
    ASSERT_TRUE(reply.succeeded()) << sim.logText();
    EXPECT_EQ(reply.text.substr(0, 2), "0F") << "all four sockets programmed";
    EXPECT_LT(took * 10, kRunSilenceLimit)
        << largest->code << " took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

}  // namespace
}  // namespace orbi
