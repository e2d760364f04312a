#pragma once
// The child processes of an end-to-end test: the console and the simulator.

#include <sys/types.h>

#include <chrono>
#include <string>

namespace orbi::e2e {

using std::chrono::milliseconds;

// A child process watched through a pidfd, so its end wakes a poll().
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // Takes over a forked child.
    void adopt(pid_t pid);
    bool running() const { return pid_ > 0 && !ended_; }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int pollFd() const { return ended_ ? -1 : pidfd_; }
    // Collects the exit status when the child has ended; true when it has.
    bool reap();
    bool ended() const { return ended_; }
    // The raw wait status (valid once ended).
    int status() const { return status_; }
    std::string describeStatus() const;
    // SIGTERM, then SIGKILL when it has not ended within `grace`.
    void stop(milliseconds grace = milliseconds{2000});

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace orbi::e2e
