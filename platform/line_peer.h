#pragma once
// The far end of a serial line as code over bytes and a clock: the programmer simulator
// implements it; FakeSerialPort connects it in-process to the program under test in virtual
// time, and sim743 puts it on a pseudo-terminal in real time.

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace orbi {

class LinePeer {
public:
    virtual ~LinePeer() = default;
    // The PC side opened the line (or reopened it) at `baud`.
    virtual void pcLineSettings(int baud, TimePoint now) = 0;
    // Bytes the PC side wrote, arriving at `now`.
    virtual void receive(std::string_view bytes, TimePoint now) = 0;
    // The bytes the peer has put on the line by `now`; they are removed from the peer.
    virtual std::string transmit(TimePoint now) = 0;
    // When transmit() will next have a byte, if anything is scheduled.
    virtual std::optional<TimePoint> nextByteTime() = 0;
};

}  // namespace orbi
