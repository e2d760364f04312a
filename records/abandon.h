#pragma once
// Carries the abandonment of the command in progress up to the command loop. Clean-ups on
// the way are the destructors of what the abandoned operations hold.

#include <stdexcept>

#include "records/messages.h"

namespace orbi {

// The operation is given up; the command loop prompts again (after whatever was shown). It
// carries the message that the way out reported (the programmer's status after an
// interruption, a refusal), if any: the command's outcome takes it.
struct CommandAbandoned : std::runtime_error {
    explicit CommandAbandoned(ShownMessage why = {})
        : std::runtime_error("command abandoned"), shown(why) {}
    ShownMessage shown;
    // A reply that the way out gave up outlasted a run's bound on its silence
    // (SilenceBound::RunLimit, as a ReplyTimedOut would say): the run notes it as it notes
    // such a time-out.
    bool run_limit_passed = false;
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
