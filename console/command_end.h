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

// A line the field has read (readField moves every code above 90 32 codes lower: the letters
// to capitals, and the bytes above 127 with them) with the bytes above 127 as they were read,
// the capitals kept: the codes 96 and up come only from those bytes and are moved back. A
// job's text in UTF-8 is thus recorded as it stands.
std::string bytesAsRead(std::string_view line);

// Tells s.command_listener, if there is one, of the line that began at `started`, tidied,
// with its bytes above 127 as read. Nothing for a line that tidies to nothing.
void tellCommandEnded(ProgramState& s, std::string_view line,
                      const std::optional<CommandOutcome>& ran, LineEnd end, TimePoint started);

}  // namespace orbi
