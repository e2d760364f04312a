#pragma once
// The shift report: the records of one or more result logs (several runs, several stations)
// taken a line at a time into figures, and those figures as text; a part's row of the CSV
// as each part record is taken.
//
// Nothing here grows with the number of parts or sets: per run and overall the parts are
// counters, the set times a count per tenth of a second (see SetTimes), the failures a count
// per step and reason (at most kFailureKinds of them), the grid of a run holds at most
// RunGrid::kFirstSets + RunGrid::kMoreSets rows of a few bytes a part (the steps and reasons
// of the failed parts are kept once for all runs), and its serial numbers are a range, counts
// and at most SerialNumbers::kListed spent and as many repeated numbers. What grows is a run's own
// figures (a few KiB with its grid) with the number of runs, up to ShiftFigures::kRunsShown of
// them; the runs after those are counted together (a log whose every line names a run of its own
// costs no more).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <unordered_map>
#include <vector>

#include "report/log_record.h"

namespace orbi {

struct VerdictCounts {
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::int64_t unfinished = 0;

    void add(Verdict v);
    void add(const VerdictCounts& other);
    std::int64_t total() const { return passed + failed + unfinished; }
};

// The time of the sets: how many took each tenth of a second (a set of ten minutes is one of
// at most 6000 tenths, however many sets there are), so the median is read off the counts,
// to the tenth; the slowest is kept as it was logged.
class SetTimes {
public:
    void add(double seconds, std::int64_t set, std::string_view run);
    void add(const SetTimes& other);
    std::int64_t count() const { return count_; }
    std::optional<double> median() const;  // to the tenth; nullopt without sets
    double slowest() const { return slowest_; }
    std::int64_t slowestSet() const { return slowest_set_; }
    const std::string& slowestRun() const { return slowest_run_; }

private:
    std::map<std::int64_t, std::int64_t> tenths_;  // tenths of a second -> sets
    std::int64_t count_ = 0;
    double slowest_ = 0;
    std::int64_t slowest_set_ = 0;
    std::string slowest_run_;
};

// The step a part failed at (or never got to), and why. The grids of all runs name each of
// these by its number in ShiftFigures::cell_failures, so a text a thousand parts share is
// kept once.
struct CellFailure {
    std::string step;
    std::string reason;
};

// A set's parts by socket: 'P' passed, 'F' failed, '-' unfinished, '.' no part.
struct GridRow {
    std::int64_t set = 0;
    std::array<char, kMaxSocket> cells{};
    // Of each part that did not pass, its step and reason: an index into
    // ShiftFigures::cell_failures; 0, the entry without texts, when it has none or when
    // there were too many kinds to keep.
    std::array<std::uint16_t, kMaxSocket> failures{};

    bool allPassed() const;
};

// The grid of a run: its first kFirstSets sets, then only the sets with a part that did not
// pass, kMoreSets of them at most; the other sets are counted.
struct RunGrid {
    static constexpr std::size_t kFirstSets = 50;
    static constexpr std::size_t kMoreSets = 50;

    std::vector<GridRow> rows;             // in the order the sets were read
    int sockets = 0;                       // the highest socket of a part of the run
    std::int64_t passed_left_out = 0;      // later sets in which every part passed
    std::int64_t not_passed_left_out = 0;  // later sets with a failure, beyond kMoreSets
};

// The serial numbers of a run's parts (or of all runs): how many were taken, the lowest and
// the highest, and those spent (taken, but the part did not get it), the first kListed of
// them kept and the rest counted. A run takes its numbers in order from a file that is never
// set back, so each is above the one before it; a number that is not was given twice (or the
// file was set back), and is counted the same way. Numbers of different runs are not compared:
// stations sharing one file give numbers that interleave, and telling a number given in two
// runs would take room for every number.
struct SerialNumbers {
    static constexpr std::size_t kListed = 20;

    std::int64_t taken = 0;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    std::int64_t spent = 0;
    std::vector<std::int64_t> spent_listed;  // in the order read
    std::int64_t repeated = 0;               // not above an earlier number of the run
    std::vector<std::int64_t> repeated_listed;

    // A number of the run, in the order its part records were read; `in_order` when it is
    // checked against the ones before it (not for runs counted together).
    void add(std::int64_t number, bool spent, bool in_order);
    // Another run's, for the figures of all runs.
    void add(const SerialNumbers& other);
};

struct RunFigures {
    std::string key;         // the run id; for a log without them "LOG:LINE" of its first record
    std::string first_line;  // "LOG:LINE" of its first record read
    bool started = false;    // its first record was read
    std::string time;        // when it started
    std::string job;
    std::string port;
    std::string programmer;
    std::vector<ImageFile> files;
    std::string image;   // the files' SHA-256, joined with "+" when there are more
    bool ended = false;  // its last record was read
    std::optional<int> status;
    std::optional<double> seconds;
    VerdictCounts parts;
    std::array<VerdictCounts, kMaxSocket> sockets{};
    // The device codes of its parts, in the order first met (kKeptDevices of them at most).
    std::vector<std::string> devices;
    std::int64_t sets = 0;  // set records
    std::int64_t sets_not_passed = 0;
    SetTimes set_times;
    RunGrid grid;
    std::optional<GridRow> open_row;  // the set whose parts are being read
    SerialNumbers serials;
    // Of the runs beyond kRunsShown, counted together: their first records read, and the key
    // of the last of them, whose port and image the run's fields hold.
    std::int64_t starts = 0;
    std::string last_started;
};

struct FailureCount {
    Verdict verdict = Verdict::Failed;  // failed or unfinished
    std::string step;
    std::string reason;
    std::int64_t parts = 0;
};

// The device codes a run keeps: a run selects one device, a few more are already odd.
constexpr std::size_t kKeptDevices = 8;

struct ShiftFigures {
    static constexpr std::size_t kFailureKinds = 200;
    static constexpr std::size_t kRunsShown = 10000;

    int logs = 0;
    std::int64_t lines = 0;
    std::int64_t not_records = 0;            // lines skipped
    std::vector<RunFigures> runs;            // in the order their first record was read
    std::optional<RunFigures> further_runs;  // those beyond kRunsShown, together
    VerdictCounts parts;
    std::array<VerdictCounts, kMaxSocket> sockets{};
    std::int64_t sets = 0;
    std::int64_t sets_not_passed = 0;
    SetTimes set_times;
    SerialNumbers serials;
    std::vector<FailureCount> failures;  // by parts, most first (once finished)
    std::int64_t failures_left_out = 0;  // parts of kinds beyond kFailureKinds
    // The steps and reasons the grids' cells name (GridRow::failures), in the order first
    // met; the first is the one without texts. At most kCellFailures of them.
    static constexpr std::size_t kCellFailures = 4096;
    std::vector<CellFailure> cell_failures{CellFailure{}};
};

// The row of a part for the CSV: views into the tally, good until its next line.
struct PartRow {
    std::string_view run;
    std::string_view port;
    std::int64_t set = 0;
    int socket = 0;
    std::string_view device;
    Verdict verdict = Verdict::Passed;
    std::string_view step;  // the failing step, or the one never got to
    std::string_view reason;
    std::string_view sha256;  // of the run's image: the files' joined with "+"
    std::optional<double> seconds;
    std::optional<std::int64_t> serial;
};

// What one line was.
struct LineTaken {
    enum class What { Record, Part, Ignored, NotARecord };
    What what = What::Ignored;
    std::string_view fault;         // NotARecord: why, in a few words
    const PartRow* part = nullptr;  // Part: its row
};

class ShiftTally {
public:
    // The lines that follow are those of the log `name` (as the command line named it),
    // counted from 1.
    void beginLog(std::string name);
    // Takes the next line of the log, without its line end; `too_long` when it was cut at
    // LineSplitter's limit.
    LineTaken takeLine(std::string_view text, bool too_long = false);
    // The line number of the last line taken.
    std::int64_t lineNumber() const { return line_; }
    // The figures, once every line is taken.
    const ShiftFigures& finish();

private:
    // The run of a record, and its key in run_key_.
    RunFigures& runOf(const LogRecord& record);
    RunFigures& newRun(std::string key);
    void takePart(RunFigures& run, const LogRecord& record);
    void takeSet(RunFigures& run, const LogRecord& record);
    static void closeRow(RunFigures& run);

    ShiftFigures figures_;
    std::unordered_map<std::string, std::size_t> run_index_;  // key -> runs[]
    std::map<std::tuple<Verdict, std::string, std::string>, std::int64_t> failures_;
    // The index of each step and reason in figures_.cell_failures.
    std::map<std::pair<std::string, std::string>, std::uint16_t> cell_failure_index_;
    std::uint16_t cellFailure(std::string_view step, std::string_view reason);
    std::string log_;
    std::int64_t line_ = 0;
    std::optional<std::string> unnamed_run_;  // the log's run without a run id, by its start
    std::string run_key_;                     // of the record taken last
    LogRecord record_;
    std::string fault_;
    PartRow row_;
};

// The text of the report.
std::string shiftReportText(const ShiftFigures& figures);

// The CSV (RFC 4180: CR LF line ends, a field with a comma, a quote or a line end quoted and
// its quotes doubled): the header, and the row of one part.
std::string csvHeader();
std::string csvRow(const PartRow& part);
// The same row appended to `out` (the program's output, a row per part of a year's logs).
void appendCsvRow(std::string& out, const PartRow& part);

}  // namespace orbi
