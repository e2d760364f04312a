// The shift report's core: result logs written here by hand, fed a few bytes at a time as a
// file is read, into the figures of their runs, sockets, failures and sets; the lines that
// are no records; the CSV row of a part.

#include <cstdio>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "report/line_splitter.h"
#include "report/log_record.h"
#include "report/shift_picture.h"
#include "report/shift_report.h"

namespace orbi {
namespace {

// Two distinct run ids of 32 hex digits. They come back unchanged as the keys of their runs, which
// the tests compare with these constants.
constexpr const char* kRunA = "9f3c4a1b2c3d4e5f60718293a4b5c6d7";
constexpr const char* kRunB = "0123456789abcdef0123456789abcdef";

// The first record of a run, with its port and one file. The line must end in "]}" after the
// file's closing brace: CsvRowOfAPart inserts a second file two characters before the end.
std::string start(const std::string& run, const std::string& port, const std::string& sha) {
    return R"({"time":"2026-12-25T05:00:00+01:00","run_id":")" + run +
           R"(","run":"start","job":"sets.job","port":")" + port +
           R"(","programmer":"2140","files":[{"file":"FW.HEX","bytes":32768,"sha256":")" + sha +
           R"("}]})";
}

// A part record; `step` and `reason` only when given, as the log has them.
std::string part(const std::string& run, int set, int socket, const std::string& verdict,
                 const std::string& step = "", const std::string& reason = "") {
    // The nested step says "passed" whatever the verdict is, so a failed part is counted rightly
    // only when the verdict is taken from the record's own field.
    std::string line =
        R"({"time":"2026-12-25T05:01:00+01:00","run_id":")" + run + R"(","record":"part","set":)" +
        std::to_string(set) + R"(,"socket":)" + std::to_string(socket) +
        R"(,"device":"110C","verdict":")" + verdict +
        R"(","steps":[{"step":"PROGRAM","command":"P 0 8000 0","outcome":"passed","checksum":"3F2A"}])";
    // Both texts go into the JSON as they are, so a caller wanting a quote in the reason must pass
    // it already escaped. A reason without a step is not written.
    if (!step.empty()) line += R"(,"failed_step":")" + step + R"(","reason":")" + reason + "\"";
    return line + R"(,"seconds":12.5})";
}

// The record that closes a set. Its part counts are fixed at two passed, even for failed sets, so
// the counts the tests expect can come only from the part records. The seconds are written with
// six decimals, 14.2 as 14.200000.
std::string set(const std::string& run, int number, const std::string& verdict, double seconds) {
    return R"({"time":"2026-12-25T05:01:00+01:00","run_id":")" + run +
           R"(","record":"set","set":)" + std::to_string(number) + R"(,"verdict":")" + verdict +
           R"(","parts":{"passed":2,"failed":0,"unfinished":0},"seconds":)" +
           std::to_string(seconds) + "}";
}

// The last record of a run. Only the status varies; the other counts are fixed and need not agree
// with the log, as in PassingRun, which holds one set while this line says two.
std::string end(const std::string& run, int status) {
    return R"({"time":"2026-12-25T06:00:00+01:00","run_id":")" + run +
           R"(","run":"end","commands":7,"done":7,"failed":0,"sets":2,"sets_failed":0,"status":)" +
           std::to_string(status) + R"(,"seconds":3600.0})";
}

// Puts a line end after every line, the last one included. A test that needs a torn last line
// appends the piece after this text.
std::string lines(const std::vector<std::string>& each) {
    std::string text;
    for (const std::string& line : each) text += line + "\n";
    return text;
}

// One log file as the reader sees it. The name matters beyond messages: it is part of the key of a
// run that has no run id.
struct Log {
    std::string name;
    std::string text;
};

// Everything one reading gives: the figures at the end, and the faults and CSV rows gathered line
// by line on the way.
struct Tallied {
    ShiftFigures figures;
    std::vector<std::string> faults;  // "LOG:LINE: fault"
    std::vector<std::string> csv;     // a row per part
};

// The logs read as the program reads them, but 7 bytes at a time, so that lines lie across
// the pieces.
Tallied tallyOf(const std::vector<Log>& logs) {
    Tallied out;
    ShiftTally tally;
    for (const Log& log : logs) {
        // Line numbers start again with each log, so a fault is named by its log and its line
        // within it.
        tally.beginLog(log.name);
        // A splitter for each log keeps the unfinished last line of one from running into the
        // first line of the next.
        LineSplitter splitter;
        // Called for each line as soon as it is whole. The line number is asked for right after
        // takeLine, when it is that of the line just taken. A line that is no record adds a fault;
        // a good part record adds a CSV row; start, set, end and command records add neither.
        const auto take = [&](std::string_view text, bool too_long) {
            const LineTaken taken = tally.takeLine(text, too_long);
            if (taken.what == LineTaken::What::NotARecord)
                out.faults.push_back(log.name + ":" + std::to_string(tally.lineNumber()) + ": " +
                                     std::string(taken.fault));
            if (taken.part) out.csv.push_back(csvRow(*taken.part));
        };
        for (std::size_t at = 0; at < log.text.size(); at += 7)
            splitter.feed(std::string_view(log.text).substr(at, 7), take);
        // Hands over a last line that has no line end. Without this call the torn line of a killed
        // run would be neither read nor reported.
        splitter.finish(take);
    }
    // Taken once after the last log, because the totals, sockets and failures span all the logs.
    out.figures = tally.finish();
    return out;
}

// The expected figures in the order the tables write them: {1, 1, 2} is one passed, one failed and
// two unfinished.
struct Counts {
    std::int64_t passed, failed, unfinished;
};

// Compares the three counts one by one, so that a failure shows which verdict is off, and names
// the run or socket through `what`.
void expectCounts(const VerdictCounts& got, Counts want, const std::string& what) {
    EXPECT_EQ(got.passed, want.passed) << what;
    EXPECT_EQ(got.failed, want.failed) << what;
    EXPECT_EQ(got.unfinished, want.unfinished) << what;
}

// One row of the log table. run_keys and per_run run in parallel and follow the order in which the
// runs first appear in the logs.
struct LogCase {
    const char* name;
    std::vector<Log> logs;
    Counts overall;
    std::vector<std::string> run_keys;
    std::vector<Counts> per_run;
    std::vector<std::string> faults;
};

// GoogleTest finds this by argument type and prints the short name for a failing case in place of
// its raw bytes.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class ShiftReportLogs : public ::testing::TestWithParam<LogCase> {};

TEST_P(ShiftReportLogs, CountsEveryPartOnceAndNamesWhatIsNoRecord) {
    const LogCase& c = GetParam();
    const Tallied t = tallyOf(c.logs);
    expectCounts(t.figures.parts, c.overall, "all runs");
    // The loop below indexes the runs by the expected count, so a wrong number must stop the test
    // here.
    ASSERT_EQ(t.figures.runs.size(), c.run_keys.size());
    for (std::size_t i = 0; i < c.run_keys.size(); ++i) {
        EXPECT_EQ(t.figures.runs[i].key, c.run_keys[i]);
        expectCounts(t.figures.runs[i].parts, c.per_run[i], c.run_keys[i]);
    }
    EXPECT_EQ(t.faults, c.faults);
    // The figures keep their own count of lines that are no records; it has to agree with the
    // faults reported one at a time.
    EXPECT_EQ(t.figures.not_records, static_cast<std::int64_t>(c.faults.size()));
    // A part that is counted gives exactly one CSV row, and a refused line gives none.
    EXPECT_EQ(t.csv.size(), static_cast<std::size_t>(t.figures.parts.total()));
}

// As long as a SHA-256 in hex; its value has no bearing on the counts.
const std::string kSha(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftReportLogs,
    ::testing::Values(
        LogCase{"PassingRun",
                {{"a.log", lines({start(kRunA, "/dev/ttyUSB0", kSha), part(kRunA, 1, 1, "passed"),
                                  part(kRunA, 1, 2, "passed"), set(kRunA, 1, "passed", 14.2),
                                  end(kRunA, 0)})}},
                {2, 0, 0},
                {kRunA},
                {{2, 0, 0}},
                {}},
        LogCase{"FailuresAndUnfinishedParts",
                {{"a.log", lines({start(kRunA, "/dev/ttyUSB0", kSha), part(kRunA, 1, 1, "passed"),
                                  part(kRunA, 1, 2, "failed", "BLANK CHECK", "DEVICE ERROR"),
                                  set(kRunA, 1, "failed", 10),
                                  part(kRunA, 2, 1, "unfinished", "VERIFY", "line lost"),
                                  part(kRunA, 2, 2, "unfinished", "VERIFY", "line lost"),
                                  set(kRunA, 2, "unfinished", 3)})}},
                {1, 1, 2},
                {kRunA},
                {{1, 1, 2}},
                {}},
        // Two stations, each its log; a command record among the parts is passed over.
        LogCase{
            "TwoRunsOfTwoStations",
            {{"east.log",
              lines(
                  {start(kRunA, "/dev/ttyUSB0", kSha), part(kRunA, 1, 1, "passed"),
                   R"({"time":"t","run_id":"x","set":1,"command":"P 0 8000 0","outcome":"done","device":"110C","seconds":4.2})",
                   part(kRunA, 1, 2, "failed", "PROGRAM", "DEVICE ERROR"),
                   set(kRunA, 1, "failed", 14), end(kRunA, 1)})},
             {"west.log",
              lines({start(kRunB, "/dev/ttyS0", kSha), part(kRunB, 1, 1, "passed"),
                     part(kRunB, 1, 3, "passed"), set(kRunB, 1, "passed", 12), end(kRunB, 0)})}},
            {3, 1, 0},
            {kRunA, kRunB},
            {{1, 1, 0}, {2, 0, 0}},
            {}},
        // A run killed while writing: the line it was writing is cut off, no end record.
        LogCase{"TornLastLine",
                {{"a.log",
                  lines({start(kRunA, "/dev/ttyUSB0", kSha), part(kRunA, 1, 1, "passed")}) +
                      part(kRunA, 1, 2, "passed").substr(0, 60)}},
                {1, 0, 0},
                {kRunA},
                {{1, 0, 0}},
                {"a.log:3: cut off before its end"}},
        LogCase{
            "LinesThatAreNoRecords",
            {{"a.log",
              lines(
                  {start(kRunA, "/dev/ttyUSB0", kSha), "[1,2,3]", "42", "reboot: station restarted",
                   "",
                   R"({"run_id":"9f","record":"part","set":1,"device":"110C","verdict":"passed"})",
                   R"({"run_id":"9f","record":"part","set":1,"socket":9,"verdict":"passed"})",
                   R"({"run_id":"9f","record":"part","set":"1","socket":1,"verdict":"passed"})",
                   R"({"run_id":"9f","record":"set","set":1,"verdict":"good"})",
                   R"({"run_id":"9f","record":"part","set":1,"socket":1,"verdict":"passed"}, "more")",
                   R"({"run_id":"9f","record":"future","set":"one"})",
                   part(std::string(65, 'a'), 1, 1, "passed"), part(kRunA, 1, 1, "passed")})}},
            {1, 0, 0},
            {kRunA},
            {{1, 0, 0}},
            {"a.log:2: a JSON value that is no object", "a.log:3: a JSON value that is no object",
             "a.log:4: no JSON", "a.log:5: an empty line", "a.log:6: no socket",
             "a.log:7: a socket out of range", "a.log:8: \"set\" of the wrong type",
             "a.log:9: an unknown verdict", "a.log:10: no JSON",
             "a.log:12: a run id of more than 64 characters"}},
        // A log of a version before run ids: its runs are keyed by the log and the line of
        // their first record; the records that follow a start belong to it.
        LogCase{
            "OldLogWithoutRunIds",
            {{"old.log",
              lines({R"({"time":"t","run":"start","job":"a.job","port":"/dev/ttyS0"})",
                     R"({"time":"t","set":1,"record":"part","socket":1,"verdict":"passed"})",
                     R"({"time":"t","run":"end","commands":3,"done":3,"failed":0,"seconds":9.5})",
                     R"({"time":"t","run":"start","job":"a.job","port":"/dev/ttyS0"})",
                     R"({"time":"t","set":1,"record":"part","socket":1,"verdict":"failed"})"})}},
            {1, 1, 0},
            {"old.log:1", "old.log:4"},
            {{1, 0, 0}, {0, 1, 0}},
            {}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Two logs with known sockets, reasons and times, checked first as figures and then as lines of
// the text report. Run A has three sets on sockets 1 and 2, run B one set on sockets 2 and 3.
TEST(ShiftReport, SocketsFailuresAndSetTimesOfTheRuns) {
    const Tallied t =
        tallyOf({{"a.log", lines({start(kRunA, "/dev/ttyUSB0", kSha), part(kRunA, 1, 1, "passed"),
                                  part(kRunA, 1, 2, "failed", "BLANK CHECK", "DEVICE ERROR"),
                                  set(kRunA, 1, "failed", 10.0), part(kRunA, 2, 1, "passed"),
                                  part(kRunA, 2, 2, "failed", "BLANK CHECK", "DEVICE ERROR"),
                                  set(kRunA, 2, "failed", 20.0), part(kRunA, 3, 1, "passed"),
                                  part(kRunA, 3, 2, "unfinished", "VERIFY", "line lost"),
                                  set(kRunA, 3, "unfinished", 12.0)})},
                 {"b.log", lines({start(kRunB, "/dev/ttyS0", kSha), part(kRunB, 1, 2, "passed"),
                                  part(kRunB, 1, 3, "failed", "VERIFY", "checksum 3F2B"),
                                  set(kRunB, 1, "failed", 30.0)})}});
    const ShiftFigures& f = t.figures;
    // Sockets are added up over both runs: socket 2 has its one pass from run B and its two
    // failures and one unfinished part from run A.
    expectCounts(f.sockets[0], {3, 0, 0}, "socket 1");
    expectCounts(f.sockets[1], {1, 2, 1}, "socket 2");
    expectCounts(f.sockets[2], {0, 1, 0}, "socket 3");
    EXPECT_EQ(f.sets, 4);
    // An unfinished set counts as not passed, so the three failed sets and the unfinished one make
    // four.
    EXPECT_EQ(f.sets_not_passed, 4);
    // Parts are grouped by step and reason, and unfinished ones count too. BLANK CHECK occurs
    // twice and comes first; the two VERIFY parts have different reasons and stay apart.
    ASSERT_EQ(f.failures.size(), 3u);
    EXPECT_EQ(f.failures[0].step, "BLANK CHECK");
    EXPECT_EQ(f.failures[0].reason, "DEVICE ERROR");
    EXPECT_EQ(f.failures[0].parts, 2);
    // The median of 10, 12, 20 and 30 s is the mean of the middle two; the slowest is named.
    EXPECT_EQ(f.set_times.median(), 16.0);
    EXPECT_EQ(f.set_times.slowest(), 30.0);
    EXPECT_EQ(f.set_times.slowestRun(), kRunB);
    // Each run has times of its own: for 10, 20 and 12 s, an odd count, the median is the middle
    // value after sorting.
    EXPECT_EQ(f.runs[0].set_times.median(), 12.0);
    ASSERT_EQ(f.runs[0].grid.rows.size(), 3u);
    EXPECT_EQ(f.runs[0].grid.sockets, 2);
    // One letter per socket: P passed, F failed, - unfinished. The cells carry no closing zero
    // that the test could rely on, so the length is given.
    EXPECT_EQ(std::string(f.runs[0].grid.rows[2].cells.data(), 2), "P-");
    // The place in the row is the socket number less 1, so a socket without a part needs a dot:
    // run B did not use socket 1.
    EXPECT_EQ(std::string(f.runs[1].grid.rows[0].cells.data(), 3), ".PF");

    // The text is searched for whole stretches of a row with their spaces, so the column widths
    // are checked along with the numbers.
    const std::string text = shiftReportText(f);
    for (const char* shown : {
             "all runs: 8 parts: 4 passed, 3 failed, 1 unfinished; 4 sets, 4 not passed",
             "       2        1        2           1   33.3%",  // socket 2: 1 of 3 finished
             "time per set: median 16.0 s, slowest 30.0 s (set 1 of run " /* kRunB */,
             "         2  failed      BLANK CHECK  DEVICE ERROR",
             "         1  unfinished  VERIFY       line lost",
             "        3  P -",
             "        1  . P F",
         })
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
}

// Every fifth of 400 sets fails, 80 in all. The grid keeps the first 50 sets whatever their
// verdict, 10 of the failures among them, and after that only sets that did not pass, up to 50
// more: 55, 60 and so on to 300. That leaves 70 - 50 = 20 failures and 350 - 70 = 280 passed sets
// to be counted without a row.
TEST(ShiftReport, GridOfALongRunKeepsItsFirstSetsAndTheLaterFailures) {
    std::vector<std::string> log{start(kRunA, "/dev/ttyUSB0", kSha)};
    const int sets = 400;
    for (int s = 1; s <= sets; ++s) {
        // The step and reason are passed for every part, so here the passing parts' records carry
        // them too.
        log.push_back(
            part(kRunA, s, 1, s % 5 == 0 ? "failed" : "passed", "PROGRAM", "DEVICE ERROR"));
        log.push_back(set(kRunA, s, s % 5 == 0 ? "failed" : "passed", 10));
    }
    const Tallied t = tallyOf({{"a.log", lines(log)}});
    const RunGrid& grid = t.figures.runs[0].grid;
    ASSERT_EQ(grid.rows.size(), RunGrid::kFirstSets + RunGrid::kMoreSets);
    EXPECT_EQ(grid.rows[RunGrid::kFirstSets - 1].set, 50);
    EXPECT_EQ(grid.rows[RunGrid::kFirstSets].set, 55);  // the first failure after them
    EXPECT_EQ(grid.rows.back().set, 300);               // the 50th of those
    EXPECT_EQ(grid.not_passed_left_out, 20);            // 305 ... 400
    EXPECT_EQ(grid.passed_left_out, 280);               // 51 ... 400 but the 70 failed
    EXPECT_NE(shiftReportText(t.figures).find("later sets not shown"), std::string::npos);
}

// The picture of a long run: the grid's rows keep each failed part's step and reason, which
// the square's title gives with the texts made fit for XML; the sets the grid leaves out are
// counted under it.
TEST(ShiftPicture, TitlesEscapedAndTheSetsNotDrawnCounted) {
    // 120 sets with a single failure in set 2, which lies among the first sets and is therefore
    // drawn.
    std::vector<std::string> log{start(kRunA, "/dev/ttyUSB0", kSha)};
    for (int s = 1; s <= 120; ++s) {
        // The reason reaches the log as JSON with its quotes escaped by backslashes; the reader
        // must give them back as plain quotes before the picture escapes them anew for XML.
        log.push_back(
            part(kRunA, s, 1, s == 2 ? "failed" : "passed", "PROGRAM", "<bad & \\\"odd\\\">"));
        log.push_back(set(kRunA, s, s == 2 ? "failed" : "passed", 10));
    }
    const Tallied t = tallyOf({{"a.log", lines(log)}});
    // The rows start with set 1, so index 1 is set 2.
    const GridRow& second = t.figures.runs[0].grid.rows[1];
    // A cell holds an index into the shared list of failure kinds, not the texts. The checked at()
    // makes a wrong index an exception instead of a read past the end.
    const CellFailure& failure = t.figures.cell_failures.at(second.failures[0]);
    EXPECT_EQ(failure.step, "PROGRAM");
    EXPECT_EQ(failure.reason, "<bad & \"odd\">");
    // 120 parts on the same device leave a single entry: the list holds distinct devices.
    EXPECT_EQ(t.figures.runs[0].devices, std::vector<std::string>{"110C"});
    const std::string svg = shiftPictureSvg(t.figures);
    EXPECT_NE(svg.find("<title>set 2, socket 1: failed at PROGRAM (&lt;bad &amp; "
                       "&quot;odd&quot;&gt;)</title>"),
              std::string::npos)
        << svg;
    // 120 sets less the 50 kept are 70, and all of those passed.
    EXPECT_NE(svg.find("70 later sets not drawn (70 passed, 0 not passed)"), std::string::npos);
    // The unescaped reason must not occur anywhere in the picture, or the "<" would open a tag and
    // the XML would no longer be well formed.
    EXPECT_EQ(svg.find("<bad"), std::string::npos);
}

// The grids name a failed part's step and reason by its kind, kept once however many parts
// of however many runs share it; past the most kinds kept, a part's square names no step.
TEST(ShiftPicture, FailureTextsAreKeptOncePerKind) {
    // Two runs of 40 sets share two kinds of failure, 160 parts in all. After them come enough
    // runs with a reason of their own to overflow the list of kinds.
    std::vector<std::string> log;
    for (const char* run : {kRunA, kRunB}) {
        log.push_back(start(run, "/dev/ttyUSB0", kSha));
        for (int s = 1; s <= 40; ++s) {
            log.push_back(part(run, s, 1, "failed", "VERIFY", "socket 1 differs"));
            log.push_back(part(run, s, 2, "unfinished", "VERIFY", "line lost"));
            log.push_back(set(run, s, "failed", 10));
        }
    }
    // Runs of a set each, every part failing for a reason of its own, beyond the kinds kept.
    for (std::size_t r = 1; r <= ShiftFigures::kCellFailures; ++r) {
        // Room for 32 hex digits and the closing zero. The number is padded with zeros to the
        // length of the other run ids, and each r gives a different run.
        char run[33];
        std::snprintf(run, sizeof run, "%032zx", r);
        log.push_back(start(run, "/dev/ttyUSB0", kSha));
        log.push_back(part(run, 1, 3, "failed", "PROGRAM", "reason " + std::to_string(r)));
    }
    const Tallied t = tallyOf({{"a.log", lines(log)}});
    const std::vector<CellFailure>& kinds = t.figures.cell_failures;
    // The size includes entry 0, which stands for no kind. The real kinds start at 1 in the order
    // they are first met, so the two shared ones take 1 and 2 and "reason 1" takes 3.
    ASSERT_EQ(kinds.size(), ShiftFigures::kCellFailures);
    EXPECT_EQ(kinds[1].reason, "socket 1 differs");
    EXPECT_EQ(kinds[2].reason, "line lost");
    EXPECT_EQ(kinds[3].reason, "reason 1");
    // Both runs must point to the same two entries in every set. If the texts were stored per run,
    // run B would have indexes of its own.
    for (std::size_t i = 0; i < 2; ++i) {
        const RunFigures& run = t.figures.runs[i];
        for (std::size_t r = 0; r < 40; ++r) {
            EXPECT_EQ(run.grid.rows[r].failures[0], 1) << run.key << " set " << r + 1;
            EXPECT_EQ(run.grid.rows[r].failures[1], 2) << run.key << " set " << r + 1;
        }
    }
    // The title words an unfinished part differently from a failed one: "unfinished before" its
    // step, where a failure is "failed at" it.
    const std::string svg = shiftPictureSvg(t.figures);
    EXPECT_NE(svg.find("socket 2: unfinished before VERIFY (line lost)</title>"),
              std::string::npos);
    // The last kind is beyond those kept: the part names none (its square, no step).
    EXPECT_EQ(t.figures.runs.back().grid.rows.at(0).failures[2], 0);
}

// A log whose every run is a line or two: the runs beyond those shown are counted together,
// and a part among them keeps its own run id, and its port where its run's start is the one
// read last.
TEST(ShiftReport, RunsBeyondThoseShownAreCountedTogether) {
    std::string log;
    // Two runs more than are shown singly, so that the remainder holds more than one run and its
    // counts must be added up.
    const std::size_t runs = ShiftFigures::kRunsShown + 2;
    for (std::size_t i = 0; i < runs; ++i) {
        const std::string id = "run" + std::to_string(i);
        log += start(id, "/dev/tty" + std::to_string(i), kSha) + "\n" +
               part(id, 1, 1, i % 2 ? "failed" : "passed", "PROGRAM", "DEVICE ERROR") + "\n";
    }
    // A part of the run before the last, after the last one started: its port is not known.
    log += part("run" + std::to_string(runs - 2), 2, 1, "passed") + "\n";
    const Tallied t = tallyOf({{"a.log", log}});
    EXPECT_EQ(t.figures.runs.size(), ShiftFigures::kRunsShown);
    ASSERT_TRUE(t.figures.further_runs);
    // Two starts but three parts: the extra part of run10000 at the end of the log is counted
    // without being taken for another run.
    EXPECT_EQ(t.figures.further_runs->starts, 2);
    expectCounts(t.figures.further_runs->parts, {2, 1, 0}, "further runs");
    // Even runs pass and odd ones fail, half of the runs each; the extra part adds one to the
    // passed.
    expectCounts(t.figures.parts,
                 {static_cast<std::int64_t>(runs / 2) + 1, static_cast<std::int64_t>(runs / 2), 0},
                 "all runs");
    ASSERT_EQ(t.csv.size(), runs + 1);
    // The rows follow the log, so this is the part of the last run started, and its port is still
    // known.
    EXPECT_EQ(t.csv[runs - 1].substr(0, 29), "run10001,/dev/tty10001,1,1,11");
    // The same run id as an earlier row but an empty port column: the start read last is
    // run10001's, and its port must not be given to a part of run10000.
    EXPECT_EQ(t.csv[runs].substr(0, 16), "run10000,,2,1,11");
    EXPECT_NE(shiftReportText(t.figures).find(
                  "the runs beyond the first 10000, counted together (2 of them"),
              std::string::npos);
}

// What a run keeps of a record's texts is cut (a line of a megabyte costs no more); the CSV
// row gives the part's own texts whole.
TEST(ShiftReport, TextsARunKeepsAreCutTheCsvGivesThemWhole) {
    // Twenty files, more than a run keeps, with a comma before each but the first.
    std::string files;
    for (int i = 0; i < 20; ++i)
        files += std::string(i ? "," : "") + R"({"file":"F.HEX","sha256":")" + kSha + "\"}";
    const std::string port(1000, 'p');
    const std::string reason(1000, 'r');
    const Tallied t = tallyOf({{"a.log", lines({R"({"run_id":"r","run":"start","port":")" + port +
                                                    R"(","files":[)" + files + "]}",
                                                part("r", 1, 1, "failed", "PROGRAM", reason)})}});
    ASSERT_EQ(t.figures.runs.size(), 1u);
    // Texts are cut to their first 256 characters and the file list to its first 16 of 20 entries.
    EXPECT_EQ(t.figures.runs[0].port, port.substr(0, 256));
    EXPECT_EQ(t.figures.runs[0].files.size(), 16u);
    ASSERT_EQ(t.figures.failures.size(), 1u);
    EXPECT_EQ(t.figures.failures[0].reason, reason.substr(0, 256));
    ASSERT_EQ(t.csv.size(), 1u);
    // The commas on both sides show that the column holds the whole reason of 1000 characters and
    // nothing else.
    EXPECT_NE(t.csv[0].find("," + reason + ","), std::string::npos);
}

// Pins the CSV form to the last character: the order of the columns, the quoting, empty columns
// and the line end.
TEST(ShiftReport, CsvRowOfAPart) {
    const std::string sha2(64, 'b');
    std::string start_line = start(kRunA, "/dev/ttyUSB0", kSha);
    // Two characters before the end lies between the first file's closing brace and the "]}", so
    // the second file lands inside the array.
    start_line.insert(start_line.size() - 2,
                      R"(,{"file":"DATA.HEX","bytes":16,"sha256":")" + sha2 + "\"}");
    const Tallied t = tallyOf(
        {{"a.log",
          lines(
              {start_line,
               R"({"run_id":")" + std::string(kRunA) +
                   R"(","record":"part","set":3,"socket":2,"device":"110C","verdict":"failed","failed_step":"PROGRAM","reason":"DEVICE ERROR, \"A\" side","seconds":12.5,"serial":{"number":1234,"bytes":"D2040000","spent":false}})",
               R"({"run_id":")" + std::string(kRunA) +
                   R"(","record":"part","set":3,"socket":3,"device":"110C","verdict":"passed","seconds":7})"})}});
    EXPECT_TRUE(t.faults.empty());
    ASSERT_EQ(t.csv.size(), 2u);
    // The reason holds a comma and quotes, so it is put in quotes with its own quotes doubled.
    // Both files' hashes share one column, joined by "+", and the row ends in CR LF.
    EXPECT_EQ(t.csv[0], std::string(kRunA) +
                            ",/dev/ttyUSB0,3,2,110C,failed,PROGRAM,"
                            "\"DEVICE ERROR, \"\"A\"\" side\"," +
                            kSha + "+" + sha2 + ",12.5,1234\r\n");
    // A passed part leaves step and reason empty, and one without a serial number leaves the last
    // column empty. The columns stay, so every row has the same number. The seconds stay 7 as in
    // the log and do not become 7.0.
    EXPECT_EQ(t.csv[1], std::string(kRunA) + ",/dev/ttyUSB0,3,3,110C,passed,,," + kSha + "+" +
                            sha2 + ",7,\r\n");
    EXPECT_EQ(csvHeader(),
              "run,port,set,socket,device,verdict,step,reason,sha256,seconds,serial\r\n");
}

// A part record with the serial number taken for it; `spent` when the part did not get it
// (it then failed at the serial step).
std::string serialPart(const std::string& run, int set, int socket, std::int64_t number,
                       bool spent = false) {
    // The "bytes" text is the same for every number, so the figures and the CSV can only have the
    // number from its own field. A spent number makes the part fail at the SERIAL step.
    return R"({"time":"2026-12-25T05:01:00+01:00","run_id":")" + run +
           R"(","record":"part","set":)" + std::to_string(set) + R"(,"socket":)" +
           std::to_string(socket) + R"(,"device":"110C","verdict":")" +
           (spent ? "failed" : "passed") + "\"" +
           (spent ? R"(,"failed_step":"SERIAL","reason":"verify failed at 7FF0")" : "") +
           R"(,"seconds":12.5,"serial":{"number":)" + std::to_string(number) +
           R"(,"bytes":"00000000","spent":)" + (spent ? "true" : "false") + "}}";
}

// The expected serial figures of a run or of all runs. The two lists may be shorter than the
// counts next to them, since only the first numbers are listed.
struct SerialWant {
    std::int64_t taken, lowest, highest, spent;
    std::vector<std::int64_t> spent_listed;
    std::int64_t repeated;
    std::vector<std::int64_t> repeated_listed;
};

void expectSerials(const SerialNumbers& got, const SerialWant& want, const std::string& what) {
    EXPECT_EQ(got.taken, want.taken) << what;
    // With no number taken there is no lowest or highest, so these are compared only when there is
    // one.
    if (want.taken > 0) {
        EXPECT_EQ(got.lowest, want.lowest) << what;
        EXPECT_EQ(got.highest, want.highest) << what;
    }
    EXPECT_EQ(got.spent, want.spent) << what;
    // The lists are compared with their order, which is that of the log and not of size: 104 comes
    // before 103 when the first station's log is read first.
    EXPECT_EQ(got.spent_listed, want.spent_listed) << what;
    EXPECT_EQ(got.repeated, want.repeated) << what;
    EXPECT_EQ(got.repeated_listed, want.repeated_listed) << what;
}

// One row of the serial table. Each text in `shown` must occur in the report and each in
// `not_shown` must be absent, which catches a line printed where there is nothing to say.
struct SerialCase {
    const char* name;
    std::vector<Log> logs;
    std::vector<SerialWant> per_run;
    SerialWant overall;
    std::vector<std::string> shown;  // in the text
    std::vector<std::string> not_shown;
};

void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.name; }

class ShiftReportSerials : public ::testing::TestWithParam<SerialCase> {};

TEST_P(ShiftReportSerials, RangeSpentAndRepeatedNumbersOfEachRun) {
    const SerialCase& c = GetParam();
    const Tallied t = tallyOf(c.logs);
    // Makes sure the logs written here are read in full, so that a wrong count cannot come from a
    // refused line.
    EXPECT_TRUE(t.faults.empty());
    ASSERT_EQ(t.figures.runs.size(), c.per_run.size());
    for (std::size_t i = 0; i < c.per_run.size(); ++i)
        expectSerials(t.figures.runs[i].serials, c.per_run[i], t.figures.runs[i].key);
    expectSerials(t.figures.serials, c.overall, "all runs");
    const std::string text = shiftReportText(t.figures);
    for (const std::string& shown : c.shown)
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    for (const std::string& hidden : c.not_shown)
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << "\n" << text;
}

// A run of many sets, a number spent in each: the first of them listed, the rest counted.
std::string manySpent(int sets) {
    // Each set takes two numbers, the first programmed and the second spent. From 5000 on, the
    // even ones are therefore good and the odd ones spent: 30 sets take 5000 to 5059 and spend 30
    // of them.
    std::vector<std::string> log{start(kRunA, "/dev/ttyUSB0", kSha)};
    std::int64_t number = 5000;
    for (int s = 1; s <= sets; ++s) {
        log.push_back(serialPart(kRunA, s, 1, number++));
        log.push_back(serialPart(kRunA, s, 2, number++, true));
    }
    return lines(log);
}

// The first `count` spent numbers of manySpent, which are the odd ones from 5001: a count of 20
// ends at 5001 + 2 * 19 = 5039. The next would be 5041, which the report must not show.
std::vector<std::int64_t> spentOfManySpent(int count) {
    std::vector<std::int64_t> out;
    for (int i = 0; i < count; ++i) out.push_back(5001 + 2 * i);
    return out;
}

// A number counts as repeated when it is not above an earlier one of its run: after 20, 21, 21,
// 22, 18 these are the second 21 and the 18. Both still count as taken, so 18 is also the lowest,
// and being spent it is in both lists. Numbers of different runs are not compared, so two stations
// may interleave.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftReportSerials,
    ::testing::Values(
        SerialCase{"NoSerialNumbers",
                   {{"a.log",
                     lines({start(kRunA, "/dev/ttyUSB0", kSha), part(kRunA, 1, 1, "passed")})}},
                   {{0, 0, 0, 0, {}, 0, {}}},
                   {0, 0, 0, 0, {}, 0, {}},
                   {},
                   {"serial numbers"}},
        SerialCase{"ConsecutiveNumbersNoneSpent",
                   {{"a.log",
                     lines({start(kRunA, "/dev/ttyUSB0", kSha), serialPart(kRunA, 1, 1, 1000),
                            serialPart(kRunA, 1, 2, 1001), set(kRunA, 1, "passed", 10),
                            serialPart(kRunA, 2, 1, 1002), serialPart(kRunA, 2, 2, 1003),
                            set(kRunA, 2, "passed", 10), end(kRunA, 0)})}},
                   {{4, 1000, 1003, 0, {}, 0, {}}},
                   {4, 1000, 1003, 0, {}, 0, {}},
                   {"  serial numbers 1000-1003: 4 taken, none spent\n"},
                   {"given twice"}},
        // A part that failed BLANK CHECK got no number: no gap, nothing spent.
        SerialCase{"SpentNumbersAndAPartWithout",
                   {{"a.log", lines({start(kRunA, "/dev/ttyUSB0", kSha), serialPart(kRunA, 1, 1, 7),
                                     serialPart(kRunA, 1, 2, 8, true),
                                     part(kRunA, 1, 3, "failed", "BLANK CHECK", "DEVICE ERROR"),
                                     serialPart(kRunA, 1, 4, 9), serialPart(kRunA, 2, 1, 10, true),
                                     serialPart(kRunA, 2, 2, 11)})}},
                   {{5, 7, 11, 2, {8, 10}, 0, {}}},
                   {5, 7, 11, 2, {8, 10}, 0, {}},
                   {"  serial numbers 7-11: 5 taken, 2 spent: 8, 10\n"},
                   {}},
        // Two stations sharing one file: their ranges interleave, which is no fault; the
        // overall range spans both.
        SerialCase{"TwoStationsSharingAFile",
                   {{"east.log",
                     lines({start(kRunA, "/dev/ttyUSB0", kSha), serialPart(kRunA, 1, 1, 100),
                            serialPart(kRunA, 1, 2, 102), serialPart(kRunA, 2, 1, 104, true)})},
                    {"west.log",
                     lines({start(kRunB, "/dev/ttyS0", kSha), serialPart(kRunB, 1, 1, 101),
                            serialPart(kRunB, 1, 2, 103, true), serialPart(kRunB, 2, 1, 105)})}},
                   {{3, 100, 104, 1, {104}, 0, {}}, {3, 101, 105, 1, {103}, 0, {}}},
                   {6, 100, 105, 2, {104, 103}, 0, {}},
                   {"all runs: 6 parts", "  serial numbers 100-105: 6 taken, 2 spent: 104, 103\n",
                    "  serial numbers 100-104: 3 taken, 1 spent: 104\n",
                    "  serial numbers 101-105: 3 taken, 1 spent: 103\n"},
                   {"given twice"}},
        // A run takes its numbers in order, each above the one before: a number that is not
        // was given twice (or the file was set back).
        SerialCase{"ANumberGivenTwiceInARun",
                   {{"a.log",
                     lines({start(kRunA, "/dev/ttyUSB0", kSha), serialPart(kRunA, 1, 1, 20),
                            serialPart(kRunA, 1, 2, 21), serialPart(kRunA, 2, 1, 21),
                            serialPart(kRunA, 2, 2, 22), serialPart(kRunA, 3, 1, 18, true)})}},
                   {{5, 18, 22, 1, {18}, 2, {21, 18}}},
                   {5, 18, 22, 1, {18}, 2, {21, 18}},
                   {"  serial numbers 18-22: 5 taken, 1 spent: 18\n",
                    "  2 serial numbers not above an earlier number of the run (given twice, "
                    "or the file set back): 21, 18\n"},
                   {}},
        SerialCase{"ManySpentListedThenCounted",
                   {{"a.log", manySpent(30)}},
                   {{60, 5000, 5059, 30, spentOfManySpent(20), 0, {}}},
                   {60, 5000, 5059, 30, spentOfManySpent(20), 0, {}},
                   {"5039 and 10 more\n"},
                   {"5041"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The runs beyond those shown are counted together: their numbers are counted, but not
// checked against each other's (each run's own are in order).
TEST(ShiftReport, SerialNumbersOfRunsCountedTogetherAreNotComparedAcrossRuns) {
    // One number per run. The shown runs take 1000 upwards, and the two beyond them are added into
    // one shared set of figures.
    std::string log;
    const std::size_t runs = ShiftFigures::kRunsShown + 2;
    for (std::size_t i = 0; i < runs; ++i) {
        const std::string id = "run" + std::to_string(i);
        // The last two take 900 and 800: lower than any before, but each of its own run.
        const std::int64_t number =
            i < ShiftFigures::kRunsShown
                ? 1000 + static_cast<std::int64_t>(i)
                : 900 - 100 * static_cast<std::int64_t>(i - ShiftFigures::kRunsShown);
        log += start(id, "/dev/ttyUSB0", kSha) + "\n" + serialPart(id, 1, 1, number) + "\n";
    }
    const Tallied t = tallyOf({{"a.log", log}});
    ASSERT_TRUE(t.figures.further_runs);
    // 800 follows 900 within the same figures and would look like a repeated number if the order
    // were checked there; the count of repeated numbers must stay 0.
    expectSerials(t.figures.further_runs->serials, {2, 800, 900, 0, {}, 0, {}}, "further runs");
    // The highest is that of the last run shown, 1000 + (kRunsShown - 1), while the lowest comes
    // from the runs counted together: the overall range covers both.
    expectSerials(t.figures.serials,
                  {static_cast<std::int64_t>(runs),
                   800,
                   999 + static_cast<std::int64_t>(ShiftFigures::kRunsShown),
                   0,
                   {},
                   0,
                   {}},
                  "all runs");
}

// A spent number stands in the part's row (the part failed at the serial step).
TEST(ShiftReport, CsvRowOfAPartWithASpentNumber) {
    const Tallied t =
        tallyOf({{"a.log", lines({start(kRunA, "/dev/ttyUSB0", kSha), serialPart(kRunA, 1, 1, 41),
                                  serialPart(kRunA, 1, 2, 42, true)})}});
    ASSERT_EQ(t.csv.size(), 2u);
    // The serial column gives the number alone. Whether it was spent shows only in the verdict and
    // the step, as the next row does with 42.
    EXPECT_EQ(t.csv[0],
              std::string(kRunA) + ",/dev/ttyUSB0,1,1,110C,passed,,," + kSha + ",12.5,41\r\n");
    EXPECT_EQ(t.csv[1], std::string(kRunA) +
                            ",/dev/ttyUSB0,1,2,110C,failed,SERIAL,"
                            "verify failed at 7FF0," +
                            kSha + ",12.5,42\r\n");
}

// Uses a limit of five characters to keep the inputs short. A longer line is handed over once, cut
// to its first five characters and marked, and the rest is dropped up to its line end.
TEST(LineSplitter, LinesAcrossPiecesAndBeyondTheLimit) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::pair<std::string, bool>> lines;
    };
    // The same text must give the same lines however it is cut: "abcdefghij" in three pieces is
    // still one line that is too long, and the "k" after it is read as usual. An empty line is
    // handed over as an empty text, and a text that ends in a line end adds no further line.
    for (const Case& c : {
             Case{{"ab\ncd\n"}, {{"ab", false}, {"cd", false}}},
             Case{{"a", "b\nc", "d"}, {{"ab", false}, {"cd", false}}},  // the last without its end
             Case{{"\n\n"}, {{"", false}, {"", false}}},
             Case{{"abcdefgh\nxy\n"}, {{"abcde", true}, {"xy", false}}},
             Case{{"abc", "defgh", "ij\nk\n"}, {{"abcde", true}, {"k", false}}},
             Case{{"abcdefgh"}, {{"abcde", true}}},
         }) {
        LineSplitter splitter(5);
        std::vector<std::pair<std::string, bool>> got;
        const auto take = [&](std::string_view text, bool too_long) {
            // Copies the text into a string, because a view owns nothing and may not outlast the
            // call.
            got.emplace_back(text, too_long);
        };
        for (const std::string& piece : c.pieces) splitter.feed(piece, take);
        splitter.finish(take);
        EXPECT_EQ(got, c.lines) << c.pieces.front();
    }
}

}  // namespace
}  // namespace orbi
