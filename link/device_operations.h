#pragma once
// Result steps of the device and RAM commands, BLANK CHECK and SELECT SOCKETS.

namespace orbi {

struct ProgramState;

void showDeviceChecksums(ProgramState& s);
void showRamChecksum(ProgramState& s);
void blankCheck(ProgramState& s);
void selectSockets(ProgramState& s);
void advanceToBlockEnd(ProgramState& s);
void advancePastDeviceBlock(ProgramState& s);
// The socket result: decodeSucceededSockets, then showSucceededSockets.
void showSocketResult(ProgramState& s);

}  // namespace orbi
