#pragma once
// The fixed texts of the console: banner, defaults screen, help and syntax lines.

#include "records/serial_formats.h"

namespace orbi {

class Keyboard;
class TextScreen;
struct CommandTable;

void showBanner(TextScreen& screen);
// The defaults screen with the serial format in force.
void showStartDefaults(TextScreen& screen, SerialFormat format);
void showHelp(TextScreen& screen, Keyboard& keyboard, const CommandTable& commands);
void showSyntax(TextScreen& screen, const CommandTable& commands, int command_index);

}  // namespace orbi
