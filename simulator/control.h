#pragma once
// The control channel of sim743: lines of commands (the list is in simUsage) applied to the
// simulated programmer and to its end of the line, each noted as taken or refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "simulator/programmer.h"

namespace orbi {

// The host's side of the controls: the programmer's end of the line as "hangup" and
// "reconnect" take it down and put it back, and the file "dump" writes.
class ControlledLine {
public:
    virtual ~ControlledLine() = default;
    virtual void hangUp() = 0;
    // Puts the line back when it is down; returns why it stays down, else nullopt.
    virtual std::optional<std::string> reconnect() = 0;
    // Writes `bytes` as the whole content of the file at `path`, which appears only once it
    // is complete and is made new or replaces a regular file (never written through a link);
    // returns why it was not written, else nullopt.
    virtual std::optional<std::string> writeFile(const std::string& path,
                                                 std::string_view bytes) = 0;
};

// Applies one control line at `now`; returns why it is refused, or nullopt when it was taken.
std::optional<std::string> applyControl(const std::string& line, SimulatedProgrammer& sim,
                                        ControlledLine& line_end, TimePoint now);

// Longest control line taken; a longer one is refused whole.
constexpr std::size_t kMaxControlLine = 1024;

// One control line as it was handled.
struct ControlNote {
    std::string shown;                   // the line, escaped, "..." after an overlong one
    std::optional<std::string> refusal;  // why it was refused; nullopt: taken
};
// Its entry in the traffic log: "# control: COMMAND" or "# control: refused: COMMAND: REASON".
std::string logEntry(const ControlNote& note);
// Its line on standard error, refused only: sim743: control "COMMAND" refused: REASON
std::string refusalLine(const ControlNote& note);

// Cuts the bytes read from the control FIFO into lines (LF, a CR before it dropped) and applies
// each one whole.
class ControlReader {
public:
    ControlReader(SimulatedProgrammer& sim, ControlledLine& line_end)
        : sim_(sim), line_end_(line_end) {}
    // The notes of the lines that `bytes` complete.
    std::vector<ControlNote> take(std::string_view bytes, TimePoint now);

private:
    ControlNote takeLine(TimePoint now);

    SimulatedProgrammer& sim_;
    ControlledLine& line_end_;
    std::string line_;
    bool overlong_ = false;
};

}  // namespace orbi
