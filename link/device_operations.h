#pragma once
// Result steps of the device and RAM commands, BLANK CHECK and SELECT SOCKETS.

#include <optional>
#include <vector>

#include "records/command_outcome.h"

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
// BLANK CHECK returns the sockets' results it shows, nullopt when the programmer refused a
// line; SELECT SOCKETS returns whether the programmer took every line sent.
std::optional<std::vector<SocketResult>> blankCheck(Exchange& x);
bool selectSockets(Exchange& x);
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
