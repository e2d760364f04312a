#pragma once
// Finding out whether the programmer answers, and the no-connection dialogue.

namespace orbi {

struct Exchange;

// How a connection check ended when it returned.
enum class LinkCheck {
    Answered,   // a probe was answered with the ready prompt
    Restored,   // the operator picked a rate, a probe was answered, the configuration was read
};

// checkConnection, then the configuration query when the programmer answered at once (a
// link restored by the dialogue has had its query already). Returns to its caller in both
// cases; a link given up throws CommandAbandoned.
void establishLink(Exchange& x);
// Up to three probes "H" under the armed time-out. Returns Answered when one succeeds;
// otherwise runs offerBaudChange and returns Restored when it does (a link given up throws
// CommandAbandoned).
LinkCheck checkConnection(Exchange& x);
// The no-connection dialogue: the question, the rate list and three probes, again for as
// long as the operator answers "Y" and the programmer stays silent. Returns when the link
// is restored (configuration query done); otherwise reportLinkDown.
void offerBaudChange(Exchange& x);
// The rate list and prompt; reopens the port at the chosen rate. Esc or an empty answer:
// reportLinkDown. A fractional answer is rounded to the nearest whole number, a half up.
void selectBaudRate(Exchange& x);
// "CAUTION" / "RS-232C NOT OPERATING" / "PRESS 'Q' TO EXIT"; succeeded := false; throws
// CommandAbandoned.
[[noreturn]] void reportLinkDown(Exchange& x);
// Exchanges the port names and selects a rate (the port under the first name was
// unavailable); the opening counts as done. Unavailable under the other name as well: the
// link-down notice (no second fallback).
void fallBackToAlternatePort(Exchange& x);

}  // namespace orbi
