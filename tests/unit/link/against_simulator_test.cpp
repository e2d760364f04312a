// Configuration and device operations against the simulated programmer in-process.

#include <gtest/gtest.h>

#include "link/configuration.h"
#include "link/device_operations.h"
#include "simulator/programmer.h"
#include "tests/unit/support/doubles.h"

namespace orbi {
namespace {

// The whole start-up query and screen against the simulated programmer: 128 KB of user RAM,
// version 2140, device 110C (32768 words of 8 bits, erased FF), all sockets selected.
TEST(ConfigAgainstSimulator, QueryAndScreen) {
    SimulatedProgrammer sim;
    test::LinkRig rig;
    rig.port.setPeer(&sim);
    rig.x.link.settings.format = 3;

    queryConfiguration(rig.x);
    ASSERT_TRUE(rig.x.link.succeeded) << sim.logText();
    finishConfiguration(rig.x);
    ASSERT_TRUE(rig.x.link.succeeded) << sim.logText();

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


// BLANK CHECK against the simulated programmer with a programmed device in socket 2.
TEST(DeviceOpAgainstSimulator, BlankCheckShowsTheBlankSockets) {
    SimulatedProgrammer sim;
    for (int socket = 1; socket <= 4; ++socket) sim.putDevice(socket, "110C", socket != 2);
    test::LinkRig rig;
    rig.port.setPeer(&sim);
    rig.x.config.selected_sockets = 0xF;
    rig.x.config.default_length = "08000";

    blankCheck(rig.x);

    EXPECT_TRUE(rig.showsRow("SUCCEDED DEVICES IN SOCKETS :  1, , 3, 4")) << rig.dump()
                                                                           << sim.logText();
}

}  // namespace
}  // namespace orbi
