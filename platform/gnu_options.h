#pragma once
// The command lines of the programs, read the GNU way (getopt_long): "--opt VALUE" and
// "--opt=VALUE", an unambiguous prefix of a long name, short options ("-h"), and "--" ending
// the options. Each program names its options in a table and reads the result in order; the
// refusals are worded here once, so the three programs say the same things.

#include <stdexcept>
#include <string>
#include <vector>

namespace orbi {

struct OptionRule {
    const char* name;         // the long name without its dashes: "port"
    bool takes_value = false;
    char short_name = 0;      // 0: none
    // An option after which nothing more is read, not even what would be refused
    // (--help, --version): the command line is taken as far as it.
    bool ends_reading = false;
};

struct GivenOption {
    std::string name;   // its long name in the table, whichever spelling was given
    std::string value;  // empty for an option without value
};

struct GivenCommandLine {
    std::vector<GivenOption> options;    // in the order given
    std::vector<std::string> operands;   // the words that are no options (all after "--")
};

// A command line that does not fit the table; what() says why, without the program's name:
// "unknown option --bogus", "ambiguous option --s", "missing value for --port",
// "--silent takes no value", "unknown option -x".
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads `args` (the words after the program's name) against `rules`; throws OptionError.
// Not reentrant: getopt_long keeps its place in globals, which this resets on each call.
GivenCommandLine readGnuOptions(const std::vector<std::string>& args,
                                const std::vector<OptionRule>& rules);

}  // namespace orbi
