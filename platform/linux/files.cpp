#include "platform/linux/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/failure.h"
#include "platform/linux/fd_write.h"
#include "platform/linux/signals.h"

namespace orbi {

namespace {

// A failure of an operation that writes.
[[noreturn]] void failWith(int err, const std::string& name, const char* what) {
    throw PlatformError(fileFailureFromErrno(err),
                        std::string(what) + " " + name + ": " + std::strerror(err));
}

// A failure of an operation that reads.
[[noreturn]] void failReading(int err, const std::string& name, const char* what) {
    throw PlatformError(fileReadFailureFromErrno(err),
                        std::string(what) + " " + name + ": " + std::strerror(err));
}

// Refuses what is not a regular file: a folder, and a FIFO or a device, whose reads (or the
// opening itself) could wait for ever or never end.
void requireRegularFile(const struct stat& st, const std::string& name, const char* what) {
    if (S_ISREG(st.st_mode)) return;
    if (S_ISDIR(st.st_mode)) failReading(EISDIR, name, what);
    throw PlatformError(Failure::BadFileName, std::string(what) + " " + name +
                                                  ": not a regular file (a FIFO or a device)");
}

// Opens `path` (the file `name` stands for) with `flags` when it is a regular file, and
// throws with `fail` and `what` for the errno of what goes wrong. What the path is, is looked
// at before anything is opened (opening a device can act on it); a path that is not there is
// refused unless `flags` creates it. It is opened without waiting (a FIFO put in its place
// meanwhile would wait for its other end) and looked at again; the descriptor then blocks.
int openRegularFile(const std::string& path, const std::string& name, int flags, const char* what,
                    void (*fail)(int, const std::string&, const char*)) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) requireRegularFile(st, name, what);
    else if ((flags & O_CREAT) == 0) fail(errno, name, what);
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno, name, what);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        requireRegularFile(st, name, what);
        fail(EIO, name, what);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` that a lookup of `component` finds (findFileName); an empty
// `folder` is the root of an absolute path.
std::optional<std::string> caseMatch(const std::string& folder, const std::string& component) {
    DIR* d = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> entries;
    while (const dirent* e = ::readdir(d)) entries.emplace_back(e->d_name);
    ::closedir(d);
    return findFileName(entries, component);
}

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~PosixInputFile() override { ::close(fd_); }

    std::optional<std::string> nextLine(std::size_t limit) override {
        if (!fill()) return std::nullopt;
        std::string line;
        for (;;) {
            if (!fill()) return line;  // a last line without its end
            const auto end = buffer_.find_first_of("\r\n", pos_);
            const std::size_t run = (end == std::string::npos ? buffer_.size() : end) - pos_;
            if (line.size() + run > limit) lineTooLong(limit);
            line.append(buffer_, pos_, run);
            if (end == std::string::npos) {
                pos_ = buffer_.size();
                continue;
            }
            pos_ = end + 1;
            if (buffer_[end] == '\r' && fill() && buffer_[pos_] == '\n') ++pos_;
            return line;
        }
    }

    std::string read(std::size_t count) override {
        std::string out;
        while (out.size() < count && fill()) {
            const std::size_t take = std::min(count - out.size(), buffer_.size() - pos_);
            out.append(buffer_, pos_, take);
            pos_ += take;
        }
        return out;
    }

    bool atEnd() override { return !fill(); }

    std::uint64_t length() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) failReading(errno, name_, "cannot read the length of");
        return static_cast<std::uint64_t>(st.st_size);
    }

private:
    // True when a byte waits at pos_ (reading more when needed). A termination signal ends
    // the reading of a long file between two reads.
    bool fill() {
        if (pos_ < buffer_.size()) return true;
        if (eof_) return false;
        buffer_.resize(1 << 16);
        pos_ = 0;
        for (;;) {
            if (const int sig = pendingTerminationSignal()) {
                buffer_.clear();
                throw TerminationRequested{sig};
            }
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                buffer_.clear();
                failReading(errno, name_, "cannot read");
            }
            buffer_.resize(static_cast<std::size_t>(n));
            if (n == 0) eof_ = true;
            return n > 0;
        }
    }

    int fd_;
    std::string name_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false;
};

class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~PosixOutputFile() override {
        try {
            close();
        } catch (const PlatformError&) {
        }
    }

    void write(std::string_view bytes) override {
        if (fd_ < 0) throw PlatformError(Failure::Internal, "write to closed file " + name_);
        buffer_.append(bytes);
        if (buffer_.size() >= kBufferLimit) flush();
    }

    void flush() override {
        if (fd_ < 0) return;
        writeOut();
    }

    void close() override {
        if (fd_ < 0) return;
        const int fd = fd_;
        try {
            writeOut();
        } catch (...) {
            fd_ = -1;
            ::close(fd);
            throw;
        }
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) failWith(errno, name_, "cannot write");
    }

private:
    // Bytes held before they are written out: small, so that a long transfer keeps no more
    // than this in memory.
    static constexpr std::size_t kBufferLimit = 8192;

    void writeOut() {
        const int err = writeAllBytes(fd_, buffer_);
        buffer_.clear();
        if (err != 0) failWith(err, name_, "cannot write");
    }

    int fd_;
    std::string name_;
    std::string buffer_;
};

}  // namespace

PosixFileSystem::PosixFileSystem(std::string root) : root_(std::move(root)) {
    if (root_.empty()) root_ = ".";
}

std::string PosixFileSystem::resolve(const std::string& name) const {
    return resolvePath(checkedFileName(name));
}

std::string PosixFileSystem::resolvePath(const std::string& n) const {
    std::string exact = n.front() == '/' ? n : root_ + "/" + n;
    if (pathExists(exact)) return exact;

    // Folder by folder: each component as written, else its case-insensitive match. From the
    // first component that is not there under any case, the rest is kept as written (a new
    // file, or a folder that is missing), after what was found.
    std::string path = n.front() == '/' ? "" : root_;
    std::size_t start = n.front() == '/' ? 1 : 0;
    while (start <= n.size()) {
        auto slash = n.find('/', start);
        if (slash == std::string::npos) slash = n.size();
        const std::string comp = n.substr(start, slash - start);
        start = slash + 1;
        if (comp.empty() || comp == "." || comp == "..") {
            if (!comp.empty()) path += "/" + comp;
            continue;
        }
        const std::string as_written = path + "/" + comp;
        if (pathExists(as_written)) {
            path = as_written;
        } else if (auto m = caseMatch(path, comp)) {
            path += "/" + *m;
        } else {
            return path + "/" + n.substr(start - comp.size() - 1);
        }
    }
    return path;
}

std::unique_ptr<InputFile> openFileAtPath(const std::string& path) {
    const int fd = openRegularFile(path, path, O_RDONLY, "cannot open", failReading);
    return std::make_unique<PosixInputFile>(fd, path);
}

std::unique_ptr<InputFile> PosixFileSystem::openRead(const std::string& name) {
    const int fd = openRegularFile(resolve(name), name, O_RDONLY, "cannot open", failReading);
    return std::make_unique<PosixInputFile>(fd, name);
}

std::unique_ptr<OutputFile> PosixFileSystem::create(const std::string& name) {
    // A link at the name is refused (O_NOFOLLOW gives ELOOP): a write through it could
    // reach any file, and one that leads nowhere would make a file outside the name.
    const int fd = openRegularFile(resolve(name), name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                                   "cannot create", failWith);
    return std::make_unique<PosixOutputFile>(fd, name);
}

std::unique_ptr<OutputFile> PosixFileSystem::createNew(const std::string& name) {
    const std::string path = resolve(name);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST)
        throw PlatformError(Failure::BadFileName,
                            "cannot create " + name + ": it is there already");
    if (fd < 0) failWith(errno, name, "cannot create");
    return std::make_unique<PosixOutputFile>(fd, name);
}

void PosixFileSystem::checkCanCreate(const std::string& name) {
    const std::string path = resolve(name);
    const std::string folder_part = splitFolder(path).folder;
    const std::string folder = folder_part.empty() ? "." : folder_part;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) failWith(errno, name, "cannot create");
    if (!S_ISDIR(st.st_mode)) failWith(ENOTDIR, name, "cannot create");
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        failWith(errno, name, "cannot create");
    // A file there that the user may not write is not replaced either (its mode, the
    // immutable flag, a read-only mount).
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        failWith(errno, name, "cannot replace");
}

void PosixFileSystem::remove(const std::string& name) {
    const std::string path = resolve(name);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) failWith(errno, name, "cannot delete");
}

void PosixFileSystem::rename(const std::string& from, const std::string& to) {
    const std::string from_path = resolve(from);
    const std::string to_path = resolve(to);
    struct stat st {};
    if (::lstat(to_path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw PlatformError(Failure::BadFileName,
                                "cannot replace " + to + ": not a regular file");
        // The file put in its place keeps its permissions (not set-user or set-group ID,
        // which a file written here must not get).
        if (::chmod(from_path.c_str(), st.st_mode & 01777) != 0)
            failWith(errno, to, "cannot replace");
        if (::rename(from_path.c_str(), to_path.c_str()) != 0)
            failWith(errno, to, "cannot replace");
        return;
    }
    if (errno != ENOENT) failWith(errno, to, "cannot replace");
    // Nothing there: whatever appears there meanwhile is not replaced.
    if (::renameat2(AT_FDCWD, from_path.c_str(), AT_FDCWD, to_path.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw PlatformError(Failure::BadFileName,
                            "cannot replace " + to + ": it appeared meanwhile");
    if (errno != EINVAL && errno != ENOSYS) failWith(errno, to, "cannot replace");
    // A file system that cannot refuse to replace.
    if (::rename(from_path.c_str(), to_path.c_str()) != 0) failWith(errno, to, "cannot replace");
}

FileKind PosixFileSystem::kindOf(const std::string& name) {
    const std::string path = resolve(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return FileKind::Absent;
        failReading(errno, name, "cannot look at");
    }
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Folder;
    if (S_ISLNK(st.st_mode)) return FileKind::Link;
    return FileKind::Other;
}

bool PosixFileSystem::exists(const std::string& name) {
    std::string path;
    try {
        path = resolve(name);
    } catch (const PlatformError&) {
        return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> PosixFileSystem::list(const std::string& pattern) {
    const auto [folder_part, base] = splitFolder(checkedFilePattern(pattern));
    const std::string folder = folder_part.empty() ? root_ : resolvePath(folder_part);
    DIR* d = ::opendir(folder.c_str());
    if (!d) failReading(errno, folder_part.empty() ? std::string(".") : folder_part, "cannot list");
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == ".." || !matchesDosPattern(base, n)) continue;
        struct stat st {};
        if (::stat((folder + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orbi
