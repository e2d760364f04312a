#pragma once
// Carries the abandonment of the command in progress up to the command loop. Clean-ups on
// the way are the destructors of what the abandoned operations hold.

#include <stdexcept>

namespace orbi {

// The operation is given up; the command loop prompts again (after whatever was shown).
struct CommandAbandoned : std::runtime_error {
    CommandAbandoned() : std::runtime_error("command abandoned") {}
};

// A reply did not come within the armed time-out on a command other than the probe: the
// command loop runs the no-connection dialogue in place of the operation.
struct ReplyTimedOut : std::runtime_error {
    ReplyTimedOut() : std::runtime_error("programmer reply timed out") {}
};

}  // namespace orbi
