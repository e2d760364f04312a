/*
 * Gives each failure kind its text and sorts errno values into kinds. Writing files, reading files
 * and the serial line have separate mappings because one errno means different things there:
 * EACCES is a write protection, a denied access or an unavailable device. The read mapping handles
 * only the values that differ and leaves the rest to the write mapping, so a case added there
 * changes both.
 */
#include "platform/failure.h"

#include <cerrno>

namespace orbi {

const char* failureName(Failure f) {
    switch (f) {
    case Failure::SerialUnavailable: return "serial device unavailable";
    case Failure::SerialTimeout: return "serial device time-out";
    case Failure::SerialDeviceFault: return "serial device fault";
    case Failure::SerialIoError: return "serial device input/output error";
    case Failure::SerialOverflow: return "serial receive buffer overflow";
    case Failure::FileNotFound: return "file not found";
    case Failure::EndOfFile: return "input past end of file";
    case Failure::LineTooLong: return "line too long";
    case Failure::BadFileName: return "bad file name";
    case Failure::AccessDenied: return "permission denied";
    case Failure::DiskNotReady: return "disk not ready";
    case Failure::DiskFull: return "disk full";
    case Failure::TooManyFiles: return "too many files";
    case Failure::WriteProtected: return "disk write-protected";
    case Failure::MediaError: return "disk media error";
    case Failure::OutOfMemory: return "out of memory";
    case Failure::Overflow: return "overflow";
    case Failure::DivisionByZero: return "division by zero";
    case Failure::Internal: return "internal error";
    case Failure::Other: return "other failure";
    }
    // Reached only by a value outside the enumerators. Without a default case, a compiler that
    // checks enum switches can point out a kind that has no text.
    return "unknown failure";
}

Failure fileFailureFromErrno(int err) {
    switch (err) {
    case ENOENT: return Failure::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return Failure::WriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Failure::DiskFull;
    case EMFILE:
    case ENFILE: return Failure::TooManyFiles;
    case EIO: return Failure::MediaError;
    case ENAMETOOLONG:
    case EINVAL:
    case EISDIR:
    case ENOTDIR:
    case ELOOP:  // a link that leads to itself names no file
    case EILSEQ: return Failure::BadFileName;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return Failure::DiskNotReady;
    case ENOMEM: return Failure::OutOfMemory;
    default: return Failure::Other;
    }
}

Failure fileReadFailureFromErrno(int err) {
    switch (err) {
    case EACCES:
    case EPERM: return Failure::AccessDenied;
    default: return fileFailureFromErrno(err);
    }
}

Failure serialFailureFromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EACCES:
    case EPERM:
    case EBUSY:
    // EWOULDBLOCK and EAGAIN share one value on Linux, so a further case for EAGAIN would not
    // compile.
    case EWOULDBLOCK:
    case ENOTTY: return Failure::SerialUnavailable;
    case ETIMEDOUT: return Failure::SerialTimeout;
    case EIO:
    case EPIPE:
    case ECONNRESET: return Failure::SerialIoError;
    case ENOMEM: return Failure::OutOfMemory;
    // An unlisted errno becomes a device fault here, where the file mappings answer Other.
    default: return Failure::SerialDeviceFault;
    }
}

}  // namespace orbi
