#pragma once
// The traffic of the line written into a file as it happens, for an operator who meets a
// programmer that misbehaves. One entry a line: the milliseconds since the writer was made,
// the line rate, what happened, and the bytes:
//
//         1234 ms  9600 sent     H\r
//         1240 ms  9600 received >\r\n
//         1301 ms  9600 dropped  >\r\n
//         1400 ms  1200 rate
//
// Bytes other than printable ASCII are escaped: \r, \n, \t, \\ for the backslash, \xHH for
// every other control or 8-bit byte, and a blank that ends the bytes as \x20.
//
// Writing never disturbs the exchange: an entry goes to the file in one write, and a failure
// to write ends the trace (failure() tells why) instead of reaching the command.

#include <string>
#include <string_view>

#include "link/traffic_trace.h"
#include "platform/clock.h"

namespace orbi {

class OutputFile;

// The text of one entry, its line end included.
std::string traceEntry(Duration since_start, TraceEvent event, int baud, std::string_view bytes);

// `bytes` with the escapes of a trace entry.
std::string escapedTraceBytes(std::string_view bytes);

class TraceWriter final : public TrafficTrace {
public:
    // Writes `heading` as a first line "# heading" (a run's start in a file that is appended
    // to); the time of the entries counts from now.
    TraceWriter(OutputFile& file, Clock& clock, std::string_view heading);

    void record(TraceEvent event, std::string_view bytes, int baud) override;

    // Empty while the trace is written; otherwise why it ended.
    const std::string& failure() const { return failure_; }

private:
    void put(const std::string& text);

    OutputFile& file_;
    Clock& clock_;
    TimePoint start_;
    std::string failure_;
};

}  // namespace orbi
