#pragma once
// Finding out whether the programmer answers, the no-connection dialogue, the port
// fallback, and the one recovery from a fault of the serial line.

#include "platform/failure.h"
#include "records/messages.h"

namespace orbi {

struct Exchange;

// The failures of the serial line, as the exchange and the failure handler both treat them.
enum class SerialFault {
    None,       // not a failure of the serial line
    LineFault,  // time-out, device fault or I/O error of the port: the connection check
    PortLost,   // the port under its name cannot be had: the fallback to the other name
    Overflow,   // the receive side could not keep up: message 57
};
SerialFault serialFaultOf(Failure kind);
// True for the faults that recoverFromSerialFault recovers from: a line fault, a lost port.
bool isLineOrPortFault(SerialFault fault);

// The one recovery from a line fault or a lost port, whether the exchange meets it or the
// failure handler is given it. Line fault: the connection check, unless one runs already
// (then the check that runs decides and this returns); a programmer that answers a probe at
// once returns (the exchange in progress has failed); a link restored through the dialogue,
// or given up, throws CommandAbandoned. Lost port: the fallback to the alternate port; when
// the fallback itself runs, the link-down notice (CommandAbandoned). Overflow and None
// return at once: they are not recovered from here. Returns the message the check's probes
// reported, if any.
ShownMessage recoverFromSerialFault(Exchange& x, SerialFault fault);

// How a connection check ended when it returned.
enum class LinkCheck {
    Answered,  // a probe was answered with the ready prompt
    Restored,  // the operator picked a rate, a probe was answered, the configuration was read
};

// checkConnection, then the configuration query when the programmer answered at once (a
// link restored by the dialogue has had its query already). Returns to its caller in both
// cases, with the message the probes and the query reported last, if any; a link given up
// throws CommandAbandoned.
ShownMessage establishLink(Exchange& x);
// How a connection check ended when it returned, and the message its probes (and, for a
// link restored, the configuration query) reported last, if any.
struct LinkChecked {
    LinkCheck check = LinkCheck::Answered;
    ShownMessage shown;
};
// Up to three probes "H" under the armed time-out. Returns Answered when one succeeds;
// otherwise runs offerBaudChange and returns Restored when it does (a link given up throws
// CommandAbandoned).
LinkChecked checkConnection(Exchange& x);
// The no-connection dialogue, its questions asked through x.questions: change the rate?,
// which rate, and three probes, again for as long as the answer is yes and the programmer
// stays silent. Returns when the link is restored (configuration query done), with the
// message the probes and the query reported last; otherwise reportLinkDown.
ShownMessage offerBaudChange(Exchange& x);
// Asks for the rate (x.questions) and reopens the port at it; no rate chosen:
// reportLinkDown.
void selectBaudRate(Exchange& x);
// The link-down notice (x.questions); throws CommandAbandoned.
[[noreturn]] void reportLinkDown(Exchange& x);
// Exchanges the port names and selects a rate (the port under the first name was
// unavailable); the opening counts as done. Unavailable under the other name as well: the
// link-down notice (no second fallback).
void fallBackToAlternatePort(Exchange& x);

}  // namespace orbi
