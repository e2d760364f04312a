/*
 * Tallies log lines into figures for each run and for the whole shift, then writes them as a text
 * report or CSV rows. A caller announces a log with beginLog, hands its lines to takeLine and
 * calls finish after the last log; the totals over all runs exist only from then on. takeLine
 * parses into record_, and runOf picks the run and sets run_key_, which takePart and takeSet rely
 * on. A part's CSV row is handed out at once and not stored. Limits on runs, rows, texts and
 * failure kinds keep the memory bounded however long the logs are.
 */
#include "report/shift_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace orbi {

namespace {

// A set longer than a day is counted as a day long among the set times: so they hold at
// most 864,001 tenths whatever a log says (a floor's sets, a few hundred).
constexpr double kLongestSet = 86400;
// What a run keeps of a record's texts (a port, a job, a failure's reason): a few hundred
// bytes, so a line of a megabyte costs no more. The CSV gives each part's texts whole.
constexpr std::size_t kKeptText = 256;
// Bounds the run's image key too, which joins the files' hashes with "+": at most 16 * 256 + 15 =
// 4111 bytes.
constexpr std::size_t kKeptFiles = 16;

// Two texts that differ only after byte 256 become equal here, and so count as one kind of
// failure.
std::string kept(std::string_view text) { return std::string(text.substr(0, kKeptText)); }

// These letters are read back by allPassed, the text grid and the picture, so a new one must be
// taught to all three. '.' also marks a socket without a part.
char cellOf(Verdict v) {
    switch (v) {
    case Verdict::Passed: return 'P';
    case Verdict::Failed: return 'F';
    case Verdict::Unfinished: return '-';
    }
    return '.';
}

// The shortest text that reads back as `v`: 12.5, 0.001, 61.
std::string number(double v) {
    // The shortest form of a double takes at most 24 characters, so the buffer suffices.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, v);
    return error == std::errc{} ? std::string(text, end) : std::string();
}

std::string tenths(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Gives "a.log:17". It tells where a run was first seen and is also the key of a run without an
// id.
std::string place(const std::string& log, std::int64_t line) {
    return log + ":" + std::to_string(line);
}

}  // namespace

void VerdictCounts::add(Verdict v) {
    switch (v) {
    case Verdict::Passed: ++passed; break;
    case Verdict::Failed: ++failed; break;
    case Verdict::Unfinished: ++unfinished; break;
    }
}

void VerdictCounts::add(const VerdictCounts& other) {
    passed += other.passed;
    failed += other.failed;
    unfinished += other.unfinished;
}

// Counts the time in a bucket of a tenth of a second, so memory depends on the distinct times and
// not on the sets: 12.34 s goes to bucket 123. Infinite and NaN times are dropped and negative
// ones count as 0. The day's limit applies to the bucket only; slowest_ keeps the time as logged.
void SetTimes::add(double seconds, std::int64_t set, std::string_view run) {
    if (!std::isfinite(seconds)) return;
    seconds = std::max(seconds, 0.0);
    ++tenths_[std::llround(std::min(seconds, kLongestSet) * 10)];
    // The first time is taken whatever it is, even 0. After that only a longer one replaces it, so
    // of equal times the earliest set is named. The increment stands left of the || and so happens
    // on every call that gets here.
    if (count_++ == 0 || seconds > slowest_) {
        slowest_ = seconds;
        slowest_set_ = set;
        slowest_run_ = run;
    }
}

// Merges another run's times into these. An empty `other` is left at once, as its slowest_ is no
// measured time. count_ is raised last because the test for the slowest needs its old value; on a
// tie the times already here keep their set and run.
void SetTimes::add(const SetTimes& other) {
    if (other.count_ == 0) return;
    for (const auto& [tenth, sets] : other.tenths_) tenths_[tenth] += sets;
    if (count_ == 0 || other.slowest_ > slowest_) {
        slowest_ = other.slowest_;
        slowest_set_ = other.slowest_set_;
        slowest_run_ = other.slowest_run_;
    }
    count_ += other.count_;
}

std::optional<double> SetTimes::median() const {
    if (count_ == 0) return std::nullopt;
    // The middle set, or the mean of the two middle ones, counted from 0.
    const std::int64_t low = (count_ - 1) / 2;
    // With 5 sets both positions are 2; with 4 they are 1 and 2.
    const std::int64_t high = count_ / 2;
    std::optional<std::int64_t> low_tenth;
    std::int64_t seen = 0;
    // Needs the buckets in ascending order. With two sets in bucket 50 and two in 60, low is 1 and
    // high is 2: after the first bucket seen is 2, which fixes low_tenth at 50 but does not pass
    // high; after the second it is 4, and (50 + 60) / 20 gives 5.5 s. The 20 is 2 for the mean
    // times 10 for the tenths.
    for (const auto& [tenth, sets] : tenths_) {
        seen += sets;
        if (!low_tenth && seen > low) low_tenth = tenth;
        if (seen > high) return static_cast<double>(*low_tenth + tenth) / 20.0;
    }
    return std::nullopt;
}

// Takes one serial number. `in_order` is false where numbers of several runs interleave, since a
// lower number then means nothing.
void SerialNumbers::add(std::int64_t number, bool was_spent, bool in_order) {
    // Catches any number that does not rise, not just an exact repeat: after 1005 and 1007, a 1006
    // counts too. The test must come before highest is updated, or each number would be compared
    // with itself.
    if (in_order && taken > 0 && number <= highest) {
        ++repeated;
        if (repeated_listed.size() < kListed) repeated_listed.push_back(number);
    }
    if (was_spent) {
        ++spent;
        if (spent_listed.size() < kListed) spent_listed.push_back(number);
    }
    // The first number sets both bounds, which taken == 0 detects; so taken is raised last.
    lowest = taken == 0 ? number : std::min(lowest, number);
    highest = taken == 0 ? number : std::max(highest, number);
    ++taken;
}

// Joins the totals of two runs without comparing their numbers: `repeated` stays a count of what
// was found within a run. An empty `other` must not reach the bounds, as its lowest and highest
// come from no number.
void SerialNumbers::add(const SerialNumbers& other) {
    if (other.taken == 0) return;
    lowest = taken == 0 ? other.lowest : std::min(lowest, other.lowest);
    highest = taken == 0 ? other.highest : std::max(highest, other.highest);
    taken += other.taken;
    spent += other.spent;
    repeated += other.repeated;
    // Fills both lists up to kListed. The counts above go on past that, and the text shows the
    // difference as "and 3 more".
    for (const auto& [from, into] : {std::pair{&other.spent_listed, &spent_listed},
                                     std::pair{&other.repeated_listed, &repeated_listed}})
        for (const std::int64_t n : *from) {
            if (into->size() == kListed) break;
            into->push_back(n);
        }
}

// A socket without a part does not count against the set: "P.P" has all passed.
bool GridRow::allPassed() const {
    return std::none_of(cells.begin(), cells.end(), [](char c) { return c == 'F' || c == '-'; });
}

// Line numbers start again with each log. Forgetting unnamed_run_ keeps records without an id from
// joining a run of the log before, while a run with an id goes on across logs, since run_index_
// stays.
void ShiftTally::beginLog(std::string name) {
    log_ = std::move(name);
    line_ = 0;
    unnamed_run_.reset();
    ++figures_.logs;
}

// Adds a run to the list and the index. The index is written first, while size() is still the
// position the run is about to get; it holds positions, which stay right as the list grows.
RunFigures& ShiftTally::newRun(std::string key) {
    run_index_.emplace(key, figures_.runs.size());
    RunFigures& run = figures_.runs.emplace_back();
    run.key = std::move(key);
    run.first_line = place(log_, line_);
    return run;
}

// A record with a run id belongs to the run of that id, wherever it stands; one without
// (a log of a version before run ids) to the run its log began last, keyed by the log and
// the line of its first record.
RunFigures& ShiftTally::runOf(const LogRecord& record) {
    if (!record.run_id.empty()) {
        run_key_ = record.run_id;
    } else {
        // A start record without an id opens a new run each time. Another record does so only when
        // its log has no such run yet, as when the log begins in the middle of one.
        if (record.kind == RecordKind::RunStart || !unnamed_run_) unnamed_run_ = place(log_, line_);
        run_key_ = *unnamed_run_;
    }
    const auto found = run_index_.find(run_key_);
    if (found != run_index_.end()) return figures_.runs[found->second];
    // The index was searched first, so a run already listed goes on collecting its records when
    // the list is full. Only a new run is then sent to the shared figures; it never enters the
    // index, but run_key_ still holds its own key for the CSV.
    if (figures_.runs.size() < ShiftFigures::kRunsShown) return newRun(run_key_);
    if (!figures_.further_runs) {
        figures_.further_runs.emplace();
        figures_.further_runs->key = "beyond the first " + std::to_string(ShiftFigures::kRunsShown);
        figures_.further_runs->first_line = place(log_, line_);
    }
    return *figures_.further_runs;
}

// Counts and parses one line and books it to its run. For a part, the result points to row_, which
// the next part overwrites, so the caller must be done with it before handing in another line.
LineTaken ShiftTally::takeLine(std::string_view text, bool too_long) {
    ++line_;
    ++figures_.lines;
    LineTaken taken;
    if (too_long) {
        fault_ = "longer than any record";
    } else if (readLogRecord(text, record_, fault_)) {
        // Leaves before runOf, so a record of another kind counts as a line but cannot open a run.
        if (record_.kind == RecordKind::Other) return taken;
        taken.what = LineTaken::What::Record;
        RunFigures& run = runOf(record_);
        switch (record_.kind) {
        case RecordKind::RunStart:
            ++run.starts;
            run.last_started = run_key_;
            run.started = true;
            run.time = kept(record_.time);
            run.job = kept(record_.job);
            run.port = kept(record_.port);
            run.programmer = kept(record_.programmer);
            // A second start record for the same run replaces the first one's texts and files, so
            // the old files must go or both images would be joined.
            run.files.clear();
            run.image.clear();
            for (const ImageFile& f : record_.files) {
                if (run.files.size() == kKeptFiles) break;
                run.files.push_back({kept(f.file), kept(f.sha256)});
                // Two files with hashes ab12 and cd34 give "ab12+cd34", the value of the sha256
                // column in the CSV.
                run.image += (run.image.empty() ? "" : "+") + run.files.back().sha256;
            }
            break;
        case RecordKind::RunEnd:
            run.ended = true;
            run.status = record_.status;
            run.seconds = record_.seconds;
            // A set that was cut off has no record of its own to close its row, so the end of the
            // run does it.
            closeRow(run);
            break;
        case RecordKind::Part:
            takePart(run, record_);
            taken.what = LineTaken::What::Part;
            taken.part = &row_;
            break;
        case RecordKind::Set: takeSet(run, record_); break;
        case RecordKind::Other: break;
        }
        return taken;
    }
    // Reached by lines that are too long and by those the reader refuses. They count in `lines` as
    // well and leave the runs untouched.
    ++figures_.not_records;
    taken.what = LineTaken::What::NotARecord;
    taken.fault = fault_;
    return taken;
}

// Counts a part for its run and socket, enters it in the open row of the grid and fills row_ for
// the CSV. runOf must have run for the same record, since run_key_ is read here. Sockets are
// numbered from 1 in the log and from 0 in the arrays.
void ShiftTally::takePart(RunFigures& run, const LogRecord& r) {
    run.parts.add(r.verdict);
    run.sockets[static_cast<std::size_t>(r.socket - 1)].add(r.verdict);
    if (r.verdict != Verdict::Passed) {
        // Kinds are counted over all runs. When the table is full, known kinds still count up;
        // parts of new kinds go to failures_left_out, which therefore counts parts and not kinds.
        const auto kind = std::make_tuple(r.verdict, kept(r.failed_step), kept(r.reason));
        const auto found = failures_.find(kind);
        if (found != failures_.end()) ++found->second;
        else if (failures_.size() < ShiftFigures::kFailureKinds) failures_.emplace(kind, 1);
        else ++figures_.failures_left_out;
    }
    // A part of another set shows that the open one is over, even if its set record never came.
    if (run.open_row && run.open_row->set != r.set) closeRow(run);
    if (!run.open_row) {
        run.open_row.emplace();
        run.open_row->set = r.set;
        run.open_row->cells.fill('.');
    }
    const auto socket = static_cast<std::size_t>(r.socket - 1);
    // A second part record for the same socket and set overwrites the cell, though the counts
    // above include both.
    run.open_row->cells[socket] = cellOf(r.verdict);
    if (r.verdict != Verdict::Passed) {
        run.open_row->failures[socket] = cellFailure(r.failed_step, r.reason);
    }
    if (!r.device.empty() && run.devices.size() < kKeptDevices &&
        std::find(run.devices.begin(), run.devices.end(), r.device) == run.devices.end())
        run.devices.push_back(kept(r.device));
    // The highest socket seen, not how many were used: a run with parts in socket 3 alone gets
    // three columns.
    run.grid.sockets = std::max(run.grid.sockets, r.socket);
    // Of the runs counted together only the last started is known by its port and image; their
    // numbers interleave, so they are not checked against each other.
    const bool together = figures_.further_runs && &run == &*figures_.further_runs;
    if (r.serial) run.serials.add(*r.serial, r.serial_spent, !together);
    // Among the runs counted together, port and image are those of the last start record. A part
    // of another run gets empty fields instead of values that belong to a different run.
    const bool known = !together || run.last_started == run_key_;
    row_ = PartRow{run_key_,
                   known ? run.port : std::string_view(),
                   r.set,
                   r.socket,
                   r.device,
                   r.verdict,
                   r.failed_step,
                   r.reason,
                   known ? run.image : std::string_view(),
                   r.seconds,
                   r.serial};
}

// Expects a set's record after those of its parts. It closes the row only when the numbers match;
// a set without part records is counted but gets no row.
void ShiftTally::takeSet(RunFigures& run, const LogRecord& r) {
    ++run.sets;
    if (r.verdict != Verdict::Passed) ++run.sets_not_passed;
    if (r.seconds) run.set_times.add(*r.seconds, r.set, run_key_);
    if (run.open_row && run.open_row->set == r.set) closeRow(run);
}

// Stores each pair of step and reason once and gives back its position, so a grid cell costs two
// bytes and not two texts. A part with neither text gets 0, and so does a new pair once the table
// is full.
std::uint16_t ShiftTally::cellFailure(std::string_view step, std::string_view reason) {
    if (step.empty() && reason.empty()) return 0;
    std::pair<std::string, std::string> texts{kept(step), kept(reason)};
    const auto found = cell_failure_index_.find(texts);
    if (found != cell_failure_index_.end()) return found->second;
    std::vector<CellFailure>& kinds = figures_.cell_failures;
    if (kinds.size() >= ShiftFigures::kCellFailures) return 0;
    // The index has 16 bits, so kCellFailures may be at most 65536.
    const auto index = static_cast<std::uint16_t>(kinds.size());
    kinds.push_back({texts.first, texts.second});
    cell_failure_index_.emplace(std::move(texts), index);
    return index;
}

// Moves the open row into the grid or counts it as left out. Without an open row it does nothing,
// so callers need not check.
void ShiftTally::closeRow(RunFigures& run) {
    if (!run.open_row) return;
    RunGrid& grid = run.grid;
    const bool passed = run.open_row->allPassed();
    // Up to kFirstSets, rows enter whatever their verdicts; after that only sets with a part that
    // did not pass, up to kMoreSets. Were the limits 3 and 2, sets 1 to 3 would enter, a passed
    // set 4 would only be counted, and a failed set 5 would enter, as `later` is still 0.
    const std::size_t later =
        grid.rows.size() > RunGrid::kFirstSets ? grid.rows.size() - RunGrid::kFirstSets : 0;
    if (grid.rows.size() < RunGrid::kFirstSets || (!passed && later < RunGrid::kMoreSets))
        grid.rows.push_back(*run.open_row);
    else ++(passed ? grid.passed_left_out : grid.not_passed_left_out);
    run.open_row.reset();
}

// Closes the open rows and sums the runs into the totals. The totals are cleared first, so a
// second call does not count the runs twice. It belongs after the last line: a set still open is
// closed here, and later parts of it would begin another row.
const ShiftFigures& ShiftTally::finish() {
    ShiftFigures& f = figures_;
    f.parts = {};
    f.sockets = {};
    f.sets = f.sets_not_passed = 0;
    f.set_times = {};
    f.serials = {};
    // The pointers hold because no run is added while they are in use. The runs counted together
    // come last, so on equal slowest times a listed run is named.
    std::vector<RunFigures*> all;
    for (RunFigures& run : f.runs) all.push_back(&run);
    if (f.further_runs) all.push_back(&*f.further_runs);
    for (RunFigures* each : all) {
        RunFigures& run = *each;
        closeRow(run);
        f.parts.add(run.parts);
        for (std::size_t s = 0; s < run.sockets.size(); ++s) f.sockets[s].add(run.sockets[s]);
        f.sets += run.sets;
        f.sets_not_passed += run.sets_not_passed;
        f.set_times.add(run.set_times);
        f.serials.add(run.serials);
    }
    f.failures.clear();
    for (const auto& [kind, parts] : failures_)
        f.failures.push_back({std::get<0>(kind), std::get<1>(kind), std::get<2>(kind), parts});
    // Most frequent first; a stable sort leaves kinds with equal counts in the order of failures_,
    // so the same logs give the same report.
    std::stable_sort(f.failures.begin(), f.failures.end(),
                     [](const FailureCount& a, const FailureCount& b) {
                         return a.parts > b.parts;
                     });
    return f;
}

// --- the text -------------------------------------------------------------------------------

namespace {

std::string partsLine(const VerdictCounts& c) {
    return std::to_string(c.total()) + " parts: " + std::to_string(c.passed) + " passed, " +
           std::to_string(c.failed) + " failed, " + std::to_string(c.unfinished) + " unfinished";
}

// The parts and sets of a run, of the runs counted together, or of all runs.
std::string totalsLine(const VerdictCounts& parts, std::int64_t sets, std::int64_t not_passed) {
    return partsLine(parts) + "; " + std::to_string(sets) + " sets, " + std::to_string(not_passed) +
           " not passed\n";
}

// The yield of a socket: the parts that passed of those it finished (an unfinished part says
// nothing of the socket).
std::string yieldOf(const VerdictCounts& c) {
    const std::int64_t finished = c.passed + c.failed;
    // Avoids dividing by zero. With 7 passed, 1 failed and 2 unfinished the yield is 7 of 8,
    // 87.5%.
    if (finished == 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  100.0 * static_cast<double>(c.passed) / static_cast<double>(finished));
    return text;
}

// The values go to snprintf as they are, so they must match the format exactly: hence the casts to
// long long and the c_str() at the calls.
void appendf(std::string& out, const char* format, auto... values) {
    char text[512];
    const int n = std::snprintf(text, sizeof text, format, values...);
    // snprintf returns the length the whole text would have had, which may exceed the buffer. The
    // limit of 511 keeps append within what was really written.
    if (n > 0) out.append(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
}

// The heading waits for the first socket with a part, so a run without parts prints no empty
// table. The widths in the row's format match the heading's columns; change them together.
void appendSockets(std::string& out, const std::array<VerdictCounts, kMaxSocket>& sockets) {
    bool any = false;
    for (std::size_t s = 0; s < sockets.size(); ++s) {
        const VerdictCounts& c = sockets[s];
        if (c.total() == 0) continue;
        if (!any) out += "  socket   passed   failed  unfinished   yield\n";
        any = true;
        appendf(out, "  %6zu %8lld %8lld %11lld  %6s\n", s + 1, static_cast<long long>(c.passed),
                static_cast<long long>(c.failed), static_cast<long long>(c.unfinished),
                yieldOf(c).c_str());
    }
}

// `name_run` is for the totals over all runs, where a set number alone does not tell which run it
// belongs to.
void appendSetTimes(std::string& out, const SetTimes& times, bool name_run) {
    const std::optional<double> median = times.median();
    if (!median) return;
    out += "  time per set: median " + tenths(*median) + " s, slowest " + tenths(times.slowest()) +
           " s (set " + std::to_string(times.slowestSet()) +
           (name_run ? " of run " + times.slowestRun() : std::string()) + ")\n";
}

// "1005, 1007 and 3 more": the numbers kept of `count`.
std::string numberList(const std::vector<std::int64_t>& listed, std::int64_t count) {
    std::string out;
    for (const std::int64_t n : listed) out += (out.empty() ? "" : ", ") + std::to_string(n);
    const auto more = count - static_cast<std::int64_t>(listed.size());
    if (more > 0) out += " and " + std::to_string(more) + " more";
    return out;
}

// `where` completes the sentence about numbers that did not rise: "the run" for one run, "their
// run" for the totals, as numbers are compared only within a run. The range gives just the bounds;
// 1005-1010 may well have 4 taken.
void appendSerials(std::string& out, const SerialNumbers& s, const char* where) {
    if (s.taken == 0) return;
    out += "  serial numbers " + std::to_string(s.lowest) + "-" + std::to_string(s.highest) + ": " +
           std::to_string(s.taken) + " taken, " +
           (s.spent == 0
                ? std::string("none spent")
                : std::to_string(s.spent) + " spent: " + numberList(s.spent_listed, s.spent)) +
           "\n";
    if (s.repeated > 0)
        out +=
            "  " + std::to_string(s.repeated) +
            (s.repeated == 1 ? " serial number" : " serial numbers") +
            " not above an earlier number of " + where +
            " (given twice, or the file set back): " + numberList(s.repeated_listed, s.repeated) +
            "\n";
}

void appendFailures(std::string& out, const ShiftFigures& f) {
    if (f.failures.empty() && f.failures_left_out == 0) return;
    // The step column is as wide as its longest step, at least 4. The width reaches the format
    // through the * in %-*s, which takes an int.
    std::size_t width = 4;
    for (const FailureCount& c : f.failures) width = std::max(width, c.step.size());
    out += "  parts not passed, by step and reason:\n";
    for (const FailureCount& c : f.failures) {
        const std::string step = c.step.empty() ? "-" : c.step;
        appendf(out, "  %8lld  %-10s  %-*s  %s\n", static_cast<long long>(c.parts),
                verdictName(c.verdict), static_cast<int>(width), step.c_str(),
                c.reason.empty() ? "-" : c.reason.c_str());
    }
    if (f.failures_left_out > 0)
        appendf(out, "  %8lld  of other steps and reasons\n",
                static_cast<long long>(f.failures_left_out));
}

void appendGrid(std::string& out, const RunFigures& run) {
    const RunGrid& grid = run.grid;
    if (grid.rows.empty()) return;
    out += "  sets by socket (P passed, F failed, - unfinished, . no part):\n";
    // This label and the set number in the rows below both take ten characters, and a socket's
    // digit takes two with its space, as a cell does. Sockets above 9 would break the alignment.
    out += "      set ";
    for (int s = 1; s <= grid.sockets; ++s) appendf(out, " %d", s);
    out += "\n";
    for (const GridRow& row : grid.rows) {
        appendf(out, "  %7lld ", static_cast<long long>(row.set));
        for (int s = 0; s < grid.sockets; ++s) {
            out += ' ';
            out += row.cells[static_cast<std::size_t>(s)];
        }
        out += "\n";
    }
    const std::int64_t left_out = grid.passed_left_out + grid.not_passed_left_out;
    if (left_out > 0) {
        appendf(out, "  (%lld later sets not shown: %lld with every part passed, %lld not)\n",
                static_cast<long long>(left_out), static_cast<long long>(grid.passed_left_out),
                static_cast<long long>(grid.not_passed_left_out));
    }
}

// Prints one run's section. Start and end records are optional: a run may be known by its parts
// alone, and the text then says which record is absent.
void appendRun(std::string& out, const RunFigures& run) {
    out += "\nrun " + run.key + " (from " + run.first_line + ")\n";
    if (run.started) {
        out += "  started " + (run.time.empty() ? std::string("-") : run.time) + ", port " +
               (run.port.empty() ? std::string("-") : run.port) + ", job " +
               (run.job.empty() ? std::string("-") : run.job);
        if (!run.programmer.empty()) out += ", programmer " + run.programmer;
        out += "\n";
        for (const ImageFile& file : run.files)
            out += "  image " + file.file + " sha256 " + file.sha256 + "\n";
    } else {
        out += "  no start record\n";
    }
    if (run.ended) {
        out += "  ended";
        if (run.status) out += " with status " + std::to_string(*run.status);
        if (run.seconds) out += " after " + tenths(*run.seconds) + " s";
        out += "\n";
    } else {
        out += "  no end record (the run was cut off, or is still running)\n";
    }
    out += "  " + totalsLine(run.parts, run.sets, run.sets_not_passed);
    appendSockets(out, run.sockets);
    appendSetTimes(out, run.set_times, false);
    appendSerials(out, run.serials, "the run");
    appendGrid(out, run);
}

}  // namespace

// Needs the figures as finish returns them, since the totals and the failure list are filled
// there. The runs counted together get a line of totals and no grid, as their sets come from
// different runs.
std::string shiftReportText(const ShiftFigures& f) {
    std::string out;
    out += "shift report: " + std::to_string(f.logs) + (f.logs == 1 ? " log, " : " logs, ") +
           std::to_string(f.lines) + " lines, " + std::to_string(f.runs.size()) +
           (f.runs.size() == 1 ? " run" : " runs") + (f.further_runs ? " and more" : "");
    if (f.not_records > 0)
        out += "; " + std::to_string(f.not_records) +
               (f.not_records == 1 ? " line was no record" : " lines were no records");
    out += "\n\nall runs: " + totalsLine(f.parts, f.sets, f.sets_not_passed);
    appendSockets(out, f.sockets);
    appendSetTimes(out, f.set_times, true);
    appendSerials(out, f.serials, "their run");
    appendFailures(out, f);
    for (const RunFigures& run : f.runs) appendRun(out, run);
    if (f.further_runs) {
        const RunFigures& together = *f.further_runs;
        out += "\nthe runs beyond the first " + std::to_string(ShiftFigures::kRunsShown) +
               ", counted together (" + std::to_string(together.starts) +
               " of them started in the logs):\n";
        out += "  " + totalsLine(together.parts, together.sets, together.sets_not_passed);
    }
    return out;
}

namespace {

// A field as RFC 4180 has it: quoted when it holds a comma, a quote or a line end.
void appendField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    // A quote inside the field is doubled: 5" reel becomes "5"" reel".
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

// The names must stay in the order in which appendCsvRow writes the fields.
std::string csvHeader() {
    return "run,port,set,socket,device,verdict,step,reason,sha256,seconds,serial\r\n";
}

// Appends to the caller's text, so one buffer can serve many rows.
void appendCsvRow(std::string& out, const PartRow& p) {
    char number_text[24];
    // The view returned points into number_text, which the next call overwrites, so a number must
    // be appended before another is made. The longest 64-bit integer takes 20 characters with its
    // sign.
    const auto integer = [&number_text](std::int64_t v) {
        const auto [end, error] = std::to_chars(number_text, number_text + sizeof number_text, v);
        return std::string_view(number_text, error == std::errc{} ? end - number_text : 0);
    };
    const auto field = [&out](std::string_view text) {
        appendField(out, text);
        out += ',';
    };
    field(p.run);
    field(p.port);
    field(integer(p.set));
    field(integer(p.socket));
    field(p.device);
    field(verdictName(p.verdict));
    field(p.step);
    field(p.reason);
    field(p.sha256);
    // A part without a time gets an empty field, which keeps it apart from a logged time of 0.
    field(p.seconds ? number(*p.seconds) : std::string());
    // The last column does not go through `field`, which would add a comma and with it a twelfth
    // column.
    if (p.serial) out += integer(*p.serial);
    out += "\r\n";
}

std::string csvRow(const PartRow& p) {
    std::string out;
    appendCsvRow(out, p);
    return out;
}

}  // namespace orbi
