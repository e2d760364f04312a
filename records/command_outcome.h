#pragma once
// What one command came to once its handler has run, as the completion step reads it and a
// result log records it: done, or failed with the console's message (its number and text) or
// the programmer's status message; for an operation on the devices in the sockets, the
// sockets that succeeded and what was shown for each; for RECEIVE and TRANSMIT, the file and
// the bytes moved.

#include <optional>
#include <string>
#include <vector>

namespace orbi {

struct SocketResult {
    int socket = 0;                        // 1..4
    bool passed = false;
    std::optional<std::string> checksum;   // the device checksum the command shows for it, if any
};

struct CommandOutcome {
    bool done = false;
    int message = 0;                        // the console's message number of a failure; 0: none / the programmer's status
    std::string message_text;               // the text shown for the failure: the console's message or the programmer's status message; empty when done
    std::optional<int> sockets;             // mask of the sockets that succeeded (bit 0 socket 1)
    std::vector<SocketResult> socket_results;   // device operations: one per selected socket, in socket order
    std::string file;                       // RECEIVE/TRANSMIT: the file name
    std::optional<long long> bytes;         // RECEIVE/TRANSMIT: the bytes moved
};

}  // namespace orbi
