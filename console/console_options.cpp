#include "console/console_options.h"

#include <getopt.h>

namespace orbi {

namespace {

enum OptionId : int {
    kHelp = 256,
    kVersion,
    kPort,
    kAltPort,
    kTrace,
    kLog,
    kRun,
    kKeepGoing,
    kRepeat,
    kListPorts,
};

const option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"port", required_argument, nullptr, kPort},
    {"alt-port", required_argument, nullptr, kAltPort},
    {"trace", required_argument, nullptr, kTrace},
    {"log", required_argument, nullptr, kLog},
    {"run", required_argument, nullptr, kRun},
    {"keep-going", no_argument, nullptr, kKeepGoing},
    {"repeat", no_argument, nullptr, kRepeat},
    {"list-ports", no_argument, nullptr, kListPorts},
    {nullptr, 0, nullptr, 0},
};

const char* longName(int id) {
    for (const option& o : kLongOptions)
        if (o.name && o.val == id) return o.name;
    return "?";
}

ParsedConsoleArgs refused(std::string why) { return {std::nullopt, std::move(why)}; }

// Stores the value of an option that takes one; false for an empty value.
bool store(std::optional<std::string>& field, const char* value) {
    if (!value || !*value) return false;
    field = value;
    return true;
}

}  // namespace

ParsedConsoleArgs parseConsoleArgs(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.emplace_back("orbi743");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    ConsoleOptions o;
    // getopt_long keeps its place in globals: 0 starts it afresh; ":" lets a missing value be
    // told from an unknown option; "+" stops at the first argument that is no option.
    optind = 0;
    opterr = 0;
    const int argc = static_cast<int>(words.size());
    for (;;) {
        const int id = getopt_long(argc, argv.data(), "+:", kLongOptions, nullptr);
        if (id == -1) break;
        bool taken = true;
        switch (id) {
            case kHelp: o.help = true; break;
            case kVersion: o.version = true; break;
            case kPort: taken = store(o.port, optarg); break;
            case kAltPort: taken = store(o.alt_port, optarg); break;
            case kTrace: taken = store(o.trace, optarg); break;
            case kLog: taken = store(o.log, optarg); break;
            case kRun: taken = store(o.run, optarg); break;
            case kKeepGoing: o.keep_going = true; break;
            case kRepeat: o.repeat = true; break;
            case kListPorts: o.list_ports = true; break;
            case ':': return refused(std::string("option --") + longName(optopt) + " needs a value");
            default:
                // optopt holds the id of a long option given a value it does not take, the
                // letter of a short option; for an unknown long option it is 0.
                if (optopt >= kHelp)
                    return refused(std::string("option --") + longName(optopt) + " takes no value");
                if (optopt) return refused(std::string("unknown option -") + static_cast<char>(optopt));
                return refused("unknown or ambiguous option " +
                               words[static_cast<std::size_t>(optind - 1)]);
        }
        if (!taken) return refused(std::string("option --") + longName(id) + " needs a value");
    }
    if (optind < argc)
        return refused("unexpected argument " + words[static_cast<std::size_t>(optind)] +
                       " (orbi743 takes options only)");
    if (!o.run && o.keep_going) return refused("--keep-going needs --run JOB");
    if (!o.run && o.repeat) return refused("--repeat needs --run JOB");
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

const char* consoleUsage() {
    return "Usage: orbi743 [OPTION]...\n"
           "The operator's console of the model 743 set programmer on a serial line.\n"
           "\n"
           "  --port DEVICE      the device of COM1 (default /dev/ttyS0; ORBI_COM1)\n"
           "  --alt-port DEVICE  the device of COM2 (default /dev/ttyS1; ORBI_COM2)\n"
           "  --trace FILE       append the traffic of the line to FILE (ORBI_TRACE)\n"
           "  --log FILE         append one JSON line per command to FILE (ORBI_LOG)\n"
           "  --run JOB          run the answers of the file JOB unattended, no terminal\n"
           "                     needed; the exit status tells whether every command passed\n"
           "  --keep-going       with --run: go on after a failed command\n"
           "  --repeat           with --run: run the job again for each next set\n"
           "  --list-ports       print the serial devices of this machine and end\n"
           "  --help             print this help and end\n"
           "  --version          print the version and end\n"
           "\n"
           "Exit status: 0 success (QUIT, or a run in which every command passed); 1 a\n"
           "command of a run failed, or the terminal cannot be used; 2 a usage error, or the\n"
           "serial line cannot be opened or is lost in a run; 3 an unexpected failure;\n"
           "4 the trace or result log cannot be opened; 5 the job file cannot be read;\n"
           "128 + n ended by signal n.\n";
}

}  // namespace orbi
