#pragma once
// The command line of orbimenu: --help, --version, and the console's options for the line and
// the logs, which it hands on to the program it starts.

#include <string>
#include <vector>

#include "platform/gnu_options.h"

namespace orbi {

// The text of orbimenu --help.
const char* launcherUsage();

struct LauncherOptions {
    bool help = false;
    bool version = false;
    // For the started program, in the order given, each as the option and its value in two
    // words ("--port", "/dev/ttyUSB0") whichever spelling was typed.
    std::vector<std::string> passed_on;
};

// The options of a command line, or the usage error that refuses it (exit status 2, nothing
// started).
using ParsedLauncherArgs = ParsedArgs<LauncherOptions>;

// The options of `args` (the words after the program's name), read the GNU way
// (platform/gnu_options.h).
ParsedLauncherArgs parseLauncherArgs(const std::vector<std::string>& args);

}  // namespace orbi
