#pragma once
// Result steps of the device and RAM commands, BLANK CHECK and SELECT SOCKETS.

#include <optional>
#include <vector>

#include "records/command_outcome.h"
#include "records/messages.h"

namespace orbi {

struct Exchange;
struct ParameterMemory;
struct ProgrammerConfig;
struct RamBlock;
struct SetupState;

// The device checksums of the sockets the last reply names as succeeded; returns one result
// for each socket selected (or named), in socket order, with the checksum as shown.
std::vector<SocketResult> showDeviceChecksums(Exchange& x);
// CHECKSUM RAM: shows the RAM's checksum the last reply holds and returns it as shown.
std::string showRamChecksum(Exchange& x);
// What BLANK CHECK came to: a line before "B" refused (nothing was judged), a failure reply
// to "B" (every selected device judged bad: a failed result for each, nothing more shown),
// or the sockets' results it shows; and the status message a refusal brought.
struct BlankCheckEnd {
    enum class Kind { Refused, DevicesFailed, Judged };
    Kind kind = Kind::Refused;
    std::vector<SocketResult> sockets;
    ShownMessage shown;
};
BlankCheckEnd blankCheck(Exchange& x);
// SELECT SOCKETS is done when the programmer took every line sent.
StepEnd selectSockets(Exchange& x);
// A failed result for each socket of `selected`, in socket order: what an operation whose
// letter the programmer answered with a failure reply came to.
std::vector<SocketResult> failedSocketResults(int selected);
// The remembered RAM address moves to the end of the block (wrapped once).
void advanceToBlockEnd(ParameterMemory& memory, const RamBlock& block);
// The remembered RAM address moves past the device block: its words in bytes, four times
// that when setup item 15 is at its first choice.
void advancePastDeviceBlock(ParameterMemory& memory, const RamBlock& block,
                            const ProgrammerConfig& config, const SetupState& setup);
// The sockets that succeeded, shown when not all selected ones did; returns one result for
// each socket selected (or named by the last reply), in socket order: passed when the reply
// names it.
std::vector<SocketResult> showSocketResult(Exchange& x);

}  // namespace orbi
