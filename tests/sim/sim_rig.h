#pragma once
// The simulated programmer wired in-process to the serial test double on a manual clock.

#include <string>

#include "platform/fake/fakes.h"
#include "simulator/programmer.h"

namespace orbi::test {

struct SimRig {
    explicit SimRig(SimulatorConfig config = {}) : sim(std::move(config)) {
        port.open("COM1:", "9600,N,8,,CS,DS");
    }

    // Writes `bytes` and collects everything the programmer sends until the line has been
    // quiet for `quiet` (virtual time).
    std::string send(const std::string& bytes, Duration quiet = std::chrono::milliseconds(300)) {
        port.write(bytes);
        return collect(quiet);
    }
    // One command line: `line` and CR.
    std::string exchange(const std::string& line) { return send(line + "\r"); }
    std::string collect(Duration quiet = std::chrono::milliseconds(300)) {
        std::string got;
        while (port.waitReadable(quiet)) got += port.read(1 << 24);
        return got;
    }
    void reopen(int baud) { port.open("COM1:", std::to_string(baud) + ",N,8,,CS,DS"); }

    ManualClock clock;
    SimulatedProgrammer sim;
    FakeSerialPort port{clock, &sim};
};

}  // namespace orbi::test
