#pragma once
// orbimenu's one run: the stored model started at once, or the banner and the model list,
// the number prompt, the confirmation, PROG.TYP written and the chosen program started; any
// failure of PROG.TYP or of the start ends in the error display.

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace orbi {

class FileSystem;
class ProgramStarter;
class TextScreen;

// The services of the run; nothing else is kept between its steps.
struct LauncherServices {
    TextScreen& screen;
    Keyboard& keyboard;
    FileSystem& files;
    ProgramStarter& starter;
    // The words the started program gets after its name (orbimenu's options for the console).
    std::vector<std::string> program_arguments = {};
};

// The number field as it ended.
struct NumberEntry {
    std::string text;  // up to 5 characters, letters upper-cased; empty after Escape
    Key last_key;      // Enter, Escape, or the fifth character
    bool escaped() const { return !last_key.extended && last_key.code == keys::kEsc; }
};

// Reads the number field at the cursor in reverse video: at most 5 characters, ended by
// Enter, Escape or the fifth character. Backspace erases; two-byte keys and other control
// characters are not kept.
NumberEntry readNumberField(TextScreen& screen, Keyboard& keyboard);

// How a run ended when no program was started.
struct LauncherEnd {
    bool after_error = false;  // left through the error display
    std::string failure;       // what failed, for the report after the terminal is back
};

// Runs the launcher. When a program is started it replaces this one and the call does not
// return; otherwise it returns after the screen was cleared.
LauncherEnd runLauncher(LauncherServices& services);

}  // namespace orbi
