#pragma once
// The one owner of a file descriptor: closes it when the owner goes, movable, never copied.

#include <unistd.h>

#include <utility>

namespace orbi {

class UniqueFd {
public:
    UniqueFd() = default;
    // Takes `fd` (a negative one is no descriptor: nothing is closed).
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    // Closes what is held (a failing close is not reported: the descriptor is gone either
    // way) and holds `fd` instead.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace orbi
