#include "platform/linux/program_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace orbi {

void ExecStarter::replaceWith(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        throw PlatformError(Failure::BadFileName, "bad program name \"" + name + "\"");
    const std::string path = "./" + name;
    std::string arg0 = name;
    char* argv[] = {arg0.data(), nullptr};
    if (before_) before_();
    ::execv(path.c_str(), argv);
    const int err = errno;
    if (after_failure_) after_failure_();
    throw PlatformError(fileFailureFromErrno(err),
                        "cannot start " + path + ": " + std::strerror(err));
}

}  // namespace orbi
