#include "link/trace_writer.h"

#include <cstdio>

#include "platform/failure.h"
#include "platform/files.h"

namespace orbi {

namespace {

const char* eventName(TraceEvent event) {
    switch (event) {
    case TraceEvent::Sent: return "sent    ";
    case TraceEvent::Received: return "received";
    case TraceEvent::Dropped: return "dropped ";
    case TraceEvent::RateChanged: return "rate";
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

TraceWriter::TraceWriter(OutputFile& file, Clock& clock, std::string_view heading)
    : file_(file), clock_(clock), start_(clock.now()) {
    put("# " + std::string(heading) + "\n");
}

void TraceWriter::record(TraceEvent event, std::string_view bytes, int baud) {
    if (!failure_.empty()) return;
    put(traceEntry(clock_.now() - start_, event, baud, bytes));
}

void TraceWriter::put(const std::string& text) {
    try {
        file_.write(text);
    } catch (const PlatformError& e) {
        failure_ = e.what();
    }
}

}  // namespace orbi
