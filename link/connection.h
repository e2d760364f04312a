#pragma once
// Finding out whether the programmer answers, and the no-connection dialogue.

namespace orbi {

struct ProgramState;

// checkConnection, then the configuration query when the programmer answers.
void establishLink(ProgramState& s);
// Up to three probes. Returns when one succeeds; otherwise runs offerBaudChange, which ends
// either in a restored link (configuration query done; throws CommandAbandoned unless the
// caller is establishLink) or in the link-down notice (throws CommandAbandoned).
void checkConnection(ProgramState& s);
void offerBaudChange(ProgramState& s);
// The rate list and prompt; reopens the port at the chosen rate. Esc: reportLinkDown.
void selectBaudRate(ProgramState& s);
// "CAUTION" / "RS-232C NOT OPERATING" / "PRESS 'Q' TO EXIT"; throws CommandAbandoned.
[[noreturn]] void reportLinkDown(ProgramState& s);
// Exchanges the port names and selects a rate (the port under the first name was
// unavailable).
void fallBackToAlternatePort(ProgramState& s);

}  // namespace orbi
