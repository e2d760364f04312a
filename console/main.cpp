// orbi743: the operator's console of the model 743 set programmer.
//
// The options are those of console/console_options.h. The programmer is on COM1 (or COM2
// after the fallback); the devices behind the names come from --port and --alt-port, else
// ORBI_COM1 and ORBI_COM2 (default /dev/ttyS0 and /dev/ttyS1). --trace FILE (ORBI_TRACE)
// appends the traffic of the line to FILE (link/trace_writer.h); --log FILE (ORBI_LOG) the
// record of every command (results/result_log.h). --run JOB runs the console unattended
// (console/run_program.h), with the statuses of console/unattended.h; --report LOG... prints
// the shift report of result logs (console/report_program.h).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "console/command_loop.h"
#include "console/console_options.h"
#include "console/program_state.h"
#include "console/report_program.h"
#include "console/run_program.h"
#include "console/unattended.h"
#include "console/wiring.h"
#include "devices/device_library.h"
#include "platform/failure.h"
#include "platform/linux/append_file.h"
#include "platform/linux/fd_write.h"
#include "platform/linux/serial.h"
#include "platform/linux/serial_ports.h"
#include "platform/linux/status_row.h"
#include "platform/linux/terminal.h"
#include "platform/linux/terminal_program.h"
#include "platform/progress.h"
#include "records/messages.h"
#include "records/serial_formats.h"
#include "records/serial_settings.h"

namespace {

// Exit statuses: 0 QUIT, --help, --version; 2 a usage error (kExitUsage), or the serial line cannot
// be opened at start-up; 4 the trace file or the result log cannot be opened (or, in a run,
// standard output cannot be written); and those of
// every terminal program (platform/linux/terminal_program.h): 1 the terminal cannot be
// used, 3 an unexpected failure, 128 + n ended by signal n.
constexpr int kPortUnusable = 2;
constexpr int kTraceUnusable = 4;
constexpr int kLogUnusable = 4;
constexpr int kLibraryUnreadable = 5;  // --list-devices: DEVICE.743 missing or damaged

// Opens the trace or the result log named by `source` (its option or variable); nullptr and
// the reason on stderr when it cannot be had.
std::unique_ptr<orbi::OutputFile> openNamedAppendFile(const std::string& path, const char* source) {
    try {
        return orbi::openAppendFile(path);
    } catch (const orbi::PlatformError& e) {
        std::fprintf(stderr, "orbi743: %s: %s\n", source, e.what());
        return nullptr;
    }
}

// Adds `what` to the report shown when the terminal is back.
void addToReport(std::string& report, const std::string& what) {
    if (!report.empty()) report += "; ";
    report += what;
}

// The devices of COM1 and COM2: the options' (which have taken in the environment), else
// the defaults; a device refused names the option and the variable that name another.
orbi::SerialDevices serialDevices(const orbi::ConsoleOptions& options) {
    orbi::SerialDevices devices;
    if (options.port) devices.com1 = *options.port;
    if (options.alt_port) devices.com2 = *options.alt_port;
    devices.com1_naming = "--port (or ORBI_COM1)";
    devices.com2_naming = "--alt-port (or ORBI_COM2)";
    return devices;
}

// The start's refusal when the serial line cannot be opened: the reason names the device;
// where this machine has serial devices, the operator is shown how to see them.
std::string portReport(const std::string& port, const orbi::PlatformError& e) {
    std::string report = "cannot open the serial line " + port + " " + e.what();
    if (!orbi::listSerialPorts("/dev", "/sys").empty())
        report += "; orbi743 --list-ports lists the serial devices of this machine";
    return report;
}

int runConsole(orbi::TerminalSession& session, std::string& report, orbi::OutputFiles out,
               const orbi::SerialDevices& devices, const orbi::ConsoleOptions& options) {
    using namespace orbi;
    ConsoleWiring wiring(FrontEnd{session.screen, session.keyboard}, devices, out);
    ProgramState& state = wiring.state();
    // The row below the screen (or the title): the line as it stands, and the progress.
    StatusRow status_row(
        session.terminal,
        [&] {
            const std::string& name = state.link.settings.primary_port;
            std::string format = formatName(state.link.settings.format);
            while (!format.empty() && format.back() == ' ') format.pop_back();
            return LineFacts{name,
                             wiring.port().devicePath(name).value_or(""),
                             state.link.line_baud,
                             format,
                             options.trace.value_or(""),
                             options.log.value_or("")};
        },
        "orbi743");
    wiring.showProgressAt(status_row);
    int status = 0;
    try {
        runProgram(state);
    } catch (const QuitRequested&) {
    } catch (const PlatformError& e) {
        // Only the first opening of the line gets here: it comes before the failure handler.
        report = portReport(state.link.settings.primary_port, e);
        status = kPortUnusable;
    }
    session.screen.flush();
    for (const std::string& stopped : wiring.finish()) addToReport(report, stopped);
    return status;
}

// orbi743 --list-devices: the device library of the working folder (else the installed copy)
// on standard output; a library missing or damaged is told as the dialog tells it.
int listDevices(const std::string& pattern) {
    using namespace orbi;
    PosixFileSystem files;
    InstalledSampleFolder sample_folder;
    InstalledSamples samples = sample_folder.samples();
    const MessageTable messages = buildMessageTable();
    std::optional<std::vector<LibraryDevice>> devices;
    try {
        devices = libraryDevices(files, &samples);
    } catch (const PlatformError& e) {
        const int number =
            e.kind == Failure::FileNotFound ? msg::kDeviceFileNotFound : msg::kDeviceFileError;
        std::fprintf(stderr, "orbi743: %s\n", messages.text(number).c_str());
        return kLibraryUnreadable;
    }
    if (!devices) {
        std::fprintf(stderr, "orbi743: %s\n", messages.text(msg::kDeviceFileError).c_str());
        return kLibraryUnreadable;
    }
    for (const std::string& notice : untoldSampleNotices(samples))
        std::fprintf(stderr, "orbi743: %s\n", notice.c_str());
    const std::string listing = deviceListing(*devices, pattern);
    if (writeAllBytes(STDOUT_FILENO, listing) != 0) return kRunOutputLost;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orbi;
    // Before any file is opened: a trace or log must never become standard output or error.
    if (openClosedStandardDescriptors() != 0) return kExitUnexpected;
    const ParsedConsoleArgs parsed = parseConsoleArgs(programArguments(argc, argv));
    if (const std::optional<int> status = endsAtOnce("orbi743", parsed, consoleUsage()))
        return *status;
    ConsoleOptions options = *parsed.options;
    // The listing opens no port and no file, and needs no terminal.
    if (options.list_ports) {
        std::fputs(serialPortListing(listSerialPorts("/dev", "/sys")).c_str(), stdout);
        return 0;
    }
    if (options.list_devices) return listDevices(options.device_pattern);
    // So does the shift report: it reads the logs it is named.
    if (options.report)
        return runReportProgram(options.report_logs, options.csv, options.svg.value_or(""));
    const char* trace_source = options.trace ? "--trace" : "ORBI_TRACE";
    const char* log_source = options.log ? "--log" : "ORBI_LOG";
    applyEnvironment(options, [](const char* name) { return std::getenv(name); });
    // Two writers of one file would interleave their lines.
    if (options.trace && options.log && nameOneFile(*options.trace, *options.log)) {
        return refuseUsage("orbi743",
                           std::string(trace_source) + " and " + log_source + " name one file");
    }
    // Nor may the trace or the log be a file the run reads: records appended to the job would
    // be its lines the next time it runs, and the serial file, renamed over at each number
    // taken, would end a log or trace in it and give the next run a number file of records.
    const std::pair<const char*, const std::optional<std::string>*> run_writes[] = {
        {trace_source, &options.trace}, {log_source, &options.log}};
    const std::optional<std::string> job_file =
        options.run && *options.run != "-" ? options.run : std::nullopt;
    const std::pair<const char*, const std::optional<std::string>*> run_reads[] = {
        {"--run", &job_file}, {"--serial-file", &options.serial_file}};
    for (const auto& [read_source, read_name] : run_reads) {
        for (const auto& [written_source, written_name] : run_writes) {
            if (*read_name && *written_name && nameOneFile(**read_name, **written_name)) {
                return refuseUsage("orbi743", std::string(read_source) + " and " + written_source +
                                                  " name one file");
            }
        }
    }
    const SerialDevices devices = serialDevices(options);
    // What can be judged before a file is made is judged first, so that a start refused
    // leaves no trace file or result log behind: the job file of a run, or the terminal,
    // and the device of COM1.
    std::string job;
    RunSettings settings;
    settings.keep_going = options.keep_going;
    settings.repeat = options.repeat;
    settings.bell = !options.no_bell;
    settings.serial = options.serial;
    settings.serial_file = options.serial_file.value_or("");
    if (options.timeout) settings.silence_limit = std::chrono::seconds(*options.timeout);
    if (options.run) {
        JobFileText read = readJobFile(*options.run);
        if (const JobFileRefusal* refusal = std::get_if<JobFileRefusal>(&read)) {
            std::fprintf(stderr, "orbi743: cannot read the job file %s: %s\n", options.run->c_str(),
                         refusal->why.c_str());
            return kRunJobUnreadable;
        }
        job = std::move(std::get<std::string>(read));
        if (const int refused = checkSerialNumbers(settings, job)) return refused;
    } else if (const std::optional<std::string> why = terminalRefusal()) {
        std::fprintf(stderr, "orbi743: %s\n", why->c_str());
        return kExitTerminalUnusable;
    }
    try {
        LinuxSerialPort(devices).checkPresent(SerialSettings{}.primary_port);
    } catch (const PlatformError& e) {
        std::fprintf(stderr, "orbi743: %s\n", portReport(SerialSettings{}.primary_port, e).c_str());
        return kPortUnusable;
    }
    // The trace file and the result log are opened before the terminal is taken over: a file
    // that cannot be had ends the program at once, with the reason.
    std::unique_ptr<OutputFile> trace_file;
    if (options.trace && !(trace_file = openNamedAppendFile(*options.trace, trace_source)))
        return kTraceUnusable;
    std::unique_ptr<OutputFile> log_file;
    if (options.log && !(log_file = openNamedAppendFile(*options.log, log_source)))
        return kLogUnusable;
    if (options.run) {
        return runUnattendedProgram(*options.run, job, settings,
                                    RunOutput{options.quiet, options.verbose},
                                    OutputFiles{trace_file.get(), log_file.get()}, devices);
    }
    return runOnTerminal("orbi743", [&](TerminalSession& session, std::string& report) {
        return runConsole(session, report, OutputFiles{trace_file.get(), log_file.get()}, devices,
                          options);
    });
}
