#pragma once
// The main program: start-up, the command loop, and the steps of one command around its
// handler (parameters, dispatch, completion). Every failure ends, after its message, at the
// top of the loop.

#include <exception>
#include <functional>
#include <optional>
#include <string_view>

#include "console/command_end.h"
#include "platform/failure.h"
#include "records/command_outcome.h"

namespace orbi {

struct ProgramState;

// The QUIT command: the program ends at once; the screen keeps its contents.
struct QuitRequested {};

// Told of start-up and of each command line the loop takes (an unattended run keeps the
// results so). The loop ends when it answers false.
class CommandWatcher {
public:
    virtual ~CommandWatcher() = default;
    // After start-up: whether the loop is to begin.
    virtual bool startedUp(ProgramState& s) = 0;
    virtual void starting(ProgramState& s, std::string_view line) = 0;
    // What the line came to, as runGuardedLine returned it (QUIT: done).
    virtual bool finished(ProgramState& s, const LineOutcome& line) = 0;
};

// Start-up from the opening of the serial line to the first prompt, then the command loop
// until QUIT. The first opening of the line is outside the failure handler: its failure
// escapes as PlatformError.
void runProgram(ProgramState& s, CommandWatcher* watcher = nullptr);

// Start-up steps after the port is open: F1, serial-format file, start screens, link and
// configuration.
void startUp(ProgramState& s);

// The command loop; returns when QUIT is given (or the watcher ends it).
void runCommandLoop(ProgramState& s, CommandWatcher* watcher = nullptr);

// One accepted command line through parsing, parameters, handler and completion, and what it
// came to. Failures escape to the caller (the loop hands them to handleFailure). A device
// operation whose letter the programmer answered with a failure reply has Ran, every selected
// socket failed and the status shown its message.
LineOutcome runCommandLine(ProgramState& s, std::string_view line);

// runCommandLine inside the loop's guard: a failure or abandonment that escapes the command
// is handled as at the prompt (its message shown), and the line ends Abandoned with the
// message the abandonment carried or the failure handler returned. QUIT and termination pass
// through.
LineOutcome runGuardedLine(ProgramState& s, std::string_view line);

// Stores the typed values of the parsed command (s.params) in the parameter memory: the
// words of the slots typed, the file name of an F slot or of FILE DIRECTORY.
void storeParameters(ProgramState& s);
// How the parameter step ended: stopped before the letter (a check failed, or the programmer
// refused a line), the letter answered with a failure reply, or every line taken; and the
// message it reported (the check's, the refusal's status), if any.
enum class ParameterStep { Stopped, LetterFailed, Sent };
struct ParameterStepEnd {
    ParameterStep step = ParameterStep::Sent;
    ShownMessage shown;
};
// Stores the parameters of the parsed command and computes its RAM block (s.block) from
// them, then shows and sends them and the programmer letter. In a run whose policy wants
// other sockets selected (ProgramState::run_selection), a device operation first sends
// that selection. The handler runs only after Sent.
ParameterStepEnd prepareParameters(ProgramState& s);

// Runs the handler of s.params.command_index and returns what the command came to: the
// handler's outcome with the message it reported, else `before` (what the steps before the
// handler reported), as takeShownMessage takes it.
CommandOutcome dispatchCommand(ProgramState& s, ShownMessage before = {});

// "*** DONE ***" for a command done, or the programmer's error status, whose message the
// outcome then holds when it had none.
void finishCommand(ProgramState& s, CommandOutcome& outcome);

// The one failure handler: shows the message of a platform failure, or starts the port
// fallback or the connection check. A failure without a message gets the "ERROR" line; one
// of kind Other carries its words there. Returns the message shown (or, for a serial fault,
// what the connection check reported), if any.
ShownMessage handleFailure(ProgramState& s, const PlatformError& e);

// The "ERROR" line of a failure without a message: row 24, reverse video, the failure's
// code, the number of the site and an optional detail, cut to fit the row; the colours stay
// in reverse video. The line whole and the failure's `words` are kept for the command's
// record (Messages::error_line).
void showErrorLine(ProgramState& s, Failure kind, FailureSite site, std::string_view detail = {},
                   std::string_view words = {});

// Runs `step` with every failure and abandonment handled as the command loop handles them.
// Returns false when the step did not complete. QUIT and termination pass through.
bool runGuarded(ProgramState& s, const std::function<void()>& step);

}  // namespace orbi
