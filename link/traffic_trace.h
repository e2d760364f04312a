#pragma once
// A listener to the line: the exchange tells it of every line it writes, every reply it
// takes (as its bytes are taken from the port, then its end), every stale byte it drops and
// every change of rate. Nothing listens unless one is set on the link; a listener must not
// block.

#include <optional>
#include <string_view>

#include "platform/clock.h"

namespace orbi {

enum class TraceEvent {
    Sent,         // bytes written (a command line with its CR, or raw data)
    Received,     // the bytes of a reply, as they were taken from the port
    Dropped,      // bytes that waited in the port before a command line: a stale answer
    RateChanged,  // the port was opened at `baud`; no bytes
    ReplyEnded,   // the reply being collected is complete, or was given up; no bytes
};

class TrafficTrace {
public:
    virtual ~TrafficTrace() = default;
    virtual void record(TraceEvent event, std::string_view bytes, int baud) = 0;
    // When a listener that collects received bytes into entries is due to write the one it
    // holds if nothing more arrives (none: nothing held). The exchange's waits wake by then
    // and call quietUntil, so that a reply cut short is written while it is waited for.
    virtual std::optional<TimePoint> entryDue() const { return std::nullopt; }
    virtual void quietUntil(TimePoint /*now*/) {}
};

}  // namespace orbi
