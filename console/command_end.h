#pragma once
// What a command line came to, and what the command loop tells the command listener (the
// result log) when the line has ended, whatever way it ended.

#include <string_view>

#include "platform/clock.h"
#include "records/command_outcome.h"
#include "records/messages.h"

namespace orbi {

struct ProgramState;

// How a line of the command loop ended.
enum class LineEnd {
    Empty,        // nothing left after tidying
    Refused,      // the parser refused it with a message
    SyntaxQuery,  // the row's syntax line was shown
    Stopped,      // the parameter step stopped before the handler
    Ran,          // the handler ran, or a device operation's letter got a failure reply
    Abandoned,    // a failure or abandonment reached the loop's guard
    Quit,         // QUIT
};

// What a command line came to: how it ended, the row it named (-1: none) and its outcome.
// The outcome of an empty line, a syntax query and QUIT is done; of a refused line, a
// stopped parameter step and an abandoned command a failure with the message it reported.
struct LineOutcome {
    LineEnd end = LineEnd::Empty;
    int command_index = -1;
    CommandOutcome outcome;
};

// The message a command's steps reported, if any (`shown`: what they returned), makes `o` a
// failure with that message's text; its number is kept only when it is the console's own
// message, not a status message the programmer's failure reply brought. The handlers'
// messages reach the outcome through this one step.
void takeShownMessage(const MessageTable& table, ShownMessage shown, CommandOutcome& o);

// The outcome of a line that the parser refused with message `number`.
CommandOutcome refusedWith(const MessageTable& table, int number);

// The outcome of a line that failed without a handler's outcome (a stopped parameter step,
// an abandoned command, a job line too long for its field): failed, with the message its
// way out reported, if any.
CommandOutcome failedWith(const MessageTable& table, ShownMessage shown);

// The outcome as it is recorded: a transfer left by a failure has its file, the bytes moved
// and the file kept, as a transfer that returned has them; a failure without a message text
// has that of the last message shown, else the "ERROR" line and its words.
CommandOutcome recordedOutcome(const ProgramState& s, CommandOutcome o);

// A line the field has read (readField moves every code above 90 32 codes lower: the letters
// to capitals, and the bytes above 127 with them) with the bytes above 127 as they were read,
// the capitals kept: the codes 96 and up come only from those bytes and are moved back. A
// job's text in UTF-8 is thus recorded as it stands.
std::string bytesAsRead(std::string_view line);

// Tells s.command_listener, if there is one, of the line that began at `started`, tidied,
// with its bytes above 127 as read, and of `outcome` as it is recorded. Nothing for a line
// that tidies to nothing.
void tellCommandEnded(ProgramState& s, std::string_view line, const CommandOutcome& outcome,
                      TimePoint started);

}  // namespace orbi
