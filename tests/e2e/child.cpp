/*
 * Ends and reaps a forked process. adopt() records the pid and opens a pidfd, reap() collects the
 * wait status without blocking, and stop() sleeps on the pidfd between reap() calls. Once ended_
 * is set, no signal goes to that pid, which the system may reuse.
 */
#include "child.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbi::e2e {

using Clock = std::chrono::steady_clock;

namespace {

int openPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

// ----------------------------------------------------------------------------------------
// Child

Child::~Child() {
    stop(milliseconds{500});
    if (pidfd_ >= 0) close(pidfd_);
}

void Child::adopt(pid_t pid) {
    if (pidfd_ >= 0) close(pidfd_);
    pid_ = pid;
    ended_ = false;
    status_ = 0;
    pidfd_ = openPidfd(pid);
}

bool Child::reap() {
    // A child can be waited for only once, so later calls answer from ended_.
    if (pid_ <= 0 || ended_) return ended_;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        ended_ = true;
        status_ = st;
    }
    return ended_;
}

std::string Child::describeStatus() const {
    if (!started()) return "not started";
    if (!ended_) return "running (pid " + std::to_string(pid_) + ")";
    // The raw status is encoded: on Linux exit(2) gives 512, decoded here to 2.
    if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
    return "ended, wait status " + std::to_string(status_);
}

void Child::stop(milliseconds grace) {
    if (!running()) return;
    if (reap()) return;
    kill(pid_, SIGTERM);
    auto until = Clock::now() + grace;
    while (!reap()) {
        auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        // With no pidfd to sleep on, the grace is skipped and SIGKILL follows.
        if (left.count() <= 0 || pidfd_ < 0) break;
        pollfd p{pidfd_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    if (!reap()) {
        kill(pid_, SIGKILL);
        int st = 0;
        // This wait may block, since SIGKILL cannot be caught or ignored.
        if (waitpid(pid_, &st, 0) == pid_) {
            ended_ = true;
            status_ = st;
        }
    }
}

}  // namespace orbi::e2e
