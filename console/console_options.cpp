#include "console/console_options.h"

#include <filesystem>
#include <system_error>

namespace orbi {

namespace {

// Whole seconds from kLeastTimeout to kMostTimeout, in decimal digits only.
int timeoutSeconds(const GivenValue& given) {
    const std::string& text = given.text;
    if (!text.empty() && text.size() <= 5 &&
        text.find_first_not_of("0123456789") == std::string::npos) {
        const int seconds = std::stoi(text);
        if (seconds >= kLeastTimeout && seconds <= kMostTimeout) return seconds;
    }
    throw OptionError(given.option + " takes whole seconds from " + std::to_string(kLeastTimeout) +
                      " to " + std::to_string(kMostTimeout) + ", not \"" + text + "\"");
}

// The options of orbi743; a device or a file needs its name ("--port=" names no device).
const std::vector<OptionRule<ConsoleOptions>> kConsoleOptions = {
    {"help", OptionValue::None, [](auto& o, auto&) { o.help = true; }, 'h'},
    {"version", OptionValue::None, [](auto& o, auto&) { o.version = true; }},
    {"port", OptionValue::NonEmpty, [](auto& o, auto& v) { o.port = v.text; }},
    {"alt-port", OptionValue::NonEmpty, [](auto& o, auto& v) { o.alt_port = v.text; }},
    {"trace", OptionValue::NonEmpty, [](auto& o, auto& v) { o.trace = v.text; }},
    {"log", OptionValue::NonEmpty, [](auto& o, auto& v) { o.log = v.text; }},
    {"run", OptionValue::NonEmpty, [](auto& o, auto& v) { o.run = v.text; }},
    {"timeout", OptionValue::Text, [](auto& o, auto& v) { o.timeout = timeoutSeconds(v); }},
    {"keep-going", OptionValue::None, [](auto& o, auto&) { o.keep_going = true; }},
    {"repeat", OptionValue::None, [](auto& o, auto&) { o.repeat = true; }},
    {"no-bell", OptionValue::None, [](auto& o, auto&) { o.no_bell = true; }},
    {"list-ports", OptionValue::None, [](auto& o, auto&) { o.list_ports = true; }},
};

// What the options refuse together; --help and --version need nothing else of the line.
void checkTogether(const ConsoleOptions& o) {
    if (o.help || o.version) return;
    if (!o.run && o.keep_going) throw OptionError("--keep-going needs --run JOB");
    if (!o.run && o.repeat) throw OptionError("--repeat needs --run JOB");
    if (!o.run && o.timeout) throw OptionError("--timeout needs --run JOB");
    if (!o.run && o.no_bell) throw OptionError("--no-bell needs --run JOB");
    // The next-set answers of the loop come from standard input: the job cannot.
    if (o.run && *o.run == "-" && o.repeat)
        throw OptionError("--run - reads the job from standard input, which --repeat reads the "
                          "next-set answers from");
}

}  // namespace

ParsedConsoleArgs parseConsoleArgs(const std::vector<std::string>& args) {
    return parseCommandLine(args, kConsoleOptions, checkTogether);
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
           "  --no-bell          with --run: no bell after a set with a failed part\n"
           "  --list-ports       print the serial devices of this machine and end\n"
           "  --help, -h         print this help and end\n"
           "  --version          print the version and end\n"
           "\n"
           "Exit status: 0 success (QUIT, or a run in which every part passed); 1 a run\n"
           "worked and some parts failed (only devices were rejected), or the terminal\n"
           "cannot be used; 2 a usage error, or the serial line cannot be opened or is\n"
           "lost in a run; 3 an unexpected failure; 4 the trace or result log cannot be\n"
           "opened, or a run's standard output cannot be written; 5 the job file cannot\n"
           "be read; 6 the job could not run as written (a refused line, a file or\n"
           "transfer error, the part before --- sets failed, no OBFORMAT.TXT, the job\n"
           "ended in a dialog, parts left unfinished); 128 + n ended by signal n.\n";
}

}  // namespace orbi
