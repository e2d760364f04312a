#pragma once
// The file of the next serial number on a POSIX file system. A number is taken under an
// exclusive lock on a lock file beside it (FILE.lock, made when missing and never removed:
// the number file itself is replaced by each take, so a lock on it would guard only the copy
// a waiting station had opened). The lock is an open-file-description record lock
// (F_OFD_SETLKW), which holds between processes of one machine and, on shared folders whose
// server carries record locks (NFS with its lock manager, SMB), between machines. Under the
// lock the number is read, the next one written to a new file in the same folder, flushed
// to disk, renamed over FILE, and the folder flushed; then the lock is released.

#include <string>

#include "platform/serial_numbers.h"

namespace orbi {

class SerialNumberFile final : public SerialNumberSource {
public:
    // `path` as the operator gave it; it names the file in every refusal.
    explicit SerialNumberFile(std::string path) : path_(std::move(path)) {}

    SerialNumberTaken look() override;
    // Waits for the lock without limit (blocking, no CPU); a termination signal ends the
    // wait with TerminationRequested.
    SerialNumberTaken take() override;

private:
    // The number the file holds; with `advance`, under the lock and the file left holding
    // the next one.
    SerialNumberTaken read(bool advance);

    std::string path_;
};

}  // namespace orbi
