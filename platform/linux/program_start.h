#pragma once
// Starting a program installed beside the running one, in its place, with execv.

#include <functional>
#include <string>

#include "platform/program_start.h"

namespace orbi {

// The folder that holds the running program's executable (from /proc/self/exe, so a
// symbolic link to the program gives the folder of the file itself). Throws PlatformError
// when the system does not tell.
std::string runningProgramFolder();

class ExecStarter final : public ProgramStarter {
public:
    // `folder`: where the programs are taken from, and only there (the launcher gives
    // runningProgramFolder(), so nothing in the working folder can choose what runs).
    // `before` runs just before the exec (the launcher hands the terminal back there, see
    // LinuxTerminal::suspend); `after_failure` runs when the exec failed, before the throw.
    explicit ExecStarter(std::string folder, std::function<void()> before = {},
                         std::function<void()> after_failure = {})
        : folder_(std::move(folder)), before_(std::move(before)),
          after_failure_(std::move(after_failure)) {}

    // Runs "folder/name" with that path as its first argument, then `arguments`, and the
    // environment unchanged. Throws PlatformError (FileNotFound, BadFileName, WriteProtected
    // for no permission, ...) when it cannot be started.
    void replaceWith(const std::string& name, const std::vector<std::string>& arguments) override;

private:
    std::string folder_;
    std::function<void()> before_;
    std::function<void()> after_failure_;
};

}  // namespace orbi
