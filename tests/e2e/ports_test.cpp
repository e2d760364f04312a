// The serial devices of the machine as orbi743 --list-ports prints them, and the start that
// cannot open its port: the device named, and --list-ports suggested where there are devices.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

class E2ePorts : public E2eTest {
protected:
    // orbi743 --list-ports with no terminal and no standard input: its status, its output.
    int listPorts(std::string& out, std::string& err) {
        const fs::path exe = fs::path(std::getenv("ORBI_BIN_DIR")) / "orbi743";
        const int status =
            runShell(exe.string() + " --list-ports </dev/null >ports.txt 2>errors.txt", scratch(),
                     inScratch("shell.txt"));
        out = readFile("ports.txt");
        err = readFile("errors.txt");
        return status;
    }
};

// Whatever this machine holds: one line a device that exists as a character device, in the
// form "[BY-ID -> ]DEVICE (DRIVER)", or the line that says there is none.
TEST_F(E2ePorts, ListPortsPrintsTheDevicesOfThisMachineAndEnds) {
    std::string out, err;
    ASSERT_EQ(listPorts(out, err), 0) << err;
    EXPECT_EQ(err, "");
    if (out == "no serial devices found\n") return;
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        const auto open = line.rfind(" (");
        ASSERT_NE(open, std::string::npos) << line;
        EXPECT_EQ(line.back(), ')') << line;
        std::string device = line.substr(0, open);
        if (const auto arrow = device.find(" -> "); arrow != std::string::npos) {
            EXPECT_EQ(device.rfind("/dev/serial/by-id/", 0), 0u) << line;
            EXPECT_EQ(fs::canonical(device.substr(0, arrow)), fs::path(device.substr(arrow + 4)))
                << line;
            device = device.substr(arrow + 4);
        }
        struct stat st {};
        ASSERT_EQ(::stat(device.c_str(), &st), 0) << line;
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << line;
    }
    EXPECT_GT(count, 0);
}

// A --port that names no device: the start ends with status 2 before a line is sent, the
// message names the device and how to name another, and suggests --list-ports exactly when
// that finds devices.
TEST_F(E2ePorts, APortThatCannotBeOpenedIsNamedWithTheWayToTheList) {
    std::string listing, err;
    ASSERT_EQ(listPorts(listing, err), 0) << err;
    const bool devices = listing != "no serial devices found\n";

    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator()));
    const std::string missing = inScratch("nonexistent").string();
    ConsoleOptions console;
    console.args = {"--port", missing};
    ASSERT_TRUE(startConsole(console));
    ASSERT_TRUE(waitForExit(2));
    EXPECT_FALSE(nowhereOnScreen("orbi743: cannot open the serial line COM1: serial device " +
                                 missing +
                                 " for COM1 does not exist; name the device to use "
                                 "with --port (or ORBI_COM1)"))
        << report();
    const std::string suggestion =
        "; orbi743 --list-ports lists the serial devices of this machine";
    if (devices) EXPECT_FALSE(nowhereOnScreen(suggestion)) << report();
    else EXPECT_TRUE(nowhereOnScreen(suggestion)) << report();
    EXPECT_TRUE(exchanges(0).empty()) << report();
}

}  // namespace
}  // namespace orbi::e2e
