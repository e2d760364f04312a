#include "console/unattended.h"

#include <cctype>
#include <optional>
#include <string>

#include "console/parser.h"
#include "console/program_state.h"
#include "console/serial_stamping.h"
#include "platform/job_keys.h"
#include "platform/line_renderer.h"
#include "settings/serial_format.h"
#include "ui/unattended_questions.h"

namespace orbi {

namespace {

// Ends the run before the first set: the job cannot run as written.
struct CannotRun {
    std::string why;
};

// Follows the commands of a run: whether each one passed, the sockets of each set.
class RunWatcher : public CommandWatcher {
public:
    RunWatcher(const JobAnswers& answers, const UnattendedQuestions& questions,
               const RunSettings& settings, RunRecord& record)
        : answers_(answers), questions_(questions), settings_(settings), record_(record) {}

    bool startedUp(ProgramState& s) override {
        if (settings_.events) settings_.events->startedUp(s);
        return !lineLost();
    }

    void starting(ProgramState& s, std::string_view) override {
        // The first command of the repeated part of each set begins the set.
        if (settings_.repeat && answers_.linesGiven() > answers_.setsFrom() &&
            announced_set_ != record_.set) {
            // Before the first set, with the image loaded: the field must be stampable.
            if (settings_.stamping && record_.set == 1) {
                if (auto why = settings_.stamping->check(s)) throw CannotRun{*why};
            }
            announced_set_ = record_.set;
            if (settings_.events) settings_.events->setBegins(record_.set);
        }
        in_command_ = true;
    }

    bool finished(ProgramState& s, const std::optional<CommandOutcome>& outcome,
                  bool completed) override {
        in_command_ = false;
        const bool failed = commandFailed(s, outcome, completed) || lineLost();
        if (failed) {
            failCommand();
            if (answers_.linesGiven() <= answers_.setsFrom()) once_part_failed_ = true;
        }
        return !lineLost() && !(failed && !settings_.keep_going);
    }

    // The job ran out of answers; true when a command was left unfinished.
    bool jobEnded() {
        if (!in_command_) return false;
        in_command_ = false;
        record_.ended_in_command = true;
        failCommand();
        return true;
    }

    void startSet() {
        set_failed_ = false;
        tried_ = 0;
        failed_sockets_ = 0;
    }

    // The repeated part has run to its end: every part that passed it gets its number; one
    // whose stamping failed fails.
    void stampParts(ProgramState& s) {
        if (!settings_.stamping || announced_set_ != record_.set || lineLost()) return;
        const int passed = tried_ & ~failed_sockets_;
        for (const PartSerial& part : settings_.stamping->stampSet(s, passed, record_.serial_over)) {
            if (part.passed) continue;
            failed_sockets_ |= 1 << (part.socket - 1);
            failCommand();
        }
        if (record_.serial_over) failCommand();
    }

    void endSet() {
        ++record_.sets_run;
        if (set_failed_) ++record_.sets_failed;
        for (int i = 0; i < kSocketCount; ++i) {
            if (!(tried_ & (1 << i))) continue;
            if (failed_sockets_ & (1 << i))
                ++record_.failed[static_cast<std::size_t>(i)];
            else
                ++record_.passed[static_cast<std::size_t>(i)];
        }
    }

    bool lineLost() {
        if (questions_.lineLost()) record_.line_lost = true;
        return record_.line_lost;
    }
    // No set may follow: the line is lost, or the part that runs once failed.
    bool runOver() {
        return lineLost() || once_part_failed_ || record_.format_unknown || record_.cannot_run ||
               record_.serial_over;
    }

private:
    void failCommand() {
        set_failed_ = true;
        record_.command_failed = true;
    }

    bool commandFailed(ProgramState& s, const std::optional<CommandOutcome>& outcome,
                       bool completed) {
        if (!completed) return true;
        if (!outcome) {
            // A refused line or a parameter step that failed; an empty line and a syntax
            // query end so by design.
            return s.messages.error_number > 0 || !(s.params.empty || s.params.syntax_query);
        }
        const CommandRow& row = s.commands.row(s.params.command_index);
        if (row.socketsMark() && row.waitMark()) {
            const int selected = s.config.selected_sockets & ((1 << kSocketCount) - 1);
            const int good = outcome->sockets.value_or(0);
            tried_ |= selected;
            failed_sockets_ |= selected & ~good;
        }
        return !commandPassed(*outcome);
    }

    const JobAnswers& answers_;
    const UnattendedQuestions& questions_;
    const RunSettings& settings_;
    RunRecord& record_;
    bool in_command_ = false;
    int announced_set_ = 0;
    bool once_part_failed_ = false;
    bool set_failed_ = false;
    int tried_ = 0;            // sockets an operation of the set selected
    int failed_sockets_ = 0;   // ... and those that failed in one
};

// Runs one set through `body`; the job's end finishes it.
template <typename Body>
void runSet(ProgramState& s, RunWatcher& watcher, RunIo& io, RunRecord& record, Body body) {
    watcher.startSet();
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
        record.cannot_run = true;
        io.tell(refused.why);
    } catch (const FormatNotChosen&) {
        record.format_unknown = true;
        record.command_failed = true;
        io.tell("the serial format file OBFORMAT.TXT is missing; a run does not ask for it");
    }
    watcher.endSet();
}

void printSummary(const RunRecord& record, RunIo& io) {
    io.printLine("sets run: " + std::to_string(record.sets_run) + " (" +
                 std::to_string(record.sets_run - record.sets_failed) + " passed, " +
                 std::to_string(record.sets_failed) + " failed)");
    for (std::size_t i = 0; i < kSocketCount; ++i) {
        io.printLine("socket " + std::to_string(i + 1) + ": " + std::to_string(record.passed[i]) +
                     " passed, " + std::to_string(record.failed[i]) + " failed");
    }
}

}  // namespace

bool repeatsDeviceOperation(const CommandTable& commands, const JobFile& job) {
    for (std::size_t i = job.sets_from; i < job.answers.size(); ++i) {
        std::string word = tidyCommandLine(job.answers[i]);
        word = word.substr(0, word.find_first_of(" ,"));
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::optional<int> row = commands.lookup(word);
        if (row && commands.row(*row).socketsMark() && commands.row(*row).waitMark()) return true;
    }
    return false;
}

int runJob(ProgramState& s, JobAnswers& answers, const UnattendedQuestions& questions,
           LineRenderer& renderer, RunIo& io, const RunSettings& settings, RunRecord& record) {
    RunWatcher watcher(answers, questions, settings, record);
    record.set = 1;
    runSet(s, watcher, io, record, [&] { runProgram(s, &watcher); });
    while (settings.repeat && !watcher.runOver()) {
        if (!io.nextSet()) break;
        ++record.set;
        answers.startSet();
        runSet(s, watcher, io, record, [&] { runCommandLoop(s, &watcher); });
    }
    renderer.finish(s.screen);
    if (settings.repeat) printSummary(record, io);
    if (watcher.lineLost()) {
        io.tell("the line to the programmer is lost");
        return kRunLineLost;
    }
    if (record.cannot_run) return kRunCannotRun;
    return record.command_failed ? kRunFailed : kRunPassed;
}

}  // namespace orbi
