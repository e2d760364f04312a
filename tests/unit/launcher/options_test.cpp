// orbimenu's command line: what it hands on to the program it starts, and the refusals.

#include "launcher/launcher_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbi {
namespace {

using Words = std::vector<std::string>;

// Parses each word list and compares the words handed on, which always come as an option and its
// value in two separate words, in the order given.
TEST(LauncherOptions, HandsOnTheConsoleOptionsInTheirNormalForm) {
    struct Case {
        const char* what;
        Words args;
        Words passed_on;
    };
    // A value is split off at the first = only, so "--log=a=b" gives "a=b". The word after an
    // option is its value even when it begins with dashes, so "--trace --port" is one pair. The
    // closing "--" is dropped.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"the port", {"--port", "/dev/ttyUSB0"}, {"--port", "/dev/ttyUSB0"}},
        {"the port after =", {"--port=/dev/ttyUSB0"}, {"--port", "/dev/ttyUSB0"}},
        {"all four in the order given",
         {"--log", "L", "--alt-port=/dev/ttyS1", "--trace", "T", "--port", "P"},
         {"--log", "L", "--alt-port", "/dev/ttyS1", "--trace", "T", "--port", "P"}},
        {"a value that looks like an option", {"--trace", "--port"}, {"--trace", "--port"}},
        {"a value holding =", {"--log=a=b"}, {"--log", "a=b"}},
        {"a repeated option is handed on twice",
         {"--port", "A", "--port", "B"},
         {"--port", "A", "--port", "B"}},
        {"an unambiguous prefix", {"--alt", "X"}, {"--alt-port", "X"}},
        {"-- at the end", {"--port", "P", "--"}, {"--port", "P"}},
    };
    for (const Case& c : cases) {
        const ParsedLauncherArgs parsed = parseLauncherArgs(c.args);
        // The assertion must come before the lines below, which dereference options; on failure it
        // leaves the test and shows the parser's error.
        ASSERT_TRUE(parsed.options) << c.what << ": " << parsed.error;
        EXPECT_EQ(parsed.options->passed_on, c.passed_on) << c.what;
        EXPECT_FALSE(parsed.options->help || parsed.options->version) << c.what;
    }
}

// What else the line holds is judged as for any option (the refusals below).
TEST(LauncherOptions, HelpAndVersionAreReadLikeTheOthers) {
    struct Case {
        Words args;
        bool help, version;
    };
    // Both flags are compared in every case, so one option setting the other's flag would show.
    const Case cases[] = {
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"--port", "P", "--help"}, true, false},
        {{"--version"}, false, true},
        {{"--version", "--trace", "T"}, false, true},
    };
    for (const Case& c : cases) {
        const ParsedLauncherArgs parsed = parseLauncherArgs(c.args);
        // The first word labels a failure, so a case here needs at least one word.
        ASSERT_TRUE(parsed.options) << c.args.front() << ": " << parsed.error;
        EXPECT_EQ(parsed.options->help, c.help) << c.args.front();
        EXPECT_EQ(parsed.options->version, c.version) << c.args.front();
    }
}

TEST(LauncherOptions, RefusesWhatItCannotTake) {
    struct Case {
        Words args;
        std::string says;  // main puts "orbimenu: " before it and " (see orbimenu --help)" after
    };
    // Help and version do not stop the parsing: a bad word after them still refuses the line. An
    // empty value, as in "--port=", counts as missing. After "--" an option name is a plain
    // argument, so "--port" is then refused as unexpected.
    const Case cases[] = {
        {{"--run", "JOB"}, "unknown option --run"},
        {{"--port", "P", "--help", "--bogus"}, "unknown option --bogus"},
        {{"--version", "--trace"}, "missing value for --trace"},
        {{"--help", "extra"}, "unexpected argument \"extra\""},
        {{"--port", "P", "--keep-going"}, "unknown option --keep-going"},
        {{"--list-ports"}, "unknown option --list-ports"},
        {{"-p", "P"}, "unknown option -p"},
        {{"--port"}, "missing value for --port"},
        {{"--port", "P", "--log"}, "missing value for --log"},
        {{"--port="}, "missing value for --port"},
        {{"--help=yes"}, "--help takes no value"},
        {{"orbi743"}, "unexpected argument \"orbi743\""},
        {{"--", "--port", "P"}, "unexpected argument \"--port\""},
    };
    for (const Case& c : cases) {
        const ParsedLauncherArgs parsed = parseLauncherArgs(c.args);
        EXPECT_FALSE(parsed.options) << c.args.front();
        // The whole message is compared, so a change of wording in the parser has to be made in
        // the table too.
        EXPECT_EQ(parsed.error, c.says) << c.args.front();
    }
}

}  // namespace
}  // namespace orbi
