// orbimenu: the launcher. Asks once which programmer model is connected, keeps the answer in
// PROG.TYP of the working folder, and starts the model's program in its own place. The
// programs are taken only from the folder that holds orbimenu itself, never from the
// working folder.
//
// Takes no arguments. The started program inherits the environment and the terminal.

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "launcher/launcher.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/linux/files.h"
#include "platform/linux/program_start.h"
#include "platform/linux/terminal.h"
#include "platform/screen.h"

namespace {

// Exit statuses when no program was started: 0 left with Escape at the menu; 1 the
// terminal cannot be used; 2 left through the error display (PROG.TYP could not be read or
// written, or the program could not be started); 3 an unexpected failure; 128 + n ended by
// signal n.
constexpr int kTerminalUnusable = 1;
constexpr int kDiskOrFileError = 2;
constexpr int kUnexpected = 3;

int run(std::string& report) {
    using namespace orbi;
    const std::string folder = runningProgramFolder();
    PosixFileSystem files;
    std::unique_ptr<LinuxTerminal> terminal;
    try {
        terminal = std::make_unique<LinuxTerminal>();
    } catch (const std::exception& e) {
        report = std::string("orbimenu: ") + e.what();
        return kTerminalUnusable;
    }
    TextScreen screen;
    screen.setRenderer(terminal.get());
    Keyboard keyboard(*terminal);
    keyboard.setBeforeWait([&screen] { screen.flush(); });
    // The started program gets the terminal in its normal mode, as the shell would give it.
    ExecStarter starter(folder, [&terminal] { terminal->suspend(); },
                        [&terminal] { terminal->resume(); });
    LauncherServices services{screen, keyboard, files, starter};
    const LauncherEnd end = runLauncher(services);
    if (!end.after_error) return 0;
    report = "orbimenu: " + end.failure;
    return kDiskOrFileError;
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
        report = std::string("orbimenu: ") + e.what();
        status = kUnexpected;
    }
    // The terminal is back in its normal mode here.
    if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
    return status;
}
