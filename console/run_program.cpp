#include "console/run_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "console/job_files.h"
#include "console/program_state.h"
#include "console/serial_stamping.h"
#include "console/wiring.h"
#include "records/serial_number.h"
#include "platform/failure.h"
#include "platform/job_keys.h"
#include "platform/line_renderer.h"
#include "platform/linux/fd_write.h"
#include "platform/linux/no_keys.h"
#include "platform/linux/run_id.h"
#include "platform/linux/serial.h"
#include "platform/linux/serial_numbers.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal_program.h"
#include "platform/progress.h"
#include "results/result_log.h"
#include "ui/unattended_questions.h"

namespace orbi {

JobFileText readJobFile(const std::string& path) {
    if (path == "-") {
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return JobFileRefusal{std::strerror(errno)};
            if (n == 0) return text;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // One look at the file: a name that cannot even be looked up (too long, a loop of
    // links, a folder not searchable) is a reason like any other.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::is_regular_file(status)) {
        if (status.type() == std::filesystem::file_type::not_found)
            return JobFileRefusal{std::strerror(ENOENT)};
        return JobFileRefusal{ec ? ec.message() : std::string("not a regular file")};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) return JobFileRefusal{std::strerror(errno ? errno : EIO)};
    return text.str();
}

namespace {

class StandardIo : public RunIo {
public:
    explicit StandardIo(bool bell) : bell_(bell && err_terminal_) {}

    // After the first write that fails nothing more is tried: the run is ending.
    void printLine(std::string_view line) override {
        if (!output_failure_.empty()) return;
        if (const int err = writeAllBytes(STDOUT_FILENO, std::string(line) + "\n"); err != 0)
            output_failure_ = std::strerror(err);
    }
    const std::string& outputFailure() const override { return output_failure_; }
    void tell(std::string_view text) override {
        writeAllBytes(STDERR_FILENO, "orbi743: " + std::string(text) + "\n");
    }
    void setEnded(const SetRecord& set, const PartCounts& run) override {
        const bool bad = set.verdict() != Verdict::Passed;
        writeAllBytes(STDERR_FILENO,
                      setMapText(set, run, colour_) + (bad && bell_ ? "\a" : "") + "\n");
    }
    void summary(const std::vector<std::string>& lines) override {
        for (const std::string& line : lines) {
            printLine(line);
            // Standard output goes to a file: the operator sees the summary too.
            if (!out_terminal_) writeAllBytes(STDERR_FILENO, line + "\n");
        }
    }
    bool nextSet() override {
        writeAllBytes(STDERR_FILENO, std::string(kNextSetPrompt) + "\n");
        const std::optional<std::string> line = readInputLine();
        if (!line) return false;
        const std::size_t first = line->find_first_not_of(" \t\r");
        return !(first != std::string::npos && (((*line)[first] | 0x20) == 'q'));
    }

private:
    // A line of standard input, waiting for it without limit (a termination signal ends the
    // wait); nullopt at the end of the input before any byte of a line.
    static std::optional<std::string> readInputLine() {
        std::string line;
        for (;;) {
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            if (pollOrTerminate(&fd, 1, Millis{-1}) < 0) return std::nullopt;
            char c = 0;
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return line.empty() ? std::nullopt : std::optional(line);
            if (c == '\n') return line;
            line.push_back(c);
        }
    }

    const bool out_terminal_ = ::isatty(STDOUT_FILENO) == 1;
    const bool err_terminal_ = ::isatty(STDERR_FILENO) == 1;
    // Colours only on a terminal, and not when NO_COLOR is set to anything.
    const bool colour_ = err_terminal_ && !(std::getenv("NO_COLOR") && *std::getenv("NO_COLOR"));
    const bool bell_;
    std::string output_failure_;
};

// The run's first record, its sets and (by the caller) its last record in the result log.
// The port is named by its device (COM2's after the fallback).
class LoggedRun : public RunEvents {
public:
    LoggedRun(ResultLog& log, std::string job, const LinuxSerialPort& port,
              std::vector<FileFingerprint> files)
        : log_(log), job_(std::move(job)), port_(port), files_(std::move(files)) {}
    void startedUp(const ProgramState& s) override { start(s, s.config.programmer_version); }
    // A run whose start-up did not come to its end (no connection, no serial format) still
    // begins its log with the job and the port; the programmer's version is not known.
    void endedBeforeStartUp(const ProgramState& s) { start(s, ""); }
    void setBegins(int set) override { log_.beginSet(set); }
    void setEnded(const SetRecord& set) override { log_.setEnded(set); }

private:
    void start(const ProgramState& s, const std::string& programmer) {
        if (started_) return;
        started_ = true;
        log_.startRun(job_, port_.devicePath(s.link.settings.primary_port).value_or(""),
                      programmer, files_);
    }

    ResultLog& log_;
    std::string job_;
    const LinuxSerialPort& port_;
    std::vector<FileFingerprint> files_;
    bool started_ = false;
};

}  // namespace

int checkSerialNumbers(const RunSettings& settings, const std::string& job) {
    if (!settings.serial) return 0;
    const auto tell = [](const std::string& why) { writeAllBytes(STDERR_FILENO, "orbi743: " + why + "\n"); };
    if (!settings.repeat || !repeatsDeviceOperation(buildCommandTable(), parseJob(job))) {
        tell("--serial needs a device operation in the repeated part of the job (after \"--- sets\")");
        return kRunUsageError;
    }
    SerialNumberFile numbers(settings.serial_file);
    const SerialNumberTaken next = numbers.look();
    if (!next.number) {
        tell(next.why);
        return kRunJobBroken;
    }
    if (!serialBytes(*settings.serial, *next.number)) {
        tell("the next number of the serial file " + settings.serial_file + ", " + std::to_string(*next.number) +
             ", does not fit the field " + serialFieldText(*settings.serial));
        return kRunJobBroken;
    }
    return 0;
}

int runUnattendedProgram(const std::string& job_path, const std::string& job,
                         RunSettings settings, OutputFiles out, const SerialDevices& devices) {
    StandardIo io(settings.bell);
    // Serial numbers (checked before the run by checkSerialNumbers).
    std::optional<SerialNumberFile> serial_numbers;
    std::optional<SerialStamping> stamping;
    if (settings.serial) {
        serial_numbers.emplace(settings.serial_file);
        stamping.emplace(*settings.serial, *serial_numbers);
        settings.stamping = &*stamping;
    }
    try {
        TerminationSignals signals;
        TextScreen screen;
        LineRenderer renderer([&io](std::string_view line) { io.printLine(line); });
        screen.setRenderer(&renderer);
        NoKeys no_keys;
        Keyboard keyboard(no_keys);
        const JobFile job_file = parseJob(job);
        JobAnswers answers(job_file);
        keyboard.setAnswers(&answers);
        UnattendedQuestions questions(screen);
        ConsoleWiring wiring(FrontEnd{screen, keyboard, &questions}, devices, out);
        ProgramState& state = wiring.state();
        // Before anything is sent: the files the job transfers, fingerprinted and read through.
        const JobFiles job_files = readJobFiles(job_file, state.commands, wiring.files());
        // The progress of transfers goes to standard error: a line rewritten in place on a
        // terminal, a line at each tenth of the block elsewhere.
        StderrProgress progress_lines(::isatty(STDERR_FILENO) == 1, [](std::string_view shown) {
            static_cast<void>(writeAllBytes(STDERR_FILENO, shown));
        });
        ProgressMeter& progress = wiring.showProgressAt(progress_lines);
        RunRecord record;
        // A device operation's progress names it and its set: "set 3  PROGRAM  0:06".
        progress.nameOperations([&] {
            const int index = state.params.command_index;
            if (index < 0) return std::string();
            const std::string name(state.commands.row(index).trimmedName());
            // The part of the job before "--- sets" belongs to no set.
            return record.parts.inSet() ? "set " + std::to_string(record.set) + "  " + name : name;
        });
        ResultLog* const log = wiring.log();
        std::optional<LoggedRun> logged;
        if (log) {
            log->setRunId(newRunId());
            logged.emplace(*log, job_path, wiring.port(), job_files.files);
            settings.events = &*logged;
        }
        Clock& clock = wiring.clock();
        const TimePoint started = clock.now();
        int status = kRunPassed;
        try {
            if (job_files.fault) {
                io.tell("a record of the job's file " + *job_files.fault + "; nothing is sent");
                record.job_broken = true;
                status = kRunJobBroken;
            } else {
                status = runJob(state, answers, questions, renderer, io, settings, record);
            }
        } catch (const PlatformError& e) {
            renderer.finish(screen);
            io.tell("cannot open the serial line " + state.link.settings.primary_port + " " +
                    e.what());
            status = kRunLineLost;
        } catch (const TerminationRequested& t) {
            // The log still gets its end: a killed run must not look like one going on. The
            // set in progress has ended with its parts unfinished.
            renderer.finish(screen);
            status = 128 + t.signal_number;
        }
        if (log) {
            logged->endedBeforeStartUp(state);
            log->endRun(record.parts, status, clock.now() - started);
        }
        for (const std::string& stopped : wiring.finish()) io.tell(stopped);
        return status;
    } catch (const TerminationRequested& t) {
        return 128 + t.signal_number;
    } catch (const std::exception& e) {
        io.tell(e.what());
        return kExitUnexpected;
    }
}

}  // namespace orbi
