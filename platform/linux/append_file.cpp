#include "platform/linux/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/linux/fd_write.h"
#include "platform/linux/unique_fd.h"

namespace orbi {

namespace {

[[noreturn]] void fail(int err, const std::string& path, const char* what) {
    throw PlatformError(fileFailureFromErrno(err),
                        std::string(what) + " " + path + ": " + std::strerror(err));
}

class AppendFile final : public OutputFile {
public:
    AppendFile(int fd, std::string path, bool line_end_due)
        : fd_(fd), path_(std::move(path)), line_end_due_(line_end_due) {}
    ~AppendFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void write(std::string_view bytes) override {
        if (fd_ < 0) throw PlatformError(Failure::Internal, "write to closed file " + path_);
        std::string ended;
        if (line_end_due_) {
            ended = "\n" + std::string(bytes);
            bytes = ended;
        }
        struct stat before {};
        const bool sized = ::fstat(fd_, &before) == 0;
        if (const int err = writeAllBytes(fd_, bytes); err != 0) {
            // What a write that fell short put there is cut off again: the next writer (this
            // program's next run) begins where a whole write ended.
            // A cut that fails too leaves the file inside a line: the next write begins anew.
            if (sized && ::ftruncate(fd_, before.st_size) != 0) line_end_due_ = true;
            fail(err, path_, "cannot write");
        }
        line_end_due_ = false;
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
    bool line_end_due_;  // the file ends inside a line: the next write begins a new one
};

// Whether the regular file `st` (opened at `path`) ends inside a line: it holds bytes and the
// last is no line end. Read through a descriptor of its own (the one written is write-only),
// which must stand for the same file; one that cannot be read counts as ended.
bool endsInsideALine(const std::string& path, const struct stat& st) {
    if (st.st_size == 0) return false;
    const UniqueFd reader(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    struct stat seen {};
    char last = '\n';
    if (!reader.open() || ::fstat(reader.get(), &seen) != 0 || seen.st_dev != st.st_dev ||
        seen.st_ino != st.st_ino || ::pread(reader.get(), &last, 1, st.st_size - 1) != 1)
        return false;
    return last != '\n';
}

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
        st.st_mode = S_IFLNK;
        requireRegular(st, path);
    }
    if (fd < 0) fail(errno, path, "cannot open");
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        st.st_mode = 0;
        requireRegular(st, path);
    }
    return std::make_unique<AppendFile>(fd, path, endsInsideALine(path, st));
}

}  // namespace orbi
