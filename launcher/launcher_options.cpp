/*
 * Turns the words of a command line into a LauncherOptions and supplies the help text.
 * parseLauncherArgs gives the shared parser a table of rules, and the function in each rule
 * records its option in the result, as a flag or as words in passed_on. Nothing here prints or
 * ends the program; the caller acts on the result.
 */
#include "launcher/launcher_options.h"

namespace orbi {

namespace {

// Kept by hand beside kLauncherOptions: a change to that table has to be repeated here, down to
// the count in "These four options".
const char* const kUsage =
    "Usage: orbimenu [OPTION]...\n"
    "Starts the remote-control program of the connected programmer model: the one\n"
    "kept in PROG.TYP of the working folder, or the one chosen from the menu (and\n"
    "kept there).\n"
    "\n"
    "  --port DEVICE      the device of COM1 for the started program (ORBI_COM1)\n"
    "  --alt-port DEVICE  the device of COM2 for the started program (ORBI_COM2)\n"
    "  --trace FILE       the started program appends the traffic of the line to\n"
    "                     FILE (ORBI_TRACE)\n"
    "  --log FILE         the started program appends one JSON line per command to\n"
    "                     FILE (ORBI_LOG)\n"
    "  --help, -h         print this help and end\n"
    "  --version          print the version and end\n"
    "\n"
    "These four options are handed on to the started program as given. Options\n"
    "take their value as the next word or after \"=\" (--port=/dev/ttyUSB0); \"--\"\n"
    "ends the options.\n"
    "\n"
    "Exit status: the started program's own once it runs; otherwise 0 left with\n"
    "Escape at the menu, or after --help or --version; 1 the terminal cannot be\n"
    "used; 2 a usage error, or ended after the error display; 3 an unexpected\n"
    "failure; 128 + n ended by signal n.\n";

// The options that take a value are the console's, for its line and its logs: they are
// handed on as they are, in their normal form; "--port=" would start the console on a device
// without a name.
void handOn(LauncherOptions& o, const GivenValue& v) {
    // Option before value, since the started program reads them as neighbouring words. Nothing is
    // replaced: a second call for the same option adds another pair after the first.
    o.passed_on.push_back(v.option);
    o.passed_on.push_back(v.text);
}

// handOn takes the name from the parsed option, so one function serves all four rows that use it.
const std::vector<OptionRule<LauncherOptions>> kLauncherOptions = {
    {"help", OptionValue::None, [](auto& o, auto&) { o.help = true; }, 'h'},
    {"version", OptionValue::None, [](auto& o, auto&) { o.version = true; }},
    {"port", OptionValue::NonEmpty, handOn},
    {"alt-port", OptionValue::NonEmpty, handOn},
    {"trace", OptionValue::NonEmpty, handOn},
    {"log", OptionValue::NonEmpty, handOn},
};

}  // namespace

// Points to a string literal: valid for the whole run, never to be freed.
const char* launcherUsage() { return kUsage; }

ParsedLauncherArgs parseLauncherArgs(const std::vector<std::string>& args) {
    return parseCommandLine(args, kLauncherOptions);
}

}  // namespace orbi
