#pragma once
// What one command came to once its handler has run, as the completion step reads it: done,
// or failed with the console's message number (0 when the programmer's status tells why),
// and for an operation on the devices in the sockets, the sockets that succeeded.

#include <optional>

namespace orbi {

struct CommandOutcome {
    bool done = false;
    int message = 0;              // the console's message of a failure; 0: the programmer's status
    std::optional<int> sockets;   // mask of the sockets that succeeded (bit 0 socket 1)
};

}  // namespace orbi
