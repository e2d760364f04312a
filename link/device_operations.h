#pragma once
// Result steps of the device and RAM commands, BLANK CHECK and SELECT SOCKETS.

namespace orbi {

struct Exchange;
struct ParameterMemory;
struct ProgrammerConfig;
struct RamBlock;
struct SetupState;

void showDeviceChecksums(Exchange& x);
void showRamChecksum(Exchange& x);
// BLANK CHECK and SELECT SOCKETS return whether the programmer took every line sent.
bool blankCheck(Exchange& x);
bool selectSockets(Exchange& x);
// The remembered RAM address moves to the end of the block (wrapped once).
void advanceToBlockEnd(ParameterMemory& memory, const RamBlock& block);
// The remembered RAM address moves past the device block: its words in bytes, four times
// that when setup item 15 is at its first choice.
void advancePastDeviceBlock(ParameterMemory& memory, const RamBlock& block,
                            const ProgrammerConfig& config, const SetupState& setup);
// The sockets that succeeded, shown when not all selected ones did.
void showSocketResult(Exchange& x);

}  // namespace orbi
