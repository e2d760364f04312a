#pragma once
// A serial port opened by its DOS name ("COM1:", "com2:") with a DOS option text such as
// "9600,N,8,,CS,DS" (rate, parity, data bits, stop bits, CTS and DSR ignored). Received bytes
// are buffered in the background (by the kernel for a real port). Failures are thrown as
// PlatformError with the serial failure kinds.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace orbi {

// The time one character takes on the line at `baud` (10 bits: start, 8 data, stop).
inline Duration characterTime(int baud) { return Duration{10'000'000 / (baud > 1 ? baud : 1)}; }
// The time `count` characters take at `baud`, to the microsecond below: a stream paced by it
// from its start keeps the rate exactly, where adding characterTime per character runs fast
// (1041 us instead of 1041.67 at 9600).
inline Duration charactersTime(std::size_t count, int baud) {
    return Duration{static_cast<Duration::rep>(static_cast<long long>(count) * 10'000'000LL /
                                               (baud > 1 ? baud : 1))};
}
// The characters whose time (charactersTime of their number) has passed after `elapsed`.
inline std::size_t charactersBy(Duration elapsed, int baud) {
    if (elapsed.count() < 0) return 0;
    const long long b = baud > 1 ? baud : 1;
    return static_cast<std::size_t>(((elapsed.count() + 1) * b - 1) / 10'000'000LL);
}

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Opens (after closing if open). Throws SerialUnavailable when the device cannot be had.
    virtual void open(const std::string& name, const std::string& options) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Count of received bytes waiting.
    virtual std::size_t available() = 0;
    // Reads up to `max` of the waiting bytes without waiting.
    virtual std::string read(std::size_t max) = 0;
    // Hands the bytes to the device, which sends them at the line's rate: the call may return
    // long before they have left (a UART's driver holds some kilobytes, a pseudo-terminal more).
    virtual void write(std::string_view bytes) = 0;
    // Count of written bytes the device still holds for the line; 0 when it cannot tell (a
    // pseudo-terminal reports none).
    virtual std::size_t outputQueued() = 0;
    // Blocks until a byte waits or `timeout` passes; true when a byte waits.
    virtual bool waitReadable(Duration timeout) = 0;
};

// Parsed option text.
struct PortOptions {
    int baud = 9600;
    char parity = 'N';
    int data_bits = 8;
    int stop_bits = 1;
};
// Parses "9600,N,8,,CS,DS"; throws PlatformError(Other) on a text it cannot read.
PortOptions parsePortOptions(const std::string& options);

}  // namespace orbi
