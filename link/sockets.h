#pragma once
// Socket masks (bit 0 = socket 1) and the two socket lines.

#include <string>

namespace orbi {

struct ProgramState;

// " 1, 2, 3, 4" style entries; `absent` is " " for the success line, "-" for the selection.
std::string socketEntries(int mask, const char* absent);

void decodeSucceededSockets(ProgramState& s);
void showSucceededSockets(ProgramState& s);
void showSelectedSockets(ProgramState& s);

}  // namespace orbi
