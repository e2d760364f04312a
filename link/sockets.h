#pragma once
// Socket masks (bit 0 = socket 1) and the two socket lines.

#include <string>
#include <string_view>

namespace orbi {

class TextScreen;

constexpr int kSockets = 4;

// True when `mask` holds socket `socket` (1 to kSockets).
inline bool hasSocket(int mask, int socket) { return ((mask >> (socket - 1)) & 1) != 0; }

// " 1, 2, 3, 4" style entries; `absent` is " " for the success line, "-" for the selection.
std::string socketEntries(int mask, const char* absent);

// The mask of the sockets that succeeded: the first two characters of a result reply.
int succeededSockets(std::string_view reply);
// "SUCCEDED DEVICES IN SOCKETS : ..." when not all selected sockets succeeded.
void showSucceededSockets(TextScreen& screen, int succeeded, int selected);
void showSelectedSockets(TextScreen& screen, int selected);

}  // namespace orbi
