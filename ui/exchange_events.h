#pragma once
// What the exchange with the programmer tells of its waits, for whoever shows them to the
// operator: that a wait begins and that a reply is complete (the moments to bring the
// terminal up to date), the progress dots, a wait broken off with Ctrl-C, a wait for the
// programmer to end what it still sends, a command left with Escape; and the progress of the
// long work over it: the characters of the replies, the time a long operation runs, and the
// block a transfer moves (told by the transfers, TransferProgress). The link reports and
// draws nothing itself; the program hands it the console's showing of these events
// (ScreenExchangeEvents, ui/exchange_drawing.h), and a test may record them instead.

#include <cstddef>
#include <cstdint>
#include <string>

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

    // `count` characters of a reply were taken from the line (what is dropped is not told).
    virtual void charactersReceived(std::size_t count) = 0;
    // A long operation's reply is awaited; it was asked for at `asked_at`. Told before each
    // of the waits for it.
    virtual void operationRuns(TimePoint asked_at) = 0;
    // The collection of a reply has ended, whatever way (complete and judged, its status
    // query included, timed out or given up): a long operation's time is shown no longer.
    virtual void collectionEnded() = 0;

    // A transfer of a block of `total` bytes begins, named `what` ("RECEIVE", "TRANSMIT").
    virtual void transferStarted(const std::string& what, std::uint64_t total) = 0;
    // The next part of the block, `bytes` of it, comes as about `characters` characters of
    // replies: the characters received until the next transferMoved count towards it.
    virtual void partExpected(std::uint64_t bytes, std::uint64_t characters) = 0;
    // `done` bytes of the block have moved.
    virtual void transferMoved(std::uint64_t done) = 0;
    // The transfer has ended (done, failed or left).
    virtual void transferEnded() = 0;
};

// A transfer told to `events` for the life of the object: its start, its parts, its end on
// every way out.
class TransferProgress {
public:
    TransferProgress(ExchangeEvents& events, const std::string& what, std::uint64_t total)
        : events_(events) {
        events_.transferStarted(what, total);
    }
    ~TransferProgress() { events_.transferEnded(); }
    TransferProgress(const TransferProgress&) = delete;
    TransferProgress& operator=(const TransferProgress&) = delete;

    void expectPart(std::uint64_t bytes, std::uint64_t characters) {
        events_.partExpected(bytes, characters);
    }
    void moved(std::uint64_t done) { events_.transferMoved(done); }

private:
    ExchangeEvents& events_;
};

}  // namespace orbi
