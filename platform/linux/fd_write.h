#pragma once
// Writing a whole buffer to a file descriptor.

#include <string_view>

namespace orbi {

// Writes every byte to `fd`, going on after an interrupted write. Stops silently at the first
// failure: the callers (the terminal's last screen, a traffic log) have nowhere left to report
// it.
void writeAllBytes(int fd, std::string_view bytes);

}  // namespace orbi
