/*
 * Writes the traffic of the serial line to a file as text entries, gathering received bytes so
 * that a reply split over several arrivals reads as one. record stamps an event with the clock and
 * sends received bytes to receive, which adds them to a pending entry; other events flush that
 * entry first, so the file keeps the order of the line. put does the writing, counts the bytes
 * against the growth limit and turns a PlatformError into failure_. Once failure_ is set, record
 * ignores further events.
 */
#include "link/trace_writer.h"

#include <algorithm>
#include <cstdio>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/serial_port.h"

namespace orbi {

namespace {

const char* eventName(TraceEvent event) {
    switch (event) {
    case TraceEvent::Sent: return "sent    ";
    case TraceEvent::Received: return "received";
    case TraceEvent::Dropped: return "dropped ";
    case TraceEvent::RateChanged: return "rate";
    case TraceEvent::ReplyEnded: return "end";
    }
    return "?";
}

}  // namespace

std::string escapedTraceBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            out += "\\r";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\\') {
            // Doubling the backslash keeps the escapes unambiguous: traffic that really contains a
            // backslash and an r is not read as a carriage return.
            out += "\\\\";
        } else if (b < 0x20 || b > 0x7E || (b == ' ' && i + 1 == bytes.size())) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

std::string traceEntry(Duration since_start, TraceEvent event, int baud, std::string_view bytes) {
    char head[48];
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
    std::snprintf(head, sizeof head, "%9lld ms %5d %s", ms, baud, eventName(event));
    std::string entry(head);
    if (event != TraceEvent::RateChanged) entry.append(" ").append(escapedTraceBytes(bytes));
    entry += '\n';
    return entry;
}

Duration traceQuietGap(int baud) {
    return std::max(kTraceQuietFloor, Duration{characterTime(baud) * kTraceQuietCharacters});
}

TraceWriter::TraceWriter(OutputFile& file, Clock& clock, std::string_view heading,
                         std::uint64_t growth_limit)
    : file_(file), clock_(clock), start_(clock.now()), growth_limit_(growth_limit) {
    // The heading counts towards the growth limit, and a PlatformError while writing it leaves
    // failure_ set instead of leaving the constructor.
    put("# " + std::string(heading) + "\n");
}

TraceWriter::~TraceWriter() {
    try {
        flush();
    } catch (...) {
        // A trace entry never ends the program; a failed write is already caught in put().
    }
}

void TraceWriter::record(TraceEvent event, std::string_view bytes, int baud) {
    if (!failure_.empty()) return;
    const TimePoint now = clock_.now();
    if (event == TraceEvent::Received) {
        receive(bytes, baud, now);
        return;
    }
    flush();
    // ReplyEnded has no text of its own; the flush above is its whole effect.
    if (event != TraceEvent::ReplyEnded) put(traceEntry(now - start_, event, baud, bytes));
}

void TraceWriter::receive(std::string_view bytes, int baud, TimePoint now) {
    if (!received_.empty()) {
        // The time the line took to carry this arrival is not silence: a late look at the
        // port finds a burst that was on its way all along.
        const Duration carrying = characterTime(baud) * static_cast<long long>(bytes.size());
        // With a character time of 1 ms the gap is the 20 ms floor, so 30 bytes may come up to 50
        // ms after the last arrival and still join the entry.
        if (baud != received_baud_ || now - last_arrival_ > traceQuietGap(baud) + carrying) flush();
    }
    if (received_.empty()) {
        received_baud_ = baud;
        received_at_ = now;
    }
    last_arrival_ = now;
    while (!bytes.empty()) {
        // receive never leaves a full entry behind, so take is at least 1 and the loop ends. With
        // 250 bytes held and 20 arriving, 6 complete the entry and 14 start the next.
        const std::size_t take = std::min(bytes.size(), kTraceEntryBytes - received_.size());
        received_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (received_.size() < kTraceEntryBytes) break;
        flush();
        received_baud_ = baud;
        received_at_ = now;
    }
}

std::optional<TimePoint> TraceWriter::entryDue() const {
    if (received_.empty() || !failure_.empty()) return std::nullopt;
    return last_arrival_ + traceQuietGap(received_baud_);
}

void TraceWriter::quietUntil(TimePoint now) {
    if (const auto due = entryDue(); due && now >= *due) flush();
}

void TraceWriter::flush() {
    if (received_.empty()) return;
    if (failure_.empty())
        put(traceEntry(received_at_ - start_, TraceEvent::Received, received_baud_, received_));
    received_.clear();
}

void TraceWriter::put(const std::string& text) {
    try {
        // The size is checked before writing, so an entry over the limit is not begun; one that
        // reaches the limit exactly still goes in.
        if (added_ + text.size() > growth_limit_) {
            // The note goes beyond the limit: it says why nothing follows.
            const std::uint64_t mb = 1024 * 1024;
            failure_ = "this run has added " +
                       (growth_limit_ % mb == 0 ? std::to_string(growth_limit_ / mb) + " MB"
                                                : std::to_string(growth_limit_) + " bytes") +
                       " to it";
            // failure_ is set before the note is written; if the note fails too, the handler below
            // replaces it with that error.
            file_.write("# the trace stops here: " + failure_ + "\n");
            return;
        }
        file_.write(text);
        added_ += text.size();
    } catch (const PlatformError& e) {
        failure_ = e.what();
    }
}

}  // namespace orbi
