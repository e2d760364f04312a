// orbi743 --report as a shift supervisor meets it: logs of two stations and an old one,
// with a torn last line and a line that is no record, reported as text and as CSV read back
// with Python's csv module; a log that cannot be opened.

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
           R"(","programmer":"2140","files":[{"file":"FW.HEX","bytes":32768,"sha256":")" +
           kImage + "\"}]}\n";
}

// A part; `failure` is the text of its "failed_step" and "reason" fields, when it has them.
std::string partLine(const std::string& run, int set, int socket, const std::string& verdict,
                     const std::string& failure = "") {
    return R"({"time":"2026-12-25T06:10:00+01:00","run_id":")" + run + R"(","record":"part","set":)" +
           std::to_string(set) + R"(,"socket":)" + std::to_string(socket) +
           R"(,"device":"110C","verdict":")" + verdict +
           R"(","steps":[{"step":"PROGRAM","command":"P 0 8000 0","outcome":"passed"}])" +
           (failure.empty() ? "" : "," + failure) + R"(,"seconds":20.5})" + "\n";
}

std::string setLine(const std::string& run, int set, const std::string& verdict, const char* seconds) {
    return R"({"time":"2026-12-25T06:10:00+01:00","run_id":")" + run + R"(","record":"set","set":)" +
           std::to_string(set) + R"(,"verdict":")" + verdict + R"(","seconds":)" + seconds + "}\n";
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
            east += partLine(kEast, set, socket, verdict, verdict == "passed" ? "" : failures[set - 1]);
        }
        east += setLine(kEast, set, all ? "passed" : "failed", seconds[set - 1]);
    }
    east += partLine(kEast, 5, 1, "passed").substr(0, 70);   // torn: no line end

    std::string west = startLine(kWest, "/dev/ttyS0");
    for (int socket = 1; socket <= 2; ++socket) west += partLine(kWest, 1, socket, "passed");
    west += setLine(kWest, 1, "passed", "39.9");
    for (int socket = 1; socket <= 2; ++socket) west += partLine(kWest, 2, socket, "unfinished", kLost);
    west += setLine(kWest, 2, "unfinished", "12.0");
    west += endLine(kWest, 2);
    const std::string old =
          std::string(R"({"time":"t","run":"start","job":"a.job","port":"/dev/ttyS1"})") + "\n" +
              R"({"time":"t","set":1,"command":"P 0 8000 0","outcome":"done","device":"110C","seconds":4.2})" + "\n" +
              "[\"no\",\"object\"]\n" +
              R"({"time":"t","record":"part","set":1,"socket":2,"device":"110C","verdict":"passed","seconds":3})" + "\n";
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
             "       3        2        2           0   50.0%",   // socket 3: sets 2 and 4
             "         4  failed      PROGRAM      DEVICE ERROR",
             "         2  failed      VERIFY       checksum 3F2B, expected \"3F2A\"",
             "         2  unfinished  VERIFY       line lost",
             "         1  failed      BLANK CHECK  DEVICE ERROR",
             "time per set: median 40.1 s, slowest 42.0 s (set 3 of run 9f3c4a1b2c3d4e5f60718293a4b5c6d7)",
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
              std::string::npos) << err;
    EXPECT_NE(err.find("orbi743: old.log:3: not a record (a JSON value that is no object), left out"),
              std::string::npos) << err;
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
    ASSERT_EQ(rows.size(), 22u) << text;   // the header and 21 parts
    EXPECT_EQ(rows[0], "11 run | port | set | socket | device | verdict | step | reason | sha256 | "
                       "seconds | serial");
    EXPECT_EQ(rows[9], std::string("11 ") + kEast + " | /dev/ttyUSB0 | 3 | 1 | 110C | failed | VERIFY | "
                       "checksum 3F2B, expected \"3F2A\" | " + kImage + " | 20.5 | ");
    EXPECT_EQ(rows[19], std::string("11 ") + kWest + " | /dev/ttyS0 | 2 | 1 | 110C | unfinished | VERIFY | "
                        "line lost | " + kImage + " | 20.5 | ");
    EXPECT_EQ(rows[21], "11 old.log:1 | /dev/ttyS1 | 1 | 2 | 110C | passed |  |  |  | 3 | ");
}

TEST_F(E2eReport, ALogThatCannotBeOpenedPrintsNothing) {
    EXPECT_EQ(report("--report east.log missing.log"), 5);
    EXPECT_EQ(readFile("stdout.txt"), "");
    EXPECT_NE(readFile("stderr.txt").find("orbi743: cannot open missing.log: No such file or directory"),
              std::string::npos) << readFile("stderr.txt");
}

}  // namespace
}  // namespace orbi::e2e
