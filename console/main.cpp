// orbi743: the operator's console of the model 743 set programmer.
//
// Takes no arguments. The programmer is on COM1 (or COM2 after the fallback); the devices
// behind the names come from ORBI_COM1 and ORBI_COM2 (default /dev/ttyS0 and /dev/ttyS1).

#include <cstdio>
#include <exception>
#include <string>

#include "console/command_loop.h"
#include "console/program_state.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/serial.h"
#include "platform/linux/terminal.h"
#include "platform/screen.h"

namespace {

// Exit statuses: 0 QUIT; 1 the terminal cannot be used; 2 the serial line cannot be opened
// at start-up; 3 an unexpected failure; 128 + n ended by signal n.
constexpr int kTerminalUnusable = 1;
constexpr int kPortUnusable = 2;
constexpr int kUnexpected = 3;

int run(std::string& report) {
    using namespace orbi;
    LinuxSerialPort port;
    PosixFileSystem files;
    SteadyClock clock;
    std::unique_ptr<LinuxTerminal> terminal;
    try {
        terminal = std::make_unique<LinuxTerminal>();
    } catch (const std::exception& e) {
        report = std::string("orbi743: ") + e.what();
        return kTerminalUnusable;
    }
    TextScreen screen;
    screen.setRenderer(terminal.get());
    Keyboard keyboard(*terminal);
    keyboard.setBeforeWait([&screen] { screen.flush(); });
    ProgramState state(screen, keyboard, files, clock, port);
    try {
        runProgram(state);
    } catch (const QuitRequested&) {
    } catch (const PlatformError& e) {
        // Only the first opening of the line gets here: it comes before the failure handler.
        screen.flush();
        report = std::string("orbi743: cannot open the serial line ") +
                 state.link.settings.primary_port + " " + e.what();
        return kPortUnusable;
    }
    screen.flush();
    return 0;
}

}  // namespace

int main() {
    std::string report;
    int status = 0;
    try {
        status = run(report);
    } catch (const orbi::TerminationRequested& t) {
        status = 128 + t.signal_number;
    } catch (const std::exception& e) {
        report = std::string("orbi743: ") + e.what();
        status = kUnexpected;
    }
    // The terminal is back in its normal mode here: the report goes below the last screen.
    if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
    return status;
}
