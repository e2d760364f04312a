#pragma once
// A file that a program appends to as it runs (a trace): every write goes out at once, in one
// call, at the end of the file, so nothing is held back when the program dies and a reader
// of the file (tail -f) sees each write as it happens.

#include <memory>
#include <string>

#include "platform/files.h"

namespace orbi {

// Opens `path` (a path of the system, not a DOS name) for appending, making it when it is
// missing. Only a regular file is taken: a folder, a FIFO, a device or a link (even to a
// regular file) is refused with BadFileName, so that no write can wait for a reader or land
// in a file the name does not stand for. Failures are thrown as PlatformError
// with the file failure kinds.
std::unique_ptr<OutputFile> openAppendFile(const std::string& path);

}  // namespace orbi
