// orbi743's command lines: what each good one sets, and the refusal of each bad one.

#include "console/console_options.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace orbi {
namespace {

// One accepted command line. `args` holds the words after the program's name, so an empty list is
// a start without options. `name` ends up in the GoogleTest test name through the lambda that
// closes the table, so it must be unique within the suite and made of letters and digits, without
// blanks or hyphens.
struct GoodLine {
    const char* name;
    std::vector<std::string> args;
    ConsoleOptions expected;
};

// Starts from default options and lets `set` change them, so a row states just its differences
// from the defaults and the rest is still compared. The parameter is a plain function pointer: a
// lambda passed here cannot capture anything.
ConsoleOptions with(void (*set)(ConsoleOptions&)) {
    ConsoleOptions o;
    set(o);
    return o;
}

// Compares member by member, so an option added to ConsoleOptions has to be added here too, or the
// good lines would pass whatever the parser does with it. For `serial`, presence is compared
// first; the `!a.serial ||` part then skips the dereference when both are empty, and when just one
// is set the chain has already stopped at false.
bool same(const ConsoleOptions& a, const ConsoleOptions& b) {
    return a.port == b.port && a.alt_port == b.alt_port && a.trace == b.trace && a.log == b.log &&
           a.run == b.run && a.keep_going == b.keep_going && a.repeat == b.repeat &&
           a.list_ports == b.list_ports && a.help == b.help && a.version == b.version &&
           a.serial_file == b.serial_file && a.serial.has_value() == b.serial.has_value() &&
           (!a.serial ||
            (a.serial->address == b.serial->address && a.serial->bytes == b.serial->bytes &&
             a.serial->format == b.serial->format)) &&
           a.timeout == b.timeout && a.no_bell == b.no_bell && a.report == b.report &&
           a.csv == b.csv && a.report_logs == b.report_logs && a.svg == b.svg &&
           a.list_devices == b.list_devices && a.device_pattern == b.device_pattern &&
           a.quiet == b.quiet && a.verbose == b.verbose;
}

class ConsoleOptionsGood : public ::testing::TestWithParam<GoodLine> {};

TEST_P(ConsoleOptionsGood, SetsWhatTheLineSays) {
    // A fresh parse for each row; the parser gets the words as a vector and hands back either
    // options or an error text.
    const ParsedConsoleArgs parsed = parseConsoleArgs(GetParam().args);
    // Has to be an ASSERT: the next line dereferences the options. On failure the parser's own
    // message is printed, which tells why a good line was refused.
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_TRUE(same(*parsed.options, GetParam().expected));
    EXPECT_TRUE(parsed.error.empty());
}

// The rows pass through `with`, so each lists its full effect. Several put the same options in
// another order or form, because checks between options have to look at the whole line and not at
// what came before.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleOptionsGood,
    ::testing::Values(
        GoodLine{"Nothing", {}, {}},
        GoodLine{"PortSeparateValue", {"--port", "/dev/ttyUSB0"}, with([](ConsoleOptions& o) {
                     o.port = "/dev/ttyUSB0";
                 })},
        GoodLine{"PortEqualsValue", {"--port=/dev/ttyUSB0"}, with([](ConsoleOptions& o) {
                     o.port = "/dev/ttyUSB0";
                 })},
        GoodLine{"TheLastOfARepeatedOptionWins",
                 {"--port", "/dev/a", "--port=/dev/b"},
                 with([](ConsoleOptions& o) { o.port = "/dev/b"; })},
        GoodLine{"AValueThatLooksLikeAnOption", {"--trace", "--log"}, with([](ConsoleOptions& o) {
                     // An option that needs a value takes the next word whatever it looks like.
                     // Here "--log" becomes the trace file's name, and `log` itself must stay
                     // unset.
                     o.trace = "--log";
                 })},
        GoodLine{"AllTheLineAndLogOptions",
                 {"--alt-port", "/dev/ttyS3", "--trace=t.txt", "--log", "r.jsonl"},
                 with([](ConsoleOptions& o) {
                     // The row mixes both ways of giving a value, "--trace=t.txt" in one word and
                     // the others in two, to show that they can stand side by side.
                     o.alt_port = "/dev/ttyS3";
                     o.trace = "t.txt";
                     o.log = "r.jsonl";
                 })},
        GoodLine{"ARunWithItsSwitches",
                 {"--run", "job.txt", "--keep-going", "--repeat"},
                 with([](ConsoleOptions& o) {
                     o.run = "job.txt";
                     o.keep_going = true;
                     o.repeat = true;
                 })},
        GoodLine{"SerialNumbersOfARepeatedRun",
                 {"--run", "j", "--repeat", "--serial", "7ff0:4:be", "--serial-file=next.txt"},
                 with([](ConsoleOptions& o) {
                     o.run = "j";
                     o.repeat = true;
                     // The field reads ADDRESS:BYTES:FORMAT. "7ff0" is taken as hexadecimal
                     // without a prefix and in lower case, giving 0x7FF0; "4" is the number of
                     // bytes; "be" selects BigEndian.
                     o.serial = SerialField{0x7FF0, 4, SerialNumberFormat::BigEndian};
                     o.serial_file = "next.txt";
                 })},
        GoodLine{"AJobOnStandardInputWithoutTheBell",
                 {"--run", "-", "--no-bell"},
                 with([](ConsoleOptions& o) {
                     // A lone "-" is accepted as a value and stored as it is, not taken for an
                     // option. It is good here because --repeat is absent; with --repeat the same
                     // value is refused in the table of bad lines.
                     o.run = "-";
                     o.no_bell = true;
                 })},
        GoodLine{"ARunsTimeout", {"--run", "j", "--timeout", "2"}, with([](ConsoleOptions& o) {
                     o.run = "j";
                     o.timeout = 2;
                 })},
        GoodLine{"TheLongestTimeout",
                 {"--timeout=86400", "--run", "j"},
                 with([](ConsoleOptions& o) {
                     o.run = "j";
                     // 86400 seconds is 24 * 60 * 60, one full day, and the limit itself is
                     // allowed; the bad lines try 86401. The timeout also stands before --run
                     // here, so its need for a run cannot be judged until the line has been read
                     // to its end.
                     o.timeout = 86400;
                 })},
        GoodLine{"AnUnambiguousPrefix", {"--keep", "--run=j"}, with([](ConsoleOptions& o) {
                     // "--keep" is enough because a single option begins with it. By contrast
                     // "--r" fits --run, --repeat and --report, and is refused as ambiguous among
                     // the bad lines.
                     o.keep_going = true;
                     o.run = "j";
                 })},
        GoodLine{"ListPortsThenVersion", {"--list-ports", "--version"}, with([](ConsoleOptions& o) {
                     // Neither switch ends the parsing or clears the other: both are reported, and
                     // the choice between them is left to whoever uses the options.
                     o.list_ports = true;
                     o.version = true;
                 })},
        GoodLine{"ListDevicesAlone", {"--list-devices"}, with([](ConsoleOptions& o) {
                     o.list_devices = true;
                 })},
        GoodLine{"ListDevicesWithAPattern", {"--list-devices", "27c"}, with([](ConsoleOptions& o) {
                     o.list_devices = true;
                     // The pattern is kept in the letters as typed; the parser does not change its
                     // case.
                     o.device_pattern = "27c";
                 })},
        GoodLine{"APatternBeforeTheOption",
                 {"Arvonic", "--list-devices"},
                 with([](ConsoleOptions& o) {
                     // The word comes before the option that gives it a meaning, so a loose word
                     // can be judged only after the whole line is read. Without --list-devices or
                     // --report it would be an unexpected argument.
                     o.list_devices = true;
                     o.device_pattern = "Arvonic";
                 })},
        GoodLine{"AQuietRun", {"--run", "j", "--quiet"}, with([](ConsoleOptions& o) {
                     o.run = "j";
                     o.quiet = true;
                 })},
        GoodLine{"AVerboseRun", {"--verbose", "--run=j"}, with([](ConsoleOptions& o) {
                     o.run = "j";
                     o.verbose = true;
                 })},
        // The logs are the words that are no options, wherever they stand.
        GoodLine{"AReportOfLogs",
                 {"east.log", "--report", "west.log", "--csv", "--", "--x.log"},
                 with([](ConsoleOptions& o) {
                     o.report = true;
                     o.csv = true;
                     // Logs keep the order of the line. "west.log" follows --report but is not its
                     // value, since --report is a switch, and "--x.log" counts as a log because it
                     // stands after "--".
                     o.report_logs = {"east.log", "west.log", "--x.log"};
                 })},
        GoodLine{"AReportWithItsPicture",
                 {"--report", "a.log", "--svg", "shift.svg"},
                 with([](ConsoleOptions& o) {
                     o.report = true;
                     o.report_logs = {"a.log"};
                     // "shift.svg" is used up as the value of --svg, so it must not turn up in
                     // `report_logs` as a second log.
                     o.svg = "shift.svg";
                 })},
        GoodLine{"DoubleDashEndsTheOptions",
                 {"--port", "/dev/a", "--"},
                 with([](ConsoleOptions& o) { o.port = "/dev/a"; })},
        GoodLine{"HelpNeedsNoRun", {"-h", "--keep-going"}, with([](ConsoleOptions& o) {
                     o.help = true;
                     // --keep-going alone is refused for want of --run, but a request for help
                     // lifts that check. The switch is still recorded.
                     o.keep_going = true;
                 })}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// One refused command line. The same rules for `name` hold as for the good lines.
struct BadLine {
    const char* name;
    std::vector<std::string> args;
    // The whole message, compared exactly and not by a part of it, so any change of wording in the
    // parser has to be made here as well.
    const char* error;
};

class ConsoleOptionsBad : public ::testing::TestWithParam<BadLine> {};

TEST_P(ConsoleOptionsBad, IsAUsageErrorThatSaysWhy) {
    const ParsedConsoleArgs parsed = parseConsoleArgs(GetParam().args);
    // A refusal must hand back no options at all, not those read before the fault, so a caller
    // cannot start with half a line.
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, GetParam().error);
}

// Help and version lift the checks on missing companions, but unknown options and stray words are
// still refused beside them. "--timeout=0000000000002" would be 2 as a number and within range,
// yet it is refused, so the length of the text counts and not just its value. Messages that quote
// a value give it as typed.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleOptionsBad,
    ::testing::Values(
        BadLine{"UnknownLongOption", {"--colour"}, "unknown option --colour"},
        BadLine{"AmbiguousPrefix", {"--r", "x"}, "ambiguous option --r"},
        BadLine{"ShortOption", {"-x"}, "unknown option -x"},
        BadLine{"MissingValueAtTheEnd", {"--port"}, "missing value for --port"},
        BadLine{"EmptyValue", {"--log="}, "missing value for --log"},
        BadLine{"EmptySeparateValue", {"--run", ""}, "missing value for --run"},
        BadLine{"ValueToASwitch", {"--repeat=3", "--run", "j"}, "--repeat takes no value"},
        BadLine{"AnArgument", {"job.txt"}, "unexpected argument \"job.txt\""},
        BadLine{"AnArgumentAfterDoubleDash", {"--", "--help"}, "unexpected argument \"--help\""},
        BadLine{"HelpWithAnArgument", {"--help", "extra"}, "unexpected argument \"extra\""},
        BadLine{"VersionWithAnArgument", {"--version", "extra"}, "unexpected argument \"extra\""},
        BadLine{"HelpWithAnUnknownOption", {"-h", "--bogus"}, "unknown option --bogus"},
        BadLine{"KeepGoingWithoutARun", {"--keep-going"}, "--keep-going needs --run JOB"},
        BadLine{"RepeatWithoutARun", {"--repeat"}, "--repeat needs --run JOB"},
        BadLine{"QuietAtTheKeyboard", {"--quiet"}, "--quiet needs --run JOB"},
        BadLine{"VerboseAtTheKeyboard", {"--verbose"}, "--verbose needs --run JOB"},
        BadLine{"QuietAndVerbose",
                {"--run", "j", "--quiet", "--verbose"},
                "--quiet and --verbose exclude each other"},
        BadLine{"TwoPatterns", {"--list-devices", "a", "b"}, "unexpected argument \"b\""},
        BadLine{"SvgWithoutAReport",
                {"--svg", "shift.svg", "a.log"},
                "--svg needs --report LOG..."},
        BadLine{"AnEmptySvg", {"--report", "a.log", "--svg="}, "missing value for --svg"},
        BadLine{"AReportWithTheListing",
                {"--report", "a.log", "--list-devices"},
                "--report takes no --list-devices"},
        BadLine{"AReportOfNoLog", {"--report", "--csv"}, "--report needs at least one LOG"},
        BadLine{"CsvWithoutAReport", {"--csv", "a.log"}, "--csv needs --report LOG..."},
        // "--log" would take the log meant to be read as a file to write.
        BadLine{"AReportWithALogToWrite",
                {"--report", "--log", "a.log", "b.log"},
                "--report takes no --log"},
        BadLine{"AReportWithARun", {"--run", "j", "--report", "a.log"}, "--report takes no --run"},
        BadLine{"SerialWithoutRepeat",
                {"--run", "j", "--serial", "0:4:le", "--serial-file", "n"},
                "--serial needs --run JOB --repeat"},
        BadLine{"SerialWithoutItsFile",
                {"--run", "j", "--repeat", "--serial", "0:4:le"},
                "--serial needs --serial-file FILE"},
        BadLine{"SerialFileWithoutTheField",
                {"--run", "j", "--repeat", "--serial-file", "n"},
                "--serial-file needs --serial ADDRESS:BYTES:FORMAT"},
        BadLine{"SerialFileEmpty",
                {"--run", "j", "--repeat", "--serial", "0:4:le", "--serial-file="},
                "missing value for --serial-file"},
        // Each refusal of the field's text is the record's own (serial_number_test); one
        // shows it reaches the command line whole.
        BadLine{"SerialMalformed",
                {"--run", "j", "--repeat", "--serial", "0:17:le", "--serial-file", "n"},
                "--serial: BYTES is a whole number from 1 to 16, not \"17\""},
        BadLine{"TimeoutWithoutARun", {"--timeout", "5"}, "--timeout needs --run JOB"},
        BadLine{"NoBellWithoutARun", {"--no-bell"}, "--no-bell needs --run JOB"},
        // The loop's next-set answers come from standard input.
        BadLine{"AJobOnStandardInputInTheLoop",
                {"--run", "-", "--repeat"},
                "--run - reads the job from standard input, which --repeat reads the next-set "
                "answers from"},
        BadLine{"TimeoutZero",
                {"--run", "j", "--timeout", "0"},
                "--timeout takes whole seconds from 1 to 86400, not \"0\""},
        BadLine{"TimeoutPastADay",
                {"--run", "j", "--timeout", "86401"},
                "--timeout takes whole seconds from 1 to 86400, not \"86401\""},
        BadLine{"TimeoutNotANumber",
                {"--run", "j", "--timeout=2s"},
                "--timeout takes whole seconds from 1 to 86400, not \"2s\""},
        BadLine{"TimeoutTooManyDigits",
                {"--run", "j", "--timeout=0000000000002"},
                "--timeout takes whole seconds from 1 to 86400, not \"0000000000002\""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The environment is a fallback: it is applied after the command line and must not replace what
// that has set.
TEST(ConsoleOptionsEnvironment, FillsOnlyWhatTheCommandLineLeftUnset) {
    const std::map<std::string, std::string> env{{"ORBI_COM1", "/dev/env1"},
                                                 {"ORBI_COM2", "/dev/env2"},
                                                 {"ORBI_TRACE", ""},
                                                 {"ORBI_LOG", "env.jsonl"}};
    // Stands in for the process environment, so variables set on the machine cannot affect the
    // test. A missing name gives a null pointer, as getenv does; the returned text belongs to
    // `env`, which outlives the call.
    const auto lookup = [&](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    ConsoleOptions o;
    // Must be set before applyEnvironment, as a parsed --port would be. ORBI_COM1 also offers a
    // port, so the test fails if the variable wins.
    o.port = "/dev/option";
    applyEnvironment(o, lookup);
    EXPECT_EQ(o.port, "/dev/option");
    EXPECT_EQ(o.alt_port, "/dev/env2");
    EXPECT_FALSE(o.trace);  // an empty variable is no file
    EXPECT_EQ(o.log, "env.jsonl");
}

// The trace and the result log named by two paths: the same file whether it exists yet or
// not, reached by another spelling or by a link; two files otherwise.
TEST(ConsoleOptionsOneFile, TwoNamesOfOneFileAreTold) {
    namespace fs = std::filesystem;
    // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
    // characters in place.
    char tmpl[] = "/tmp/orbi-one-file-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // Taken only after mkdtemp has succeeded, since until then the array holds the pattern and not
    // the folder's name.
    const fs::path dir = tmpl;
    fs::create_directory(dir / "sub");
    // The unnamed stream is closed at the end of this statement, so the file is on disk before the
    // hard link to it is made; a hard link needs an existing target.
    std::ofstream(dir / "run.log") << "x\n";
    // Two directory entries for one file: no tidying of the path text can show that they are the
    // same, so the file system has to be asked.
    fs::create_hard_link(dir / "run.log", dir / "hard.log");
    fs::create_directory_symlink(dir / "sub", dir / "via");
    // The cases append to plain text so that parts such as "/./sub/../" reach nameOneFile as
    // written.
    const std::string d = dir.string();
    struct Case {
        std::string a, b;
        bool one;
    };
    // For "new.log" there is no file to compare, so the answer must come from the folder and the
    // last name: "via" leads to "sub", which makes sub/new.log and via/new.log one file, while
    // sub/new.log and new.log share a name but not a folder.
    const std::vector<Case> cases = {
        {d + "/run.log", d + "/run.log", true},
        {d + "/run.log", d + "/./sub/../run.log", true},
        {d + "/run.log", d + "/hard.log", true},
        {d + "/sub/new.log", d + "/via/new.log", true},  // not there yet, by a folder's link
        {d + "/new.log", d + "/sub/../new.log", true},
        {d + "/run.log", d + "/other.log", false},
        {d + "/sub/new.log", d + "/new.log", false},
    };
    // EXPECT lets the remaining pairs and the clean-up below run after a mismatch.
    for (const Case& c : cases) EXPECT_EQ(nameOneFile(c.a, c.b), c.one) << c.a << " " << c.b;
    // Removes the link "via" itself without following it, along with the rest of the folder.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orbi
