#pragma once
// What one command came to once its handler has run, as the completion step reads it and a
// result log records it: done, or failed with the console's message (its number and text) or
// the programmer's status message; for an operation on the devices in the sockets, the
// result of each selected socket and what was shown for it; for RECEIVE and TRANSMIT, the file and
// the bytes moved.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace orbi {

struct SocketResult {
    int socket = 0;  // 1..4
    bool passed = false;
    std::optional<std::string> checksum;  // the device checksum the command shows for it, if any
};

struct CommandOutcome {
    bool done = false;
    int message =
        0;  // the console's message number of a failure; 0: none / the programmer's status
    std::string message_text;  // the text shown for the failure: the console's message or the
                               // programmer's status message; empty when done
    std::vector<SocketResult>
        socket_results;              // device operations: one per selected socket, in socket order
    std::string file;                // RECEIVE/TRANSMIT: the file name
    std::optional<long long> bytes;  // RECEIVE/TRANSMIT: the bytes moved
    std::string kept;                // RECEIVE that failed: the file keeping its data, if any
    std::optional<std::string> checksum;  // CHECKSUM RAM: the RAM's checksum as shown
};

// Whether the command passed: done, and every socket it has a result for passed. A PROGRAM
// or VERIFY that a socket failed ends with "*** DONE ***" on the screen, but an unattended
// run and the result log count it as failed.
inline bool commandPassed(const CommandOutcome& outcome) {
    return outcome.done && std::all_of(outcome.socket_results.begin(), outcome.socket_results.end(),
                                       [](const SocketResult& s) { return s.passed; });
}

// The mask of the sockets that passed (bit 0 socket 1), from the sockets' results.
inline int passedSockets(const CommandOutcome& outcome) {
    int mask = 0;
    for (const SocketResult& s : outcome.socket_results)
        if (s.passed) mask |= 1 << (s.socket - 1);
    return mask;
}

}  // namespace orbi
