#include "console/console_options.h"

#include <filesystem>
#include <system_error>

#include "platform/gnu_options.h"

namespace orbi {

namespace {

// --help and --version are read like the others: what else the line holds is judged too, so
// that "--version extra" is refused as any argument is.
const std::vector<OptionRule> kConsoleOptions = {
    {"help", false, 'h'},
    {"version", false},
    {"port", true},
    {"alt-port", true},
    {"trace", true},
    {"log", true},
    {"run", true},
    {"timeout", true},
    {"keep-going", false},
    {"repeat", false},
    {"serial", true},
    {"serial-file", true},
    {"no-bell", false},
    {"list-ports", false},
    {"report", false},
    {"csv", false},
};

// The field of an option that takes a value.
std::optional<std::string>* valueField(ConsoleOptions& o, const std::string& name) {
    if (name == "port") return &o.port;
    if (name == "alt-port") return &o.alt_port;
    if (name == "trace") return &o.trace;
    if (name == "log") return &o.log;
    if (name == "run") return &o.run;
    if (name == "serial-file") return &o.serial_file;
    return nullptr;
}

ParsedConsoleArgs refused(std::string why) { return {std::nullopt, std::move(why)}; }

// Whole seconds from kLeastTimeout to kMostTimeout, in decimal digits only.
std::optional<int> timeoutSeconds(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int seconds = std::stoi(text);
    if (seconds < kLeastTimeout || seconds > kMostTimeout) return std::nullopt;
    return seconds;
}

}  // namespace

ParsedConsoleArgs parseConsoleArgs(const std::vector<std::string>& args) {
    GivenCommandLine given;
    try {
        given = readGnuOptions(args, kConsoleOptions);
    } catch (const OptionError& e) {
        return refused(e.what());
    }
    ConsoleOptions o;
    for (const GivenOption& g : given.options) {
        if (std::optional<std::string>* field = valueField(o, g.name)) {
            // "--port=" names no device, "--log=" no file.
            if (g.value.empty()) return refused("missing value for --" + g.name);
            *field = g.value;
        } else if (g.name == "help") {
            o.help = true;
        } else if (g.name == "version") {
            o.version = true;
        } else if (g.name == "timeout") {
            o.timeout = timeoutSeconds(g.value);
            if (!o.timeout)
                return refused("--timeout takes whole seconds from " +
                               std::to_string(kLeastTimeout) + " to " +
                               std::to_string(kMostTimeout) + ", not \"" + g.value + "\"");
        } else if (g.name == "keep-going") {
            o.keep_going = true;
        } else if (g.name == "repeat") {
            o.repeat = true;
        } else if (g.name == "serial") {
            std::string why;
            o.serial = parseSerialField(g.value, why);
            if (!o.serial) return refused("--serial: " + why);
        } else if (g.name == "no-bell") {
            o.no_bell = true;
        } else if (g.name == "list-ports") {
            o.list_ports = true;
        } else if (g.name == "report") {
            o.report = true;
        } else if (g.name == "csv") {
            o.csv = true;
        }
    }
    if (o.report) {
        // The report reads the logs it is named and nothing else: an option for a run or a
        // line (a --log meant as a log to read, say) would be passed over without a word.
        for (const GivenOption& g : given.options)
            if (g.name != "report" && g.name != "csv")
                return refused("--report takes no --" + g.name);
        if (given.operands.empty()) return refused("--report needs at least one LOG");
        o.report_logs = given.operands;
        return {o, {}};
    }
    // A log named with --csv alone is meant for --report.
    if (o.csv && !o.help && !o.version) return refused("--csv needs --report LOG...");
    if (!given.operands.empty())
        return refused("unexpected argument \"" + given.operands.front() + "\"");
    // --help and --version need nothing else of the line.
    if (o.help || o.version) return {o, {}};
    if (!o.run && o.keep_going) return refused("--keep-going needs --run JOB");
    if (!o.run && o.repeat) return refused("--repeat needs --run JOB");
    if (!o.run && o.timeout) return refused("--timeout needs --run JOB");
    if (o.serial && !o.repeat) return refused("--serial needs --run JOB --repeat");
    if (o.serial && !o.serial_file) return refused("--serial needs --serial-file FILE");
    if (o.serial_file && !o.serial) return refused("--serial-file needs --serial ADDRESS:BYTES:FORMAT");
    if (!o.run && o.no_bell) return refused("--no-bell needs --run JOB");
    // The next-set answers of the loop come from standard input: the job cannot.
    if (o.run && *o.run == "-" && o.repeat)
        return refused("--run - reads the job from standard input, which --repeat reads the "
                       "next-set answers from");
    return {o, {}};
}

void applyEnvironment(ConsoleOptions& options,
                      const std::function<const char*(const char*)>& lookup) {
    const auto fill = [&](std::optional<std::string>& field, const char* name) {
        if (field) return;
        if (const char* v = lookup(name); v && *v) field = v;
    };
    fill(options.port, "ORBI_COM1");
    fill(options.alt_port, "ORBI_COM2");
    fill(options.trace, "ORBI_TRACE");
    fill(options.log, "ORBI_LOG");
}

bool nameOneFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    std::error_code ec_a, ec_b;
    const fs::path resolved_a = fs::weakly_canonical(fs::absolute(a, ec_a), ec_a);
    const fs::path resolved_b = fs::weakly_canonical(fs::absolute(b, ec_b), ec_b);
    return !ec_a && !ec_b && resolved_a == resolved_b;
}

const char* consoleUsage() {
    return "Usage: orbi743 [OPTION]...\n"
           "       orbi743 --report [--csv] LOG...\n"
           "The operator's console of the model 743 set programmer on a serial line.\n"
           "\n"
           "  --port DEVICE      the device of COM1 (default /dev/ttyS0; ORBI_COM1)\n"
           "  --alt-port DEVICE  the device of COM2 (default /dev/ttyS1; ORBI_COM2)\n"
           "  --trace FILE       append the traffic of the line to FILE (ORBI_TRACE)\n"
           "  --log FILE         append one JSON line per command to FILE (ORBI_LOG)\n"
           "  --run JOB          run the answers of the file JOB (- standard input)\n"
           "                     unattended, no terminal needed\n"
           "  --timeout SECONDS  with --run: the longest silence in a reply before the line\n"
           "                     counts as lost (default 600, 1 to 86400)\n"
           "  --keep-going       with --run: go on after a command fails (a socket that\n"
           "                     fails leaves the set in any case, the others go on)\n"
           "  --repeat           with --run: run the job again for each next set\n"
           "  --serial ADDRESS:BYTES:FORMAT\n"
           "                     with --repeat: stamp each part that passed a set with the\n"
           "                     next serial number, BYTES (1-16) at the device address\n"
           "                     ADDRESS (hex) as le, be (binary), dec or hex (ASCII digits)\n"
           "  --serial-file FILE the next serial number, decimal on one line; each number\n"
           "                     taken advances it under a lock (FILE.lock beside it)\n"
           "  --no-bell          with --run: no bell after a set with a failed part\n"
           "  --list-ports       print the serial devices of this machine and end\n"
           "  --report LOG...    print the shift report of the result logs LOG... and end:\n"
           "                     parts, yield per socket, failures, set times, grids\n"
           "  --csv              with --report: one CSV row per part instead\n"
           "  --help, -h         print this help and end\n"
           "  --version          print the version and end\n"
           "\n"
           "Exit status: 0 success (QUIT, a run in which every part passed, a report\n"
           "printed); 1 a run worked and some parts failed (only devices were rejected), or\n"
           "the terminal cannot be used; 2 a usage error, or the serial line cannot be\n"
           "opened or is lost in a run; 3 an unexpected failure; 4 the trace or result log\n"
           "cannot be opened, or a run's standard output cannot be written; 5 the job file,\n"
           "or a log of --report, cannot be read; 6 the job could not run as written (a\n"
           "refused line, a file or transfer error, the part before --- sets failed, no\n"
           "OBFORMAT.TXT, the job ended in a dialog, parts left unfinished); 128 + n ended\n"
           "by signal n.\n";
}

}  // namespace orbi
