#pragma once
// The command line of orbi743, read the GNU way (getopt_long: "--opt VALUE", "--opt=VALUE",
// "--" ends the options). The console takes no other arguments but the logs of --report.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gnu_options.h"
#include "records/serial_number.h"

namespace orbi {

struct ConsoleOptions {
    // Unset: the environment (applyEnvironment), else the built-in default.
    std::optional<std::string> port;      // --port DEVICE: COM1's device (ORBI_COM1)
    std::optional<std::string> alt_port;  // --alt-port DEVICE: COM2's device (ORBI_COM2)
    std::optional<std::string> trace;     // --trace FILE: the line's traffic (ORBI_TRACE)
    std::optional<std::string> log;       // --log FILE: the result log (ORBI_LOG)
    std::optional<std::string> run;       // --run JOB: the job file of an unattended run ("-":
                                          // standard input)
    // --timeout SECONDS: a run's longest silence in a reply before the line counts as lost.
    std::optional<int> timeout;
    bool keep_going = false;                 // --keep-going: a run goes on after a failed command
    bool repeat = false;                     // --repeat: the production loop over sets
    std::optional<SerialField> serial;       // --serial ADDRESS:BYTES:FORMAT: a number per part
    std::optional<std::string> serial_file;  // --serial-file FILE: the next number to give
    bool no_bell = false;                    // --no-bell: no bell after a set with a bad part
    bool list_ports = false;                 // --list-ports: print the serial devices and end
    // --list-devices [PATTERN]: print the devices of the library (those whose line contains
    // PATTERN, in any letter case) and end.
    bool list_devices = false;
    std::string device_pattern;
    bool quiet = false;                    // --quiet: with --run, no screen text on stdout
    bool verbose = false;                  // --verbose: with --run, the line's traffic on stderr
    bool report = false;                   // --report LOG...: the shift report of result logs
    bool csv = false;                      // --csv: with --report, one CSV row per part
    std::optional<std::string> svg;        // --svg FILE: with --report, its picture into FILE
    std::vector<std::string> report_logs;  // the LOGs of --report, in the order given
    bool help = false;                     // --help: print the usage and end
    bool version = false;                  // --version: print the version and end
};

// The options of a command line, or the usage error that refuses it (status 2).
using ParsedConsoleArgs = ParsedArgs<ConsoleOptions>;

// The bounds of --timeout, in seconds.
constexpr int kLeastTimeout = 1;
constexpr int kMostTimeout = 86400;

// `args` are the arguments after the program's name.
ParsedConsoleArgs parseConsoleArgs(const std::vector<std::string>& args);

// Fills the options the command line left unset from the environment: ORBI_COM1, ORBI_COM2,
// ORBI_TRACE and ORBI_LOG (an empty variable counts as unset). `lookup` is getenv's shape.
void applyEnvironment(ConsoleOptions& options,
                      const std::function<const char*(const char*)>& lookup);

// Whether the paths `a` and `b` reach one file: one that exists under both (a hard link, a
// link to it, "./x" and "x"), or, while it does not exist, the same name once "." and ".."
// and the links of its folders are resolved. The trace and the result log must not share one.
bool nameOneFile(const std::string& a, const std::string& b);

// The text of orbi743 --help.
const char* consoleUsage();

}  // namespace orbi
