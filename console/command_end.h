#pragma once
// What the command loop tells the command listener (the result log) when a command line has
// ended, whatever way it ended.

#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "records/command_outcome.h"

namespace orbi {

struct Messages;
struct ProgramState;

// How a line of the command loop ended.
enum class LineEnd {
    Ran,         // runCommandLine returned; `outcome` when a handler ran
    Abandoned,   // a failure or abandonment reached the loop's guard
    Quit,        // QUIT
};

// The message shown during a command, if any (m.error_number), makes `o` a failure with that
// message's text; its number is kept only when it is the console's own message, not a status
// message the programmer's failure reply brought.
void takeShownMessage(const Messages& m, CommandOutcome& o);

// The outcome the listener is told of: the handler's, else one made from what the line came
// to (a refused line or a failed parameter step fails with the message shown; a syntax
// query and QUIT are done): its message text, and its number when it is the console's own
// message rather than the programmer's status.
CommandOutcome outcomeOfLine(const ProgramState& s, const std::optional<CommandOutcome>& ran,
                             LineEnd end);

// Tells s.command_listener, if there is one, of the line that began at `started`. Nothing
// for a line that tidies to nothing.
void tellCommandEnded(ProgramState& s, std::string_view line,
                      const std::optional<CommandOutcome>& ran, LineEnd end, TimePoint started);

}  // namespace orbi
