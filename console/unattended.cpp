#include "console/unattended.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/job_files.h"
#include "console/parser.h"
#include "console/program_state.h"
#include "console/serial_stamping.h"
#include "platform/job_keys.h"
#include "platform/line_renderer.h"
#include "platform/failure.h"
#include "settings/serial_format.h"
#include "ui/unattended_questions.h"

namespace orbi {

namespace {

// Ends the run before the first set: the job cannot run as written.
struct CannotRun {
    std::string why;
};

std::string stepName(const CommandRow& row) { return std::string(row.trimmedName()); }

// True when a job line from `first` on names a device operation.
bool namesDeviceOperation(const CommandTable& commands, const std::vector<std::string>& lines,
                          std::size_t first) {
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end(),
                       [&](const std::string& line) {
                           const std::optional<JobCommand> c = jobCommandOf(line, commands);
                           return c && commands.row(c->index).deviceOperation();
                       });
}

// Follows the commands of a run: the parts of each set (RunRecord::parts), the sockets a
// set goes on with, and the failures that are no part's.
class RunWatcher : public CommandWatcher {
public:
    RunWatcher(const JobAnswers& answers, const UnattendedQuestions& questions,
               const RunSettings& settings, RunRecord& record, const RunIo& io)
        : answers_(answers), questions_(questions), settings_(settings), record_(record), io_(io) {}

    bool startedUp(ProgramState& s) override {
        if (settings_.events) settings_.events->startedUp(s);
        if (lineLost() || outputLost()) return false;
        // Without --repeat the whole job is the one set.
        if (!settings_.repeat) beginSet(s);
        return true;
    }

    void starting(ProgramState& s, std::string_view line) override {
        // The first command of the repeated part of each set begins the set.
        if (settings_.repeat && answers_.linesGiven() > answers_.setsFrom() &&
            !record_.parts.inSet()) {
            // Before the first set, with the image loaded: the field must be stampable.
            if (settings_.stamping && record_.set == 1) {
                if (auto why = settings_.stamping->check(s)) throw CannotRun{*why};
            }
            beginSet(s);
        }
        in_command_ = true;
        line_ = tidyCommandLine(line);
    }

    bool finished(ProgramState& s, const LineOutcome& line) override {
        const bool go_on = follow(s, line);
        if (!outputLost()) return go_on;
        // The run ends with the command: what is left of the set is not done.
        if (record_.parts.inSet() && !cut_short_) cut_short_ = unfinished::kCommandFailed;
        return false;
    }

    // The job ran out of answers; true when a command was left unfinished.
    bool jobEnded() {
        if (!in_command_) return false;
        in_command_ = false;
        failCommand(unfinished::kJobEnded, false);
        return true;
    }

    // The set in progress, if any, ends: its parts get their verdicts. `why` overrides the
    // reason noted (a signal).
    void endSet(ProgramState& s, RunIo& io, std::optional<std::string> why = std::nullopt) {
        if (!record_.parts.inSet()) return;
        if (why) cut_short_ = why;
        const SetRecord& set =
            record_.parts.endSet(cut_short_, s.config.current_device_code,
                                 operations_due_ ? s.config.selected_sockets : 0, s.clock.now());
        if (settings_.events) settings_.events->setEnded(set);
        if (settings_.repeat) io.setEnded(set, record_.parts.counts());
    }

    bool lineLost() {
        if (questions_.lineLost()) reachEnd(record_, RunEnd::LineLost);
        return record_.end == RunEnd::LineLost;
    }
    bool outputLost() const { return !io_.outputFailure().empty(); }
    // No set may follow: the line or the output is lost, the part that runs once failed, the
    // serial field cannot be stamped, or a stamping left the RAM unsure.
    bool runOver() {
        return lineLost() || outputLost() || once_part_failed_ || record_.end >= RunEnd::JobStopped;
    }
    bool oncePartFailed() const { return once_part_failed_; }

    // The repeated part has run to its end: every part that passed it gets its number (or
    // fails in the stamping).
    void stampParts(ProgramState& s) {
        if (!settings_.stamping || !record_.parts.hasParts() || cut_short_ || lineLost()) return;
        const int passed = record_.parts.survivors(s.config.selected_sockets);
        bool ram_unsure = false;
        for (const PartSerial& part : settings_.stamping->stampSet(s, passed, ram_unsure)) {
            std::optional<SerialGiven> given;
            if (part.number) given = SerialGiven{*part.number, part.bytes, part.spent()};
            record_.parts.serialStamped(part.socket, given, part.passed, kSerialStep,
                                        "--serial " + serialFieldText(*settings_.serial),
                                        part.failed_step, part.reason, s.clock.now());
        }
        // The RAM may hold a number: no further set may run on it.
        if (ram_unsure) reachEnd(record_, RunEnd::JobStopped);
    }

private:
    // What the command came to, for the parts and the run; whether the set goes on.
    bool follow(ProgramState& s, const LineOutcome& line) {
        in_command_ = false;
        const bool lost = lineLost();
        const int index = line.command_index;
        const CommandRow* row = index >= 0 ? &s.commands.row(index) : nullptr;
        const bool in_set = record_.parts.inSet();
        if (row && row->deviceOperation() && in_set && line.end != LineEnd::SyntaxQuery) {
            if (line.end == LineEnd::Ran && !line.outcome.socket_results.empty() && !lost)
                return judged(s, *row, line.outcome);
            record_.parts.operationNotRun(stepName(*row), line_, s.config.current_device_code,
                                          s.config.selected_sockets);
            return failCommand(lost ? unfinished::kLineLost : unfinished::kCommandFailed, lost);
        }
        const bool failed = lost || !commandPassed(line.outcome);
        if (!failed) {
            // The job chose other sockets: the set goes on with them, without those whose
            // parts have left it.
            if (row && row->has(trait::kSelectsSockets) && in_set)
                s.run_selection = s.config.selected_sockets & ~record_.parts.leftTheSet();
            return true;
        }
        if (!in_set && !lost) once_part_failed_ = true;
        const bool transfer = row && row->has(trait::kTransfersFile);
        return failCommand(lost       ? unfinished::kLineLost
                           : transfer ? unfinished::kTransferFailed
                                      : unfinished::kCommandFailed,
                           lost);
    }

    void beginSet(ProgramState& s) {
        record_.parts.beginSet(record_.set, s.clock.now());
        cut_short_.reset();
        // A set whose lines hold a device operation has parts even when it is cut short
        // before the first one runs.
        operations_due_ = namesDeviceOperation(s.commands, answers_.lines(),
                                               settings_.repeat ? answers_.setsFrom() : 0);
        // Each set begins with the sockets the first one began with.
        if (!set_selection_) set_selection_ = s.config.selected_sockets;
        s.run_selection = set_selection_;
        if (settings_.events && settings_.repeat) settings_.events->setBegins(record_.set);
    }

    // A device operation came to its sockets' results: those that failed leave the set,
    // the others it ran on go on (a part the job's own selection left out stays out until
    // the job selects it again); with no part left the set ends.
    bool judged(ProgramState& s, const CommandRow& row, const CommandOutcome& outcome) {
        RunParts& parts = record_.parts;
        const int selected = s.config.selected_sockets;
        parts.operationJudged(stepName(row), line_, s.config.current_device_code, selected,
                              outcome.socket_results, outcome.message_text, s.clock.now());
        const int survivors = parts.survivors(selected);
        s.run_selection = survivors & selected;
        return survivors != 0;
    }

    // A failure that is no part's: the job did not run as written (or the line is lost).
    // The parts still in the set are unfinished for `why`; the set ends unless --keep-going.
    bool failCommand(const char* why, bool lost) {
        if (!lost) reachEnd(record_, RunEnd::JobBroken);
        if (record_.parts.inSet() && !cut_short_) cut_short_ = why;
        return !lost && settings_.keep_going;
    }

    const JobAnswers& answers_;
    const UnattendedQuestions& questions_;
    const RunSettings& settings_;
    RunRecord& record_;
    const RunIo& io_;
    bool in_command_ = false;
    std::string line_;  // the command line in progress, tidied
    bool once_part_failed_ = false;
    std::optional<int> set_selection_;      // the sockets selected when set 1 began
    bool operations_due_ = false;           // the set's lines hold a device operation
    std::optional<std::string> cut_short_;  // why the set's remaining parts are unfinished
};

// Runs one set through `body`; the job's end finishes it, a signal ends it unfinished.
template <typename Body>
void runSet(ProgramState& s, RunWatcher& watcher, RunIo& io, RunRecord& record, Body body) {
    try {
        body();
        // Ended by QUIT or by a failed command: the next set's prompt begins a row of its own.
        s.screen.normalColours();
        if (s.screen.column() > 1) s.screen.endLine();
    } catch (const JobEnded&) {
        if (watcher.jobEnded()) {
            // What the dialog showed stays on its row; the next prompt begins below it.
            s.screen.normalColours();
            if (s.screen.column() > 1) s.screen.endLine();
            io.tell("the job ended in the middle of a command");
        } else {
            // At the "*" prompt: the next set's first line is typed at it.
            s.screen.normalColours();
            s.screen.write("\r");
            watcher.stampParts(s);
        }
    } catch (const CannotRun& refused) {
        s.screen.normalColours();
        if (s.screen.column() > 1) s.screen.endLine();
        reachEnd(record, RunEnd::JobStopped);
        io.tell(refused.why);
    } catch (const FormatNotChosen& e) {
        reachEnd(record, RunEnd::JobStopped);
        io.tell(std::string("the serial format file OBFORMAT.TXT is ") +
                (e.fault == FormatFileFault::Damaged
                     ? "damaged (no format number 1 to 3 on its first line)"
                     : "missing") +
                "; a run does not ask for it");
    } catch (const TerminationRequested&) {
        watcher.endSet(s, io, unfinished::kSignal);
        throw;
    }
    watcher.endSet(s, io);
}

std::string counted(const PartCounts& c) {
    return std::to_string(c.passed) + " passed, " + std::to_string(c.failed) + " failed, " +
           std::to_string(c.unfinished) + " unfinished";
}

}  // namespace

bool repeatsDeviceOperation(const CommandTable& commands, const JobFile& job) {
    return namesDeviceOperation(commands, job.answers, job.sets_from);
}

void reachEnd(RunRecord& record, RunEnd to) { record.end = std::max(record.end, to); }

int runStatus(const RunRecord& record) {
    if (record.end == RunEnd::LineLost) return kRunLineLost;
    const PartCounts parts = record.parts.counts();
    if (record.end != RunEnd::AsWritten || parts.unfinished > 0) return kRunJobBroken;
    return parts.failed > 0 ? kRunPartsFailed : kRunPassed;
}

std::string setMapText(const SetRecord& set, const PartCounts& run, bool colour) {
    const auto painted = [&](const std::string& text, const char* sgr) {
        return colour ? std::string("\x1b[") + sgr + "m" + text + "\x1b[0m" : text;
    };
    std::string text = "set " + std::to_string(set.set) + ":";
    for (const PartRecord& p : set.parts) {
        text += " " + std::to_string(p.socket) + " ";
        switch (p.verdict) {
        case Verdict::Passed: text += painted("PASS", "32"); break;
        case Verdict::Failed: text += painted("FAIL", "31") + " (" + p.failed_step + ")"; break;
        case Verdict::Unfinished:
            text += painted("UNFINISHED", "33") + " (" + p.reason + ")";
            break;
        }
        text += " ";
    }
    if (set.parts.empty()) text += " no parts ";
    return text + "  run: " + counted(run);
}

std::vector<std::string> summaryLines(const RunParts& parts) {
    const std::vector<SetRecord>& sets = parts.sets();
    int passed = 0, failed = 0, unfinished = 0;
    for (const SetRecord& set : sets) {
        switch (set.verdict()) {
        case Verdict::Passed: ++passed; break;
        case Verdict::Failed: ++failed; break;
        case Verdict::Unfinished: ++unfinished; break;
        }
    }
    std::vector<std::string> lines;
    lines.push_back("sets run: " + std::to_string(sets.size()) + " (" + std::to_string(passed) +
                    " passed, " + std::to_string(failed) + " failed, " +
                    std::to_string(unfinished) + " unfinished)");
    lines.push_back("parts: " + counted(parts.counts()));
    const std::vector<SocketCounts> sockets = parts.sockets();
    for (int socket = 1; socket <= kSocketCount; ++socket) {
        PartCounts c;
        for (const SocketCounts& sc : sockets)
            if (sc.socket == socket) c = sc.parts;
        lines.push_back("socket " + std::to_string(socket) + ": " + counted(c));
    }
    return lines;
}

int runJob(ProgramState& s, JobAnswers& answers, const UnattendedQuestions& questions,
           LineRenderer& renderer, RunIo& io, const RunSettings& settings, RunRecord& record) {
    RunWatcher watcher(answers, questions, settings, record, io);
    limitSilence(s.link, settings.silence_limit);
    answers.tellRefusals([&io](const JobLineTooLong& refused) { io.tell(refused.text()); });
    record.set = 1;
    try {
        runSet(s, watcher, io, record, [&] { runProgram(s, &watcher); });
        if (settings.repeat && watcher.oncePartFailed())
            io.tell("the part of the job before --- sets failed: no set is run");
        while (settings.repeat && !watcher.runOver()) {
            if (!io.nextSet()) break;
            ++record.set;
            answers.startSet();
            runSet(s, watcher, io, record, [&] { runCommandLoop(s, &watcher); });
        }
    } catch (const TerminationRequested&) {
        // The set in progress has ended unfinished: the operator still sees the summary.
        renderer.finish(s.screen);
        if (settings.repeat) io.summary(summaryLines(record.parts));
        throw;
    }
    renderer.finish(s.screen);
    if (settings.repeat) io.summary(summaryLines(record.parts));
    if (watcher.outputLost()) {
        io.tell("cannot write the standard output: " + io.outputFailure());
        return kRunOutputLost;
    }
    if (watcher.lineLost()) {
        if (s.silence_limit_passed) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(settings.silence_limit).count();
            io.tell("the programmer sent nothing for " + std::to_string(seconds) +
                    " s in a reply (--timeout)");
        }
        io.tell("the line to the programmer is lost");
    }
    return runStatus(record);
}

}  // namespace orbi
