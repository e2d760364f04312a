// orbi743: the operator's console of the model 743 set programmer.
//
// Takes no arguments. The programmer is on COM1 (or COM2 after the fallback); the devices
// behind the names come from ORBI_COM1 and ORBI_COM2 (default /dev/ttyS0 and /dev/ttyS1).

#include <string>

#include "console/command_loop.h"
#include "console/program_state.h"
#include "platform/failure.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/serial.h"
#include "platform/linux/terminal_program.h"

namespace {

// Exit statuses: 0 QUIT; 2 the serial line cannot be opened at start-up; and those of every
// terminal program (platform/linux/terminal_program.h): 1 the terminal cannot be used, 3 an
// unexpected failure, 128 + n ended by signal n.
constexpr int kPortUnusable = 2;

int runConsole(orbi::TerminalSession& session, std::string& report) {
    using namespace orbi;
    LinuxSerialPort port;
    PosixFileSystem files;
    SteadyClock clock;
    ProgramState state(session.screen, session.keyboard, files, clock, port);
    try {
        runProgram(state);
    } catch (const QuitRequested&) {
    } catch (const PlatformError& e) {
        // Only the first opening of the line gets here: it comes before the failure handler.
        session.screen.flush();
        report = "cannot open the serial line " + state.link.settings.primary_port + " " +
                 e.what();
        return kPortUnusable;
    }
    session.screen.flush();
    return 0;
}

}  // namespace

int main() { return orbi::runOnTerminal("orbi743", runConsole); }
