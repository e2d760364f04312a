// orbi743 --run JOB against the simulated programmer: a job's answers given where the console
// asks, the screen as text lines on standard output, the exit status from what the commands
// came to; the same traffic as the answers typed; and the production loop over sets.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNextSet =
    "next set: change the devices and press Enter; Q and Enter to stop";

std::vector<std::string> socketArgs(const std::vector<std::string>& codes) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        args.push_back("--socket");
        args.push_back(std::to_string(i + 1) + "=" + codes[i]);
    }
    return args;
}

const std::vector<std::string> kFourGood = {"110C:blank", "110C:blank", "110C:blank", "110C:blank"};
const std::vector<std::string> kSocket2Other = {"110C:blank", "1108:blank", "110C:blank",
                                                "110C:blank"};

fs::path consoleProgram() { return fs::path(std::getenv("ORBI_BIN_DIR")) / "orbi743"; }

class E2eRun : public E2eTest {
protected:
    // Runs the console on `job` (none: no job file) with no terminal, standard input from
    // `input`; returns its exit status. Standard output and error in stdout.txt, stderr.txt.
    int runJob(const char* job, const std::string& args = "", const std::string& input = "") {
        if (job) writeFile("job.txt", job);
        return runJobFile("job.txt", args, input);
    }
    // The same with the job in the file `job_file` of the scratch folder.
    int runJobFile(const std::string& job_file, const std::string& args = "",
                   const std::string& input = "") {
        writeFile("input.txt", input);
        const std::string command = "ORBI_COM1=" + inScratch("COM1").string() +
                                    " ORBI_COM2=" + inScratch("NO-COM2").string() + " " +
                                    // A run that waits for ever fails the test, not CI.
                                    "timeout -k 5 60 " + consoleProgram().string() + " --run " +
                                    job_file + " " + args + " <input.txt >stdout.txt 2>stderr.txt";
        return runShell(command, scratch(), inScratch("shell.txt"));
    }
    std::vector<std::string> stdoutLines() const {
        std::vector<std::string> lines;
        std::string text = readFile("stdout.txt");
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    long count(const std::string& line) const {
        const std::vector<std::string> ex = exchanges();
        return std::count(ex.begin(), ex.end(), line);
    }
};

struct RunCase {
    const char* name;
    std::vector<std::string> simulator;  // sim743's arguments
    bool format_file;                    // OBFORMAT.TXT is there
    const char* job;                     // nullptr: no job file
    const char* args;
    int status;
    std::vector<std::string> out_lines;  // lines standard output holds, in this order
    const char* not_out;                 // a text standard output must not hold ("": none)
    const char* err;                     // a text standard error holds ("": empty)
    std::vector<std::pair<std::string, long>> sent;               // lines sent, and how many times
    std::vector<std::pair<std::string, std::string>> files = {};  // made in the folder first
    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

class E2eRunCases : public E2eRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(E2eRunCases, EndsWithItsStatus) {
    const RunCase& c = GetParam();
    if (c.format_file) writeFile("OBFORMAT.TXT", " 1 \r\n");
    for (const auto& [name, content] : c.files) writeFile(name, content);
    ASSERT_TRUE(startSimulator(quickSimulator(c.simulator)));
    EXPECT_EQ(runJob(c.job, c.args), c.status) << readFile("stdout.txt") << readFile("stderr.txt");

    const std::vector<std::string> out = stdoutLines();
    auto from = out.begin();
    for (const std::string& line : c.out_lines) {
        from = std::find(from, out.end(), line);
        EXPECT_NE(from, out.end()) << "no line \"" << line << "\" in order in\n"
                                   << readFile("stdout.txt");
    }
    const std::string text = readFile("stdout.txt");
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a control sequence in the output";
    if (*c.not_out) {
        EXPECT_EQ(text.find(c.not_out), std::string::npos) << text;
    }
    const std::string err = readFile("stderr.txt");
    if (*c.err) {
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    } else {
        EXPECT_EQ(err, "");
    }
    for (const auto& [line, times] : c.sent)
        EXPECT_EQ(count(line), times) << line << "\n" << report();
    if (!c.format_file) {
        EXPECT_FALSE(fs::exists(inScratch("OBFORMAT.TXT")));
    }
}

const char* const kProgramVerify = "# program, then verify\nP 0 100\nV 0 100\n";
const char* const kSerialJob = "SD\nC\n110C\n--- sets\nB\nP 0 8000 0\nV 0 8000 0\n";
// The image: the RAM filled with 5A C3 over the whole device.
#define SERIAL_IMAGE "SD\nC\n110C\nF 0 8000\n5A\nC3\n.\n"
const char* const kSerialImageJob = SERIAL_IMAGE "--- sets\nB\nP 0 8000 0\nV 0 8000 0\n";
// ... with the serial field cleared to the erased value.
const char* const kStampJob = SERIAL_IMAGE "CL 7FF0 4\n--- sets\nB\nP 0 8000 0\nV 0 8000 0\n";
#undef SERIAL_IMAGE
const char* const kSerialArgs = "--repeat --serial 7FF0:4:le --serial-file next.txt";

INSTANTIATE_TEST_SUITE_P(
    Jobs, E2eRunCases,
    ::testing::Values(
        RunCase{"GoodJob",
                socketArgs(kFourGood),
                true,
                "SD\nC\n110C\nB\nP 0 100\nV 0 100\n",
                "",
                0,
                {"*SD", " Enter <C> for DEVICE CODE, <T> for DEVICE TYPE, <ESC> to EXIT    C",
                 " Enter code to SELECT DEVICE,or <ESC> to EXIT     110C", "*** DONE ***", "*B",
                 "*** DONE ***", "*P 0 100", "** CHECKSUM DUT 4       - FF00", "*** DONE ***",
                 "*V 0 100", "*** DONE ***"},
                "",
                "",
                {{"> 110C@", 1}, {"> B", 1}, {"> P", 1}, {"> V", 1}}},
        // The failed socket leaves the set: VERIFY runs on the others, told to the programmer
        // and shown as the selection.
        RunCase{"FailingSocketLeavesTheOthersGoOn",
                socketArgs(kSocket2Other),
                true,
                kProgramVerify,
                "",
                1,
                {"*P 0 100", "SUCCEDED DEVICES IN SOCKETS :  1, , 3, 4", "*V 0 100",
                 "SELECTED SOCKETS :  1,-, 3, 4", "*** DONE ***"},
                "",
                "",
                {{"> P", 1}, {"> D=", 1}, {"> V", 1}}},
        RunCase{"KeepGoingRunsOnAndStillFails",
                socketArgs(kSocket2Other),
                true,
                kProgramVerify,
                "--keep-going",
                1,
                {"*P 0 100", "*V 0 100", "*** DONE ***"},
                "",
                "",
                {{"> P", 1}, {"> V", 1}}},
        RunCase{"RefusedLineBreaksTheJob",
                socketArgs(kFourGood),
                true,
                "XYZ\nP 0 100\n",
                "",
                6,
                {"*XYZ", " COMMAND DOES NOT EXIST"},
                "*P 0 100",
                "",
                {{"> P", 0}}},
        // 53 characters for the prompt's 50: run cut short it would be "RX ... 0".
        RunCase{"ALineLongerThanThePromptIsRefused",
                socketArgs(kFourGood),
                true,
                "RX ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ.BIN 0 100\nB\n",
                "",
                6,
                {" PARAMETER TOO LONG"},
                "*B",
                "the job line \"RX ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ.BIN 0 100\" does "
                "not fit its field of 50 characters; it is not run",
                {{"> O", 0}, {"> B", 0}}},
        RunCase{"ALineLongerThanADialogsFieldIsRefused",
                socketArgs(kFourGood),
                true,
                "SD\nC\n1234567\nB\n",
                "--keep-going",
                6,
                {"*SD", " PARAMETER TOO LONG", "*B", "*** DONE ***"},
                "",
                "the job line \"1234567\" does not fit its field of 6 characters",
                {{"> B", 1}}},
        RunCase{"NoConnectionIsNotAsked",
                {"--silent"},
                true,
                kProgramVerify,
                "",
                2,
                {"NO CONNECTION", "CAUTION", "RS-232C NOT OPERATING"},
                "(Y/N)",
                "the line to the programmer is lost",
                {{"> P", 0}}},
        RunCase{"JobEndingInADialogBreaksTheJob",
                socketArgs(kFourGood),
                true,
                "SD\nC\n",
                "",
                6,
                {"*SD", " Enter code to SELECT DEVICE,or <ESC> to EXIT"},
                "*** DONE ***",
                "the job ended in the middle of a command",
                {{"> 110C@", 0}}},
        RunCase{"MissingFormatFileIsNotAsked",
                socketArgs(kFourGood),
                false,
                kProgramVerify,
                "",
                6,
                {"              ***          OBFORMAT.TXT FILE NOT FOUND             ***"},
                "Select SERIAL",
                "OBFORMAT.TXT is missing",
                {{"> H", 0}}},
        RunCase{"LoopEndsAtTheEndOfItsInput",
                socketArgs(kFourGood),
                true,
                "P 0 100\n",
                "--repeat",
                0,
                {"*P 0 100", "*** DONE ***", "sets run: 1 (1 passed, 0 failed, 0 unfinished)",
                 "parts: 4 passed, 0 failed, 0 unfinished",
                 "socket 1: 1 passed, 0 failed, 0 unfinished"},
                "",
                kNextSet,
                {{"> P", 1}}},
        RunCase{"LoopEndsWhenThePartRunOnceFails",
                socketArgs(kFourGood),
                true,
                "XYZ\n--- sets\nP 0 100\n",
                "--repeat",
                6,
                {"*XYZ", "sets run: 0 (0 passed, 0 failed, 0 unfinished)",
                 "socket 1: 0 passed, 0 failed, 0 unfinished"},
                "*P 0 100",
                "the part of the job before --- sets failed",
                {{"> P", 0}}},
        RunCase{"UnreadableJobFile",
                socketArgs(kFourGood),
                true,
                nullptr,
                "",
                5,
                {},
                "",
                "cannot read the job file job.txt",
                {{"> H", 0}}},
        // Serial numbers the run cannot give end it before anything is sent.
        RunCase{"SerialFileMissing",
                socketArgs(kFourGood),
                true,
                kSerialJob,
                kSerialArgs,
                6,
                {},
                "",
                "orbi743: cannot read the serial file next.txt: No such file or directory",
                {{"> H", 0}}},
        RunCase{"SerialFileMalformed",
                socketArgs(kFourGood),
                true,
                kSerialJob,
                kSerialArgs,
                6,
                {},
                "",
                "orbi743: the serial file next.txt does not hold the next number as decimal digits "
                "on one line",
                {{"> H", 0}},
                {{"next.txt", "1000 and on\n"}}},
        RunCase{"SerialNumberTooLongForTheField",
                socketArgs(kFourGood),
                true,
                kSerialJob,
                "--repeat --serial 7FF0:2:dec --serial-file next.txt",
                6,
                {},
                "",
                "orbi743: the next number of the serial file next.txt, 1000, does not fit the "
                "field 7FF0:2:dec",
                {{"> H", 0}},
                {{"next.txt", "1000\n"}}},
        RunCase{"SerialWithoutADeviceOperationToFollow",
                socketArgs(kFourGood),
                true,
                "P 0 100\n--- sets\nCR 0 100\n",
                kSerialArgs,
                2,
                {},
                "",
                "orbi743: --serial needs a device operation in the repeated part of the job",
                {{"> H", 0}},
                {{"next.txt", "1000\n"}}},
        RunCase{
            "SerialFieldNotErasedInTheImage",
            socketArgs(kFourGood),
            true,
            kSerialImageJob,
            kSerialArgs,
            6,
            {},
            "",
            "orbi743: the image holds 5AC35AC3 at the serial field (RAM address 07FF0), not the "
            "erased value FF: a field is programmed once, from erased",
            {{"> P", 0}, {"> B", 0}},
            {{"next.txt", "1000\n"}}},
        RunCase{"SerialFieldBeyondTheDevice",
                socketArgs(kFourGood),
                true,
                kSerialJob,
                "--repeat --serial 7FFE:4:le --serial-file next.txt",
                6,
                {},
                "",
                "orbi743: the serial field at device addresses 07FFE to 08001 does not lie inside "
                "the device "
                "(08000 words)",
                {{"> P", 0}, {"> B", 0}},
                {{"next.txt", "1000\n"}}},
        RunCase{"SerialFieldMalformed",
                socketArgs(kFourGood),
                true,
                kSerialJob,
                "--repeat --serial 7FF0:4:bcd --serial-file next.txt",
                2,
                {},
                "",
                "--serial: FORMAT is one of le, be, dec, hex, not \"bcd\"",
                {{"> H", 0}},
                {{"next.txt", "1000\n"}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A format file that is there but holds no format is called damaged, not missing; the run
// asks nothing and leaves the file as it found it.
TEST_F(E2eRun, ADamagedFormatFileIsToldFromAMissingOne) {
    ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kFourGood))));
    for (const char* content : {"9\r\n", ""}) {
        SCOPED_TRACE(std::string("OBFORMAT.TXT holding \"") + content + "\"");
        writeFile("OBFORMAT.TXT", content);
        EXPECT_EQ(runJob("B\n"), 6) << readFile("stdout.txt");
        const std::string err = readFile("stderr.txt");
        EXPECT_NE(err.find("OBFORMAT.TXT is damaged"), std::string::npos) << err;
        EXPECT_EQ(err.find("missing"), std::string::npos) << err;
        EXPECT_EQ(readFile("OBFORMAT.TXT"), content);
    }
}

// Each dialog that writes a field or a row over what stood there: the lines a run prints of
// that row are the states it was left in, never a row half old, half new (a device code line
// rewritten in place once printed "110C" between 210C and 110F).
struct RowCase {
    const char* name;
    const char* job;
    const char* prefix;              // the lines of the row in question begin so
    std::vector<std::string> lines;  // all of them, in order
    friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

class E2eRunRows : public E2eRun, public ::testing::WithParamInterface<RowCase> {};

TEST_P(E2eRunRows, PrintsARowOnlyAsItWasLeft) {
    const RowCase& c = GetParam();
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator({"--device", "210C"})));
    EXPECT_EQ(runJob(c.job), 0) << readFile("stdout.txt") << readFile("stderr.txt");
    std::vector<std::string> lines;
    for (const std::string& line : stdoutLines())
        if (line.rfind(c.prefix, 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << readFile("stdout.txt");
}

const std::string kCodeLine = "** DEVICE CODE            - ";

INSTANTIATE_TEST_SUITE_P(
    Dialogs, E2eRunRows,
    ::testing::Values(
        RowCase{"SelectDeviceByCode",
                "SD\nC\n110F\n",
                "** DEVICE CODE",
                {kCodeLine + "210C", kCodeLine + "110F"}},
        RowCase{"SelectDeviceByCodeAfterARefusal",
                "SD\nC\n99\n110F\n",
                "** DEVICE CODE",
                {kCodeLine + "210C", kCodeLine + "110F"}},
        RowCase{"SelectDeviceByCodeEmpty", "SD\nC\n\n", "** DEVICE CODE", {kCodeLine + "210C"}},
        RowCase{"EditRam",
                "E 0\n12\n34\n.\n",
                " 0000",
                {" 00000    FF    12", " 00001    FF    34", " 00002    FF    ."}},
        RowCase{"Fill",
                "F 0 10\n12\n34\n.\n",
                " 0000",
                {" 00001   : 12", " 00002   : 34", " 00003   : ."}},
        RowCase{"SelectSockets",
                "SS\n1,3\n",
                "SELECTED SOCKETS",
                {"SELECTED SOCKETS :  1, 2, 3, 4", "SELECTED SOCKETS :  1,-, 3,-"}},
        RowCase{"SetupItem", "SU\n3\n5\n<ESC>\n", "PROG. PULSE", {"PROG. PULSE (MS)   :     1"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A run whose programmer stops answering in the middle of a reply (the reply cut short, a
// line left unanswered) does not wait for ever: after --timeout seconds of silence the line
// counts as lost, the command is logged as failed, and the run ends with status 2.
struct SilenceCase {
    const char* name;
    std::vector<std::string> controls;  // to the simulator before the run
    const char* job;
    const char* command;  // the command that met the silence, as logged
};

class E2eRunSilence : public E2eRun, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(E2eRunSilence, EndsAfterTheTimeoutAsALostLine) {
    const SilenceCase& c = GetParam();
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    writeFile("SMALL.HEX", ":0400000012345678E8\r\n:00000001FF\r\n");
    ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kFourGood))));
    for (const std::string& command : c.controls) ASSERT_TRUE(control(command));
    EXPECT_EQ(runJob(c.job, "--timeout 2 --log results.log"), 2)
        << readFile("stdout.txt") << readFile("stderr.txt");
    const std::string out = readFile("stdout.txt");
    EXPECT_NE(out.find("RS-232C NOT OPERATING"), std::string::npos) << out;
    const std::string err = readFile("stderr.txt");
    EXPECT_NE(err.find("the programmer sent nothing for 2 s in a reply (--timeout)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("the line to the programmer is lost"), std::string::npos) << err;
    std::vector<nlohmann::json> records;
    std::istringstream log(readFile("results.log"));
    for (std::string line; std::getline(log, line);) records.push_back(nlohmann::json::parse(line));
    const auto record = std::find_if(records.begin(), records.end(), [&](const auto& r) {
        return r.contains("command") && r["command"] == c.command;
    });
    ASSERT_NE(record, records.end()) << readFile("results.log");
    EXPECT_EQ((*record)["outcome"], "failed") << readFile("results.log");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()["run"], "end") << readFile("results.log");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, E2eRunSilence,
    ::testing::Values(
        SilenceCase{"BlankCheckCutShort", {"short-next B"}, "B\n", "B"},
        SilenceCase{"SelectDeviceCutShort", {"short-next 110F@"}, "SD\nC\n110F\n", "SD"},
        SilenceCase{"ReceiveCutShort",
                    {"ram pattern 1", "short-next O"},
                    "RX BACK.BIN 0 100\n",
                    "RX BACK.BIN 0 100"},
        SilenceCase{"TransmitParameterCutShort",
                    {"short-next 00000W"},
                    "TX SMALL.HEX 0 4 0\n",
                    "TX SMALL.HEX 0 4 0"},
        SilenceCase{"EditRamCutShort", {"short-next O"}, "E 0\n12\n.\n", "E 0"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// A run that cannot reach the programmer still logs its start (the job and the port, no
// programmer's version) and its end, and nothing between.
TEST_F(E2eRun, ARunWithoutConnectionLogsItsStartAndEnd) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator({"--silent"})));
    ASSERT_EQ(runJob("P 0 100\n", "--log results.log"), 2) << readFile("stderr.txt");
    std::vector<nlohmann::json> records;
    std::istringstream lines(readFile("results.log"));
    for (std::string line; std::getline(lines, line);)
        records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 2u) << readFile("results.log");
    EXPECT_EQ(records[0].value("run", "?"), "start");
    EXPECT_EQ(records[0].value("job", "?"), "job.txt");
    EXPECT_EQ(records[0].value("port", "?"), inScratch("COM1").string());
    EXPECT_FALSE(records[0].contains("programmer")) << records[0];
    EXPECT_EQ(records[1].value("run", "?"), "end");
    EXPECT_EQ(records[1].value("commands", -1), 0);
}

// The records of a result log, one JSON value a line (a line that is none: a discarded value).
std::vector<nlohmann::json> logRecords(const std::string& text) {
    std::vector<nlohmann::json> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        records.push_back(nlohmann::json::parse(line, nullptr, false));
    return records;
}

// The run's first record names each file the job transfers with its size and SHA-256 (as
// sha256sum gives it); a file with a wrong record ends the run before anything is sent.
TEST_F(E2eRun, TheJobsFilesAreFingerprintedAndReadThroughFirst) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    const std::string good = ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n";
    writeFile("FW.HEX", good);
    writeFile("BAD.HEX", ":10000000000102030405060708090A0B0C0D0E0F79\r\n:00000001FF\r\n");
    ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kFourGood))));
    ASSERT_EQ(runJob("TX FW.HEX 0 10\nTX fw.hex 0 10\n", "--log good.log"), 0)
        << readFile("stderr.txt");
    const std::vector<nlohmann::json> good_log = logRecords(readFile("good.log"));
    ASSERT_FALSE(good_log.empty());
    EXPECT_EQ(good_log.front()["files"],
              nlohmann::json::array(
                  {{{"file", "FW.HEX"},
                    {"bytes", good.size()},
                    {"sha256", "77e410ca338b69e098f392644d3a5278bbf6870436150deae5ecebe1d1c30ebe"}},
                   {{"file", "fw.hex"},
                    {"bytes", good.size()},
                    {"sha256",
                     "77e410ca338b69e098f392644d3a5278bbf6870436150deae5ecebe1d1c30ebe"}}}))
        << good_log.front();

    const std::size_t before = exchanges().size();
    EXPECT_EQ(runJob("TX FW.HEX 0 10\nTX BAD.HEX 0 10\nP 0 100\n", "--log bad.log"), 6);
    EXPECT_NE(
        readFile("stderr.txt").find("BAD.HEX line 1: checksum 79, the record's bytes want 78"),
        std::string::npos)
        << readFile("stderr.txt");
    EXPECT_EQ(exchanges().size(), before) << "nothing is sent\n" << report();
    const std::vector<nlohmann::json> bad_log = logRecords(readFile("bad.log"));
    ASSERT_EQ(bad_log.size(), 2u) << readFile("bad.log");
    EXPECT_EQ(bad_log[0]["files"].size(), 2u);
    EXPECT_EQ(bad_log[1]["status"], 6);
}

// A run ended inside a command, by the end of its job or by a termination signal: the log
// ends with that command, failed, and the run's end record counting it.
struct CutShortCase {
    const char* name;
    int signal_number;  // 0: the job ends inside SELECT DEVICE's dialog
    friend void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.name; }
};

class E2eRunCutShort : public E2eRun, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(E2eRunCutShort, LogsTheCommandItWasInAndItsEnd) {
    const CutShortCase& c = GetParam();
    if (c.signal_number == 0) {
        writeFile("OBFORMAT.TXT", " 1 \r\n");
        ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kFourGood))));
        ASSERT_EQ(runJob("B\nSD\nC\n", "--log run.log"), 6) << readFile("stderr.txt");
    } else {
        // BINARY at 9600: a chunk of the RECEIVE takes some 2 s, the signal comes in the
        // second, after the first has reached the partial file.
        writeFile("OBFORMAT.TXT", " 3 \r\n");
        writeFile("job.txt", "B\nRX BACK.BIN 0 1000\n");
        ASSERT_TRUE(startSimulator(SimulatorOptions{{}, socketArgs(kFourGood)}));
        ConsoleOptions console;
        console.program = "/bin/sh";
        console.args = {"-c", "exec \"$0\" --run job.txt --log run.log >stdout.txt 2>stderr.txt",
                        consoleProgram().string()};
        ASSERT_TRUE(startConsole(console));
        ASSERT_TRUE(waitFor(
            [&] {
                std::error_code ec;
                return fs::file_size(inScratch("BACK.$$$"), ec) > 0 && !ec;
            },
            "the first chunk in BACK.$$$"));
        signalConsole(c.signal_number);
        ASSERT_TRUE(waitForExit(128 + c.signal_number));
    }
    const std::vector<nlohmann::json> all = logRecords(readFile("run.log"));
    // The part records of the one set, unfinished, then its set record, come before the end.
    std::vector<nlohmann::json> r;
    int unfinished = 0;
    for (const nlohmann::json& record : all) {
        if (record.value("record", "") == "part") {
            EXPECT_EQ(record.value("verdict", "?"), "unfinished") << record;
            EXPECT_EQ(record.value("reason", "?"), c.signal_number ? "signal" : "job ended")
                << record;
            ++unfinished;
        } else if (record.value("record", "") != "set") {
            r.push_back(record);
        }
    }
    EXPECT_EQ(unfinished, 4) << readFile("run.log");
    ASSERT_EQ(r.size(), 4u) << readFile("run.log");
    EXPECT_EQ(r[1].value("command", "?"), "B") << r[1];
    EXPECT_EQ(r[1].value("outcome", "?"), "done") << r[1];
    const nlohmann::json& cut = r[2];
    EXPECT_EQ(cut.value("outcome", "?"), "failed") << cut;
    if (c.signal_number == 0) {
        EXPECT_EQ(cut.value("command", "?"), "SD") << cut;
        EXPECT_EQ(cut.value("message", "?"), "the job ended in the middle of a command") << cut;
    } else {
        EXPECT_EQ(cut.value("command", "?"), "RX BACK.BIN 0 1000") << cut;
        EXPECT_EQ(cut.value("message", "?"), "ended by signal " + std::to_string(c.signal_number))
            << cut;
        EXPECT_EQ(cut.value("file", "?"), "BACK.BIN") << cut;
        EXPECT_EQ(cut.value("kept", "?"), "BACK.$$$") << cut;
        EXPECT_EQ(cut.value("bytes", -1L), static_cast<long>(fs::file_size(inScratch("BACK.$$$"))))
            << cut;
    }
    EXPECT_EQ(r[3].value("run", "?"), "end") << r[3];
    EXPECT_EQ(r[3].value("commands", -1), 2) << r[3];
    EXPECT_EQ(r[3].value("failed", -1), 1) << r[3];
    EXPECT_EQ(r[3]["parts"], (nlohmann::json{{"passed", 0}, {"failed", 0}, {"unfinished", 4}}))
        << r[3];
}

INSTANTIATE_TEST_SUITE_P(Ends, E2eRunCutShort,
                         ::testing::Values(CutShortCase{"JobEndsInADialog", 0},
                                           CutShortCase{"Sigterm", SIGTERM},
                                           CutShortCase{"Sigint", SIGINT},
                                           CutShortCase{"Sighup", SIGHUP},
                                           CutShortCase{"Sigquit", SIGQUIT}),
                         [](const auto& p) { return std::string(p.param.name); });

// Standard output or error closed, or standard output that takes nothing: the result log
// never takes their place, and a run whose lines cannot be written says so and ends.
struct StandardStreamCase {
    const char* name;
    const char* job;
    const char* redirect;  // of standard output and error
    int status;
    const char* on_stderr;  // "" when standard error is not looked at
    int records;            // in the log, every one a JSON object
    friend void PrintTo(const StandardStreamCase& c, std::ostream* os) { *os << c.name; }
};

class E2eRunStreams : public E2eRun, public ::testing::WithParamInterface<StandardStreamCase> {};

TEST_P(E2eRunStreams, TheLogHoldsItsRecordsOnly) {
    const StandardStreamCase& c = GetParam();
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    writeFile("job.txt", c.job);
    ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kFourGood))));
    const std::string command = "ORBI_COM1=" + inScratch("COM1").string() + " " +
                                consoleProgram().string() + " --run job.txt --log run.log " +
                                "</dev/null " + c.redirect;
    EXPECT_EQ(runShell(command, scratch(), inScratch("shell.txt")), c.status)
        << readFile("shell.txt");
    if (*c.on_stderr) {
        EXPECT_NE(readFile("stderr.txt").find(c.on_stderr), std::string::npos)
            << readFile("stderr.txt");
    }
    const std::vector<nlohmann::json> r = logRecords(readFile("run.log"));
    ASSERT_EQ(r.size(), static_cast<std::size_t>(c.records)) << readFile("run.log");
    for (const nlohmann::json& record : r) EXPECT_TRUE(record.is_object()) << readFile("run.log");
    EXPECT_EQ(r.back().value("run", "?"), "end") << r.back();
}

INSTANTIATE_TEST_SUITE_P(
    Streams, E2eRunStreams,
    ::testing::Values(
        // The start, B, its set's four parts and the set, the end.
        StandardStreamCase{"StandardOutputClosed", "B\n", ">&- 2>stderr.txt", 0, "", 8},
        // The job ends inside the dialog: the run says so on standard error. Its one set
        // holds no device operation, so no part: the start, SD, the set, the end.
        StandardStreamCase{"StandardErrorClosed", "SD\nC\n", ">stdout.txt 2>&-", 6, "", 4},
        StandardStreamCase{"StandardOutputFull", "B\nB\n", ">/dev/full 2>stderr.txt", 4,
                           "orbi743: cannot write the standard output: No space left on device",
                           2}),
    [](const auto& p) { return std::string(p.param.name); });

// A run under a file size limit that its log reaches inside a record: the record is not left
// cut short, and the next run's records begin on lines of their own.
TEST_F(E2eRun, ALogFullInARecordLeavesWholeLinesForTheNextRun) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    writeFile("job.txt", "B\nB\n");
    const std::string earlier = "{\"earlier\":\"" + std::string(380, 'x') + "\"}\n";
    writeFile("run.log", earlier);
    // One block of 512 bytes: the log's first records of the run cross it.
    writeFile("limited.sh", "#!/bin/sh\nulimit -f 1\nexec \"$@\"\n");
    ASSERT_EQ(::chmod(inScratch("limited.sh").c_str(), 0755), 0);
    ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kFourGood))));
    const std::string run = "ORBI_COM1=" + inScratch("COM1").string() + " ./limited.sh " +
                            consoleProgram().string() +
                            " --run job.txt --log run.log </dev/null >/dev/null 2>stderr.txt";
    EXPECT_EQ(runShell(run, scratch(), inScratch("shell.txt")), 0) << readFile("shell.txt");
    EXPECT_NE(readFile("stderr.txt").find("orbi743: the result log stopped: cannot write "),
              std::string::npos)
        << readFile("stderr.txt");
    const std::string limited = readFile("run.log");
    ASSERT_LE(limited.size(), 512u);
    EXPECT_EQ(limited.back(), '\n') << limited;

    EXPECT_EQ(runJob(nullptr, "--log run.log"), 0) << readFile("stderr.txt");
    const std::vector<nlohmann::json> r = logRecords(readFile("run.log"));
    ASSERT_GE(r.size(), 5u) << readFile("run.log");
    for (const nlohmann::json& record : r) EXPECT_TRUE(record.is_object()) << readFile("run.log");
    // The second run: its start, two commands, the four parts and the set, its end.
    EXPECT_EQ(r[r.size() - 9].value("run", "?"), "start") << readFile("run.log");
    EXPECT_EQ(r.back().value("commands", -1), 2) << readFile("run.log");
}

// A run's transfer shows its progress on standard error: not a terminal there, so a line at
// each further tenth of the block, the bytes growing to the whole block.
TEST_F(E2eRun, ATransferShowsItsProgressOnStandardError) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator());  // paced at 9600: the 2 KB come in some 6 seconds
    ASSERT_EQ(runJob("RX BACK.HEX 0 800\n"), 0) << readFile("stdout.txt") << readFile("stderr.txt");
    const std::string err = readFile("stderr.txt");
    const std::regex line(R"(RECEIVE +(\d+)/(\d+) B)");
    std::vector<long> done;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
         ++it) {
        EXPECT_EQ((*it)[2].str(), "2048") << err;
        done.push_back(std::stol((*it)[1].str()));
    }
    ASSERT_GE(done.size(), 3u) << err;
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end())) << err;
    EXPECT_LT(done.front(), 2048) << err;
    EXPECT_EQ(done.back(), 2048) << err;
    EXPECT_EQ(err.find('\r'), std::string::npos) << "rewritten in place, though no terminal";
    EXPECT_TRUE(fs::exists(inScratch("BACK.HEX")));
}

// The same answers typed at the keyboard and given by a job put the same lines on the wire,
// in the same order.
TEST_F(E2eRun, SendsWhatTypingSends) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kFourGood))));
    ASSERT_EQ(runJob("SD\nC\n110C\nP 0 100\nV 0 100\nQ\n"), 0) << readFile("stdout.txt");
    const std::vector<std::string> by_job = exchanges();
    ASSERT_TRUE(stopSimulator());

    ASSERT_TRUE(startToPrompt(quickSimulator(socketArgs(kFourGood))));
    command("SD");
    ASSERT_TRUE(waitForOutput("Enter <C> for DEVICE CODE"));
    type("C");
    ASSERT_TRUE(waitForOutput("Enter code to SELECT DEVICE"));
    command("110C");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    for (const char* line : {"P 0 100", "V 0 100"}) {
        command(line);
        ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    }
    command("Q");
    ASSERT_TRUE(waitForExit(0));
    const std::vector<std::string> typed = exchanges();
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(by_job, typed);
}

// The production loop, its answers written to a FIFO on its standard input, its questions
// on standard error (a file): three sets, the second with another device in socket 2.
class E2eRunLoop : public E2eRun {
protected:
    void TearDown() override {
        if (answers_ >= 0) ::close(answers_);
        E2eRun::TearDown();
    }
    ::testing::AssertionResult startLoop(const char* job, const std::string& args = "") {
        writeFile("OBFORMAT.TXT", " 1 \r\n");
        writeFile("job.txt", job);
        // The question is looked for in what this console writes.
        fs::remove(inScratch("stderr.txt"));
        fs::remove(inScratch("stdout.txt"));
        if (answers_ < 0) {
            const fs::path fifo = inScratch("sets.fifo");
            if (::mkfifo(fifo.c_str(), 0600) != 0)
                return ::testing::AssertionFailure() << "mkfifo: " << std::strerror(errno);
            // Read and write: the open waits for no reader, and the console's open for no writer.
            answers_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (answers_ < 0)
                return ::testing::AssertionFailure() << "open: " << std::strerror(errno);
        }
        auto r = startSimulator(quickSimulator(socketArgs(kFourGood)));
        if (!r) return r;
        ConsoleOptions console;
        console.program = "/bin/sh";
        console.args = {"-c",
                        "exec \"$0\" --run job.txt --repeat " + args +
                            " <sets.fifo >stdout.txt 2>stderr.txt",
                        consoleProgram().string()};
        r = startConsole(console);
        if (!r) return r;
        return waitForPrompts(1);
    }
    // Until standard error holds the loop's question `n` times: the set before it has ended.
    ::testing::AssertionResult waitForPrompts(int n) {
        return waitFor(
            [&] {
                const std::string err = readFile("stderr.txt");
                int seen = 0;
                for (std::size_t at = err.find(kNextSet); at != std::string::npos;
                     at = err.find(kNextSet, at + 1))
                    ++seen;
                return seen >= n;
            },
            "question " + std::to_string(n) + " for the next set on standard error");
    }
    void answer(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(answers_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

private:
    int answers_ = -1;
};

// A part that did not pass: its set and socket, its verdict, failing step and reason.
struct BadPart {
    int set;
    int socket;
    const char* verdict;
    const char* failed_step;  // "": none in the record
    const char* reason;
};

struct SetsCase {
    const char* name;
    const char* job;
    // What is done before each set from the second on: a control line for the simulator,
    // "rm NAME" (a file of the job removed), "hangup after LINE" (once the set has sent
    // LINE, the programmer's end of the line closes) or "signal after LINE" (SIGTERM then).
    std::vector<std::vector<std::string>> before;
    bool ends_itself;  // the run ends after the last set without being asked to stop
    int status;
    std::vector<std::string> summary;  // the last lines of standard output
    std::vector<std::string> sent;     // B, P, V and the socket lines, in order
    std::vector<BadPart> bad;          // every other part passed
    const char* map;                   // a set's verdict on standard error
    friend void PrintTo(const SetsCase& c, std::ostream* os) { *os << c.name; }
};

// The summary (its six lines) and the log's last record are the same figures, and so are
// the verdicts of the log's part records.
void expectSummaryIsTheLogsTotals(const std::vector<std::string>& summary,
                                  const nlohmann::json& end, std::map<std::string, int> verdicts) {
    ASSERT_EQ(summary.size(), 6u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        summary[0], m,
        std::regex(R"(sets run: (\d+) \((\d+) passed, (\d+) failed, (\d+) unfinished\))")));
    EXPECT_EQ(end["sets"], std::stoi(m[1]));
    EXPECT_EQ(end["sets_failed"], std::stoi(m[3]) + std::stoi(m[4]));
    const std::regex counted(R"(.*: (\d+) passed, (\d+) failed, (\d+) unfinished)");
    ASSERT_TRUE(std::regex_match(summary[1], m, counted));
    const nlohmann::json summed = {{"passed", std::stoi(m[1])},
                                   {"failed", std::stoi(m[2])},
                                   {"unfinished", std::stoi(m[3])}};
    EXPECT_EQ(end["parts"], summed);
    EXPECT_EQ((nlohmann::json{{"passed", verdicts["passed"]},
                              {"failed", verdicts["failed"]},
                              {"unfinished", verdicts["unfinished"]}}),
              summed);
    for (int socket = 1; socket <= 4; ++socket) {
        ASSERT_TRUE(std::regex_match(summary[1 + static_cast<std::size_t>(socket)], m, counted));
        nlohmann::json logged = {{"socket", socket},
                                 {"passed", 0},
                                 {"failed", 0},
                                 {"unfinished", 0}};
        for (const nlohmann::json& s : end["sockets"])
            if (s["socket"] == socket) logged = s;
        EXPECT_EQ(logged, (nlohmann::json{{"socket", socket},
                                          {"passed", std::stoi(m[1])},
                                          {"failed", std::stoi(m[2])},
                                          {"unfinished", std::stoi(m[3])}}));
    }
}

class E2eRunSets : public E2eRunLoop, public ::testing::WithParamInterface<SetsCase> {};

// The lines of the devices' operations and the socket lines, in the order they were sent.
std::vector<std::string> operationsSent(const std::vector<std::string>& exchanges) {
    std::vector<std::string> out;
    for (const std::string& e : exchanges)
        if (e == "> B" || e == "> P" || e == "> V" ||
            (e.size() == 4 && e.rfind("> ", 0) == 0 && e[3] == '='))
            out.push_back(e.substr(2));
    return out;
}

TEST_P(E2eRunSets, EveryPartGetsOneVerdictFromOneTally) {
    const SetsCase& c = GetParam();
    writeFile("FW.HEX", ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
    ASSERT_TRUE(startLoop(c.job, "--log run.log"));
    for (std::size_t set = 1; set < c.before.size() + 1; ++set) {
        std::optional<std::string> hangup_after;
        std::optional<std::string> signal_after;
        for (const std::string& step : c.before[set - 1]) {
            if (step.rfind("rm ", 0) == 0) {
                fs::remove(inScratch(step.substr(3)));
            } else if (step.rfind("hangup after ", 0) == 0) {
                hangup_after = step.substr(13);
            } else if (step.rfind("signal after ", 0) == 0) {
                signal_after = step.substr(13);
            } else {
                ASSERT_TRUE(control(step));
            }
        }
        const std::size_t mark = traffic().size();
        answer("");
        if (hangup_after) {
            ASSERT_TRUE(waitForExchanges({"> " + *hangup_after}, mark));
            ASSERT_TRUE(control("hangup"));
        }
        if (signal_after) {
            ASSERT_TRUE(waitForExchanges({"> " + *signal_after}, mark));
            signalConsole(SIGTERM);
        }
        if (!(c.ends_itself && set == c.before.size())) {
            ASSERT_TRUE(waitForPrompts(static_cast<int>(set) + 1));
        }
    }
    if (!c.ends_itself) answer("q");
    ASSERT_TRUE(waitForExit(c.status)) << readFile("stderr.txt");

    const std::vector<std::string> out = stdoutLines();
    ASSERT_GE(out.size(), c.summary.size()) << readFile("stdout.txt");
    EXPECT_TRUE(std::equal(c.summary.begin(), c.summary.end(), out.end() - 6))
        << readFile("stdout.txt");
    EXPECT_EQ(operationsSent(exchanges()), c.sent) << report();
    const std::string err = readFile("stderr.txt");
    EXPECT_NE(err.find(std::string(c.map) + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find(c.summary.front()), std::string::npos) << "the summary also on stderr";

    const std::vector<nlohmann::json> records = logRecords(readFile("run.log"));
    ASSERT_GE(records.size(), 2u);
    const std::string run_id = records.front().value("run_id", "");
    EXPECT_TRUE(std::regex_match(run_id, std::regex("[0-9a-f]{32}"))) << run_id;
    std::map<std::string, int> verdicts;
    std::vector<nlohmann::json> parts;
    for (const nlohmann::json& r : records) {
        EXPECT_EQ(r.value("run_id", ""), run_id) << r;
        if (r.value("record", "") != "part") continue;
        parts.push_back(r);
        ++verdicts[r["verdict"].get<std::string>()];
    }
    for (const nlohmann::json& p : parts) {
        const auto bad = std::find_if(c.bad.begin(), c.bad.end(), [&](const BadPart& b) {
            return p["set"] == b.set && p["socket"] == b.socket;
        });
        if (bad == c.bad.end()) {
            EXPECT_EQ(p["verdict"], "passed") << p;
            continue;
        }
        EXPECT_EQ(p["verdict"], bad->verdict) << p;
        EXPECT_EQ(p.value("failed_step", ""), bad->failed_step) << p;
        EXPECT_EQ(p.value("reason", ""), bad->reason) << p;
    }
    EXPECT_EQ(std::count_if(parts.begin(), parts.end(),
                            [](const nlohmann::json& p) { return p["verdict"] != "passed"; }),
              static_cast<long>(c.bad.size()));

    ASSERT_EQ(records.back().value("run", ""), "end") << records.back();
    EXPECT_EQ(records.back()["status"], c.status);
    expectSummaryIsTheLogsTotals(c.summary, records.back(), verdicts);
}

const char* const kBlankProgramVerify = "SD\nC\n110C\n--- sets\nB\nP 0 100\nV 0 100\n";

std::vector<std::string> summaryOf(const char* sets, const char* parts,
                                   const std::vector<const char*>& sockets) {
    std::vector<std::string> lines = {sets, parts};
    for (std::size_t i = 0; i < sockets.size(); ++i)
        lines.push_back("socket " + std::to_string(i + 1) + ": " + sockets[i]);
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, E2eRunSets,
    ::testing::Values(
        // Set 2 has a part that is not blank in socket 3: the others are programmed and
        // verified without it, and set 3 begins with all four again.
        SetsCase{"NotBlankInSet2",
                 kBlankProgramVerify,
                 {{"socket 3 110C data"}, {"socket 3 110C blank"}, {}},
                 false,
                 1,
                 summaryOf("sets run: 4 (3 passed, 1 failed, 0 unfinished)",
                           "parts: 15 passed, 1 failed, 0 unfinished",
                           {"4 passed, 0 failed, 0 unfinished", "4 passed, 0 failed, 0 unfinished",
                            "3 passed, 1 failed, 0 unfinished",
                            "4 passed, 0 failed, 0 unfinished"}),
                 {"B", "P", "V", "B", "B=", "P", "V", "F=", "B", "P", "V", "B", "P", "V"},
                 {{2, 3, "failed", "BLANK CHECK", "not among the succeeded sockets"}},
                 "set 2: 1 PASS  2 PASS  3 FAIL (BLANK CHECK)  4 PASS   run: 7 passed, 1 failed, 0 "
                 "unfinished"},
        SetsCase{"VerifyFailsTwoSockets",
                 kBlankProgramVerify,
                 {{"socket 2 mismatch", "socket 4 mismatch"}, {}},
                 false,
                 1,
                 summaryOf("sets run: 3 (2 passed, 1 failed, 0 unfinished)",
                           "parts: 10 passed, 2 failed, 0 unfinished",
                           {"3 passed, 0 failed, 0 unfinished", "2 passed, 1 failed, 0 unfinished",
                            "3 passed, 0 failed, 0 unfinished",
                            "2 passed, 1 failed, 0 unfinished"}),
                 {"B", "P", "V", "B", "P", "V", "B", "P", "V"},
                 {{2, 2, "failed", "VERIFY", "not among the succeeded sockets"},
                  {2, 4, "failed", "VERIFY", "not among the succeeded sockets"}},
                 "set 2: 1 PASS  2 FAIL (VERIFY)  3 PASS  4 FAIL (VERIFY)   run: 6 passed, 2 "
                 "failed, 0 unfinished"},
        // Every socket fails BLANK CHECK: the set ends there, the next one runs.
        SetsCase{"EverySocketFails",
                 kBlankProgramVerify,
                 {{"socket 1 110C data", "socket 2 110C data", "socket 3 110C data",
                   "socket 4 110C data"},
                  {"socket 1 110C blank", "socket 2 110C blank", "socket 3 110C blank",
                   "socket 4 110C blank"}},
                 false,
                 1,
                 summaryOf("sets run: 3 (2 passed, 1 failed, 0 unfinished)",
                           "parts: 8 passed, 4 failed, 0 unfinished",
                           {"2 passed, 1 failed, 0 unfinished", "2 passed, 1 failed, 0 unfinished",
                            "2 passed, 1 failed, 0 unfinished",
                            "2 passed, 1 failed, 0 unfinished"}),
                 {"B", "P", "V", "B", "B", "P", "V"},
                 {{2, 1, "failed", "BLANK CHECK", "DEVICE NOT ERASED"},
                  {2, 2, "failed", "BLANK CHECK", "DEVICE NOT ERASED"},
                  {2, 3, "failed", "BLANK CHECK", "DEVICE NOT ERASED"},
                  {2, 4, "failed", "BLANK CHECK", "DEVICE NOT ERASED"}},
                 "set 2: 1 FAIL (BLANK CHECK)  2 FAIL (BLANK CHECK)  3 FAIL (BLANK CHECK)  4 FAIL "
                 "(BLANK CHECK)   run: 4 passed, 4 failed, 0 unfinished"},
        // The job selects sockets 1 to 3 after BLANK CHECK: socket 4 is never programmed and
        // is unfinished, never passed; in set 2 socket 3 fails BLANK CHECK and stays out of
        // the rest of the set although the job's own selection names it.
        SetsCase{
            "JobSelectsItsOwnSocketsWithinASet",
            "SD\nC\n110C\n--- sets\nB\nSS\n1,2,3\nP 0 100\nV 0 100\n",
            {{"socket 3 110C data"}},
            false,
            6,
            summaryOf("sets run: 2 (0 passed, 1 failed, 1 unfinished)",
                      "parts: 5 passed, 1 failed, 2 unfinished",
                      {"2 passed, 0 failed, 0 unfinished", "2 passed, 0 failed, 0 unfinished",
                       "1 passed, 1 failed, 0 unfinished", "0 passed, 0 failed, 2 unfinished"}),
            {"B", "7=", "P", "V", "F=", "B", "7=", "3=", "P", "V"},
            {{1, 4, "unfinished", "PROGRAM", "not selected"},
             {2, 3, "failed", "BLANK CHECK", "not among the succeeded sockets"},
             {2, 4, "unfinished", "PROGRAM", "not selected"}},
            "set 2: 1 PASS  2 PASS  3 FAIL (BLANK CHECK)  4 UNFINISHED (not selected)   run: 5 "
            "passed, 1 failed, 2 unfinished"},
        // The file of the set's TRANSMIT is gone in set 2: no part of it is finished.
        SetsCase{"TransferFailsInTheRepeatedPart",
                 "SD\nC\n110C\n--- sets\nTX FW.HEX 0 10\nB\nP 0 100\nV 0 100\n",
                 {{"rm FW.HEX"}},
                 false,
                 6,
                 summaryOf("sets run: 2 (1 passed, 0 failed, 1 unfinished)",
                           "parts: 4 passed, 0 failed, 4 unfinished",
                           {"1 passed, 0 failed, 1 unfinished", "1 passed, 0 failed, 1 unfinished",
                            "1 passed, 0 failed, 1 unfinished",
                            "1 passed, 0 failed, 1 unfinished"}),
                 {"B", "P", "V"},
                 {{2, 1, "unfinished", "", "transfer failed"},
                  {2, 2, "unfinished", "", "transfer failed"},
                  {2, 3, "unfinished", "", "transfer failed"},
                  {2, 4, "unfinished", "", "transfer failed"}},
                 "set 2: 1 UNFINISHED (transfer failed)  2 UNFINISHED (transfer failed)  3 "
                 "UNFINISHED (transfer failed)  4 UNFINISHED (transfer failed)   run: 4 passed, 0 "
                 "failed, 4 unfinished"},
        // The line is lost in set 2's BLANK CHECK: its parts are unfinished, the run ends.
        SetsCase{"LineLostInASet",
                 kBlankProgramVerify,
                 {{"silent on", "hangup after 00000:"}},
                 true,
                 2,
                 summaryOf("sets run: 2 (1 passed, 0 failed, 1 unfinished)",
                           "parts: 4 passed, 0 failed, 4 unfinished",
                           {"1 passed, 0 failed, 1 unfinished", "1 passed, 0 failed, 1 unfinished",
                            "1 passed, 0 failed, 1 unfinished",
                            "1 passed, 0 failed, 1 unfinished"}),
                 {"B", "P", "V"},
                 {{2, 1, "unfinished", "BLANK CHECK", "line lost"},
                  {2, 2, "unfinished", "BLANK CHECK", "line lost"},
                  {2, 3, "unfinished", "BLANK CHECK", "line lost"},
                  {2, 4, "unfinished", "BLANK CHECK", "line lost"}},
                 "set 2: 1 UNFINISHED (line lost)  2 UNFINISHED (line lost)  3 UNFINISHED (line "
                 "lost)  4 UNFINISHED (line lost)   run: 4 passed, 0 failed, 4 unfinished"},
        // A signal while set 2's BLANK CHECK awaits its answer: the set's parts are
        // unfinished, the summary and the log's records still written.
        SetsCase{"SignalInASet",
                 kBlankProgramVerify,
                 {{"silent on", "signal after 00000:"}},
                 true,
                 128 + SIGTERM,
                 summaryOf("sets run: 2 (1 passed, 0 failed, 1 unfinished)",
                           "parts: 4 passed, 0 failed, 4 unfinished",
                           {"1 passed, 0 failed, 1 unfinished", "1 passed, 0 failed, 1 unfinished",
                            "1 passed, 0 failed, 1 unfinished",
                            "1 passed, 0 failed, 1 unfinished"}),
                 {"B", "P", "V"},
                 {{2, 1, "unfinished", "", "signal"},
                  {2, 2, "unfinished", "", "signal"},
                  {2, 3, "unfinished", "", "signal"},
                  {2, 4, "unfinished", "", "signal"}},
                 "set 2: 1 UNFINISHED (signal)  2 UNFINISHED (signal)  3 UNFINISHED (signal)  4 "
                 "UNFINISHED (signal)   run: 4 passed, 0 failed, 4 unfinished"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// "--run -" takes the job from standard input.
TEST_F(E2eRun, TheJobFromStandardInput) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    writeFile("job.txt", "P 0 100\n");
    ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kFourGood))));
    const std::string command =
        "ORBI_COM1=" + inScratch("COM1").string() + " ORBI_COM2=" + inScratch("NO-COM2").string() +
        " " + consoleProgram().string() + " --run - <job.txt >stdout.txt 2>stderr.txt";
    EXPECT_EQ(runShell(command, scratch(), inScratch("shell.txt")), 0) << readFile("stderr.txt");
    EXPECT_EQ(count("> P"), 1) << report();
}

// A device operation that fails in the part before "--- sets" (a written part in socket 2)
// breaks the job: no set runs, no part is counted, and the summary and the log agree.
TEST_F(E2eRun, AFailureBeforeTheSetsCountsNoPart) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(
        quickSimulator(socketArgs({"110C:blank", "110C:data", "110C:blank", "110C:blank"}))));
    ASSERT_EQ(runJob("SD\nC\n110C\nB\n--- sets\nCD 0 100\n", "--repeat --log run.log"), 6)
        << readFile("stderr.txt");
    const std::vector<std::string> out = stdoutLines();
    ASSERT_GE(out.size(), 6u);
    const std::vector<std::string> summary(out.end() - 6, out.end());
    EXPECT_EQ(summary.front(), "sets run: 0 (0 passed, 0 failed, 0 unfinished)");
    const std::vector<nlohmann::json> records = logRecords(readFile("run.log"));
    ASSERT_FALSE(records.empty());
    std::map<std::string, int> verdicts;
    for (const nlohmann::json& r : records)
        if (r.value("record", "") == "part") ++verdicts[r["verdict"].get<std::string>()];
    EXPECT_EQ(records.back()["status"], 6);
    expectSummaryIsTheLogsTotals(summary, records.back(), verdicts);
    EXPECT_EQ(count("> s"), 0) << "CHECKSUM DUT is not run\n" << report();
}

// One job under --quiet, under --verbose (with a trace file beside it) and under neither: a
// set with a failed part, then a TRANSMIT of a file that is not there, so that standard error
// has a verdict, the summary and an error.
enum class Chattiness { Plain, Quiet, Verbose };

class E2eRunChattiness : public E2eRun, public ::testing::WithParamInterface<Chattiness> {};

// The trace's entries without their times (two writers start a few milliseconds apart).
std::vector<std::string> traceEntriesWithoutTimes(const std::string& text) {
    std::vector<std::string> entries;
    const std::regex entry(R"(^ *\d+ ms (.*)$)");
    std::istringstream in(text);
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, m, entry)) entries.push_back(m[1].str());
    return entries;
}

TEST_P(E2eRunChattiness, StandardOutputAndErrorOfOneJob) {
    const Chattiness chattiness = GetParam();
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kSocket2Other))));
    const char* args = chattiness == Chattiness::Quiet ? "--repeat --quiet --keep-going"
                       : chattiness == Chattiness::Verbose
                           ? "--repeat --verbose --keep-going --trace t.txt"
                           : "--repeat --keep-going";
    const std::string job = "--- sets\nB\nTX NONE.HEX 0 10\n";
    EXPECT_EQ(runJob(job.c_str(), args), 6) << readFile("stderr.txt");
    const std::string out = readFile("stdout.txt");
    const std::string err = readFile("stderr.txt");
    // The error the screen shows, and a quiet run tells on standard error instead.
    if (chattiness == Chattiness::Quiet) {
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find("orbi743: TX NONE.HEX 0 10: FILE NOT FOUND\n"), std::string::npos)
            << err;
    } else {
        EXPECT_NE(out.find("\n FILE NOT FOUND\n"), std::string::npos) << out;
        EXPECT_NE(out.find("sets run: 1 (0 passed, 1 failed, 0 unfinished)"), std::string::npos)
            << out;
    }
    for (const char* text :
         {"set 1: 1 UNFINISHED (transfer failed)  2 FAIL (BLANK CHECK)  3 UNFINISHED",
          "sets run: 1 (0 passed, 1 failed, 0 unfinished)"})
        EXPECT_NE(err.find(text), std::string::npos) << text << " not in\n" << err;
    const std::vector<std::string> shown = traceEntriesWithoutTimes(err);
    if (chattiness != Chattiness::Verbose) {
        EXPECT_TRUE(shown.empty()) << err;
        return;
    }
    const std::vector<std::string> traced = traceEntriesWithoutTimes(readFile("t.txt"));
    ASSERT_FALSE(traced.empty());
    EXPECT_EQ(shown, traced) << err;
    EXPECT_NE(std::find(shown.begin(), shown.end(), " 9600 sent     B\\r"), shown.end()) << err;
}

INSTANTIATE_TEST_SUITE_P(Runs, E2eRunChattiness,
                         ::testing::Values(Chattiness::Plain, Chattiness::Quiet,
                                           Chattiness::Verbose),
                         [](const auto& case_info) {
                             switch (case_info.param) {
                             case Chattiness::Quiet: return std::string("Quiet");
                             case Chattiness::Verbose: return std::string("Verbose");
                             case Chattiness::Plain: break;
                             }
                             return std::string("Plain");
                         });

// With standard error on a terminal the socket map is in colour (PASS green, FAIL red),
// unless NO_COLOR is set to anything but empty.
struct MapColourCase {
    const char* name;
    const char* no_color_value;  // nullptr: not set
    bool no_color;               // the map goes without colour
    friend void PrintTo(const MapColourCase& c, std::ostream* os) { *os << c.name; }
};

class E2eRunMapOnATerminal : public E2eRun, public ::testing::WithParamInterface<MapColourCase> {};

TEST_P(E2eRunMapOnATerminal, InColourUnlessNoColor) {
    const bool no_color = GetParam().no_color;
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    writeFile("job.txt", "--- sets\nB\n");
    writeFile("empty.txt", "");
    ASSERT_TRUE(startSimulator(quickSimulator(socketArgs(kSocket2Other))));
    ConsoleOptions console;
    console.program = "/bin/sh";
    console.args = {"-c", "exec \"$0\" --run job.txt --repeat <empty.txt >stdout.txt",
                    consoleProgram().string()};
    if (GetParam().no_color_value) console.env.emplace_back("NO_COLOR", GetParam().no_color_value);
    ASSERT_TRUE(startConsole(console));
    ASSERT_TRUE(waitForExit(1));
    const ScreenFrame& frame = screen().frame();
    int row = 0;
    for (int r = 1; r <= frame.rows && !row; ++r)
        if (frame.rowText(r).rfind("set 1: ", 0) == 0) row = r;
    ASSERT_NE(row, 0) << frame.dump();
    const std::string text = frame.rowText(row);
    EXPECT_EQ(text.substr(0, 43), "set 1: 1 PASS  2 FAIL (BLANK CHECK)  3 PASS") << text;
    const int pass = static_cast<int>(text.find("PASS")) + 1;
    const int fail = static_cast<int>(text.find("FAIL")) + 1;
    EXPECT_EQ(frame.cell(row, pass).fg, no_color ? -1 : 2) << text;
    EXPECT_EQ(frame.cell(row, fail).fg, no_color ? -1 : 1) << text;
    EXPECT_EQ(frame.cell(row, 1).fg, -1) << "only the verdicts are painted";
}

INSTANTIATE_TEST_SUITE_P(Colour, E2eRunMapOnATerminal,
                         ::testing::Values(MapColourCase{"Coloured", nullptr, false},
                                           MapColourCase{"NoColorEmpty", "", false},
                                           MapColourCase{"NoColorSet", "1", true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(E2eRunLoop, EveryGoodSetPassesAndASignalEndsTheLoop) {
    ASSERT_TRUE(startLoop("P 0 100\n"));
    answer("");
    ASSERT_TRUE(waitForPrompts(2));
    answer(" Q");
    ASSERT_TRUE(waitForExit(0));
    const std::string out = readFile("stdout.txt");
    EXPECT_NE(out.find("sets run: 2 (2 passed, 0 failed, 0 unfinished)\n"
                       "parts: 8 passed, 0 failed, 0 unfinished\n"
                       "socket 1: 2 passed, 0 failed, 0 unfinished\n"),
              std::string::npos)
        << out;

    ASSERT_TRUE(stopSimulator());
    ASSERT_TRUE(startLoop("P 0 100\n"));
    signalConsole(SIGTERM);
    ASSERT_TRUE(waitForExit(128 + SIGTERM));
}

// Serial numbers in production: after each set the devices are dumped from the simulator and
// replaced by blank ones.
struct SerialFormatCase {
    const char* format;
    std::string (*field)(unsigned number);  // the field's 4 bytes, worked out here
    friend void PrintTo(const SerialFormatCase& c, std::ostream* os) { *os << c.format; }
};

std::string printed(const char* pattern, unsigned number) {
    char text[16];
    std::snprintf(text, sizeof text, pattern, number);
    return text;
}

const SerialFormatCase kSerialFormats[] = {
    {"le",
     [](unsigned n) {
         return std::string{char(n & 0xFF), char(n >> 8), 0, 0};
     }},
    {"be",
     [](unsigned n) {
         return std::string{0, 0, char(n >> 8), char(n & 0xFF)};
     }},
    {"dec", [](unsigned n) { return printed("%04u", n); }},
    {"hex", [](unsigned n) { return printed("%04X", n); }},
};

class E2eSerial : public E2eRunLoop {
protected:
    // The content of socket `socket` as the simulator holds it now.
    std::string dump(int socket, const std::string& name) {
        const ::testing::AssertionResult taken =
            control("dump " + std::to_string(socket) + " " + inScratch(name).string());
        EXPECT_TRUE(taken) << "socket " << socket;
        return taken ? readFile(name) : std::string();
    }
    // The image of kStampJob with `field` at 7FF0.
    static std::string device(const std::string& field) {
        std::string d(0x8000, '\0');
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = i % 2 ? '\xC3' : '\x5A';
        return d.replace(0x7FF0, 4, field);
    }
    // Fresh blank devices in all four sockets, then the next set.
    void nextSet() {
        for (int k = 1; k <= 4; ++k)
            ASSERT_TRUE(control("socket " + std::to_string(k) + " 110C blank"));
        answer("");
    }
    // After the loop has ended: a second run reads each socket alone into the user RAM (READ
    // DUT) and receives the RAM into PART<k>.BIN in the BINARY format; each file must hold
    // the image with `field(k)` at the field. With only one socket selected the device's
    // block is the RAM from 0 (the setup shares one block between the sockets).
    void expectReadBack(const std::function<std::string(int socket)>& field) {
        writeFile("OBFORMAT.TXT", " 3 \r\n");
        std::string job = "SD\nC\n110C\n";
        for (int k = 1; k <= 4; ++k) {
            const std::string n = std::to_string(k);
            job += "SS\n" + n + "\nR 0 8000 0\nRX PART" + n + ".BIN 0 8000\n";
        }
        writeFile("readback.job", job);
        ASSERT_EQ(runJobFile("readback.job"), 0)
            << readFile("stdout.txt") << readFile("stderr.txt");
        EXPECT_EQ(count("> L"), 4) << report();
        for (int k = 1; k <= 4; ++k) {
            const std::string name = "PART" + std::to_string(k) + ".BIN";
            ASSERT_TRUE(fs::exists(inScratch(name))) << name << "\n" << readFile("stdout.txt");
            const std::string got = readFile(name);
            std::string held;
            if (got.size() == 0x8000)
                for (const char b : got.substr(0x7FF0, 4))
                    held += printed("%02X", static_cast<unsigned char>(b));
            EXPECT_TRUE(got == device(field(k)))
                << name << ": "
                << (held.empty() ? std::to_string(got.size()) + " bytes"
                                 : "the field holds " + held);
        }
    }
};

class E2eSerialFormats : public E2eSerial,
                         public ::testing::WithParamInterface<SerialFormatCase> {};

TEST_P(E2eSerialFormats, EveryPartHoldsItsOwnNumberAndTheImage) {
    const SerialFormatCase& c = GetParam();
    writeFile("next.txt", "1000\n");
    ASSERT_TRUE(startLoop(kStampJob, std::string("--log run.log --serial 7FF0:4:") + c.format +
                                         " --serial-file next.txt"));
    for (int set = 1; set <= 3; ++set) {
        if (set > 1) {
            nextSet();
            ASSERT_TRUE(waitForPrompts(set));
        }
        for (int k = 1; k <= 4; ++k) {
            const unsigned number = 1000 + 4 * (set - 1) + (k - 1);
            const std::string got = dump(k, "dump.bin");
            EXPECT_TRUE(got == device(c.field(number)))
                << "set " << set << " socket " << k << ": the field holds "
                << (got.size() == 0x8000 ? got.substr(0x7FF0, 4)
                                         : "a dump of " + std::to_string(got.size()) + " bytes");
        }
    }
    answer("q");
    ASSERT_TRUE(waitForExit(0)) << readFile("stderr.txt");
    EXPECT_EQ(readFile("next.txt"), "1012\n");
    const std::string out = readFile("stdout.txt");
    EXPECT_NE(out.find("** SERIAL NUMBER 4      - 1011\n"), std::string::npos) << out;
    // Each part record holds its number and the field's bytes.
    int parts = 0;
    for (const nlohmann::json& r : logRecords(readFile("run.log"))) {
        if (r.value("record", "") != "part") continue;
        ++parts;
        const unsigned number =
            1000 + 4 * (r["set"].get<unsigned>() - 1) + r["socket"].get<unsigned>() - 1;
        std::string hex;
        for (const char b : c.field(number)) hex += printed("%02X", static_cast<unsigned char>(b));
        EXPECT_EQ(r["verdict"], "passed") << r;
        EXPECT_EQ(r["serial"],
                  (nlohmann::json{{"number", number}, {"bytes", hex}, {"spent", false}}))
            << r;
        EXPECT_EQ(r["steps"].back()["step"], "SERIAL NUMBER") << r;
    }
    EXPECT_EQ(parts, 12);
    // The last set's parts read back through the console itself.
    expectReadBack([&](int socket) { return c.field(1008 + static_cast<unsigned>(socket) - 1); });
}

INSTANTIATE_TEST_SUITE_P(Formats, E2eSerialFormats, ::testing::ValuesIn(kSerialFormats),
                         [](const auto& case_info) { return std::string(case_info.param.format); });

// A part that fails the set (BLANK CHECK, then PROGRAM and VERIFY) gets no number; the others
// of the set get the next ones in socket order.
TEST_F(E2eSerial, APartThatFailedItsSetGetsNoNumber) {
    writeFile("next.txt", "1000\n");
    ASSERT_TRUE(startLoop(kStampJob, "--log run.log --serial 7FF0:4:be --serial-file next.txt"));
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(control("socket " + std::to_string(k) + " 110C blank"));
    ASSERT_TRUE(control("socket 2 110C data"));
    answer("");
    ASSERT_TRUE(waitForPrompts(2));
    answer("q");
    ASSERT_TRUE(waitForExit(1)) << readFile("stderr.txt");
    EXPECT_EQ(readFile("next.txt"), "1007\n") << "four numbers in set 1, three in set 2";
    const std::string be_1005 = std::string{0, 0, 0x03, char(0xED)};
    EXPECT_TRUE(dump(3, "three.bin") == device(be_1005))
        << "socket 3 has the second number of the set";
    const std::string be_1004 = std::string{0, 0, 0x03, char(0xEC)};
    EXPECT_NE(dump(2, "two.bin").substr(0x7FF0, 4), be_1004) << "socket 2 got no number";
    const std::string out = readFile("stdout.txt");
    const std::size_t set2 = out.find("** SERIAL NUMBER 1      - 1004\n");
    ASSERT_NE(set2, std::string::npos) << out;
    EXPECT_EQ(out.find("** SERIAL NUMBER 2", set2), std::string::npos) << out;
    EXPECT_NE(out.find("** SERIAL NUMBER 4      - 1006\n", set2), std::string::npos) << out;
    for (const nlohmann::json& r : logRecords(readFile("run.log"))) {
        if (r.value("record", "") != "part" || r["set"] != 2 || r["socket"] != 2) continue;
        EXPECT_EQ(r["failed_step"], "BLANK CHECK") << r;
        EXPECT_FALSE(r.contains("serial")) << r;
    }
}

// A field that does not verify spends its number: the part fails at that step, and the next
// part takes the next number. The job verifies nothing itself, so the first VERIFY of the
// set is the stamping's own.
TEST_F(E2eSerial, AFieldThatFailsSpendsItsNumber) {
    writeFile("next.txt", "1000\n");
    const std::string job =
        std::string(kStampJob).substr(0, std::string(kStampJob).rfind("V 0 8000 0\n"));
    ASSERT_TRUE(startLoop(job.c_str(), "--log run.log --serial 7FF0:4:le --serial-file next.txt"));
    for (int k = 1; k <= 4; ++k)
        ASSERT_TRUE(control("socket " + std::to_string(k) + " 110C blank"));
    ASSERT_TRUE(control("socket 1 mismatch"));
    answer("");
    ASSERT_TRUE(waitForPrompts(2));
    answer("q");
    ASSERT_TRUE(waitForExit(1)) << readFile("stderr.txt");
    EXPECT_EQ(readFile("next.txt"), "1008\n");
    std::vector<nlohmann::json> set2;
    for (const nlohmann::json& r : logRecords(readFile("run.log")))
        if (r.value("record", "") == "part" && r["set"] == 2) set2.push_back(r);
    ASSERT_EQ(set2.size(), 4u) << readFile("run.log");
    EXPECT_EQ(set2[0]["verdict"], "failed") << set2[0];
    EXPECT_EQ(set2[0]["failed_step"], "VERIFY") << set2[0];
    EXPECT_EQ(set2[0]["serial"],
              (nlohmann::json{{"number", 1004}, {"bytes", "EC030000"}, {"spent", true}}))
        << set2[0];
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(set2[i]["verdict"], "passed") << set2[i];
        EXPECT_EQ(set2[i]["serial"]["number"], 1004 + i) << set2[i];
    }
    // The programmer's RAM is the image again: the spent number is in no device but the one
    // that failed.
    EXPECT_TRUE(dump(2, "two.bin") == device(std::string{char(0xED), 0x03, 0, 0}));
    // The shift report gives the run's range and its spent number.
    ASSERT_EQ(runShell(consoleProgram().string() + " --report run.log >report.txt 2>&1", scratch(),
                       inScratch("shell.txt")),
              0);
    EXPECT_NE(readFile("report.txt").find("  serial numbers 1000-1007: 8 taken, 1 spent: 1004\n"),
              std::string::npos)
        << readFile("report.txt");
}

// Four stations, each a console on a simulated programmer of its own, run their sets at
// once and take their numbers from one file: every number is given once, none is left out.
// The devices are EEPROMs erased by each set, so every set stamps all four parts.
TEST_F(E2eSerial, StationsSharingOneFileNeverGiveANumberTwice) {
    constexpr int kStations = 4;
    constexpr int kSets = 4;
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    writeFile("job.txt",
              "SD\nC\n3108\nF 0 800\n5A\nC3\n.\nCL 7F0 4\n--- sets\nER\nP 0 800 0\nV 0 800 0\n");
    writeFile("next.txt", "1000\n");
    writeFile("answers.txt", std::string(kSets - 1, '\n'));
    const fs::path bin = consoleProgram().parent_path();
    // Each station's programmer, then its console; the script waits for the consoles and
    // ends the programmers it started.
    std::string script = "set -u\nsims=''\n";
    for (int i = 1; i <= kStations; ++i) {
        const std::string n = std::to_string(i);
        script += (bin / "sim743").string() + " --link COM" + n +
                  " --no-pace --think-ms 1 --device 3108" +
                  " --socket 1=3108:blank --socket 2=3108:blank --socket 3=3108:blank --socket "
                  "4=3108:blank" +
                  " >sim" + n + ".out 2>&1 &\nsims=\"$sims $!\"\n";
    }
    script += "for i in $(seq 1 " + std::to_string(kStations) +
              "); do\n"
              "  while [ ! -L COM$i ]; do sleep 0.02; done\n"
              "done\n"
              "consoles=''\n"
              "for i in $(seq 1 " +
              std::to_string(kStations) +
              "); do\n"
              "  ORBI_COM2=NO-COM2 " +
              consoleProgram().string() +
              " --port COM$i --run job.txt --repeat"
              " --log run$i.log --serial 7F0:4:be --serial-file next.txt <answers.txt >out$i.txt "
              "2>err$i.txt &\n"
              "  consoles=\"$consoles $!\"\n"
              "done\n"
              "status=0\n"
              "for c in $consoles; do wait $c || status=$?; done\n"
              "kill $sims\n"
              "exit $status\n";
    writeFile("stations.sh", script);
    ASSERT_EQ(runShell("sh stations.sh", scratch(), inScratch("stations.txt")), 0)
        << readFile("stations.txt") << readFile("err1.txt");
    std::multiset<unsigned> numbers;
    for (int i = 1; i <= kStations; ++i) {
        for (const nlohmann::json& r : logRecords(readFile("run" + std::to_string(i) + ".log"))) {
            if (r.value("record", "") != "part") continue;
            EXPECT_EQ(r["verdict"], "passed") << r;
            numbers.insert(r["serial"]["number"].get<unsigned>());
        }
    }
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kStations * kSets * 4));
    unsigned expected = 1000;
    for (const unsigned n : numbers) EXPECT_EQ(n, expected++) << "each number once, none left out";
    EXPECT_EQ(readFile("next.txt"), std::to_string(1000 + kStations * kSets * 4) + "\n");
    // The stations' numbers interleave; the shift report of their logs spans them all, and
    // finds none given twice in a run.
    ASSERT_EQ(runShell(consoleProgram().string() + " --report run1.log run2.log run3.log run4.log"
                                                   " >report.txt 2>&1",
                       scratch(), inScratch("shell.txt")),
              0);
    const std::string report = readFile("report.txt");
    EXPECT_NE(report.find("  serial numbers 1000-1063: 64 taken, none spent\n"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("given twice"), std::string::npos) << report;
}

// Runs killed with SIGKILL at random moments of a set, each followed by a run on fresh
// devices: no number is ever in two devices, and the file never falls behind a number given.
// ORBI_CRASH_KILLS sets the number of kills (50; each costs a fraction of a second).
TEST_F(E2eSerial, KilledRunsNeverGiveANumberTwice) {
    const char* kills_env = std::getenv("ORBI_CRASH_KILLS");
    const int kills = kills_env ? std::atoi(kills_env) : 50;
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    writeFile("job.txt",
              "SD\nC\n1108\nF 0 800\n5A\nC3\n.\nCL 7F0 4\n--- sets\nB\nP 0 800 0\nV 0 800 0\n");
    writeFile("next.txt", "1000\n");
    std::vector<std::string> sim =
        socketArgs({"1108:blank", "1108:blank", "1108:blank", "1108:blank"});
    sim.insert(sim.end(), {"--device", "1108"});
    ASSERT_TRUE(startSimulator(quickSimulator(sim)));
    const auto run = [&](const std::string& limit) {
        return runShell(
            limit + "env ORBI_COM1=" + inScratch("COM1").string() +
                " ORBI_COM2=" + inScratch("NO-COM2").string() + " " + consoleProgram().string() +
                " --run job.txt --repeat --log run.log --serial 7F0:4:le --serial-file next.txt"
                " </dev/null >stdout.txt 2>stderr.txt",
            scratch(), inScratch("shell.txt"));
    };
    std::set<unsigned> given;
    unsigned stamped_parts = 0;
    // Takes the numbers the devices hold, then puts fresh ones in.
    const auto collect = [&](int round) {
        for (int k = 1; k <= 4; ++k) {
            const std::string d = dump(k, "crash.bin");
            ASSERT_EQ(d.size(), 0x800u) << "round " << round;
            const std::string field = d.substr(0x7F0, 4);
            if (field == std::string(4, '\xFF')) continue;
            const auto byte = [&](int i) {
                return static_cast<unsigned>(static_cast<unsigned char>(field[i]));
            };
            const unsigned number = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
            EXPECT_TRUE(given.insert(number).second)
                << "round " << round << ": " << number << " twice";
            ++stamped_parts;
        }
        for (int k = 1; k <= 4; ++k)
            ASSERT_TRUE(control("socket " + std::to_string(k) + " 1108 blank"));
    };
    // A whole run first: how long a set lasts, the span the kills fall in.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(""), 0) << readFile("stderr.txt");
    const auto whole = std::chrono::steady_clock::now() - started;
    collect(0);
    ASSERT_EQ(given.size(), 4u);
    const unsigned seed =
        static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay_us(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
    for (int round = 1; round <= kills; ++round) {
        const long us = delay_us(random);
        char limit[64];
        std::snprintf(limit, sizeof limit, "timeout -s KILL %ld.%06lds ", us / 1000000,
                      us % 1000000);
        const int status = run(limit);
        if (status != 0 && status != 128 + SIGKILL) {
            const std::vector<std::string> lines = traffic();
            std::string tail;
            for (std::size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
                tail += lines[i] + "\n";
            ADD_FAILURE() << "round " << round << ": " << status << "\n"
                          << readFile("stderr.txt") << "--- sim743 output ---\n"
                          << readFile("sim743.out") << "--- traffic log, last lines ---\n"
                          << tail;
        }
        collect(round);
        // A run killed in the middle of a stream leaves the programmer waiting for the rest:
        // its line is taken down and put back, as an operator resets it.
        if (status != 0) {
            ASSERT_TRUE(control("hangup"));
            ASSERT_TRUE(control("reconnect"));
        }
    }
    const std::string next = readFile("next.txt");
    ASSERT_FALSE(given.empty());
    EXPECT_GT(std::stoul(next), *given.rbegin()) << "the file is ahead of every number in a device";
    // Every run appended to one log: a number is in one part record at most, and a part that
    // passed holds the number its device holds.
    std::set<unsigned> logged;
    std::istringstream log(readFile("run.log"));
    for (std::string line; std::getline(log, line);) {
        const nlohmann::json r = nlohmann::json::parse(line, nullptr, false);
        if (!r.is_object() || r.value("record", "") != "part" || !r.contains("serial")) continue;
        const unsigned number = r["serial"]["number"].get<unsigned>();
        EXPECT_TRUE(logged.insert(number).second) << number << " in two part records";
        if (r["verdict"] == "passed") {
            EXPECT_TRUE(given.count(number)) << number << " in no device";
        }
    }
    EXPECT_FALSE(logged.empty());
    std::cout << "serial crash loop: " << kills << " kills, " << stamped_parts << " parts stamped, "
              << logged.size() << " in part records, next " << next;
}

}  // namespace
}  // namespace orbi::e2e
