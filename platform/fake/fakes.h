#pragma once
// Test doubles of the platform services: keys from a script, files in memory, a serial
// port whose far end is a LinePeer running on a ManualClock, and a progress sink that notes
// what it was shown.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/line_peer.h"
#include "platform/program_start.h"
#include "platform/progress.h"
#include "platform/serial_numbers.h"
#include "platform/serial_port.h"

namespace orbi {

// A clock that stands still until it is moved; sleeping moves it at once.
class ManualClock final : public Clock {
public:
    TimePoint now() override { return now_; }
    void sleepFor(Duration d) override { now_ += d; }
    void advanceTo(TimePoint t) {
        if (t > now_) now_ = t;
    }

private:
    TimePoint now_{};
};

// Every figure a progress sink was shown, in order.
struct NotedProgress final : ProgressSink {
    std::vector<ProgressFigures> shown;
    void show(const ProgressFigures& f) override { shown.push_back(f); }
};

// Keyboard bytes from a script. When the script is empty, readByte returns nullopt at once
// (a blocking read of an empty script throws, so a test that waits for a key it never typed
// fails instead of hanging).
class ScriptedKeys final : public KeySource {
public:
    void type(std::string_view bytes) { script_.append(bytes); }
    std::optional<std::uint8_t> readByte(Millis timeout) override;
    bool empty() const { return pos_ >= script_.size(); }

private:
    std::string script_;
    std::size_t pos_ = 0;
};

// Files in memory, by name. Names follow the rules of platform/files.h, as on
// PosixFileSystem: a lookup falls back to a name of other letter case, "\" and "/" both
// separate folders (a created file is kept under its name with "/"), a drive prefix ("A:")
// throws DiskNotReady, an empty name, a character DOS does not allow or a name of a folder
// BadFileName.
class MemoryFileSystem final : public FileSystem {
public:
    std::map<std::string, std::string> files;
    // Names where something other than a regular file stands (a folder, a link, a device,
    // ...): kindOf tells it, and every operation but kindOf and remove refuses it with
    // BadFileName, as PosixFileSystem refuses what it will not read or write.
    std::map<std::string, FileKind> others;
    // Files the user may not write: create() and checkCanCreate() of these throw
    // WriteProtected.
    std::set<std::string> write_protected;
    // Folders that take no new file ("" is the working folder, others end in "/"): making a
    // file there throws WriteProtected.
    std::set<std::string> read_only_folders;
    // openRead() of these names fails as a POSIX file system reports the errno given: EACCES
    // (no permission to read), EISDIR (a folder), EIO (a failing disk), ...
    std::map<std::string, int> unreadable;
    // Files another program cuts short while they are read: openRead() of these names (as
    // stored) gives the length the file had, but its reads end after the bytes given.
    std::map<std::string, std::size_t> cut_short;
    // A disk that fails: once `write_limit` bytes have been written to files in all, writes
    // fail with the failure kind of errno `write_errno` (ENOSPC a full disk, EIO a failing
    // one, EROFS a write-protected one), as a POSIX file system reports it; the write that
    // reaches the limit puts what fits first.
    std::size_t write_limit = SIZE_MAX;
    int write_errno = 0;
    std::size_t bytes_written = 0;

    std::unique_ptr<InputFile> openRead(const std::string& name) override;
    std::unique_ptr<OutputFile> create(const std::string& name) override;
    std::unique_ptr<OutputFile> createNew(const std::string& name) override;
    void checkCanCreate(const std::string& name) override;
    void remove(const std::string& name) override;
    void rename(const std::string& from, const std::string& to) override;
    bool exists(const std::string& name) override;
    FileKind kindOf(const std::string& name) override;
    std::vector<std::string> list(const std::string& pattern) override;

private:
    // Throws BadFileName when one of `others` stands at `name` (checked).
    void refuseOther(const std::string& name) const;
};

// Thrown by FakeProgramStarter where the real start replaces the running program and never
// returns, so the run under test ends there.
struct ProgramReplaced {
    std::string name;
};

// A program starter that starts nothing. Each name asked for is noted in `started`, and the
// arguments it was to get in `arguments`; then,
// by `outcome`, the program "replaces" this one (ProgramReplaced is thrown), is refused as
// one that cannot be started (PlatformError of `refusal`), or the call simply returns.
class FakeProgramStarter final : public ProgramStarter {
public:
    enum class Outcome { Replaced, Refused, Returns };
    Outcome outcome = Outcome::Replaced;
    Failure refusal = Failure::WriteProtected;  // as a program without the right to run
    // Programs that are not installed: refused with FileNotFound, whatever `outcome` says.
    std::set<std::string> missing;
    std::vector<std::string> started;
    std::vector<std::vector<std::string>> arguments;  // one entry for each of `started`
    void replaceWith(const std::string& name, const std::vector<std::string>& args) override;
};

// The file of the next serial number in memory: `next` is what it holds; while `refusal` is
// set, a look or a take gives it and changes nothing. `given` notes each number taken.
struct FakeSerialNumbers final : SerialNumberSource {
    std::uint64_t next = 1;
    std::optional<std::string> refusal;
    std::vector<std::uint64_t> given;
    SerialNumberTaken look() override {
        if (refusal) return {std::nullopt, *refusal};
        return {next, {}};
    }
    SerialNumberTaken take() override {
        if (refusal) return {std::nullopt, *refusal};
        given.push_back(next);
        return {next++, {}};
    }
};

// A serial port in virtual time. Opening a name in `unavailable` throws SerialUnavailable;
// opening tells the peer the rate of the option text. A write takes no virtual time. Its
// bytes reach the peer at once, or, with `carries_at_rate`, one character time (10 bits at
// the rate opened) after another, as a line carries what a pseudo-terminal or a UART's
// driver has taken at once; closing then waits until they have (as the real port drains
// before it closes). Waiting moves the clock to the peer's next byte, or to the next byte the
// peer takes, or to the end of the wait. Received bytes stay in the buffer across a close and
// reopen (they become the start of the next reply).
class FakeSerialPort final : public SerialPort {
public:
    FakeSerialPort(ManualClock& clock, LinePeer* peer) : clock_(clock), peer_(peer) {}

    std::set<std::string> unavailable;  // upper-case names without ":" ("COM1")
    // Every open attempt, in order, as the name followed by the option text
    // ("COM1:9600,N,8,,CS,DS").
    std::vector<std::string> opened;
    std::string written;             // everything written by the program
    std::size_t capacity = 1 << 16;  // more waiting than this throws SerialOverflow
    bool carries_at_rate = false;    // see above
    // outputQueued() reports the bytes not yet carried, as a UART's driver does; when false
    // it reports 0, as a pseudo-terminal does.
    bool reports_queue = false;
    // The rate the line carries the written bytes at, when it is not the rate opened (a line
    // held up by its far end, which only the driver's count shows); 0: the rate opened.
    int carrying_baud = 0;

    void open(const std::string& name, const std::string& options) override;
    void close() override;
    bool isOpen() const override { return open_; }
    std::size_t available() override;
    std::string read(std::size_t max) override;
    void write(std::string_view bytes) override;
    std::size_t outputQueued() override;
    bool waitReadable(Duration timeout) override;

    int baud() const { return baud_; }
    void setPeer(LinePeer* p) { peer_ = p; }
    // Written bytes the line has not carried yet.
    std::size_t onTheWay() const { return outbox_.size() - out_pos_; }

private:
    void pull();
    // Hands the peer every written byte that has reached it by now, each at its own time.
    void carry();
    Duration characterTime() const;
    ManualClock& clock_;
    LinePeer* peer_;
    bool open_ = false;
    int baud_ = 0;
    std::string inbox_;
    std::string outbox_;  // written; bytes from out_pos_ on are on their way
    std::size_t out_pos_ = 0;
    TimePoint out_next_{};  // when outbox_[out_pos_] reaches the peer
};

}  // namespace orbi
