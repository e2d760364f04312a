#pragma once
// Carries the abandonment of the command in progress up to the command loop. Clean-ups on
// the way are the destructors of what the abandoned operations hold.

#include <stdexcept>

namespace orbi {

// The operation is given up; the command loop prompts again (after whatever was shown).
struct CommandAbandoned : std::runtime_error {
    CommandAbandoned() : std::runtime_error("command abandoned") {}
};

// Which bound on the silence in a reply passed.
enum class SilenceBound {
    TimeOut,   // the armed time-out's window
    RunLimit,  // an unattended run's longest silence in a reply (--timeout)
};

// A reply did not come within a bound on its silence on a command other than the probe: the
// command loop runs the no-connection dialogue in place of the operation.
struct ReplyTimedOut : std::runtime_error {
    explicit ReplyTimedOut(SilenceBound passed)
        : std::runtime_error("programmer reply timed out"), bound(passed) {}
    SilenceBound bound;
};

}  // namespace orbi
