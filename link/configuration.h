#pragma once
// The configuration query and screen.

namespace orbi {

struct ProgramState;

void queryConfiguration(ProgramState& s);
void queryDevice(ProgramState& s);
void finishConfiguration(ProgramState& s);
void displayConfiguration(ProgramState& s);

}  // namespace orbi
