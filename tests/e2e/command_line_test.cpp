// orbi743's command line as a script meets it: --help and --version work with no terminal
// and open nothing, a bad command line is refused with status 2 and a job that cannot be
// read with status 5 before the line is touched, and --port names COM1's device ahead of
// ORBI_COM1.

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

struct CommandLineCase {
    const char* name;
    const char* args;
    int status;
    const char* on_stdout;  // a text standard output holds ("" for an empty one)
    const char* on_stderr;  // a text standard error holds ("" for an empty one)
};

class E2eCommandLine : public E2eTest, public ::testing::WithParamInterface<CommandLineCase> {};

// With the simulated programmer on the line that ORBI_COM1 names, the program is run with no
// terminal and no standard input; the simulator's traffic shows whether the line was used.
TEST_P(E2eCommandLine, EndsWithItsStatusAndTouchesNoLine) {
    const CommandLineCase& c = GetParam();
    ASSERT_TRUE(startSimulator(quickSimulator()));
    const fs::path exe = fs::path(std::getenv("ORBI_BIN_DIR")) / "orbi743";
    const std::string command = "ORBI_COM1=" + inScratch("COM1").string() + " " + exe.string() +
                                " " + c.args + " >stdout.txt 2>stderr.txt";
    EXPECT_EQ(runShell(command, scratch(), inScratch("shell.txt")), c.status) << command;
    const std::string out = readFile("stdout.txt");
    const std::string err = readFile("stderr.txt");
    if (*c.on_stdout) EXPECT_NE(out.find(c.on_stdout), std::string::npos) << out;
    else EXPECT_EQ(out, "");
    if (*c.on_stderr) EXPECT_NE(err.find(c.on_stderr), std::string::npos) << err;
    else EXPECT_EQ(err, "");
    EXPECT_TRUE(exchanges().empty()) << report();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, E2eCommandLine,
    ::testing::Values(
        CommandLineCase{"Help", "--help", 0, "Usage: orbi743 [OPTION]...", ""},
        CommandLineCase{"Version", "--version", 0, "orbi743 0.", ""},
        CommandLineCase{"UnknownOption", "--colour", 2, "",
                        "orbi743: unknown option --colour (see orbi743 --help)"},
        CommandLineCase{"MissingValue", "--port", 2, "", "orbi743: missing value for --port"},
        CommandLineCase{"AnArgument", "job.txt", 2, "", "orbi743: unexpected argument \"job.txt\""},
        CommandLineCase{"TraceAndLogInOneFile", "--trace one.log --log ./one.log", 2, "",
                        "orbi743: --trace and --log name one file"},
        // A file the run reads is never one it writes.
        CommandLineCase{"JobAndLogInOneFile", "--run burn.job --log ./burn.job", 2, "",
                        "orbi743: --run and --log name one file"},
        CommandLineCase{"JobAndTraceInOneFile", "--run burn.job --trace burn.job", 2, "",
                        "orbi743: --run and --trace name one file"},
        CommandLineCase{"SerialFileAndLogInOneFile",
                        "--run burn.job --repeat --serial 80:1:dec --serial-file next.txt "
                        "--log next.txt",
                        2, "", "orbi743: --serial-file and --log name one file"},
        CommandLineCase{"SerialFileAndTraceInOneFile",
                        "--run burn.job --repeat --serial 80:1:dec --serial-file next.txt "
                        "--trace ./next.txt",
                        2, "", "orbi743: --serial-file and --trace name one file"},
        CommandLineCase{"VersionWithAnArgument", "--version extra", 2, "",
                        "orbi743: unexpected argument \"extra\""},
        // A job whose name cannot be looked up (300 characters, longer than a name may be).
        CommandLineCase{"JobNameTooLong", "--run $(printf %0300d 0)", 5, "",
                        ": File name too long"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A start refused for what can be judged before any file is made (no terminal, no device
// for COM1, no job file) makes neither the trace nor the result log it names.
struct RefusedStartCase {
    const char* name;
    const char* args;  // besides --trace and --log
    int status;
    const char* on_stderr;
    friend void PrintTo(const RefusedStartCase& c, std::ostream* os) { *os << c.name; }
};

class E2eRefusedStart : public E2eTest, public ::testing::WithParamInterface<RefusedStartCase> {};

TEST_P(E2eRefusedStart, LeavesNoFileBehind) {
    const RefusedStartCase& c = GetParam();
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    writeFile("job.txt", "B\n");
    ASSERT_TRUE(startSimulator(quickSimulator()));
    const fs::path exe = fs::path(std::getenv("ORBI_BIN_DIR")) / "orbi743";
    const std::string command = "ORBI_COM1=" + inScratch("COM1").string() + " " + exe.string() +
                                " --trace trace.log --log run.log " + c.args +
                                " </dev/null >stdout.txt 2>stderr.txt";
    EXPECT_EQ(runShell(command, scratch(), inScratch("shell.txt")), c.status) << command;
    const std::string err = readFile("stderr.txt");
    EXPECT_NE(err.find(c.on_stderr), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(inScratch("trace.log")));
    EXPECT_FALSE(fs::exists(inScratch("run.log")));
    EXPECT_TRUE(exchanges().empty()) << report();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, E2eRefusedStart,
    ::testing::Values(
        RefusedStartCase{"NoTerminal", "", 1, "orbi743: This program needs a terminal"},
        RefusedStartCase{"NoTerminalAndNoPort", "--port missing", 1,
                         "orbi743: This program needs a terminal"},
        RefusedStartCase{"NoDeviceForCom1", "--run job.txt --port missing", 2,
                         "orbi743: cannot open the serial line COM1: serial device missing for "
                         "COM1 does not exist"},
        RefusedStartCase{"NoJobFile", "--run none.txt", 5,
                         "orbi743: cannot read the job file none.txt"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Each program's usage fits a terminal of 80 columns: no line of it wraps.
TEST_F(E2eCommandLine, UsageLinesFitEightyColumns) {
    for (const char* program : {"orbi743", "orbimenu", "sim743"}) {
        const fs::path exe = fs::path(std::getenv("ORBI_BIN_DIR")) / program;
        const std::string command = exe.string() + " --help >usage.txt 2>&1";
        ASSERT_EQ(runShell(command, scratch(), inScratch("shell.txt")), 0) << command;
        std::istringstream usage(readFile("usage.txt"));
        int lines = 0;
        for (std::string line; std::getline(usage, line); ++lines)
            EXPECT_LT(line.size(), 80u) << program << ": \"" << line << "\"";
        EXPECT_GT(lines, 3) << program;
    }
}

TEST_F(E2eCommandLine, PortOptionWinsOverTheEnvironment) {
    ConsoleOptions console;
    console.com1 = inScratch("NO-SUCH-DEVICE").string();
    console.args = {"--port", inScratch("COM1").string()};
    ASSERT_TRUE(startToPrompt(quickSimulator(), console)) << report();
    command("q");
    ASSERT_TRUE(waitForExit(0)) << report();
}

}  // namespace
}  // namespace orbi::e2e
