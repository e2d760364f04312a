#pragma once
// Unattended runs of the console (orbi743 --run JOB): the job's answers at the keyboard, the
// screen as text lines, and the run's exit status from what every command came to; with
// --repeat, the production loop that runs the job again for each set of devices.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/command_loop.h"
#include "records/serial_number.h"

namespace orbi {

class JobAnswers;
class LineRenderer;
class SerialStamping;
class UnattendedQuestions;
struct CommandTable;
struct JobFile;

// Exit statuses of a run (the usage error and the trace file's are main's).
constexpr int kRunPassed = 0;
constexpr int kRunFailed = 1;        // a command failed, or the job ended in one
constexpr int kRunLineLost = 2;      // the port cannot be opened, or the line is lost
constexpr int kRunUsageError = 2;    // the job does not fit the options given
constexpr int kRunJobUnreadable = 5;
// The job cannot run as written (its serial file cannot serve).
constexpr int kRunCannotRun = kRunJobUnreadable;

constexpr int kSocketCount = 4;

// What the run has come to so far. `set` is the number of the set being run (1 for the
// first; a run without --repeat has only set 1): a result log reads it for each record.
struct RunRecord {
    int set = 0;
    int sets_run = 0;
    int sets_failed = 0;
    std::array<int, kSocketCount> passed{};   // per socket: sets in which it passed
    std::array<int, kSocketCount> failed{};   // ... and in which it failed
    bool command_failed = false;              // in any set
    bool line_lost = false;
    bool format_unknown = false;              // the serial-format file is missing
    bool ended_in_command = false;            // the job ended in the middle of a command
    bool cannot_run = false;                  // the job cannot run as written (its serial field)
    bool serial_over = false;                 // a stamping left the programmer's RAM unsure
};

// Where the run's own output goes: the lines of the screen and the summary (standard
// output), what is said to the operator (standard error), and the next set's line.
class RunIo {
public:
    virtual ~RunIo() = default;
    virtual void printLine(std::string_view line) = 0;
    virtual void tell(std::string_view text) = 0;
    // Asks for the next set; false for "Q" or the end of the input.
    virtual bool nextSet() = 0;
};

// Told of the run's course, for a record kept of it (the result log): start-up has ended
// (the programmer's configuration is read), and a set of the production loop begins.
class RunEvents {
public:
    virtual ~RunEvents() = default;
    virtual void startedUp(const ProgramState& s) = 0;
    // With --repeat: the commands from now on belong to set `set` (RunRecord::set).
    virtual void setBegins(int set) = 0;
};

struct RunSettings {
    bool keep_going = false;
    bool repeat = false;
    RunEvents* events = nullptr;
    std::optional<SerialField> serial;   // a serial number stamped into each part
    std::string serial_file;             // ... from this file of the next number
    SerialStamping* stamping = nullptr;  // the stamping of `serial` (made by the run's program)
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
// TerminationRequested.
int runJob(ProgramState& s, JobAnswers& answers, const UnattendedQuestions& questions,
           LineRenderer& renderer, RunIo& io, const RunSettings& settings, RunRecord& record);

}  // namespace orbi
