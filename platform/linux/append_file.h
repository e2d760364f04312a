#pragma once
// A file of lines that a program appends to as it runs (a trace, a result log): every write
// goes out at once, in one call, at the end of the file, so nothing is held back when the
// program dies and a reader of the file (tail -f) sees each write as it happens. A write is
// whole or not at all: one that falls short (a full disk, the file size limit) is cut back
// to where it began before its failure is thrown, so no fragment is left for the next write
// to glue onto. A file that ends inside a line when it is opened (cut short by a program
// that died) gets a line end before the first write. One writer at a time is assumed.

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
