#pragma once
// The exchange with the programmer: one command line out, one reply in. ProgrammerLink owns
// the serial port for the whole run; nothing else reads it. The judgement of a reply is the
// pure ReplyAssembly (link/reply_assembly.h); this layer waits for the bytes around it,
// tells the events of its waits (the progress dots, a wait broken off, a drain, the
// characters received and the time a long operation runs; it draws and shows none of them
// itself: ui/exchange_events.h) and asks for the status word after a failure reply.
//
// Time base. The waits of the exchange are kept in the ratio settle : window : dot =
// 10 : 12 : 2 and scaled with the character time of the line rate (see timeBaseFor). Every
// wait is a blocking wait on the port with a timeout; a wait for data ends as soon as data
// arrives.

#include <cstddef>
#include <initializer_list>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/reply_assembly.h"
#include "platform/clock.h"
#include "platform/scoped_set.h"
#include "records/abandon.h"
#include "records/messages.h"
#include "records/serial_settings.h"

namespace orbi {

// Asks the no-connection dialogue's questions (ui/link_questions.h).
class LinkQuestions;
// Is told of the waits and the progress, to show them (ui/exchange_events.h).
class ExchangeEvents;
class TrafficTrace;       // link/traffic_trace.h
class SerialPort;         // platform/serial_port.h
class TextScreen;         // platform/screen.h
class Keyboard;           // platform/keyboard.h
struct SetupState;        // records/setup_record.h
struct ProgrammerConfig;  // records/programmer_config.h

struct TimeBase {
    Duration settle;  // longest wait at the start of a polling pass
    Duration window;  // time-out window, quiet window, and pause()
    Duration dot;     // silence per progress dot
};
// The time base at a line rate: one unit is the longer of a floor and a fraction of the
// character time, so replies at 110 baud and a slow programmer at 9600 are both waited for.
TimeBase timeBaseFor(int baud);

// A long operation's waits each last this long when its dots are shorter: the dots that
// fall due meanwhile are told together, so a wait of minutes wakes ten times a second (each
// wake-up of a sleeping process costs some 100 us of a core on a virtual machine); a byte
// still ends the wait at once, and a key typed is seen within it.
constexpr Duration kLongWaitInterval = std::chrono::milliseconds(100);

struct ProgrammerLink {
    explicit ProgrammerLink(SerialPort& p) : port(p) {}

    SerialPort& port;
    SerialSettings settings;
    TrafficTrace* trace = nullptr;  // told of every line, reply and dropped byte

    std::string current_command;           // the last line given to sendCommand, no CR
    std::string reply_buffer;              // the working text a reply read on its own continues
    std::string last_reply;                // the last complete reply, terminator included
    std::vector<std::string> list_pieces;  // of the last list reply; 0-based
    // The replies are waited for under the time-out: armed by a probe (sendProbe), disarmed
    // by the next reply that completes. A state of the link, not a mode of one exchange: a
    // probe that goes unanswered leaves it armed for the exchanges after it (the status
    // query, the next command), until one is answered. One exchange alone is put under the
    // time-out by its options (ReplyOptions::under_time_out).
    bool timeout_armed = false;
    // An unattended run's bound on the silence in a reply where no time-out is armed (the
    // wait has no end of its own, and nobody is at the keyboard to break it off); none at
    // the keyboard. A state of the link for the whole run: every reply of it is bounded so,
    // the status queries' and the recovery's included. A reply it ends throws ReplyTimedOut
    // with SilenceBound::RunLimit.
    std::optional<Duration> silence_limit;
    // The typed command is a long operation (its row has the wait mark, markLongOperation):
    // the silence of its replies shows progress dots and its time is told (operationRuns).
    // A mode of the command, not of one exchange: it holds for the handler's own exchanges
    // (BLANK CHECK's, a transfer's blocks) and the status queries after them, until the next
    // command marks its own. As an option of each call it would have to reach every exchange
    // made under the command (the status queries and the recovery's included), or their
    // waits would lose their dots.
    bool long_operation = false;
    bool baud_change_pending = false;
    // EDIT RAM or FILL switched the programmer to BINARY and the format in force has not been
    // selected again since (the way out was abandoned on a line that did not answer): it is
    // selected before the next command.
    bool format_restore_due = false;
    int status_query_depth = 0;  // nesting of queryProgrammerError

    int line_baud = 9600;  // rate the port was last opened at
    // When what has been written will have left the PC by the line's rate: each write goes
    // out after the one before it, 10 bits a character.
    TimePoint line_free_at{};
    Duration idle_time{0};             // silence counted towards the next progress dot
    bool checking_connection = false;  // a connection check (and its dialogue) runs
    bool in_fallback = false;          // the port fallback runs
    // While set (a transfer runs, EscapeLeavesWaits), Escape ends every wait of the exchange
    // with EscapePressed.
    bool escape_leaves = false;
    // The rest of a reply given up may still be coming: a drain of it was cut short (see
    // drainLine). The next line is written only once the line has been quiet.
    bool line_unquiet = false;
    // The last look at the keyboard in a wait (for Escape, or for Ctrl-C in a wait without
    // end).
    std::optional<TimePoint> keys_looked_at;
};

// What the exchange works with: the link (the port and the exchange state), the screen of
// the failure messages a status reply reports, the keyboard looked at in the waits, the
// clock of every wait, the messages a failure reply reports, the configuration and setup
// records that a link restored by the no-connection dialogue reads anew, whoever answers
// that dialogue's questions, and whoever is told of the waits and the progress (and shows
// them). The console assembles one over its records for the run; the link layer takes
// nothing else of the program.
struct Exchange {
    ProgrammerLink& link;
    TextScreen& screen;
    Keyboard& keyboard;
    Clock& clock;
    Messages& messages;
    ProgrammerConfig& config;
    SetupState& setup;
    LinkQuestions& questions;
    ExchangeEvents& events;
};

// Called with each piece of a list reply as it arrives (the pieces of ReplyAssembly); false
// when no more pieces are wanted: the reply is still read to its end, so that its rest does
// not become the start of the next reply.
using PieceListener = std::function<bool(std::string_view piece)>;

// How a reply is collected: its mode; for the output block in a raw stream, its known end
// (link/reply_assembly.h); for a list, a listener that takes the pieces as they arrive (the
// link then keeps none of them in list_pieces); whether it is waited for under the time-out.
struct ReplyOptions {
    ReplyOptions(ReplyMode m = ReplyMode::Terminated) : mode(m) {}
    ReplyOptions(ReplyMode m, KnownEnd e) : mode(m), end(e) {}
    ReplyMode mode;
    KnownEnd end;
    PieceListener on_piece;
    // The time-out is armed for this exchange alone (a reply, or one time-out window of
    // silence, ends its waits; no progress dots); the link's own state
    // (ProgrammerLink::timeout_armed) is as it was once the exchange is over. Otherwise the
    // exchange waits as the link's state says.
    bool under_time_out = false;
};

// Escape pressed while a wait of the exchange ran under EscapeLeavesWaits. The reply being
// collected is given up (its rest may still arrive: see drainLine). Left uncaught it
// abandons the command.
struct EscapePressed : CommandAbandoned {};

// For its life, Escape ends the waits of the exchange: the keyboard is looked at between
// bounded waits on the port (and at least every few tens of milliseconds while bytes
// stream in). Keys other than Escape stay for later reads.
class EscapeLeavesWaits : ScopedSet<bool> {
public:
    explicit EscapeLeavesWaits(ProgrammerLink& link) : ScopedSet(link.escape_leaves, true) {}
};

// How one exchange ended.
struct Reply {
    ReplyKind kind = ReplyKind::Failure;
    std::string text;  // the reply, terminator included (list mode: the terminator only)
    // The message reported for a failed exchange: the programmer's status message that the
    // status query after a failure reply brought, or what a recovery on the way reported;
    // none for a success.
    ShownMessage status;
    bool succeeded() const { return kind == ReplyKind::Success; }
};

// The exchange as a step: done when it succeeded, with the message its failure reported.
inline StepEnd stepEnd(const Reply& reply) { return {reply.succeeded(), reply.status}; }

// The time base at the rate the port is open at.
inline TimeBase currentTimeBase(const ProgrammerLink& link) { return timeBaseFor(link.line_baud); }

// What other layers tell the link of a command. A long operation (a row with the wait mark)
// lets the exchange wait for its end; a pending rate change is made once the next line has
// gone out at the old rate.
inline void markLongOperation(ProgrammerLink& link, bool is_long) { link.long_operation = is_long; }
inline void announceBaudChange(ProgrammerLink& link, bool pending) {
    link.baud_change_pending = pending;
}
// An unattended run's longest silence in a reply (see ProgrammerLink::silence_limit).
inline void limitSilence(ProgrammerLink& link, std::optional<Duration> limit) {
    link.silence_limit = limit;
}
// The limit a run has unless it is given another: no operation of the largest device takes
// as long, at any line rate.
constexpr Duration kRunSilenceLimit = std::chrono::seconds(600);
// The listener told of the traffic (nullptr: none).
inline void setTrafficTrace(ProgrammerLink& link, TrafficTrace* trace) { link.trace = trace; }
// EDIT RAM and FILL switch the programmer to BINARY: the format in force is to be selected
// again (restoreFormatIfDue), until it has been.
inline void markFormatRestoreDue(ProgrammerLink& link, bool due) { link.format_restore_due = due; }
inline bool formatRestoreDue(const ProgrammerLink& link) { return link.format_restore_due; }
// A list reply taken piece by piece by its listener leaves nothing to keep.
inline void dropListPieces(ProgrammerLink& link) { link.list_pieces.clear(); }

// Opening and reopening the line under primary_port.
// Start-up opening at 9600 (index 6); bytes already waiting are discarded. A port that cannot
// be had is thrown as PlatformError(SerialUnavailable) to the caller (no fallback).
void openPort(Exchange& x);
// Closes and opens primary_port at the rate of `baud_index`. When the port is unavailable the
// recovery from a lost port runs (recoverFromSerialFault): the fallback to the alternate port,
// once; unavailable under both names ends in the link-down notice, CommandAbandoned.
void reopenPort(Exchange& x, int baud_index);

// Writes `text` and CR, then collects and judges the reply as `options` say (its mode, and
// under the time-out for this exchange alone when under_time_out). Whatever waits in the
// port before the line is written is a stale answer to an earlier line and is dropped (and
// traced). On return last_reply is set too; after a failure reply the status word has been
// asked for and its message shown, and the Reply is still this command's.
// Throws ReplyTimedOut when the armed time-out passes (SilenceBound::TimeOut), or when the
// silence_limit of a run passes in a wait without it (SilenceBound::RunLimit). A wait
// without the time-out (which has no end of its own at the keyboard) is broken off by
// Ctrl-C: the events are told (waitBrokenOff), then CommandAbandoned; a reply that still
// comes is dropped before the next line. Other keys typed meanwhile stay for the next reads
// of the keyboard.
// A time-out, device fault or I/O error of the port, or the loss of the port, goes through
// recoverFromSerialFault (link/connection.h) in place of the exchange: when the link answers
// again as it was, the exchange has failed and returns; otherwise CommandAbandoned.
// More than the limit of the mode (kReplyLimit, kListLimit), or an overflow of the port's
// receive buffer, throws PlatformError(SerialOverflow) once the flood has been drained
// (drainLine), so that the commands after it work again. A closed port (both names unavailable
// earlier) is opened again first; when it still cannot be had, the link-down notice follows
// (CommandAbandoned).
Reply sendCommand(Exchange& x, std::string_view text, const ReplyOptions& options = {});
// The connection probe "H", under the time-out (it arms the link's, which an unanswered
// probe leaves armed): as sendCommand, but when the time-out passes it fails (the connection
// check counts its probes) instead of throwing ReplyTimedOut.
Reply sendProbe(Exchange& x);
// Collects and judges a reply without writing first; it continues reply_buffer (a reply to
// raw data written with writeRaw begins with the text of the reply before it).
Reply readReply(Exchange& x, const ReplyOptions& options = {});
// Sends the lines one after the other while the programmer takes them; the reply of the first
// it refuses (nothing after it is sent), else of the last.
Reply sendLines(Exchange& x, std::initializer_list<std::string> lines);
// Writes the bytes unchanged; reads nothing.
void writeRaw(Exchange& x, std::string_view bytes);

// How a wait for the line ended.
enum class LineWait {
    Free,      // what was written has nearly left the PC
    Answered,  // the programmer has sent something
};
// Waits until what has been written has nearly left the PC: all but its last character time
// (and at least the last few milliseconds, so that the line does not fall idle before the
// next write), by the line's rate from the time of each write, and longer while the port's
// driver still holds more (where it reports its count; a pseudo-terminal does not). A writer
// that writes the next record only after this keeps no more than one record on its way.
// With `answer_ends`, a byte from the programmer ends the wait at once. Under
// EscapeLeavesWaits, Escape ends it with EscapePressed (a driver that never sends what it
// holds is waited for until then). A fault of the port goes through recoverFromSerialFault,
// as for an exchange; a stream is then stopped: Answered.
LineWait waitForLine(Exchange& x, bool answer_ends = true);
// After a stream that is given up: waits until what has been written has nearly left the PC
// (as waitForLine: all but its last character), then for at most `grace` more until the
// programmer's answer has ended, and drops (traced as Dropped) what arrives meanwhile. A
// further Escape ends it at once.
void dropStreamAnswer(Exchange& x, Duration grace);
// After a BINARY stream given up short of its length: the programmer still counts the bytes
// of the block, and would take whatever is sent next as block data. The line stays unquiet
// until the programmer has ended the block: the events are told that the wait goes on
// (drainBegun(DrainOf::Block), a dot a second, drainEnded); what has been written is let
// leave the PC, then the programmer's answer is awaited for `give_up` of silence and one
// window of the time base more, and what it sends is dropped (traced as Dropped) until the
// line is quiet (drainLine). True when the block has ended (answered, or silence for the
// whole time). A further Escape ends the wait at once (false) and Ctrl-C breaks it off
// (CommandAbandoned); either way the line stays marked unquiet, as after drainLine.
bool awaitBlockEnd(Exchange& x, Duration give_up);
// Waits one window of the time base (under EscapeLeavesWaits, Escape ends it with
// EscapePressed).
void pause(Exchange& x);
// One look at the keyboard for Escape, as every wait of the exchange makes before each of its
// blocking waits (at most one per 20 ms): while escape_leaves is set, Escape throws
// EscapePressed. For loops that stream data and do not wait on the port. (Ctrl-C is looked
// for only by a wait without end, see sendCommand.)
void checkEscape(Exchange& x);
// Reads and drops (traced as Dropped) what the programmer still sends, until the line has
// been quiet for one window of the time base: after a reply was given up, its rest must not
// start the next one, and no status query may go out while it streams in. When the rest is
// still coming after one window, the events are told (drainBegun(DrainOf::Reply); at 110
// baud a chunk takes minutes), a dot follows for every second of it, and drainEnded.
// True when the line went quiet. While escape_leaves is set, a further Escape ends the drain
// at once (false); Ctrl-C breaks it off as it breaks off a wait without end
// (CommandAbandoned). Either way the line stays marked unquiet and the next line written
// (sendCommand, sendProbe) drains it first: nothing is sent into the rest of a reply.
bool drainLine(Exchange& x);
// The end of a command left with Escape (EscapePressed): the events are told (interrupted),
// the rest of the reply given up drained (drainLine), the programmer's status shown when
// `ask_status` and the line went quiet, the events told again (interruptionEnded), then
// CommandAbandoned with that status message: the command ends at the prompt.
[[noreturn]] void endInterrupted(Exchange& x, bool ask_status);
// A progress dot is due (the events are told): for a fill, which counts its writes.
void progressDot(Exchange& x);
// Sends "F" and reports the message of the first status bit that has one, and returns it
// (none: no bit has one). A failure reply to "F" starts no further status query.
ShownMessage queryProgrammerError(Exchange& x);

// The message number of the first reported bit of a status reply (bits 24-31, 16-23, 8-15,
// 0-7, each pair from bit 0 up), or 0 when none has a text.
int statusMessage(const MessageTable& messages, std::string_view reply);

}  // namespace orbi
