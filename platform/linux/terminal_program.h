#pragma once
// The frame of a program that runs on the user's terminal (orbi743, orbimenu): the terminal
// taken over with its screen model and keyboard, the report printed after the terminal is
// given back, and the exit statuses the programs share.

#include <functional>
#include <string>

#include "platform/keyboard.h"
#include "platform/linux/clock.h"
#include "platform/linux/terminal.h"
#include "platform/screen.h"

namespace orbi {

// Exit statuses of every terminal program; the statuses 2 and up to 127 are each program's.
constexpr int kExitTerminalUnusable = 1;  // not a terminal, an unknown type, too small
constexpr int kExitUnexpected = 3;        // a failure nothing else handled
// Ended by signal n: 128 + n.

// The user's terminal as the screen and the keyboard; the screen is drawn whenever the
// keyboard is about to wait.
struct TerminalSession {
    LinuxTerminal terminal;
    TextScreen screen;
    SteadyClock clock;  // times the keys: a paste is told from typing by them
    Keyboard keyboard{terminal, &clock};
    TerminalSession();
};

// Runs `body` on the terminal and gives the program's exit status: body's own; or
// kExitTerminalUnusable when the terminal cannot be taken over, kExitUnexpected on any
// other exception, 128 + n after a termination signal n. What body leaves in `report`, and
// the reason of a failure, goes to standard error after the terminal is back in its normal
// mode, after "`program`: ".
int runOnTerminal(const std::string& program,
                  const std::function<int(TerminalSession&, std::string& report)>& body);

}  // namespace orbi
