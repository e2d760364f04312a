#pragma once
// Failures of the platform: one enumeration, raised by platform code as PlatformError and
// handled in one place (handleFailure at the command loop).

#include <stdexcept>
#include <string>

namespace orbi {

enum class Failure {
    // serial line
    SerialUnavailable,   // the device cannot be opened (missing, busy, not a tty)
    SerialTimeout,
    SerialDeviceFault,
    SerialIoError,
    SerialOverflow,      // more received than the program keeps
    // files
    FileNotFound,
    EndOfFile,           // read past the end
    LineTooLong,         // a text line longer than its reader takes (InputFile::kLineLimit)
    BadFileName,         // also a name that is no regular file (a folder, a FIFO, a device)
    AccessDenied,        // the file may not be read (a write refused is WriteProtected)
    DiskNotReady,
    DiskFull,
    TooManyFiles,
    WriteProtected,
    MediaError,
    // program
    OutOfMemory,
    Overflow,
    DivisionByZero,
    Internal,
    Other,
};

// Where a failure happened, for the failures whose handling depends on it.
enum class FailureSite {
    Unknown,
    SerialFormatFile,   // OBFORMAT.TXT at start-up
    DeviceLibrary,      // DEVICE.743
    SetupFile,          // SETUP.TXT
    Directory,          // FILE DIRECTORY listing
    TransferFile,       // RECEIVE / TRANSMIT file
    SerialPort,
};

const char* failureName(Failure f);

struct PlatformError : std::runtime_error {
    PlatformError(Failure f, std::string detail, FailureSite s = FailureSite::Unknown)
        : std::runtime_error(std::move(detail)), kind(f), site(s) {}
    Failure kind;
    FailureSite site;
};

// Maps an errno value of a file operation that writes (create, write, remove) to a failure
// kind: a refused write (EACCES, EPERM, EROFS) is WriteProtected.
Failure fileFailureFromErrno(int err);
// The same for an operation that reads (open for reading, read, list): a refused read
// (EACCES, EPERM) is AccessDenied, not a write protection.
Failure fileReadFailureFromErrno(int err);
// Maps an errno value of a serial port operation to a failure kind.
Failure serialFailureFromErrno(int err);

// Gives a failure escaping `body` the site it happened at, unless it has one already.
template <class F>
auto atSite(FailureSite site, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (PlatformError& e) {
        if (e.site == FailureSite::Unknown) e.site = site;
        throw;
    }
}

}  // namespace orbi

namespace orbi {

// A signal (SIGINT, SIGTERM, SIGHUP) asked the program to end; thrown from the platform's
// blocking waits so that the way out runs every destructor (terminal and port restored).
struct TerminationRequested {
    int signal_number = 0;
};

}  // namespace orbi
