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
// A received entry holds a reply as it arrived: the bytes taken from the port until the reply
// was complete (or given up), or until the line went quiet for kTraceQuietCharacters character
// times (at least kTraceQuietFloor) between two arrivals; a long stream is cut into entries
// of kTraceEntryBytes. Its time is that of its first byte. Any other event, and the end of
// the writer, first writes the entry being collected, as does the quiet gap passing while
// the exchange waits (entryDue, quietUntil): a reply cut short is in the file while the
// rest of it is still awaited.
//
// Bytes other than printable ASCII are escaped: \r, \n, \t, \\ for the backslash, \xHH for
// every other control or 8-bit byte, and a blank that ends the bytes as \x20.
//
// Writing never disturbs the exchange: an entry goes to the file in one write, and a failure
// to write ends the trace (failure() tells why) instead of reaching the command. So does the
// growth limit of a run: the entry that would take the file past it is not written, a note
// "# the trace stops here: ..." is, and nothing after it.

#include <cstdint>
#include <string>
#include <string_view>

#include "link/traffic_trace.h"
#include "platform/clock.h"

namespace orbi {

class OutputFile;

constexpr std::size_t kTraceEntryBytes = 256;
constexpr int kTraceQuietCharacters = 4;
constexpr Duration kTraceQuietFloor = std::chrono::milliseconds(20);

// The most one run adds to a trace file: a programmer that sends without end (a reply at a
// rate the line does not have) would fill the disk in minutes.
constexpr std::uint64_t kTraceGrowthLimit = 100ull * 1024 * 1024;

// How long the line must stay quiet at `baud` before what arrives next is a new entry.
Duration traceQuietGap(int baud);

// The text of one entry, its line end included.
std::string traceEntry(Duration since_start, TraceEvent event, int baud, std::string_view bytes);

// `bytes` with the escapes of a trace entry.
std::string escapedTraceBytes(std::string_view bytes);

class TraceWriter final : public TrafficTrace {
public:
    // Writes `heading` as a first line "# heading" (a run's start in a file that is appended
    // to); the time of the entries counts from now.
    TraceWriter(OutputFile& file, Clock& clock, std::string_view heading,
                std::uint64_t growth_limit = kTraceGrowthLimit);
    // Writes the received entry still being collected.
    ~TraceWriter() override;
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void record(TraceEvent event, std::string_view bytes, int baud) override;
    // The last arrival of the entry being collected and the quiet gap after it.
    std::optional<TimePoint> entryDue() const override;
    void quietUntil(TimePoint now) override;
    // Writes the received entry still being collected (the destructor does it too).
    void flush();

    // Empty while the trace is written; otherwise why it ended.
    const std::string& failure() const { return failure_; }

private:
    // Adds bytes that arrived at `now` to the received entry, after ending it when the line
    // was quiet in between or the rate changed.
    void receive(std::string_view bytes, int baud, TimePoint now);
    void put(const std::string& text);

    OutputFile& file_;
    Clock& clock_;
    TimePoint start_;
    std::string failure_;
    std::uint64_t growth_limit_;
    std::uint64_t added_ = 0;  // bytes written to the file by this writer
    // The received entry being collected: its bytes, rate, first and last arrival.
    std::string received_;
    int received_baud_ = 0;
    TimePoint received_at_{};
    TimePoint last_arrival_{};
};

}  // namespace orbi
