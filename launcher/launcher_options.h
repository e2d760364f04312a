#pragma once
// The command line of orbimenu: --help, --version, and the console's options for the line and
// the logs, which it hands on to the program it starts.

#include <stdexcept>
#include <string>
#include <vector>

namespace orbi {

// The text of orbimenu --help.
const char* launcherUsage();

// A command line orbimenu cannot take (exit status 2, nothing started); what() is the
// refusal without the program's name.
struct LauncherUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct LauncherOptions {
    bool help = false;      // nothing else is read
    bool version = false;   // nothing else is read
    // For the started program, in the order given, each as the option and its value in two
    // words ("--port", "/dev/ttyUSB0") whichever spelling was typed.
    std::vector<std::string> passed_on;
};

// The options of `args` (the words after the program's name), read the GNU way
// (platform/gnu_options.h); throws LauncherUsageError.
LauncherOptions parseLauncherArgs(const std::vector<std::string>& args);

}  // namespace orbi
