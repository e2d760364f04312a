// orbi743: the operator's console of the model 743 set programmer.
//
// Takes no arguments. The programmer is on COM1 (or COM2 after the fallback); the devices
// behind the names come from ORBI_COM1 and ORBI_COM2 (default /dev/ttyS0 and /dev/ttyS1).
// ORBI_TRACE=FILE appends the traffic of the line to FILE (link/trace_writer.h).

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "console/command_loop.h"
#include "console/program_state.h"
#include "link/trace_writer.h"
#include "platform/failure.h"
#include "platform/linux/append_file.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/serial.h"
#include "platform/linux/status_row.h"
#include "platform/progress.h"
#include "records/serial_formats.h"
#include "platform/linux/terminal_program.h"

namespace {

// Exit statuses: 0 QUIT; 2 the serial line cannot be opened at start-up; 4 the trace file
// cannot be opened; and those of every terminal program (platform/linux/terminal_program.h):
// 1 the terminal cannot be used, 3 an unexpected failure, 128 + n ended by signal n.
constexpr int kPortUnusable = 2;
constexpr int kTraceUnusable = 4;

// The first line of a run in the trace file: the program and the local time it started.
std::string traceHeading() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char when[32] = "";
    if (::localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    return std::string("orbi743 started ") + when;
}

int runConsole(orbi::TerminalSession& session, std::string& report, orbi::OutputFile* trace_file,
               const std::string& trace_path) {
    using namespace orbi;
    LinuxSerialPort port;
    PosixFileSystem files;
    SteadyClock clock;
    ProgramState state(session.screen, session.keyboard, files, clock, port);
    // The row below the screen (or the title): the line as it stands, and the progress.
    StatusRow status_row(session.terminal, [&] {
        const std::string& name = state.link.settings.primary_port;
        std::string format = formatName(state.link.settings.format);
        while (!format.empty() && format.back() == ' ') format.pop_back();
        return LineFacts{name, port.devicePath(name).value_or(""), state.link.line_baud, format,
                         trace_path, {}};
    }, "orbi743");
    ProgressMeter progress(status_row, clock);
    state.link.progress = &progress;
    std::optional<TraceWriter> trace;
    if (trace_file) {
        trace.emplace(*trace_file, clock, traceHeading());
        state.link.trace = &*trace;
    }
    int status = 0;
    try {
        runProgram(state);
    } catch (const QuitRequested&) {
    } catch (const PlatformError& e) {
        // Only the first opening of the line gets here: it comes before the failure handler.
        report = "cannot open the serial line " + state.link.settings.primary_port + " " +
                 e.what();
        status = kPortUnusable;
    }
    session.screen.flush();
    if (trace) trace->flush();
    if (trace && !trace->failure().empty()) {
        if (!report.empty()) report += "; ";
        report += "the trace stopped: " + trace->failure();
    }
    return status;
}

}  // namespace

int main() {
    using namespace orbi;
    // The trace file is opened before the terminal is taken over: a file that cannot be had
    // ends the program at once, with the reason.
    std::unique_ptr<OutputFile> trace_file;
    std::string trace_path;
    if (const char* path = std::getenv("ORBI_TRACE"); path && *path) {
        trace_path = path;
        try {
            trace_file = openAppendFile(path);
        } catch (const PlatformError& e) {
            std::fprintf(stderr, "orbi743: ORBI_TRACE: %s\n", e.what());
            return kTraceUnusable;
        }
    }
    return runOnTerminal("orbi743", [&](TerminalSession& session, std::string& report) {
        return runConsole(session, report, trace_file.get(), trace_path);
    });
}
