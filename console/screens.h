#pragma once
// The fixed texts of the console: banner, defaults screen, help and syntax lines.

namespace orbi {

struct ProgramState;

void showBanner(ProgramState& s);
void showStartDefaults(ProgramState& s);
void showHelp(ProgramState& s);
void showSyntax(ProgramState& s, int command_index);

}  // namespace orbi
