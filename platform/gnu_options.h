#pragma once
// The command lines of the programs, read the GNU way (getopt_long): "--opt VALUE" and
// "--opt=VALUE", an unambiguous prefix of a long name, short options ("-h"), and "--" ending
// the options. Each program names its options in a table whose rules carry what each option
// sets; the refusals are worded here once, and said in one form, so the three programs say
// the same things the same way.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbi {

// What an option takes after its name.
enum class OptionValue {
    None,      // a switch: "--repeat"
    Text,      // any text, an empty one too ("--log=")
    NonEmpty,  // a text that is not empty: "--port=" is refused as "missing value for --port"
};

// An option as it was given, for its rule's setter.
struct GivenValue {
    std::string option;  // "--timeout": its long name, whichever spelling was typed
    std::string text;    // the value; empty for a switch
};

// A command line that does not fit its table; what() says why, without the program's name:
// "unknown option --bogus", "ambiguous option --s", "missing value for --port",
// "--silent takes no value", "unknown option -x", "unexpected argument \"x\"". A rule's
// setter throws it for a value it cannot take, a program's check for options that do not go
// together.
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <class Options>
struct OptionRule {
    const char* name;  // the long name without its dashes: "port"
    OptionValue value;
    // Sets in `options` what the option means (in the order the options are given; the
    // last of a repeated one wins unless it adds); throws OptionError for a value it
    // cannot take.
    void (*set)(Options& options, const GivenValue& given);
    char short_name = 0;  // 0: none
};

// The options of a command line, or the usage error that refuses it.
template <class Options>
struct ParsedArgs {
    std::optional<Options> options;
    std::string error;  // set when options is empty: what is wrong, without the program's name
};

// The part of the reading that does not depend on the options' record.
struct OptionSpelling {
    const char* name;
    bool takes_value;
    char short_name;
};
struct GivenOption {
    std::size_t rule;   // its index in the table, whichever spelling was given
    std::string value;  // empty for an option without value
};
struct GivenCommandLine {
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string> operands;  // the words that are no options (all after "--")
};
// Reads `args` against `spellings`; throws OptionError. Not reentrant: getopt_long keeps its
// place in globals, which this resets on each call.
GivenCommandLine readGnuOptions(const std::vector<std::string>& args,
                                const std::vector<OptionSpelling>& spellings);

// What the line held besides the values the setters took, for a program's check of its
// options together.
struct GivenLine {
    std::vector<std::string> options;   // the long names given, in order: "--port"
    std::vector<std::string> operands;  // the words that are no options (all after "--")
};

// Refuses the first operand of `given`, if any: "unexpected argument \"x\"".
void refuseOperands(const GivenLine& given);

// The check of a program that takes options only.
template <class Options>
void optionsOnly(Options&, const GivenLine& given) {
    refuseOperands(given);
}

// Reads `args` (the words after the program's name) against `rules`: a line that does not fit
// them, a value a setter refuses, or what `check` then refuses of the line (it throws
// OptionError; it may also take the operands into the options) is the usage error. --help
// and --version are read like any option: what else the line holds is judged too.
template <class Options>
ParsedArgs<Options> parseCommandLine(const std::vector<std::string>& args,
                                     const std::vector<OptionRule<Options>>& rules,
                                     void (*check)(Options&,
                                                   const GivenLine&) = optionsOnly<Options>) {
    std::vector<OptionSpelling> spellings;
    for (const OptionRule<Options>& r : rules)
        spellings.push_back({r.name, r.value != OptionValue::None, r.short_name});
    try {
        GivenCommandLine given = readGnuOptions(args, spellings);
        Options options;
        GivenLine line{{}, std::move(given.operands)};
        for (const GivenOption& g : given.options) {
            const OptionRule<Options>& rule = rules[g.rule];
            line.options.push_back(std::string("--") + rule.name);
            if (rule.value == OptionValue::NonEmpty && g.value.empty())
                throw OptionError("missing value for " + line.options.back());
            rule.set(options, GivenValue{line.options.back(), g.value});
        }
        check(options, line);
        return {std::move(options), {}};
    } catch (const OptionError& e) {
        return {std::nullopt, e.what()};
    }
}

// The exit status of a usage error, in every program.
constexpr int kExitUsage = 2;

// Says on standard error, after "`program`: ", why the command line is refused and where the
// usage is told ("orbi743: unknown option --bogus (see orbi743 --help)"); returns kExitUsage.
int refuseUsage(std::string_view program, std::string_view why);

// Answers --help with `usage` on standard output; returns 0.
int printUsage(const char* usage);
// Answers --version on standard output: "`program` VERSION"; returns 0.
int printVersion(std::string_view program);

// The words after the program's name in main's `argv`.
std::vector<std::string> programArguments(int argc, char** argv);

// What of a program's command line ends it at once, with the exit status: a usage error, or
// --help (answered with `usage`) or --version; nullopt when the program goes on with
// `*parsed.options`.
template <class Options>
std::optional<int> endsAtOnce(std::string_view program, const ParsedArgs<Options>& parsed,
                              const char* usage) {
    if (!parsed.options) return refuseUsage(program, parsed.error);
    if (parsed.options->help) return printUsage(usage);
    if (parsed.options->version) return printVersion(program);
    return std::nullopt;
}

}  // namespace orbi
