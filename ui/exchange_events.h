#pragma once
// What the exchange with the programmer tells of its waits, for whoever shows them to the
// operator: that a wait begins and that a reply is complete (the moments to bring the
// terminal up to date), the progress dots, a wait broken off with Ctrl-C, a wait for the
// programmer to end what it still sends, a command left with Escape. The link reports and draws
// nothing itself; the program hands it the screen's drawing of these events (ScreenExchangeEvents,
// ui/exchange_drawing.h), and a test may record them instead.

#include "platform/clock.h"

namespace orbi {

// What a drain waits for the programmer to end.
enum class DrainOf {
    Reply,  // the rest of a reply given up
    Block,  // a BINARY block given up short of its length
};

class ExchangeEvents {
public:
    virtual ~ExchangeEvents() = default;
    // A wait of up to `wait` begins at `now` (it ends early when a byte arrives).
    virtual void aboutToWait(TimePoint now, Duration wait) = 0;
    // A reply is complete at `now`; its judgement and the status query may follow.
    virtual void replyComplete(TimePoint now) = 0;
    // A command line went out: the dots of the wait for its reply begin on the cursor's row.
    virtual void lineSent() = 0;
    // One progress dot is due: a dot interval of a long operation's silence passed, a second
    // of a drain, a number of writes of a fill.
    virtual void dotDue() = 0;
    // Ctrl-C broke off a wait without end; the command is abandoned next.
    virtual void waitBrokenOff() = 0;
    // A wait for the programmer to end what it sends goes on long enough to be told; its
    // dots follow (dotDue).
    virtual void drainBegun(DrainOf what) = 0;
    // The drain told by drainBegun has ended: the line went quiet, or Escape ended the wait.
    virtual void drainEnded() = 0;
    // A command is left with Escape; the rest of its reply is drained next.
    virtual void interrupted() = 0;
    // The command left with Escape has done its last (the drain, the status shown): it ends
    // at the prompt.
    virtual void interruptionEnded() = 0;
};

}  // namespace orbi
