#pragma once
// Who is told of every command the console has run, once it has ended (the result log).

#include <string_view>

#include "platform/clock.h"
#include "records/command_outcome.h"

namespace orbi {

struct CommandEnd {
    std::string_view command;       // the line as typed, after tidying
    const CommandOutcome& outcome;  // done or failed, and what the command reported
    std::string_view device;        // the device code in force when it ended
    Duration taken;                 // from the line's Enter to the command's end
};

class CommandListener {
public:
    virtual ~CommandListener() = default;
    // Must not throw: the command has ended, whatever the listener does with it.
    virtual void commandEnded(const CommandEnd& end) noexcept = 0;
};

}  // namespace orbi
