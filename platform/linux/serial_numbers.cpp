#include "platform/linux/serial_numbers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/linux/fd_write.h"
#include "platform/linux/signals.h"
#include "platform/linux/unique_fd.h"

namespace orbi {

namespace {

// Longer than any number's text: a longer file holds no number.
constexpr std::size_t kMaxText = 64;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string because(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// Waits for the exclusive lock on the whole of `fd`; false with errno set when it cannot be
// had.
bool lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (const int sig = pendingTerminationSignal()) throw TerminationRequested{sig};
        if (::fcntl(fd, F_OFD_SETLKW, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

SerialNumberTaken SerialNumberFile::look() { return read(false); }

SerialNumberTaken SerialNumberFile::take() { return read(true); }

SerialNumberTaken SerialNumberFile::read(bool advance) {
    const std::string name = "the serial file " + path_;
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0)
        return {std::nullopt, because("cannot read " + name, errno)};
    if (S_ISLNK(st.st_mode))
        return {std::nullopt, name + " is a link; it is never read or written through"};
    if (!S_ISREG(st.st_mode)) return {std::nullopt, name + " is not a regular file"};

    // A look needs no lock: each take replaces the file whole, so a reader finds the number
    // before it or after it. A take holds the lock from the read to the rename.
    UniqueFd lock;
    if (advance) {
        const std::string lock_path = path_ + ".lock";
        lock = UniqueFd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!lock.open())
            return {std::nullopt, because("cannot open the lock file " + lock_path, errno)};
        if (::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return {std::nullopt, "the lock file " + lock_path + " is not a regular file"};
        if (!lockWhole(lock.get()))
            return {std::nullopt, because("cannot lock " + lock_path, errno)};
    }

    // Looked at again under the lock: another station may have replaced it meanwhile.
    const UniqueFd in(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.open()) {
        if (errno == ELOOP)
            return {std::nullopt, name + " is a link; it is never read or written through"};
        return {std::nullopt, because("cannot read " + name, errno)};
    }
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {std::nullopt, name + " is not a regular file"};
    std::string text;
    char buf[kMaxText + 1];
    for (;;) {
        const ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {std::nullopt, because("cannot read " + name, errno)};
        if (n == 0 || text.size() > kMaxText) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    const std::optional<std::uint64_t> number =
        text.size() > kMaxText ? std::nullopt : parseSerialNumberText(text);
    if (!number) return {std::nullopt, serialFileMalformed(path_)};
    if (!advance) return {number, {}};
    if (*number == UINT64_MAX) return {std::nullopt, serialFileExhausted(path_)};

    std::string temp = path_ + ".XXXXXX";
    const UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out.open()) return {std::nullopt, because("cannot write beside " + name, errno)};
    const auto dropTemp = [&](int err) {
        ::unlink(temp.c_str());
        return SerialNumberTaken{std::nullopt, because("cannot write " + name, err)};
    };
    int err = writeAllBytes(out.get(), serialNumberText(*number + 1));
    if (err == 0 && ::fchmod(out.get(), st.st_mode & 07777) != 0) err = errno;
    if (err == 0 && ::fsync(out.get()) != 0) err = errno;
    if (err != 0) return dropTemp(err);
    if (::rename(temp.c_str(), path_.c_str()) != 0) return dropTemp(errno);
    // The new name is on the disk only once the folder is: until then a power loss could
    // bring the old number back.
    const UniqueFd folder(::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.open() || ::fsync(folder.get()) != 0)
        return {std::nullopt, because("cannot flush the folder of " + name, errno)};
    return {number, {}};
}

}  // namespace orbi
