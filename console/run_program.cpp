#include "console/run_program.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "console/job_files.h"
#include "records/command_listener.h"
#include "console/program_state.h"
#include "console/serial_stamping.h"
#include "console/wiring.h"
#include "records/serial_number.h"
#include "link/trace_writer.h"
#include "platform/failure.h"
#include "platform/files.h"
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
    StandardIo(bool bell, bool quiet) : bell_(bell && err_terminal_), quiet_(quiet) {}

    // After the first write that fails nothing more is tried: the run is ending.
    void printLine(std::string_view line) override {
        if (quiet_ || !output_failure_.empty()) return;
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
            // Standard output goes to a file, or takes nothing: the operator sees the summary
            // on standard error.
            if (!out_terminal_ || quiet_) writeAllBytes(STDERR_FILENO, line + "\n");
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
    const bool quiet_;
    std::string output_failure_;
};

// A quiet run's commands that fail told on standard error with their message, which the
// screen (not shown) has; then the listener after it (the result log), if any.
class FailuresTold final : public CommandListener {
public:
    FailuresTold(RunIo& io, CommandListener* next) : io_(io), next_(next) {}
    void commandEnded(const CommandEnd& end) noexcept override {
        try {
            if (!end.outcome.done && !end.outcome.message_text.empty())
                io_.tell(std::string(end.command) + ": " + end.outcome.message_text);
        } catch (const std::exception&) {
            // No memory for the text: the log below still gets the command.
        }
        if (next_) next_->commandEnded(end);
    }

private:
    RunIo& io_;
    CommandListener* next_;
};

// Standard error as the file of a trace (--verbose); a write that fails is the trace's end.
class StandardErrorFile final : public OutputFile {
public:
    void write(std::string_view bytes) override {
        if (const int err = writeAllBytes(STDERR_FILENO, bytes); err != 0)
            throw PlatformError(Failure::Other, std::strerror(err));
    }
    void flush() override {}
    void close() override {}
};

// The line's traffic told to two traces: the trace file and standard error.
class BothTraces final : public TrafficTrace {
public:
    BothTraces(TrafficTrace& first, TrafficTrace& second) : first_(first), second_(second) {}
    void record(TraceEvent event, std::string_view bytes, int baud) override {
        first_.record(event, bytes, baud);
        second_.record(event, bytes, baud);
    }
    std::optional<TimePoint> entryDue() const override {
        const std::optional<TimePoint> a = first_.entryDue();
        const std::optional<TimePoint> b = second_.entryDue();
        if (a && b) return std::min(*a, *b);
        return a ? a : b;
    }
    void quietUntil(TimePoint now) override {
        first_.quietUntil(now);
        second_.quietUntil(now);
    }

private:
    TrafficTrace& first_;
    TrafficTrace& second_;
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
        log_.startRun(job_, port_.devicePath(s.link.settings.primary_port).value_or(""), programmer,
                      files_);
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
    const auto tell = [](const std::string& why) {
        writeAllBytes(STDERR_FILENO, "orbi743: " + why + "\n");
    };
    if (!settings.repeat || !repeatsDeviceOperation(buildCommandTable(), parseJob(job))) {
        tell("--serial needs a device operation in the repeated part of the job (after \"--- "
             "sets\")");
        return kRunUsageError;
    }
    SerialNumberFile numbers(settings.serial_file);
    const SerialNumberTaken next = numbers.look();
    if (!next.number) {
        tell(next.why);
        return kRunJobBroken;
    }
    if (!serialBytes(*settings.serial, *next.number)) {
        tell("the next number of the serial file " + settings.serial_file + ", " +
             std::to_string(*next.number) + ", does not fit the field " +
             serialFieldText(*settings.serial));
        return kRunJobBroken;
    }
    return 0;
}

int runUnattendedProgram(const std::string& job_path, const std::string& job, RunSettings settings,
                         RunOutput output, OutputFiles out, const SerialDevices& devices) {
    StandardIo io(settings.bell, output.quiet);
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
        // --verbose: the traffic on standard error too, beside the trace file if there is one.
        StandardErrorFile standard_error;
        std::optional<TraceWriter> shown_trace;
        std::optional<BothTraces> both_traces;
        TrafficTrace* const file_trace = state.link.trace;
        if (output.verbose) {
            shown_trace.emplace(standard_error, wiring.clock(), traceHeading());
            if (file_trace)
                setTrafficTrace(state.link, &both_traces.emplace(*file_trace, *shown_trace));
            else setTrafficTrace(state.link, &*shown_trace);
        }
        std::optional<FailuresTold> failures_told;
        if (output.quiet)
            state.command_listener = &failures_told.emplace(io, state.command_listener);
        Clock& clock = wiring.clock();
        const TimePoint started = clock.now();
        int status = kRunPassed;
        try {
            if (job_files.fault) {
                io.tell("a record of the job's file " + *job_files.fault + "; nothing is sent");
                reachEnd(record, RunEnd::JobBroken);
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
        if (shown_trace) {
            // The traces of standard error go before the wiring does.
            shown_trace->flush();
            setTrafficTrace(state.link, file_trace);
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
