/*
 * Finds the running executable's folder and replaces the process with a program from folder_:
 * before_ runs, then execv, which returns only on failure, whereupon after_failure_ runs and the
 * error is thrown as PlatformError.
 */
#include "platform/linux/program_start.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/failure.h"

namespace orbi {

std::string runningProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n < 0)
        throw PlatformError(fileFailureFromErrno(errno),
                            std::string("cannot find the folder of this program: ") +
                                std::strerror(errno));
    // readlink cuts a long target short without an error and adds no terminator, so a completely
    // filled buffer counts as truncated.
    if (static_cast<std::size_t>(n) >= sizeof path)
        throw PlatformError(Failure::BadFileName, "the path of this program is too long");
    // The link names the file itself; a file replaced while it runs reads
    // "/folder/name (deleted)", which leaves the folder as it is.
    const std::string file(path, static_cast<std::size_t>(n));
    const auto slash = file.rfind('/');
    if (slash == std::string::npos)
        throw PlatformError(Failure::BadFileName, "no folder in the program's path " + file);
    // "/prog" has its slash at 0 and gives "/"; "/opt/x/prog" gives "/opt/x".
    return slash == 0 ? "/" : file.substr(0, slash);
}

void ExecStarter::replaceWith(const std::string& name, const std::vector<std::string>& arguments) {
    // A slash could lead out of folder_; a NUL would end the path early in execv.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        throw PlatformError(Failure::BadFileName, "bad program name \"" + name + "\"");
    if (folder_.empty())
        throw PlatformError(Failure::BadFileName, "no folder to start " + name + " from");
    const std::string path = folder_ == "/" ? "/" + name : folder_ + "/" + name;
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into words, which must stay unchanged until execv.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (before_) before_();
    ::execv(path.c_str(), argv.data());
    // Saved first, since after_failure_ may overwrite errno.
    const int err = errno;
    if (after_failure_) after_failure_();
    throw PlatformError(fileFailureFromErrno(err),
                        "cannot start " + path + ": " + std::strerror(err));
}

}  // namespace orbi
