#pragma once
// The console's services on Linux wired into one ProgramState: the serial port, the files,
// the clock, the installed samples, the progress meter, the traffic trace and the result log.
// Both front ends build their run on it: the terminal of console/main.cpp and the unattended
// run of console/run_program.cpp. What differs between them is handed in: the screen and the
// keyboard, who answers the link's questions, where the progress is shown.

#include <optional>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "link/trace_writer.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/installed_samples.h"
#include "platform/linux/serial.h"
#include "platform/progress.h"
#include "results/result_log.h"

namespace orbi {

class OutputFile;

// Where the screen goes and the keys come from.
struct FrontEnd {
    TextScreen& screen;
    Keyboard& keyboard;
    // The questions of a run that nobody answers; null: the operator at the keyboard.
    LinkQuestions* unattended = nullptr;
};

// The trace file and the result log, opened by main before anything else is taken over;
// null where the option is not given.
struct OutputFiles {
    OutputFile* trace = nullptr;
    OutputFile* log = nullptr;
};

// The first line of a run in a trace: the program and the local time it started.
std::string traceHeading();

class ConsoleWiring {
public:
    ConsoleWiring(FrontEnd front, const SerialDevices& devices, OutputFiles out);
    ConsoleWiring(const ConsoleWiring&) = delete;
    ConsoleWiring& operator=(const ConsoleWiring&) = delete;

    ProgramState& state() { return state_; }
    const LinuxSerialPort& port() const { return port_; }
    Clock& clock() { return clock_; }
    FileSystem& files() { return files_; }
    // The result log, when there is one.
    ResultLog* log() { return log_ ? &*log_ : nullptr; }

    // From now on the progress of transfers and long operations is shown by `sink` (which
    // outlives this object's use); returns the meter the exchange's events are passed to.
    ProgressMeter& showProgressAt(ProgressSink& sink);

    // Writes what the trace still holds; then what stopped the trace or the log while they
    // were written, a line each ("the trace stopped: REASON"), the trace's first.
    std::vector<std::string> finish();

private:
    LinuxSerialPort port_;
    PosixFileSystem files_;
    SteadyClock clock_;
    InstalledSampleFolder sample_folder_;
    ProgramState state_;
    std::optional<ProgressMeter> progress_;
    std::optional<TraceWriter> trace_;
    std::optional<ResultLog> log_;
};

}  // namespace orbi
