// sim743's command line: what each option sets, and the refusal of a command line it cannot
// take, word for word.

#include "simulator/sim_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orbi::test {
namespace {

using std::chrono::milliseconds;

// Gives each case of the first test the link path without which parsing is refused. The vector
// comes in by value, so the case table stays as written.
std::vector<std::string> withLink(std::vector<std::string> args) {
    // The pair goes in front because a case may end in "--". For {"--silent", "--"} the line
    // becomes --link /tmp/COM1 --silent --; put at the end, --link would follow "--" and be
    // refused as an unexpected argument.
    args.insert(args.begin(), {"--link", "/tmp/COM1"});
    return args;
}

// Accepted command lines, one table row for each behaviour. A new option needs a row here for the
// field it sets and rows in the refusal test for the values it cannot take.
TEST(SimOptions, EachOptionSetsItsField) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after --link /tmp/COM1
        // A captureless lambda over the whole result, so one row can check several fields at once.
        // A failure therefore names the row, not the field that was wrong.
        std::function<bool(const SimOptions&)> holds;
    };
    const Case cases[] = {
        {"the defaults",
         {},
         [](const SimOptions& o) {
             // The link is the one value here that comes from withLink; the rest is what parsing
             // leaves when no option is given. The RAM default is 128 * 1024 = 131072 bytes, and
             // an empty log or control path stands for an option not given.
             return o.link == "/tmp/COM1" && o.config.ram_size == 128 * 1024 &&
                    o.config.baud == 9600 && o.config.pacing && !o.silent && o.log.empty() &&
                    o.control.empty() && !o.help;
         }},
        {"RAM size with K",
         {"--ram-size", "1024K"},
         [](const SimOptions& o) { return o.config.ram_size == 0x100000; }},
        {"RAM size in hex",
         {"--ram-size", "0x400"},
         [](const SimOptions& o) { return o.config.ram_size == 1024; }},
        {"RAM size with a small k",
         {"--ram-size", "2k"},
         [](const SimOptions& o) { return o.config.ram_size == 2048; }},
        {"baud", {"--baud", "110"}, [](const SimOptions& o) { return o.config.baud == 110; }},
        {"think time at its bound",
         {"--think-ms", "60000"},
         [](const SimOptions& o) { return o.config.think_time == milliseconds(60000); }},
        {"operation time",
         {"--op-us-per-kb", "0"},
         [](const SimOptions& o) { return o.config.time_per_kbyte == Duration{0}; }},
        {"a socket with data",
         {"--socket", "3=2764:data"},
         [](const SimOptions& o) {
             // Sockets count from 1 on the command line and from 0 in the array, so 3=2764:data
             // lands in sockets[2].
             return o.config.sockets[2].device_code == "2764" && !o.config.sockets[2].blank;
         }},
        {"a socket without content is blank",
         {"--socket", "1=110C"},
         [](const SimOptions& o) {
             // Both halves matter: the code is kept as typed, and leaving out ":blank" or ":data"
             // must give the same flag as ":blank".
             return o.config.sockets[0].device_code == "110C" && o.config.sockets[0].blank;
         }},
        {"device",
         {"--device", "1108"},
         [](const SimOptions& o) { return o.config.device_code == "1108"; }},
        {"mask in hex",
         {"--mask", "a"},
         [](const SimOptions& o) { return o.config.socket_mask == 0xA; }},
        {"firmware version",
         {"--firmware", "9999"},
         [](const SimOptions& o) { return o.config.version == "9999"; }},
        {"a value after =",
         {"--firmware=2150", "--baud=1200"},
         [](const SimOptions& o) { return o.config.version == "2150" && o.config.baud == 1200; }},
        {"a value after = may hold = and start with -",
         {"--log=-a=b"},
         [](const SimOptions& o) { return o.log == "-a=b"; }},
        {"an unambiguous prefix of a name",
         {"--thin", "7"},
         [](const SimOptions& o) { return o.config.think_time == milliseconds(7); }},
        {"-- ends the options", {"--silent", "--"}, [](const SimOptions& o) { return o.silent; }},
        {"setup record",
         {"--setup-record", std::string(64, 'a')},
         [](const SimOptions& o) { return o.config.setup_record == std::string(64, 'a'); }},
        {"no pacing", {"--no-pace"}, [](const SimOptions& o) { return !o.config.pacing; }},
        {"silent", {"--silent"}, [](const SimOptions& o) { return o.silent; }},
        {"log and control",
         {"--log", "L", "--control", "C"},
         [](const SimOptions& o) { return o.log == "L" && o.control == "C"; }},
        {"the last of a repeated option",
         {"--baud", "300", "--baud", "2400"},
         [](const SimOptions& o) { return o.config.baud == 2400; }},
    };
    for (const Case& c : cases) {
        const ParsedSimArgs parsed = parseSimArgs(withLink(c.args));
        // Must be an ASSERT, since the next line dereferences the options. A refused row ends the
        // test there, with the parser's own message shown, and the rows after it do not run.
        ASSERT_TRUE(parsed.options) << c.what << ": " << parsed.error;
        EXPECT_TRUE(c.holds(*parsed.options)) << c.what;
    }
}

// What else the line holds is judged as for any option (the refusals below).
TEST(SimOptions, HelpAndVersionNeedNoLink) {
    // Both flags are spelled out in each row, so a parse that sets the wrong one, or both, fails.
    struct Case {
        std::vector<std::string> args;
        bool help, version;
    };
    // These rows go to the parser as they stand, without withLink, because the missing link is
    // what is tested. The values beside the flags are valid ones (99 lies within 0 to 60000), and
    // "--vers" is long enough to single out --version.
    const Case cases[] = {
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"--link", "L", "--help", "--baud", "300"}, true, false},
        {{"--version"}, false, true},
        {{"--version", "--think-ms", "99"}, false, true},
        {{"--vers"}, false, true},
    };
    for (const Case& c : cases) {
        const ParsedSimArgs parsed = parseSimArgs(c.args);
        // The label is the row's first argument, so a row here must not be empty: front() on an
        // empty vector is undefined. The row that starts with a link is reported as "--link".
        ASSERT_TRUE(parsed.options) << c.args.front() << ": " << parsed.error;
        EXPECT_EQ(parsed.options->help, c.help) << c.args.front();
        EXPECT_EQ(parsed.options->version, c.version) << c.args.front();
    }
}

// The texts are compared whole, so a changed bound, unit or baud rate list in a message has to be
// changed here too.
TEST(SimOptions, RefusesACommandLineItCannotTake) {
    struct Case {
        std::vector<std::string> args;
        std::string says;  // main puts "sim743: " before it and " (see sim743 --help)" after
    };
    // Numbers sit just outside their range (1023 under 1024, 60001 over 60000) or far beyond it:
    // 9999999999999999K is about 1.02e19 bytes, more than a signed 64-bit integer holds. Mask "10"
    // is read as hexadecimal, 16, and so is above F. Each message quotes the value as typed, not
    // as converted.
    const Case cases[] = {
        {{}, "--link PATH is required"},
        {{"-h", "--bogus"}, "unknown option --bogus"},
        {{"--link", "L", "--help", "--baud"}, "missing value for --baud"},
        {{"--version", "--think-ms", "99999"},
         "--think-ms takes a whole number from 0 to 60000 (ms), not \"99999\""},
        {{"--help", "extra"}, "unexpected argument \"extra\""},
        {{"--silent"}, "--link PATH is required"},
        {{"--link"}, "missing value for --link"},
        {{"--link", "L", "--think-ms"}, "missing value for --think-ms"},
        {{"--link", "L", "--bogus"}, "unknown option --bogus"},
        {{"--link", "L", "--bogus=1"}, "unknown option --bogus"},
        {{"--link", "L", "-x"}, "unknown option -x"},
        {{"--link", "L", "--s"}, "ambiguous option --s"},
        {{"--link", "L", "--silent=yes"}, "--silent takes no value"},
        {{"--link", "L", "--help=1"}, "--help takes no value"},
        {{"--link", "L", "stray"}, "unexpected argument \"stray\""},
        {{"--link", "L", "--", "--silent"}, "unexpected argument \"--silent\""},
        {{"--", "--link", "L"}, "unexpected argument \"--link\""},
        {{"--link="}, "--link PATH is required"},
        {{"--link", "L", "--firmware"}, "missing value for --firmware"},
        {{"--link", "L", "--think-ms", "60001"},
         "--think-ms takes a whole number from 0 to 60000 (ms), not \"60001\""},
        {{"--link", "L", "--think-ms", "-1"},
         "--think-ms takes a whole number from 0 to 60000 (ms), not \"-1\""},
        {{"--link", "L", "--think-ms", "99999999999999999999"},
         "--think-ms takes a whole number from 0 to 60000 (ms), not \"99999999999999999999\""},
        {{"--link", "L", "--ram-size", "1023"},
         "--ram-size takes a whole number from 1024 to 1048576 (bytes, K for 1024), not \"1023\""},
        {{"--link", "L", "--ram-size", "9999999999999999K"},
         "--ram-size takes a whole number from 1024 to 1048576 (bytes, K for 1024), not "
         "\"9999999999999999K\""},
        {{"--link", "L", "--ram-size", "0x"},
         "--ram-size takes a whole number from 1024 to 1048576 (bytes, K for 1024), not \"0x\""},
        {{"--link", "L", "--op-us-per-kb", "1000001"},
         "--op-us-per-kb takes a whole number from 0 to 1000000 (us), not \"1000001\""},
        {{"--link", "L", "--baud", "19200"},
         "--baud takes one of 110 300 600 1200 2400 4800 9600, not \"19200\""},
        {{"--link", "L", "--baud", "150"},
         "--baud takes one of 110 300 600 1200 2400 4800 9600, not \"150\""},
        {{"--link", "L", "--mask", "10"},
         "--mask takes a hexadecimal number from 0 to F (bit 0 = socket 1), not \"10\""},
        {{"--link", "L", "--mask", "0x1"},
         "--mask takes a hexadecimal number from 0 to F (bit 0 = socket 1), not \"0x1\""},
        {{"--link", "L", "--socket", "5=110C"},
         "--socket takes N=CODE[:blank|:data] with N from 1 to 4, not \"5=110C\""},
        {{"--link", "L", "--socket", "1"},
         "--socket takes N=CODE[:blank|:data] with N from 1 to 4, not \"1\""},
        {{"--link", "L", "--socket", "1=110C:full"},
         "--socket: the content is blank or data, not \"full\""},
        {{"--link", "L", "--setup-record", "00"},
         "--setup-record takes 64 hexadecimal digits, not \"00\""},
        {{"--link", "L", "--setup-record", std::string(63, '0') + "G"},
         "--setup-record takes 64 hexadecimal digits, not \"" + std::string(63, '0') + "G\""},
    };
    for (const Case& c : cases) {
        const ParsedSimArgs parsed = parseSimArgs(c.args);
        // Nothing is dereferenced on this path, so EXPECT is enough and the remaining rows still
        // run. The expected text serves as the label because the first row has no arguments to
        // show.
        EXPECT_FALSE(parsed.options) << c.says;
        // Equality rather than a search for a part: an accepted line, or one refused for another
        // reason, shows up here as a different text.
        EXPECT_EQ(parsed.error, c.says);
    }
}

}  // namespace
}  // namespace orbi::test
