#include "link/exchange.h"

#include <algorithm>
#include <array>

#include "records/abandon.h"
#include "records/hex.h"
#include "records/messages.h"
#include "link/connection.h"
#include "platform/failure.h"

namespace orbi {

namespace {

constexpr std::array<std::string_view, 3> kTerminators{">\r\n", "?\r\n", "F\r\n"};

// Rounds of reading when waiting bytes are discarded; bounds the work against a flood.
constexpr int kDiscardRounds = 64;

using std::chrono::duration_cast;

// True when `received` ends with a reply terminator.
bool endsWithTerminator(std::string_view received) {
    if (received.size() < 3) return false;
    const std::string_view tail = received.substr(received.size() - 3);
    return std::find(kTerminators.begin(), kTerminators.end(), tail) != kTerminators.end();
}

bool isLineFault(Failure f) {
    return f == Failure::SerialTimeout || f == Failure::SerialDeviceFault ||
           f == Failure::SerialIoError;
}

const BaudRate& rateAt(int index) {
    return baudTable()[static_cast<std::size_t>(std::clamp(index, 0, kBaudCount - 1))];
}

// Keeps a counter raised for the life of the guard.
struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    int& depth;
};

// Reads and drops what waits in the port, a bounded number of rounds.
void discardWaiting(SerialPort& port) {
    for (int round = 0; round < kDiscardRounds; ++round) {
        std::size_t n = port.available();
        if (n == 0) return;
        if (port.read(n).empty()) return;
    }
}

// The receive side could not keep up: drop what is held and what waits, then report it.
[[noreturn]] void overflow(Exchange& x) {
    ProgrammerLink& link = x.link;
    std::string().swap(link.reply_buffer);
    link.received_length = 0;
    std::vector<std::string>().swap(link.list_pieces);
    link.list_bytes = 0;
    link.succeeded = false;
    try {
        discardWaiting(link.port);
    } catch (const PlatformError&) {
        // The overflow is what gets reported; a further port failure adds nothing.
    }
    throw PlatformError(Failure::SerialOverflow, "reply longer than the receive limit",
                        FailureSite::SerialPort);
}

// Blocks until a byte waits or `limit` passes; true when a byte waits. The screen is brought
// up to date first, so the operator sees what was written before the wait.
bool waitForByte(Exchange& x, Duration limit) {
    SerialPort& port = x.link.port;
    if (port.available() > 0) return true;
    x.screen.flush();
    const TimePoint end = x.clock.now() + limit;
    for (;;) {
        const Duration left = end - x.clock.now();
        if (left <= Duration::zero()) return false;
        const bool readable = port.waitReadable(left);
        if (port.available() > 0) return true;
        if (!readable) return false;
        // Readable but nothing counted yet (delivery to the count lags the wake-up): wait a
        // little instead of asking again at once.
        x.clock.sleepFor(std::min(left, Duration{1000}));
    }
}

// Waits up to `limit` for a byte, printing one progress dot per `dot` of silence while a
// long operation runs; true when a byte waits.
bool waitWithDots(Exchange& x, const TimeBase& tb, Duration limit) {
    ProgrammerLink& link = x.link;
    const TimePoint end = x.clock.now() + limit;
    for (;;) {
        const TimePoint start = x.clock.now();
        const Duration left = end - start;
        if (left <= Duration::zero()) return link.port.available() > 0;
        Duration chunk = left;
        if (link.long_operation) chunk = std::min(chunk, tb.dot - link.idle_time);
        const bool got = waitForByte(x, chunk);
        if (link.long_operation) {
            link.idle_time += duration_cast<Duration>(x.clock.now() - start);
            if (link.idle_time >= tb.dot) {
                link.idle_time = Duration::zero();
                progressDot(x);
            }
        }
        if (got) return true;
    }
}

// Waits for the next received bytes (the polling steps). False when the armed time-out
// passed without any.
bool awaitReply(Exchange& x, const TimeBase& tb) {
    ProgrammerLink& link = x.link;
    for (;;) {
        if (link.port.available() > 0) return true;
        if (link.timeout_armed) return waitWithDots(x, tb, tb.window);
        // Without the time-out the wait has no end; it is made of finite blocking waits.
        if (waitWithDots(x, tb, tb.window)) return true;
    }
}

// Appends what waits in the port to reply_buffer.
void collect(Exchange& x) {
    ProgrammerLink& link = x.link;
    const std::size_t waiting = link.port.available();
    if (waiting > 0) {
        if (link.reply_buffer.size() + waiting > kReplyLimit) overflow(x);
        link.reply_buffer += link.port.read(waiting);
        if (link.reply_buffer.size() > kReplyLimit) overflow(x);
    }
    link.received_length = link.reply_buffer.size();
}

// The list mode: the buffer so far becomes the next piece, and only its last three
// characters stay in the buffer, so a list reply of any length passes through.
void storeListPiece(Exchange& x) {
    ProgrammerLink& link = x.link;
    link.list_bytes += link.reply_buffer.size();
    if (link.list_bytes > kListLimit) overflow(x);
    link.list_pieces.push_back(link.reply_buffer);
    link.reply_buffer.erase(0, link.reply_buffer.size() - 3);
    link.received_length = 3;
}

// Collects and judges one reply.
void collectReply(Exchange& x) {
    ProgrammerLink& link = x.link;
    const TimeBase tb = currentTimeBase(link);
    const char key = link.commandKey();
    bool settle = true;
    for (;;) {
        // The settle wait is an upper bound: it ends as soon as a byte arrives.
        if (settle) waitForByte(x, tb.settle);
        settle = false;
        if (!awaitReply(x, tb)) {
            link.succeeded = false;
            if (key == 'H') return;   // the connection check counts its probes
            throw ReplyTimedOut();
        }
        collect(x);
        if (link.reply_buffer.size() < 3) continue;
        if (key == 'l') {
            storeListPiece(x);
            if (!endsWithTerminator(link.reply_buffer)) continue;
        } else if (key == 'O') {
            // Raw bytes may contain prompt-like sequences: the reply is complete only after
            // a quiet window.
            if (waitForByte(x, tb.window)) continue;
        }
        if (endsWithTerminator(link.reply_buffer)) break;
        settle = true;
    }

    link.last_reply = link.reply_buffer;
    link.timeout_armed = false;
    if (key == 'O' && link.received_length > 3) {
        link.succeeded = true;
        return;
    }
    if (link.last_reply[link.last_reply.size() - 3] == '>') {
        link.succeeded = true;
        return;
    }
    // A failure reply: the status word tells why. The status query's own failure reply
    // starts no further query, so the nesting ends at one level.
    if (link.status_query_depth == 0) {
        const std::string command = link.current_command;
        const std::string reply = link.last_reply;
        const std::string buffer = link.reply_buffer;
        queryProgrammerError(x);
        link.current_command = command;
        link.last_reply = reply;
        link.reply_buffer = buffer;
        link.received_length = buffer.size();
    }
    link.succeeded = false;
}

// A time-out, device fault or I/O error of the port, met by an exchange.
void recoverFromLineFault(Exchange& x) {
    ProgrammerLink& link = x.link;
    link.succeeded = false;
    // Inside a connection check (a probe, or the configuration query after a restored
    // link) the fault only fails the exchange; the check that runs decides.
    if (link.checking_connection) return;
    if (checkConnection(x) == LinkCheck::Answered) {
        link.succeeded = false;
        return;
    }
    throw CommandAbandoned();
}

// The port under its name went away while in use.
void recoverFromLostPort(Exchange& x) {
    ProgrammerLink& link = x.link;
    link.succeeded = false;
    if (link.in_fallback) reportLinkDown(x);
    fallBackToAlternatePort(x);
    link.succeeded = false;
}

// Runs one use of the port, routing its faults as the failure handling says for them.
template <class F>
void guarded(Exchange& x, F&& body) {
    try {
        body();
    } catch (const PlatformError& e) {
        if (e.kind == Failure::SerialOverflow) overflow(x);
        if (e.kind == Failure::SerialUnavailable) {
            recoverFromLostPort(x);
            return;
        }
        if (!isLineFault(e.kind)) throw;
        recoverFromLineFault(x);
    }
}

// A port left closed (unavailable under both names) is tried once more under its name;
// when it still cannot be had, the link is reported down.
void ensureOpen(Exchange& x) {
    ProgrammerLink& link = x.link;
    if (link.port.isOpen()) return;
    const BaudRate& rate = rateAt(link.settings.baud_index);
    try {
        link.port.open(link.settings.primary_port, rate.option_text);
        link.line_baud = rate.rate;
    } catch (const PlatformError& e) {
        if (e.kind != Failure::SerialUnavailable) throw;
        reportLinkDown(x);
    }
}

}  // namespace

TimeBase timeBaseFor(int baud) {
    // One unit is 0.4 character times (10 bits per character), at least 10 ms: the settle
    // wait (10 units) and the time-out window (12 units) then cover a programmer that takes
    // 50 ms to begin its reply at any rate, and the quiet window spans several character
    // times even at 110 baud.
    constexpr long long kFloorMicros = 10'000;
    const long long rate = std::max(baud, 1);
    const long long unit = std::max(kFloorMicros, (4'000'000LL + rate - 1) / rate);
    return TimeBase{Duration{10 * unit}, Duration{12 * unit}, Duration{2 * unit}};
}

void openPort(Exchange& x) {
    ProgrammerLink& link = x.link;
    if (link.port.isOpen()) link.port.close();
    link.settings.baud_index = kDefaultBaudIndex;
    const BaudRate& rate = rateAt(kDefaultBaudIndex);
    link.port.open(link.settings.primary_port, rate.option_text);
    link.line_baud = rate.rate;
    discardWaiting(link.port);
}

void reopenPort(Exchange& x, int baud_index) {
    ProgrammerLink& link = x.link;
    const BaudRate& rate = rateAt(baud_index);
    if (link.port.isOpen()) link.port.close();
    try {
        link.port.open(link.settings.primary_port, rate.option_text);
        link.line_baud = rate.rate;
    } catch (const PlatformError& e) {
        if (e.kind != Failure::SerialUnavailable) throw;
        if (link.in_fallback) reportLinkDown(x);
        fallBackToAlternatePort(x);
    }
}

void sendCommand(Exchange& x, std::string_view text) {
    ProgrammerLink& link = x.link;
    const std::string line(text);   // `text` may be a view of the link's own buffers
    guarded(x, [&] {
        for (;;) {
            ensureOpen(x);
            link.reply_buffer.clear();
            link.last_reply.clear();
            link.received_length = 0;
            link.current_command = line;
            link.idle_time = Duration::zero();
            if (link.commandKey() == 'l') {
                link.list_pieces.clear();
                link.list_bytes = 0;
            }
            link.port.write(line + "\r");
            link.dot_row = x.screen.row();
            link.dot_count = 0;
            if (!link.baud_change_pending) break;
            // The line went out at the old rate, so the programmer takes over the new one;
            // the PC follows and the line is sent again, now at the new rate.
            link.baud_change_pending = false;
            reopenPort(x, link.settings.baud_index);
            link.port.write("k\r");
            pause(x);
        }
        collectReply(x);
    });
}

void readReply(Exchange& x) {
    guarded(x, [&] {
        ensureOpen(x);
        collectReply(x);
    });
}

void writeRaw(Exchange& x, std::string_view bytes) {
    guarded(x, [&] {
        ensureOpen(x);
        x.link.port.write(bytes);
    });
}

bool inputPending(Exchange& x) {
    bool pending = true;   // after a fault, a stream is stopped
    guarded(x, [&] { pending = x.link.port.isOpen() && x.link.port.available() > 0; });
    return pending;
}

void pause(Exchange& x) {
    x.screen.flush();
    x.clock.sleepFor(currentTimeBase(x.link).window);
}

void progressDot(Exchange& x) {
    constexpr int kDotLineWidth = 79;
    ProgrammerLink& link = x.link;
    x.screen.write(".");
    if (++link.dot_count < kDotLineWidth) return;
    link.dot_count = 0;
    x.screen.locate(link.dot_row, 1);
    x.screen.write(std::string(kDotLineWidth, ' '));
    x.screen.locate(link.dot_row, 1);
}

int statusMessage(const Exchange& x, std::string_view reply) {
    // Characters 1-2 hold bits 31-24, ... 7-8 bits 7-0; within a pair bit 0 is tested first.
    for (int pair = 0; pair < 4; ++pair) {
        const auto at = static_cast<std::size_t>(pair * 2);
        const std::string_view digits = at < reply.size() ? reply.substr(at, 2) : "";
        const std::uint32_t byte = parseHex(digits).value;
        for (int bit = 0; bit < 8; ++bit) {
            if ((byte & (1u << bit)) == 0) continue;
            const int k = (3 - pair) * 8 + bit;
            const int number = 11 + k;
            if (!x.messages.table.text(number).empty()) return number;
        }
    }
    return 0;
}

void queryProgrammerError(Exchange& x) {
    DepthGuard depth(x.link.status_query_depth);
    sendCommand(x, "F");
    // The status word is read whether or not the "F" exchange itself succeeded.
    const int number = statusMessage(x, x.link.last_reply);
    if (number != 0) reportError(x.messages, x.screen, number);
}

}  // namespace orbi
