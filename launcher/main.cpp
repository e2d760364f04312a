// orbimenu: the launcher. Asks once which programmer model is connected, keeps the answer in
// PROG.TYP of the working folder, and starts the model's program in its own place. The
// programs are taken only from the folder that holds orbimenu itself, never from the
// working folder.
//
// Its options (launcherUsage, orbimenu --help): --help and --version, answered on stdout
// without a terminal, and the console's options for the line and the logs, handed on to the
// started program. The started program inherits the environment and the terminal.

#include <optional>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/launcher_options.h"
#include "platform/linux/files.h"
#include "platform/linux/program_start.h"
#include "platform/linux/terminal_program.h"
#include "platform/gnu_options.h"

namespace {

// Exit statuses when no program was started: 0 left with Escape at the menu, or after --help
// or --version; 2 left through the error display (PROG.TYP could not be read or written, or
// the program could not be started), or a command line it cannot take (kExitUsage); and
// those of every terminal program (platform/linux/terminal_program.h): 1 the terminal cannot
// be used, 3 an unexpected failure, 128 + n ended by signal n.
constexpr int kDiskOrFileError = 2;

int runMenu(orbi::TerminalSession& session, std::string& report,
            const std::vector<std::string>& program_arguments) {
    using namespace orbi;
    PosixFileSystem files;
    // The started program gets the terminal in its normal mode, as the shell would give it.
    LinuxTerminal& terminal = session.terminal;
    ExecStarter starter(
        runningProgramFolder(), [&terminal] { terminal.suspend(); },
        [&terminal] { terminal.resume(); });
    LauncherServices services{session.screen, session.keyboard, files, starter, program_arguments};
    const LauncherEnd end = runLauncher(services);
    if (!end.after_error) return 0;
    report = end.failure;
    return kDiskOrFileError;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orbi;
    const ParsedLauncherArgs parsed = parseLauncherArgs(programArguments(argc, argv));
    if (const std::optional<int> status = endsAtOnce("orbimenu", parsed, launcherUsage()))
        return *status;
    const LauncherOptions& options = *parsed.options;
    return runOnTerminal("orbimenu", [&](TerminalSession& session, std::string& report) {
        return runMenu(session, report, options.passed_on);
    });
}
