// Start-up and the command loop of orbi743.

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "records/abandon.h"
#include "console/command_end.h"
#include "console/command_loop.h"
#include "ui/field_input.h"
#include "console/program_state.h"
#include "ui/screens.h"
#include "link/configuration.h"
#include "link/connection.h"
#include "link/device_operations.h"
#include "link/exchange.h"
#include "platform/job_keys.h"
#include "settings/serial_format.h"
#include "transfer/ram_editing.h"

namespace orbi {

namespace {

constexpr int kCommandLineLength = 50;

// The link-down notice where the regular dialogue cannot run (a failure during recovery).
void noticeLinkDown(ProgramState& s) {
    try {
        reportLinkDown(s.exchange);
    } catch (const CommandAbandoned&) {
    }
}

// What a step that fails was doing, and so how far its failure is handled.
enum class Depth {
    Command,   // a command (or start-up): its failure is handled in full
    Recovery,  // the recovery of a failure (the failure handler or the no-connection
               // dialogue), which is not handled again: a serial failure there ends in the
               // link-down notice, any other in its message
    LastWord,  // the message of such a failure, after which nothing more is tried
};

// How an attempted step ended: whether it ran to its end, and for one that did not, the
// message its way out reported (what the abandonment carried, or what the recovery from its
// failure returned), if any.
struct Attempted {
    bool ran = false;
    ShownMessage shown;
};

// Handles what escaped a step at `depth`; the message the handling reported, if any.
ShownMessage recover(ProgramState& s, std::exception_ptr failure, Depth depth);

// Runs `step`; what escapes it is recovered from at `depth`. QUIT and termination pass.
Attempted attempt(ProgramState& s, const std::function<void()>& step, Depth depth) {
    try {
        step();
        return {true, {}};
    } catch (const CommandAbandoned& abandoned) {
        if (abandoned.run_limit_passed) s.silence_limit_passed = true;
        return {false, abandoned.shown};
    } catch (const QuitRequested&) {
        throw;
    } catch (const TerminationRequested&) {
        throw;
    } catch (const std::exception&) {
        return {false, recover(s, std::current_exception(), depth)};
    }
}

// Runs a recovery `step` that returns its message: that message when it ran to its end,
// else what its own way out reported.
ShownMessage attemptRecovery(ProgramState& s, const std::function<ShownMessage()>& step,
                             Depth depth) {
    ShownMessage shown;
    const Attempted attempted = attempt(
        s, [&] { shown = step(); }, depth);
    return attempted.ran ? shown : attempted.shown;
}

ShownMessage recover(ProgramState& s, std::exception_ptr failure, Depth depth) {
    try {
        std::rethrow_exception(failure);
    } catch (const ReplyTimedOut& timed_out) {
        if (timed_out.bound == SilenceBound::RunLimit) s.silence_limit_passed = true;
        if (depth == Depth::Command)
            return attemptRecovery(
                s, [&] { return offerBaudChange(s.exchange); }, Depth::Recovery);
        noticeLinkDown(s);
    } catch (const PlatformError& e) {
        if (depth == Depth::Command)
            return attemptRecovery(
                s, [&] { return handleFailure(s, e); }, Depth::Recovery);
        if (isLineOrPortFault(serialFaultOf(e.kind))) {
            noticeLinkDown(s);
        } else if (depth == Depth::Recovery) {
            const PlatformError plain(e.kind, e.what());
            return attemptRecovery(
                s, [&] { return handleFailure(s, plain); }, Depth::LastWord);
        }
    } catch (const std::bad_alloc&) {
        if (depth != Depth::LastWord) {
            const PlatformError memory(Failure::OutOfMemory, "out of memory");
            return attemptRecovery(
                s, [&] { return handleFailure(s, memory); }, Depth::LastWord);
        }
    } catch (const std::exception& e) {
        showErrorLine(s, Failure::Internal, FailureSite::Unknown, e.what());
    }
    return {};
}

// Tells, once in the run, of each installed sample file a command read because the working
// folder has none of that name: a line of its own below what the command showed.
void tellInstalledSamplesRead(ProgramState& s) {
    for (const std::string& line : untoldSampleNotices(s.samples)) {
        s.screen.normalColours();
        if (s.screen.column() > 1) s.screen.endLine();
        s.screen.write(line);
        s.screen.endLine();
    }
}

// Reads lines at the "*" prompt until one has characters; empty fields and Esc prompt again
// on the next row.
std::string readCommandLine(ProgramState& s) {
    for (;;) {
        s.screen.write("*");
        FieldResult f = readField(s.screen, s.keyboard, kCommandLineLength, false);
        if (f.length == 0) {
            s.screen.endLine();
            continue;
        }
        return f.text.substr(0, static_cast<std::size_t>(f.length));
    }
}

// The outcome of a line that is done without a handler's (an empty line, a syntax query, QUIT).
CommandOutcome done() {
    CommandOutcome o;
    o.done = true;
    return o;
}

// The outcome of a command that the end of the job or a termination signal cut short.
CommandOutcome cutShort(std::string why) {
    CommandOutcome o;
    o.message_text = std::move(why);
    return o;
}

// A job line longer than the field it answers (a run's): refused whole, as a line too long.
ShownMessage refuseJobLine(ProgramState& s) {
    s.screen.normalColours();
    if (s.screen.column() != 1) s.screen.endLine();
    return reportError(s.messages, s.screen, msg::kParameterTooLong);
}

}  // namespace

bool runGuarded(ProgramState& s, const std::function<void()>& step) {
    return attempt(s, step, Depth::Command).ran;
}

void startUp(ProgramState& s) {
    // A serial-format file that cannot be read or written leaves the format in force as it
    // is (that of the defaults screen, unless the operator's answer was taken); its failure
    // is handled below the start screens, which would clear it away, and start-up goes on.
    std::exception_ptr format_failure;
    try {
        loadSerialFormat({s.files, s.screen, s.keyboard, s.link.settings, s.setup, !s.unattended});
    } catch (const PlatformError&) {
        format_failure = std::current_exception();
    }
    showBanner(s.screen);
    showStartDefaults(s.screen, s.link.settings.format);
    if (format_failure) recover(s, format_failure, Depth::Command);
    establishLink(s.exchange);
    finishConfiguration(s.exchange);
}

void runProgram(ProgramState& s, CommandWatcher* watcher) {
    s.screen.normalColours();
    s.screen.clear();
    for (int n = 1; n <= 10; ++n) s.keyboard.setFunctionKeyText(n, "");
    s.keyboard.setFunctionKeyText(1, "H\r");
    openPort(s.exchange);
    attempt(
        s, [&] { startUp(s); }, Depth::Command);
    if (watcher && !watcher->startedUp(s)) return;
    runCommandLoop(s, watcher);
}

LineOutcome runCommandLine(ProgramState& s, std::string_view line) {
    s.transfer.reset();
    s.params = parseCommandLine(s, line);
    const int index = s.params.command_index;
    switch (s.params.kind) {
    case LineKind::Empty: s.screen.endLine(); return {LineEnd::Empty, index, done()};
    case LineKind::Refused:
        return {LineEnd::Refused, index, refusedWith(s.messages.table, s.params.refusal)};
    case LineKind::SyntaxQuery:
        showSyntax(s.screen, s.commands, index);
        s.screen.endLine();
        return {LineEnd::SyntaxQuery, index, done()};
    case LineKind::Directory:
    case LineKind::Command: break;
    }
    ParameterStepEnd step;
    if (s.commands.row(index).has(trait::kTransfersFile)) s.transfer.emplace();
    if (s.params.kind == LineKind::Command) {
        // What restoring the format reported stands as the command's message unless a later
        // step reports one.
        const ShownMessage restored = restoreFormatIfDue(s.exchange).shown;
        step = prepareParameters(s);
        step.shown = later(restored, step.shown);
    } else {
        storeParameters(s);
    }
    // The device address is never remembered: whatever the command typed has been sent.
    s.memory.dvc_init = "00000";
    if (step.step == ParameterStep::LetterFailed && s.commands.row(index).deviceOperation()) {
        // The programmer judged the devices bad: the status shown says why.
        CommandOutcome failed;
        failed.socket_results = failedSocketResults(s.config.selected_sockets);
        takeShownMessage(s.messages.table, step.shown, failed);
        return {LineEnd::Ran, index, failed};
    }
    if (step.step != ParameterStep::Sent)
        return {LineEnd::Stopped, index, failedWith(s.messages.table, step.shown)};
    CommandOutcome outcome = dispatchCommand(s, step.shown);
    tellInstalledSamplesRead(s);
    s.memory.last_command_index = index;
    s.memory.up_limit = s.config.default_length;
    s.memory.length = s.config.default_length;
    finishCommand(s, outcome);
    return {LineEnd::Ran, index, outcome};
}

LineOutcome runGuardedLine(ProgramState& s, std::string_view line) {
    LineOutcome ran;
    const Attempted attempted = attempt(
        s, [&] { ran = runCommandLine(s, line); }, Depth::Command);
    if (attempted.ran) return ran;
    tellInstalledSamplesRead(s);
    return {LineEnd::Abandoned, s.params.command_index,
            failedWith(s.messages.table, attempted.shown)};
}

void runCommandLoop(ProgramState& s, CommandWatcher* watcher) {
    for (;;) {
        s.messages.last_message_shown = 0;
        s.messages.error_line.clear();
        s.config.adapter_message_shown = false;
        std::string line;
        std::optional<JobLineTooLong> too_long;
        try {
            line = readCommandLine(s);
        } catch (const JobLineTooLong& refused) {
            too_long = refused;
            line = refused.line;
        }
        if (line.find_first_not_of(' ') == std::string::npos) {
            s.screen.endLine();
            continue;
        }
        const TimePoint started = s.clock.now();
        if (watcher) watcher->starting(s, line);
        LineOutcome ended;
        try {
            if (too_long) {
                ended = {LineEnd::Refused, s.params.command_index,
                         failedWith(s.messages.table, refuseJobLine(s))};
            } else {
                ended = runGuardedLine(s, line);
            }
        } catch (const QuitRequested&) {
            ended = {LineEnd::Quit, s.params.command_index, done()};
        } catch (const JobLineTooLong&) {
            // A job line that does not fit a dialog's field ends the command there.
            ended = {LineEnd::Abandoned, s.params.command_index,
                     failedWith(s.messages.table, refuseJobLine(s))};
        } catch (const JobEnded&) {
            // A job that ran out of answers inside the command's dialog, or a termination
            // signal: the command is recorded, failed, before the way out goes on.
            tellCommandEnded(s, line, cutShort("the job ended in the middle of a command"),
                             started);
            throw;
        } catch (const TerminationRequested& t) {
            const std::string why = "ended by signal " + std::to_string(t.signal_number);
            tellCommandEnded(s, line, cutShort(why), started);
            throw;
        }
        tellCommandEnded(s, line, ended.outcome, started);
        const bool go_on = !watcher || watcher->finished(s, ended);
        if (ended.end == LineEnd::Quit || !go_on) return;
    }
}

}  // namespace orbi
