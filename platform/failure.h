#pragma once
// Failures of the platform: one enumeration, raised by platform code as PlatformError and
// handled in one place (handleFailure at the command loop).

#include <stdexcept>
#include <string>

namespace orbi {

// The failures of the platform. The values are the codes of the "ERROR" line that
// operators see (failureCode): a new kind takes a new value and changes no other.
enum class Failure {
    // serial line
    SerialUnavailable = 1,  // the device cannot be opened (missing, busy, not a tty)
    SerialTimeout = 2,
    SerialDeviceFault = 3,
    SerialIoError = 4,
    SerialOverflow = 5,  // more received than the program keeps
    // files
    FileNotFound = 6,
    EndOfFile = 7,      // read past the end
    LineTooLong = 8,    // a text line longer than its reader takes (InputFile::kLineLimit)
    BadFileName = 9,    // also a name that is no regular file (a folder, a FIFO, a device)
    AccessDenied = 10,  // the file may not be read (a write refused is WriteProtected)
    DiskNotReady = 11,
    DiskFull = 12,
    TooManyFiles = 13,
    WriteProtected = 14,
    MediaError = 15,
    // program
    OutOfMemory = 16,
    Overflow = 17,
    DivisionByZero = 18,
    Internal = 19,
    Other = 20,
};

// Where a failure happened, for the failures whose handling depends on it.
// The values are the second code of the "ERROR" line (failureSiteCode).
enum class FailureSite {
    Unknown = 0,
    SerialFormatFile = 1,  // OBFORMAT.TXT at start-up
    DeviceLibrary = 2,     // DEVICE.743
    SetupFile = 3,         // SETUP.TXT
    Directory = 4,         // FILE DIRECTORY listing
    TransferFile = 5,      // RECEIVE / TRANSMIT file
    SerialPort = 6,
};

const char* failureName(Failure f);

// The codes of a failure and of its site on the "ERROR" line.
constexpr int failureCode(Failure f) { return static_cast<int>(f); }
constexpr int failureSiteCode(FailureSite s) { return static_cast<int>(s); }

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

// A signal whose default action ends the program (SIGINT, SIGTERM, SIGHUP, ...) asked it to end;
// thrown from the platform's blocking waits so that the way out runs every destructor (terminal and
// port restored).
struct TerminationRequested {
    int signal_number = 0;
};

}  // namespace orbi
