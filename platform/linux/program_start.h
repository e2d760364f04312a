#pragma once
// Starting a program of the working folder in place of the running one with execv.

#include <functional>

#include "platform/program_start.h"

namespace orbi {

class ExecStarter final : public ProgramStarter {
public:
    // `before` runs just before the exec (the launcher hands the terminal back there, see
    // LinuxTerminal::suspend); `after_failure` runs when the exec failed, before the throw.
    explicit ExecStarter(std::function<void()> before = {}, std::function<void()> after_failure = {})
        : before_(std::move(before)), after_failure_(std::move(after_failure)) {}

    // Runs "./name" with the name as its only argument and the environment unchanged.
    // Throws PlatformError (FileNotFound, BadFileName, WriteProtected for no permission, ...)
    // when it cannot be started.
    void replaceWith(const std::string& name) override;

private:
    std::function<void()> before_;
    std::function<void()> after_failure_;
};

}  // namespace orbi
