/*
 * Opens a regular file for appending and wraps its descriptor in an object that hands each write
 * straight to the system, unbuffered. The path is checked by name before the open and through the
 * descriptor after it, because it can change in between. Failed opens and writes are thrown as
 * PlatformError.
 */
#include "platform/linux/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/linux/fd_write.h"

namespace orbi {

namespace {

[[noreturn]] void fail(int err, const std::string& path, const char* what) {
    throw PlatformError(fileFailureFromErrno(err),
                        std::string(what) + " " + path + ": " + std::strerror(err));
}

class AppendFile final : public OutputFile {
public:
    AppendFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~AppendFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void write(std::string_view bytes) override {
        if (fd_ < 0) throw PlatformError(Failure::Internal, "write to closed file " + path_);
        if (const int err = writeAllBytes(fd_, bytes); err != 0) fail(err, path_, "cannot write");
    }

    // Every write is out already.
    void flush() override {}

    void close() override {
        if (fd_ < 0) return;
        const int fd = fd_;
        // Cleared before the close, so that when fail throws, the destructor does not close the
        // same number again, which may by then belong to another file.
        fd_ = -1;
        // Linux has released the descriptor even on EINTR, so that counts as closed.
        if (::close(fd) != 0 && errno != EINTR) fail(errno, path_, "cannot write");
    }

private:
    int fd_;
    std::string path_;
};

void requireRegular(const struct stat& st, const std::string& path) {
    if (S_ISLNK(st.st_mode))
        throw PlatformError(Failure::BadFileName, "cannot append to " + path + ": a link");
    if (!S_ISREG(st.st_mode))
        throw PlatformError(Failure::BadFileName,
                            "cannot append to " + path + ": not a regular file");
}

}  // namespace

std::unique_ptr<OutputFile> openAppendFile(const std::string& path) {
    if (path.empty()) throw PlatformError(Failure::BadFileName, "empty file name");
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) requireRegular(st, path);
    // Without waiting, should a FIFO have been put in its place meanwhile; nor through a link
    // put there meanwhile (ELOOP).
    constexpr int kFlags =
        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    const int fd = ::open(path.c_str(), kFlags, 0644);
    if (fd < 0 && errno == ELOOP) {
        // The failed open filled in no mode, so the link type is set by hand to make
        // requireRegular throw its link message.
        st.st_mode = S_IFLNK;
        requireRegular(st, path);
    }
    if (fd < 0) fail(errno, path, "cannot open");
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Mode 0 is no file type, so requireRegular throws even when fstat failed and st still
        // holds the regular mode from lstat.
        st.st_mode = 0;
        requireRegular(st, path);
    }
    return std::make_unique<AppendFile>(fd, path);
}

}  // namespace orbi
