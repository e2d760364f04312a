/*
 * Turns the arguments of orbi743 into a ConsoleOptions or a usage error. parseConsoleArgs gives
 * parseCommandLine the arguments, the table of option rules and checkTogether. The rules' setters
 * store one value each, and two of them convert their text first; checkTogether then judges the
 * options as a set, along with the words that belong to no option. Both refuse by throwing
 * OptionError. applyEnvironment belongs after the parse, because it fills only the fields that are
 * still unset.
 */
#include "console/console_options.h"

#include <filesystem>
#include <system_error>

namespace orbi {

namespace {

// Whole seconds from kLeastTimeout to kMostTimeout, in decimal digits only.
int timeoutSeconds(const GivenValue& given) {
    const std::string& text = given.text;
    // The length test has to come before std::stoi: five digits reach 99999 at most, so the
    // conversion cannot overflow and throw an exception of its own. The digit test refuses signs,
    // blanks and fractions, so "+5" and "1.5" fail while "007" passes as 7.
    if (!text.empty() && text.size() <= 5 &&
        text.find_first_not_of("0123456789") == std::string::npos) {
        const int seconds = std::stoi(text);
        // Both bounds are included: "86400" is returned, while "0" and "86401" pass the digit test
        // but fall through to the error below.
        if (seconds >= kLeastTimeout && seconds <= kMostTimeout) return seconds;
    }
    throw OptionError(given.option + " takes whole seconds from " + std::to_string(kLeastTimeout) +
                      " to " + std::to_string(kMostTimeout) + ", not \"" + text + "\"");
}

// parseSerialField answers a bad text with an empty optional and puts the reason in `why`.
// Throwing it as an OptionError with the option's name in front gives it the same form as the
// other refusals of the command line.
SerialField serialField(const GivenValue& given) {
    std::string why;
    std::optional<SerialField> field = parseSerialField(given.text, why);
    if (!field) throw OptionError(given.option + ": " + why);
    return *field;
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
    {"serial", OptionValue::Text, [](auto& o, auto& v) { o.serial = serialField(v); }},
    {"serial-file", OptionValue::NonEmpty, [](auto& o, auto& v) { o.serial_file = v.text; }},
    {"no-bell", OptionValue::None, [](auto& o, auto&) { o.no_bell = true; }},
    {"list-ports", OptionValue::None, [](auto& o, auto&) { o.list_ports = true; }},
    {"list-devices", OptionValue::None, [](auto& o, auto&) { o.list_devices = true; }},
    {"quiet", OptionValue::None, [](auto& o, auto&) { o.quiet = true; }},
    {"verbose", OptionValue::None, [](auto& o, auto&) { o.verbose = true; }},
    {"report", OptionValue::None, [](auto& o, auto&) { o.report = true; }},
    {"csv", OptionValue::None, [](auto& o, auto&) { o.csv = true; }},
    {"svg", OptionValue::NonEmpty, [](auto& o, auto& v) { o.svg = v.text; }},
};

// What the options refuse together.
void checkTogether(ConsoleOptions& o, const GivenLine& given) {
    // The report is settled first and leaves by its own return, so the rules for --run further
    // down never see it. The names in given.options are compared with their dashes.
    if (o.report) {
        // The report reads the logs it is named and nothing else: an option for a run or a
        // line (a --log meant as a log to read, say) would be passed over without a word.
        for (const std::string& option : given.options)
            if (option != "--report" && option != "--csv" && option != "--svg")
                throw OptionError("--report takes no " + option);
        // This comes after the loop, so a line that has both an option the report does not take
        // and no LOG is refused for the option.
        if (given.operands.empty()) throw OptionError("--report needs at least one LOG");
        // The operands are taken as they stand and in their order; refuseOperands is not called on
        // this path, since here they are the logs.
        o.report_logs = given.operands;
        return;
    }
    // A log named with --csv alone is meant for --report.
    if (o.csv && !o.help && !o.version) throw OptionError("--csv needs --report LOG...");
    // Only a line without --report gets this far, so a set svg is enough to refuse it, unless
    // --help or --version is there to take over.
    if (o.svg && !o.help && !o.version) throw OptionError("--svg needs --report LOG...");
    // The one word besides the logs of --report that is no option: the pattern of
    // --list-devices.
    if (o.list_devices && !given.operands.empty()) {
        // Only the first operand is the pattern. The rest go to refuseOperands as a line without
        // it: "--list-devices 27C 28C" keeps 27C and passes on 28C alone. The branch has made sure
        // that there is a first operand, so begin() + 1 is valid, and with a single operand the
        // range is empty.
        o.device_pattern = given.operands.front();
        refuseOperands({given.options, {given.operands.begin() + 1, given.operands.end()}});
    } else {
        // This runs before the return for --help and --version, so the operands beside those two
        // are handed over as well.
        refuseOperands(given);
    }
    // --help and --version need nothing else of the line.
    if (o.help || o.version) return;
    // From here on each test throws, so the user sees only the first rule broken, and the order of
    // the tests decides which one that is.
    if (!o.run && o.keep_going) throw OptionError("--keep-going needs --run JOB");
    if (!o.run && o.repeat) throw OptionError("--repeat needs --run JOB");
    // The optional is tested for being present, not for its number: a --timeout given with its
    // default of 600 is refused too when there is no job.
    if (!o.run && o.timeout) throw OptionError("--timeout needs --run JOB");
    // Testing --repeat is enough here, because a --repeat without --run has already been refused
    // above.
    if (o.serial && !o.repeat) throw OptionError("--serial needs --run JOB --repeat");
    // This test and the next make a pair: after both, serial and serial_file are either both set
    // or both unset, and later code may rely on finding them together.
    if (o.serial && !o.serial_file) throw OptionError("--serial needs --serial-file FILE");
    if (o.serial_file && !o.serial)
        throw OptionError("--serial-file needs --serial ADDRESS:BYTES:FORMAT");
    if (!o.run && o.no_bell) throw OptionError("--no-bell needs --run JOB");
    if (!o.run && o.quiet) throw OptionError("--quiet needs --run JOB");
    if (!o.run && o.verbose) throw OptionError("--verbose needs --run JOB");
    // By now each of the two is known to come with --run, so this concerns only their conflict.
    if (o.quiet && o.verbose) throw OptionError("--quiet and --verbose exclude each other");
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
    // A field that is set returns before the lookup, so the command line wins: with --port
    // /dev/ttyS4, ORBI_COM1 is not even read. The test of v covers both a null pointer and an
    // empty string. The assignment copies the characters into the field, so the looked-up pointer
    // need not stay valid afterwards.
    const auto fill = [&](std::optional<std::string>& field, const char* name) {
        if (field) return;
        if (const char* v = lookup(name); v && *v) field = v;
    };
    fill(options.port, "ORBI_COM1");
    fill(options.alt_port, "ORBI_COM2");
    fill(options.trace, "ORBI_TRACE");
    fill(options.log, "ORBI_LOG");
}

// Two tests in turn: the identity of the files on disk, then their resolved names for when that
// finds no match.
bool nameOneFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error code keeps a missing file from throwing; the names are then compared instead.
    if (fs::equivalent(a, b, ec) && !ec) return true;
    std::error_code ec_a, ec_b;
    // The path is made absolute first, because weakly_canonical can leave a relative path relative
    // when its first part does not exist. In a plain folder /tmp without either file, "x.log" and
    // "sub/../x.log" both become /tmp/x.log and match.
    const fs::path resolved_a = fs::weakly_canonical(fs::absolute(a, ec_a), ec_a);
    const fs::path resolved_b = fs::weakly_canonical(fs::absolute(b, ec_b), ec_b);
    // If the resolving reports an error for either path, the answer is false, the same as for two
    // different files.
    return !ec_a && !ec_b && resolved_a == resolved_b;
}

// The pieces join into one string literal, so the pointer stays valid for the whole program and
// the caller frees nothing. The option names, the default and the bounds of --timeout are written
// out by hand: a change to kConsoleOptions, kLeastTimeout or kMostTimeout has to be repeated here.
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
           "                     ADDRESS (hex) as le, be (binary), dec or hex (ASCII\n"
           "                     digits)\n"
           "  --serial-file FILE the next serial number, decimal on one line; each number\n"
           "                     taken advances it under a lock (FILE.lock beside it)\n"
           "  --no-bell          with --run: no bell after a set with a failed part\n"
           "  --quiet            with --run: no screen text on standard output (the\n"
           "                     progress, verdicts, summary and errors stay on stderr)\n"
           "  --verbose          with --run: the line's traffic on standard error too,\n"
           "                     as the trace writes it\n"
           "  --list-ports       print the serial devices of this machine and end\n"
           "  --list-devices [PATTERN]\n"
           "                     print the devices of DEVICE.743 (manufacturer, type,\n"
           "                     code), those whose line contains PATTERN in any case\n"
           "  --report LOG...    print the shift report of the result logs LOG... and end:\n"
           "                     parts, yield per socket, failures, set times, grids\n"
           "  --csv              with --report: one CSV row per part instead\n"
           "  --svg FILE         with --report: also a picture of each run into FILE (SVG):\n"
           "                     its parts by set and socket, each socket's yield\n"
           "  --help, -h         print this help and end\n"
           "  --version          print the version and end\n"
           "\n"
           "Exit status: 0 success (QUIT, a run in which every part passed, a report\n"
           "printed); 1 a run worked and some parts failed (only devices were rejected), or\n"
           "the terminal cannot be used; 2 a usage error, or the serial line cannot be\n"
           "opened or is lost in a run; 3 an unexpected failure; 4 the trace or result log\n"
           "cannot be opened, a run's standard output or the picture of --svg cannot be\n"
           "written; 5 the job file, a log of --report or the device library of\n"
           "--list-devices cannot be read; 6 the job could not run as written (a refused\n"
           "line, a file or transfer error, the part before --- sets failed, no\n"
           "OBFORMAT.TXT, the job ended in a dialog, parts left unfinished); 128 + n ended\n"
           "by signal n.\n";
}

}  // namespace orbi
