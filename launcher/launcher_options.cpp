#include "launcher/launcher_options.h"

#include "platform/gnu_options.h"

namespace orbi {

namespace {

const char* const kUsage =
    "Usage: orbimenu [options]\n"
    "Starts the remote-control program of the connected programmer model: the one kept in\n"
    "PROG.TYP of the working folder, or the one chosen from the menu (and kept there).\n"
    "  --port DEVICE       the device of COM1 for the started program (as ORBI_COM1)\n"
    "  --alt-port DEVICE   the device of COM2 for the started program (as ORBI_COM2)\n"
    "  --trace FILE        the started program appends the traffic of the line to FILE\n"
    "                      (as ORBI_TRACE)\n"
    "  --log FILE          the started program appends a record of each command to FILE\n"
    "                      (as ORBI_LOG)\n"
    "  --help, -h          this text, and end\n"
    "  --version           the name and version of this program, and end\n"
    "These four options are handed on to the started program as given. Options take their\n"
    "value as the next word or after \"=\" (--port=/dev/ttyUSB0); \"--\" ends the options.\n";

// The options that take a value are the console's, for its line and its logs: they are
// handed on as they are.
const std::vector<OptionRule> kLauncherOptions = {
    {"help", false, 'h', true},
    {"version", false, 0, true},
    {"port", true},
    {"alt-port", true},
    {"trace", true},
    {"log", true},
};

}  // namespace

const char* launcherUsage() { return kUsage; }

LauncherOptions parseLauncherArgs(const std::vector<std::string>& args) {
    GivenCommandLine given;
    try {
        given = readGnuOptions(args, kLauncherOptions);
    } catch (const OptionError& e) {
        throw LauncherUsageError(e.what());
    }
    LauncherOptions o;
    for (const GivenOption& g : given.options) {
        if (g.name == "help") {
            o.help = true;
            return o;
        }
        if (g.name == "version") {
            o.version = true;
            return o;
        }
        // Any other is one of the console's, handed on; "--port=" would start the console on
        // a device without a name.
        if (g.value.empty()) throw LauncherUsageError("missing value for --" + g.name);
        o.passed_on.push_back("--" + g.name);
        o.passed_on.push_back(g.value);
    }
    if (!given.operands.empty())
        throw LauncherUsageError("unexpected argument \"" + given.operands.front() + "\"");
    return o;
}

}  // namespace orbi
