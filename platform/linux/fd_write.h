#pragma once
// Writing a whole buffer to a file descriptor; the standard descriptors kept taken.

#include <string_view>

namespace orbi {

// Writes every byte to `fd`, going on after an interrupted write. Returns 0 when every byte
// is written, else the errno of the write that failed (EIO for one that took no byte), the
// bytes before it written. The callers with nowhere left to report a failure (the terminal's
// last screen, a traffic log) leave the result alone.
int writeAllBytes(int fd, std::string_view bytes);

// Opens /dev/null as each of the descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later takes the place of its standard input, output or error (and gets what
// is meant for them). Returns 0, or the errno of an open that failed.
int openClosedStandardDescriptors();

}  // namespace orbi
