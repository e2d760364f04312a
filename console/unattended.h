#pragma once
// Unattended runs of the console (orbi743 --run JOB): the job's answers at the keyboard, the
// screen as text lines, and the run's exit status from what every command came to; with
// --repeat, the production loop that runs the job again for each set of devices.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_loop.h"
#include "link/exchange.h"
#include "platform/clock.h"
#include "records/serial_number.h"
#include "results/run_parts.h"

namespace orbi {

class JobAnswers;
class LineRenderer;
class SerialStamping;
class UnattendedQuestions;
struct CommandTable;
struct JobFile;

// Exit statuses of a run (the usage error and the trace file's are main's). A signal ends
// it with 128 + n.
constexpr int kRunPassed = 0;       // every part passed
constexpr int kRunPartsFailed = 1;  // the run worked, and some parts failed
constexpr int kRunLineLost = 2;     // the port cannot be opened, or the line is lost
constexpr int kRunOutputLost = 4;   // standard output cannot be written (as the trace or log)
constexpr int kRunJobUnreadable = 5;
// The job could not run as written: a refused line, a file or transfer error, the part
// before "--- sets" failed, the format file missing, the job ended in a dialog, a set left
// parts unfinished.
constexpr int kRunJobBroken = 6;
constexpr int kRunUsageError = 2;  // the job does not fit the options given

constexpr int kSocketCount = 4;

// What a run's end says beyond its parts: the gravest state the run has reached, each
// including those before it.
enum class RunEnd {
    AsWritten,   // the parts' verdicts alone decide the status
    JobBroken,   // a failure that is no part's: the job did not run as written (status 6)
    JobStopped,  // and no further set may run: the serial-format file is missing or damaged,
                 // the job's serial field cannot be stamped, or a stamping left the
                 // programmer's RAM unsure
    LineLost,    // the line to the programmer is lost (status 2); no further set runs
};

// What the run has come to so far. `set` is the number of the set being run (1 for the
// first; a run without --repeat is set 1 as a whole): a result log reads it for each record.
// `parts` is the run's one tally.
struct RunRecord {
    int set = 0;
    RunParts parts;
    RunEnd end = RunEnd::AsWritten;
};

// Moves the run's end on to `to`, unless it has reached a graver one.
void reachEnd(RunRecord& record, RunEnd to);

// The run's exit status, from its record.
int runStatus(const RunRecord& record);

// The socket map of a set that has ended, and the run's parts so far:
//   set 3: 1 PASS  2 PASS  3 FAIL (BLANK CHECK)  4 PASS   run: 11 passed, 1 failed, 0 unfinished
// `colour`: PASS green, FAIL red, an unfinished part ("----") yellow.
std::string setMapText(const SetRecord& set, const PartCounts& run, bool colour);

// The summary of a run with --repeat, one line each: the sets, the parts, each socket.
std::vector<std::string> summaryLines(const RunParts& parts);

// Where the run's own output goes: the lines of the screen and the summary (standard
// output), what is said to the operator (standard error), and the next set's line.
class RunIo {
public:
    virtual ~RunIo() = default;
    virtual void printLine(std::string_view line) = 0;
    virtual void tell(std::string_view text) = 0;
    // A set of the production loop has ended: its verdict for the operator (standard error).
    virtual void setEnded(const SetRecord& set, const PartCounts& run) = 0;
    // The summary at the end of the loop (standard output, and standard error when
    // standard output is no terminal).
    virtual void summary(const std::vector<std::string>& lines) = 0;
    // Asks for the next set; false for "Q" or the end of the input.
    virtual bool nextSet() = 0;
    // Empty while the lines are written; otherwise why they cannot be (a closed pipe, a full
    // disk): the run ends when the command under way has ended.
    virtual const std::string& outputFailure() const = 0;
};

// Told of the run's course, for a record kept of it (the result log): start-up has ended
// (the programmer's configuration is read), and a set of the production loop begins.
class RunEvents {
public:
    virtual ~RunEvents() = default;
    virtual void startedUp(const ProgramState& s) = 0;
    // With --repeat: the commands from now on belong to set `set` (RunRecord::set).
    virtual void setBegins(int set) = 0;
    // A set has ended, its parts with their verdicts (without --repeat: the job's one set).
    virtual void setEnded(const SetRecord& set) = 0;
};

struct RunSettings {
    bool keep_going = false;
    bool repeat = false;
    bool bell = true;  // the terminal bell after a set with a bad part
    RunEvents* events = nullptr;
    std::optional<SerialField> serial;   // a serial number stamped into each part
    std::string serial_file;             // ... from this file of the next number
    SerialStamping* stamping = nullptr;  // the stamping of `serial` (made by the run's program)
    // The longest silence in a reply before the line counts as lost (a wait at the keyboard
    // has no such bound).
    Duration silence_limit = kRunSilenceLimit;
};

// True when a line of the job's repeated part names a device operation (a command on the
// sockets' devices: BLANK CHECK, PROGRAM, VERIFY, ...), the part that --serial stamps after.
bool repeatsDeviceOperation(const CommandTable& commands, const JobFile& job);

// The prompt of the production loop between sets.
constexpr const char* kNextSetPrompt =
    "next set: change the devices and press Enter; Q and Enter to stop";

// Runs the console over `s` (built with `questions` as its link's questions and `answers` on
// its keyboard, its screen drawn by `renderer`) and returns the run's exit status. A failure
// to open the serial line escapes as PlatformError, a termination signal as
// TerminationRequested (the parts of the set in progress unfinished, the set ended first).
int runJob(ProgramState& s, JobAnswers& answers, const UnattendedQuestions& questions,
           LineRenderer& renderer, RunIo& io, const RunSettings& settings, RunRecord& record);

}  // namespace orbi
