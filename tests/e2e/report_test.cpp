// orbi743 --report as a shift supervisor meets it: logs of two stations and an old one,
// with a torn last line and a line that is no record, reported as text and as CSV read back
// with Python's csv module; a log that cannot be opened; and the log of a real run of the
// production loop against the simulated programmer.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEast = "9f3c4a1b2c3d4e5f60718293a4b5c6d7";
constexpr const char* kWest = "0123456789abcdef0123456789abcdef";
const std::string kImage(64, 'c');

std::string startLine(const std::string& run, const std::string& port) {
    return R"({"time":"2026-12-25T06:00:00+01:00","run_id":")" + run +
           R"(","run":"start","job":"sets.job","port":")" + port +
           R"(","programmer":"2140","files":[{"file":"FW.HEX","bytes":32768,"sha256":")" + kImage +
           "\"}]}\n";
}

// A part; `failure` is the text of its "failed_step" and "reason" fields, when it has them.
std::string partLine(const std::string& run, int set, int socket, const std::string& verdict,
                     const std::string& failure = "") {
    return R"({"time":"2026-12-25T06:10:00+01:00","run_id":")" + run +
           R"(","record":"part","set":)" + std::to_string(set) + R"(,"socket":)" +
           std::to_string(socket) + R"(,"device":"110C","verdict":")" + verdict +
           R"(","steps":[{"step":"PROGRAM","command":"P 0 8000 0","outcome":"passed"}])" +
           (failure.empty() ? "" : "," + failure) + R"(,"seconds":20.5})" + "\n";
}

std::string setLine(const std::string& run, int set, const std::string& verdict,
                    const char* seconds) {
    return R"({"time":"2026-12-25T06:10:00+01:00","run_id":")" + run +
           R"(","record":"set","set":)" + std::to_string(set) + R"(,"verdict":")" + verdict +
           R"(","seconds":)" + seconds + "}\n";
}

std::string endLine(const std::string& run, int status) {
    return R"({"time":"2026-12-25T07:00:00+01:00","run_id":")" + run +
           R"(","run":"end","commands":20,"done":17,"failed":3,"status":)" +
           std::to_string(status) + R"(,"seconds":3000.5})" + "\n";
}

const char* kBlank = R"("failed_step":"BLANK CHECK","reason":"DEVICE ERROR")";
const char* kVerify = R"("failed_step":"VERIFY","reason":"checksum 3F2B, expected \"3F2A\"")";
const char* kProgram = R"("failed_step":"PROGRAM","reason":"DEVICE ERROR")";
const char* kLost = R"("failed_step":"VERIFY","reason":"line lost")";

// East: set 2 loses socket 3 at BLANK CHECK, VERIFY fails two sockets in set 3, every socket
// fails in set 4; the run was killed while writing set 5. West: the line is lost in set 2.
// Old: a log from before run ids, with a line that is no record.
std::vector<std::pair<std::string, std::string>> shiftLogs() {
    std::string east = startLine(kEast, "/dev/ttyUSB0");
    const char* verdicts[4][4] = {{"passed", "passed", "passed", "passed"},
                                  {"passed", "passed", "failed", "passed"},
                                  {"failed", "failed", "passed", "passed"},
                                  {"failed", "failed", "failed", "failed"}};
    const char* failures[4] = {"", kBlank, kVerify, kProgram};
    const char* seconds[4] = {"41.2", "40.3", "42.0", "8.5"};
    for (int set = 1; set <= 4; ++set) {
        bool all = true;
        for (int socket = 1; socket <= 4; ++socket) {
            const std::string verdict = verdicts[set - 1][socket - 1];
            all = all && verdict == "passed";
            east +=
                partLine(kEast, set, socket, verdict, verdict == "passed" ? "" : failures[set - 1]);
        }
        east += setLine(kEast, set, all ? "passed" : "failed", seconds[set - 1]);
    }
    east += partLine(kEast, 5, 1, "passed").substr(0, 70);  // torn: no line end

    std::string west = startLine(kWest, "/dev/ttyS0");
    for (int socket = 1; socket <= 2; ++socket) west += partLine(kWest, 1, socket, "passed");
    west += setLine(kWest, 1, "passed", "39.9");
    for (int socket = 1; socket <= 2; ++socket)
        west += partLine(kWest, 2, socket, "unfinished", kLost);
    west += setLine(kWest, 2, "unfinished", "12.0");
    west += endLine(kWest, 2);
    const std::string old =
        std::string(R"({"time":"t","run":"start","job":"a.job","port":"/dev/ttyS1"})") + "\n" +
        R"({"time":"t","set":1,"command":"P 0 8000 0","outcome":"done","device":"110C","seconds":4.2})" +
        "\n" + "[\"no\",\"object\"]\n" +
        R"({"time":"t","record":"part","set":1,"socket":2,"device":"110C","verdict":"passed","seconds":3})" +
        "\n";
    return {{"east.log", east}, {"west.log", west}, {"old.log", old}};
}

class E2eReport : public E2eTest {
protected:
    void SetUp() override {
        E2eTest::SetUp();
        for (const auto& [name, text] : shiftLogs()) writeFile(name, text);
    }
    // Runs orbi743 with `args` in the scratch folder; its status.
    int report(const std::string& args) {
        const fs::path exe = fs::path(std::getenv("ORBI_BIN_DIR")) / "orbi743";
        return runShell(exe.string() + " " + args + " >stdout.txt 2>stderr.txt", scratch(),
                        inScratch("shell.txt"));
    }
};

TEST_F(E2eReport, TextOfTwoStationsAndAnOldLog) {
    ASSERT_EQ(report("--report east.log west.log old.log"), 0) << readFile("stderr.txt");
    const std::string out = readFile("stdout.txt");
    const std::string err = readFile("stderr.txt");
    for (const char* shown : {
             "shift report: 3 logs, 34 lines, 3 runs; 2 lines were no records",
             "all runs: 21 parts: 12 passed, 7 failed, 2 unfinished; 6 sets, 4 not passed",
             "       3        2        2           0   50.0%",  // socket 3: sets 2 and 4
             "         4  failed      PROGRAM      DEVICE ERROR",
             "         2  failed      VERIFY       checksum 3F2B, expected \"3F2A\"",
             "         2  unfinished  VERIFY       line lost",
             "         1  failed      BLANK CHECK  DEVICE ERROR",
             "time per set: median 40.1 s, slowest 42.0 s (set 3 of run "
             "9f3c4a1b2c3d4e5f60718293a4b5c6d7)",
             "run 9f3c4a1b2c3d4e5f60718293a4b5c6d7 (from east.log:1)",
             "  no end record (the run was cut off, or is still running)",
             "        2  P P F P\n        3  F F P P\n        4  F F F F\n",
             "  ended with status 2 after 3000.5 s",
             "        2  - -\n",
             "run old.log:1 (from old.log:1)",
             "        1  . P\n",
         })
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    EXPECT_NE(err.find("orbi743: east.log:22: not a record (cut off before its end), left out"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(
                  "orbi743: old.log:3: not a record (a JSON value that is no object), left out"),
              std::string::npos)
        << err;
}

TEST_F(E2eReport, CsvReadBackByPython) {
    ASSERT_EQ(report("--report --csv east.log west.log old.log"), 0) << readFile("stderr.txt");
    // Each row as Python's csv reads it: its fields joined by " | ".
    ASSERT_EQ(runShell("python3 -c 'import csv,sys\n"
                       "for row in csv.reader(open(sys.argv[1], newline=\"\")):\n"
                       "    print(len(row), \" | \".join(row))' stdout.txt > rows.txt",
                       scratch(), inScratch("python.txt")),
              0)
        << readFile("python.txt");
    std::vector<std::string> rows;
    const std::string text = readFile("rows.txt");
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(text.substr(at, end - at));
    ASSERT_EQ(rows.size(), 22u) << text;  // the header and 21 parts
    EXPECT_EQ(rows[0], "11 run | port | set | socket | device | verdict | step | reason | sha256 | "
                       "seconds | serial");
    EXPECT_EQ(rows[9], std::string("11 ") + kEast +
                           " | /dev/ttyUSB0 | 3 | 1 | 110C | failed | VERIFY | "
                           "checksum 3F2B, expected \"3F2A\" | " +
                           kImage + " | 20.5 | ");
    EXPECT_EQ(rows[19], std::string("11 ") + kWest +
                            " | /dev/ttyS0 | 2 | 1 | 110C | unfinished | VERIFY | "
                            "line lost | " +
                            kImage + " | 20.5 | ");
    EXPECT_EQ(rows[21], "11 old.log:1 | /dev/ttyS1 | 1 | 2 | 110C | passed |  |  |  | 3 | ");
}

TEST_F(E2eReport, ALogThatCannotBeOpenedPrintsNothing) {
    EXPECT_EQ(report("--report east.log missing.log"), 5);
    EXPECT_EQ(readFile("stdout.txt"), "");
    EXPECT_NE(
        readFile("stderr.txt").find("orbi743: cannot open missing.log: No such file or directory"),
        std::string::npos)
        << readFile("stderr.txt");
}

// A log named twice (again under its name, through a link, by a path of its own) is read
// once: the figures are those of the logs named once, and stderr says which was left out.
TEST_F(E2eReport, ALogNamedTwiceIsReadOnce) {
    ASSERT_EQ(report("--report east.log west.log"), 0) << readFile("stderr.txt");
    const std::string once = readFile("stdout.txt");
    fs::create_symlink("east.log", inScratch("alias.log"));
    for (const char* again : {"east.log", "./east.log", "alias.log"}) {
        SCOPED_TRACE(again);
        ASSERT_EQ(report(std::string("--report east.log west.log ") + again), 0)
            << readFile("stderr.txt");
        EXPECT_EQ(readFile("stdout.txt"), once);
        EXPECT_NE(readFile("stderr.txt")
                      .find(std::string("orbi743: ") + again +
                            " is the log east.log named again: it is read once"),
                  std::string::npos)
            << readFile("stderr.txt");
    }
}

// The picture replaces a regular file of its name and nothing else: a link at the name or
// beside it, a folder, are refused (status 4) with the file they lead to untouched; a file
// an earlier report left beside the name is replaced.
TEST_F(E2eReport, ThePictureIsWrittenOnlyAsANewFile) {
    struct Case {
        const char* name;
        const char* setup;  // shell lines run first in the scratch folder
        int status;
    };
    const std::vector<Case> cases = {
        {"LinkAtTheName", "ln -s victim.txt shift.svg", 4},
        {"LinkBesideTheName", "ln -s victim.txt shift.svg.part", 4},
        {"FolderAtTheName", "mkdir shift.svg", 4},
        {"LeftBesideByAnEarlierReport", "echo old >shift.svg.part", 0},
        {"ARegularFileAtTheName", "echo old >shift.svg", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runShell(std::string(
                               "rm -rf shift.svg shift.svg.part; echo victim >victim.txt; ") +
                               c.setup,
                           scratch(), inScratch("shell.txt")),
                  0);
        EXPECT_EQ(report("--report east.log --svg shift.svg"), c.status) << readFile("stderr.txt");
        EXPECT_EQ(readFile("victim.txt"), "victim\n");
        if (c.status == 0) {
            EXPECT_NE(readFile("shift.svg").find("<svg"), std::string::npos);
            EXPECT_FALSE(fs::exists(inScratch("shift.svg.part")));
        } else {
            EXPECT_NE(readFile("stderr.txt").find("orbi743: cannot write the picture shift.svg"),
                      std::string::npos)
                << readFile("stderr.txt");
        }
    }
}

// Three sets against sim743 with a part in socket 3 that is not blank, the devices not
// changed between the sets (so the parts programmed in set 1 are not blank in sets 2 and 3):
// the log the run wrote, with the torn first line of a run killed after it, reported as the
// run's own summary counted it; the CSV's image fingerprint is that of the file the job
// transmitted, as Python's hashlib makes it.
TEST_F(E2eTest, ReportOfARealRunOfTheProductionLoop) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    writeFile("FW.HEX", ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
    writeFile("job.txt", "SD\nC\n110C\nTX FW.HEX 0 10\n--- sets\nB\nP 0 100\nV 0 100\n");
    writeFile("answers.txt", "\n\nq\n");  // two more sets, then stop
    ASSERT_TRUE(
        startSimulator(quickSimulator({"--socket", "1=110C:blank", "--socket", "2=110C:blank",
                                       "--socket", "3=110C:data", "--socket", "4=110C:blank"})));
    const std::string exe = (fs::path(std::getenv("ORBI_BIN_DIR")) / "orbi743").string();
    ASSERT_EQ(runShell("ORBI_COM1=" + inScratch("COM1").string() +
                           " ORBI_COM2=" + inScratch("NO-COM2").string() + " " + exe +
                           " --run job.txt --repeat --log run.log <answers.txt >run.txt 2>&1",
                       scratch(), inScratch("shell.txt")),
              1)
        << readFile("run.txt");
    const std::string log = readFile("run.log");
    ASSERT_FALSE(log.empty());
    writeFile("run.log", log + log.substr(0, log.find('\n') / 2));
    const std::size_t lines = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));

    ASSERT_EQ(runShell(exe + " --report run.log >report.txt 2>report-errors.txt", scratch(),
                       inScratch("shell.txt")),
              0);
    const std::string text = readFile("report.txt");
    for (const char* shown : {
             "all runs: 12 parts: 3 passed, 9 failed, 0 unfinished; 3 sets, 3 not passed",
             "       1        1        2           0   33.3%",
             "       3        0        3           0    0.0%",
             "         8  failed      BLANK CHECK  DEVICE NOT ERASED",
             "         1  failed      BLANK CHECK  not among the succeeded sockets",
             "  ended with status 1 after ",
             "      set  1 2 3 4\n        1  P P F P\n        2  F F F F\n        3  F F F F\n",
         })
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    for (const char* counted :
         {"parts: 3 passed, 9 failed, 0 unfinished", "socket 1: 1 passed, 2 failed, 0 unfinished",
          "socket 3: 0 passed, 3 failed, 0 unfinished"})
        EXPECT_NE(readFile("run.txt").find(counted), std::string::npos) << counted << "\n"
                                                                        << readFile("run.txt");
    EXPECT_NE(readFile("report-errors.txt")
                  .find("orbi743: run.log:" + std::to_string(lines + 1) +
                        ": not a record (cut off before its end), left out"),
              std::string::npos)
        << readFile("report-errors.txt");

    ASSERT_EQ(runShell(exe + " --report --csv run.log >report.csv 2>/dev/null", scratch(),
                       inScratch("shell.txt")),
              0);
    writeFile("rows.py", "import csv, hashlib\n"
                         "image = hashlib.sha256(open('FW.HEX', 'rb').read()).hexdigest()\n"
                         "for row in list(csv.reader(open('report.csv', newline='')))[1:]:\n"
                         "    print(row[2], row[3], row[5], row[6] or '-', row[8] == image)\n");
    ASSERT_EQ(runShell("python3 rows.py >rows.txt", scratch(), inScratch("python.txt")), 0)
        << readFile("python.txt");
    std::string expected;
    for (int set = 1; set <= 3; ++set)
        for (int socket = 1; socket <= 4; ++socket)
            expected +=
                std::to_string(set) + " " + std::to_string(socket) +
                (set == 1 && socket != 3 ? " passed - True\n" : " failed BLANK CHECK True\n");
    EXPECT_EQ(readFile("rows.txt"), expected) << readFile("report.csv");
}

}  // namespace
}  // namespace orbi::e2e
