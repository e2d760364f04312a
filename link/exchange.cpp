#include "link/exchange.h"

#include <algorithm>
#include <type_traits>

#include "link/connection.h"
#include "link/protocol.h"
#include "link/traffic_trace.h"
#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/scoped_set.h"
#include "platform/serial_port.h"
#include "records/abandon.h"
#include "records/hex.h"
#include "records/messages.h"
#include "records/programmer_config.h"
#include "ui/exchange_events.h"

namespace orbi {

namespace {

// Rounds of reading when waiting bytes are dropped; bounds the work against a flood.
constexpr int kDiscardRounds = 64;
// While Escape leaves the waits, the longest single wait on the port.
constexpr Duration kEscapeSlice = std::chrono::milliseconds(50);
// The shortest time between two looks at the keyboard in a wait while bytes keep arriving
// (in silence it is looked at after every slice or window).
constexpr Duration kKeyLook = std::chrono::milliseconds(20);
// While a drain goes on, one progress dot per this much of it.
constexpr Duration kDrainDot = std::chrono::seconds(1);
// The least of a write that may still be on its way when waitForLine lets the next one go
// (besides one character time): a writer that wakes a little late still finds the line busy,
// so the line does not fall idle between records.
constexpr Duration kLineAhead = std::chrono::milliseconds(5);

using std::chrono::duration_cast;

const BaudRate& rateAt(int index) {
    return baudTable()[static_cast<std::size_t>(std::clamp(index, 0, kBaudCount - 1))];
}

void trace(ProgrammerLink& link, TraceEvent event, std::string_view bytes) {
    if (link.trace) link.trace->record(event, bytes, link.line_baud);
}

// Reads and drops what waits in the port, a bounded number of rounds.
void discardWaiting(ProgrammerLink& link) {
    for (int round = 0; round < kDiscardRounds; ++round) {
        const std::size_t n = link.port.available();
        if (n == 0) return;
        const std::string dropped = link.port.read(n);
        if (dropped.empty()) return;
        trace(link, TraceEvent::Dropped, dropped);
    }
}

void openAt(ProgrammerLink& link, const BaudRate& rate) {
    link.port.open(link.settings.primary_port, rate.option_text);
    link.line_baud = rate.rate;
    trace(link, TraceEvent::RateChanged, {});
}

// Whether Ctrl-C breaks off a wait: only one without end (no time-out armed) has nothing
// else to end it.
enum class CtrlC { Stays, BreaksOff };

// One look at the keyboard (at most one per kKeyLook): while Escape leaves the waits, Escape
// throws EscapePressed; with CtrlC::BreaksOff, Ctrl-C breaks the wait off (see sendCommand).
void lookAtKeys(Exchange& x, CtrlC ctrl_c) {
    ProgrammerLink& link = x.link;
    const bool breaks = ctrl_c == CtrlC::BreaksOff;
    if (!link.escape_leaves && !breaks) return;
    const TimePoint now = x.clock.now();
    if (link.keys_looked_at && now - *link.keys_looked_at < kKeyLook) return;
    link.keys_looked_at = now;
    if (link.escape_leaves && x.keyboard.takeTypedKey(Key::ch(keys::kEsc))) throw EscapePressed{};
    if (!breaks || !x.keyboard.takeTypedKey(Key::ch(keys::kCtrlC))) return;
    // Ctrl-C in a wait without end: the events are told and the command is abandoned. What
    // the programmer still sends stays in the port, to be dropped before the next command
    // line.
    x.events.waitBrokenOff();
    throw CommandAbandoned();
}

// Tells the events of a wait of `wait` before it begins, so that the operator may be shown
// what was written before it.
void presentBeforeWait(Exchange& x, Duration wait) { x.events.aboutToWait(x.clock.now(), wait); }

// What a wait knows of the port before it starts: nothing, or that the wait before it ended
// in silence, so the port's count need not be asked again (the blocking wait sees a byte
// that came since at once).
enum class PortWas { Unknown, Silent };

// The trace's entry of received bytes, written once the line has been quiet for its gap.
void traceQuiet(Exchange& x) {
    if (x.link.trace) x.link.trace->quietUntil(x.clock.now());
}

// Blocks until a byte waits or `limit` passes; true when a byte waits. The events are told
// of the wait first (presentBeforeWait). While Escape leaves the waits, the wait is made of
// short ones with a look at the keyboard before each; a wait also wakes when the trace's
// entry of received bytes falls due (traceQuiet).
bool waitForByte(Exchange& x, Duration limit, CtrlC ctrl_c = CtrlC::Stays,
                 PortWas port_was = PortWas::Unknown) {
    SerialPort& port = x.link.port;
    if (port_was == PortWas::Unknown && port.available() > 0) return true;
    presentBeforeWait(x, limit);
    const TimePoint end = x.clock.now() + limit;
    for (;;) {
        lookAtKeys(x, ctrl_c);
        traceQuiet(x);
        const TimePoint now = x.clock.now();
        const Duration left = end - now;
        if (left <= Duration::zero()) return false;
        Duration slice = x.link.escape_leaves ? std::min(left, kEscapeSlice) : left;
        // (A due time already past, which quietUntil has not taken, never shortens a wait.)
        if (const auto due = x.link.trace ? x.link.trace->entryDue() : std::nullopt;
            due && *due > now)
            slice = std::min(slice, duration_cast<Duration>(*due - now));
        // True only when a byte waits: the port has counted it (a wake-up whose bytes are
        // not counted yet is no byte), so the count is not asked again.
        if (port.waitReadable(slice)) return true;
        if (slice == left) {
            traceQuiet(x);
            return false;
        }
    }
}

// One wait of a long operation without end: its silence counted, and a progress dot printed
// for every dot interval of it. A wait lasts one kLongWaitInterval, or one dot interval where
// that is longer (the dots that fall due meanwhile are shown together; the silence left over
// counts towards the next dot), so at 9600 baud a long wait wakes 10 times a second for its
// 48 dots; a byte still ends the wait at once. True when a byte waits.
bool waitTowardsDot(Exchange& x, const TimeBase& tb, PortWas port_was) {
    ProgrammerLink& link = x.link;
    // Dots shorter than the interval: whole intervals, their silence adding up to dots; a
    // longer dot: the rest of it.
    const Duration wait = tb.dot < kLongWaitInterval ? kLongWaitInterval : tb.dot - link.idle_time;
    const TimePoint start = x.clock.now();
    const bool got = waitForByte(x, wait, CtrlC::BreaksOff, port_was);
    link.idle_time += duration_cast<Duration>(x.clock.now() - start);
    while (link.idle_time >= tb.dot) {
        link.idle_time -= tb.dot;
        progressDot(x);
    }
    return got;
}

// How a wait for the reply's next bytes ended.
enum class Awaited {
    Bytes,     // bytes wait in the port
    Complete,  // a quiet window passed in silence and completed the reply
    TimedOut,  // the armed time-out passed in silence
    RunLimit,  // a run's silence limit passed
};

// Waits for the next received bytes. Under the armed time-out it is one window, without
// progress dots. Otherwise the wait has no end (a long operation is awaited for as long as
// it takes), made of finite blocking waits with a look at the keyboard before each (Ctrl-C
// ends it); in a run, it ends once the silence has lasted the run's silence_limit.
// A long operation's time, from `asked_at`, is told before each of its waits.
Awaited awaitBytes(Exchange& x, const TimeBase& tb, TimePoint asked_at) {
    ProgrammerLink& link = x.link;
    if (link.timeout_armed) return waitForByte(x, tb.window) ? Awaited::Bytes : Awaited::TimedOut;
    std::optional<TimePoint> give_up;
    if (link.silence_limit) give_up = x.clock.now() + *link.silence_limit;
    for (PortWas port_was = PortWas::Unknown;; port_was = PortWas::Silent) {
        if (give_up && x.clock.now() >= *give_up) return Awaited::RunLimit;
        if (link.long_operation) x.events.operationRuns(asked_at);
        const bool got = link.long_operation
                             ? waitTowardsDot(x, tb, port_was)
                             : waitForByte(x, tb.window, CtrlC::BreaksOff, port_was);
        if (got) return Awaited::Bytes;
    }
}

// While a reply with a known end streams in: the characters it still needs at the least
// (`due`) cannot all have arrived before their wire time, so the wait for them is one sleep
// of that time (at most kEscapeSlice, and not past a decision of a quiet window) instead of
// a wake-up per character. Fewer than two due: nothing to gain, the usual waits follow.
void awaitCharacters(Exchange& x, std::size_t due, std::optional<TimePoint> decision) {
    if (due < 2) return;
    const TimePoint now = x.clock.now();
    Duration d = std::min(charactersTime(due, x.link.line_baud), kEscapeSlice);
    if (decision) d = std::min(d, duration_cast<Duration>(*decision - now));
    if (d <= Duration::zero()) return;
    presentBeforeWait(x, d);
    x.clock.sleepFor(d);
}

// The end of a reply's collection is told on every way out (a long operation's time is
// shown until then).
class CollectionEndTold {
public:
    explicit CollectionEndTold(ExchangeEvents& events) : events_(events) {}
    ~CollectionEndTold() { events_.collectionEnded(); }
    CollectionEndTold(const CollectionEndTold&) = delete;
    CollectionEndTold& operator=(const CollectionEndTold&) = delete;

private:
    ExchangeEvents& events_;
};

// Hands the pieces that arrived to the listener, while it wants them.
void passPieces(ReplyAssembly& assembly, const ReplyOptions& options, bool& listening) {
    if (!options.on_piece || assembly.pieces().empty()) return;
    for (const std::string& piece : assembly.takePieces())
        if (listening) listening = options.on_piece(piece);
}

// One reply being collected: the judgement of its bytes and what its waits have to know.
struct Collection {
    Exchange& x;
    const ReplyOptions& options;
    TimeBase tb;
    ReplyAssembly assembly;
    TimePoint asked_at;     // a long operation's time runs from here
    bool settle = true;     // the next wait for bytes begins with the settle wait
    bool listening = true;  // the listener of a list still wants its pieces
};

// Waits until bytes wait in the port. A quiet window that runs is waited out first:
// characters before its end continue the reply, its end in silence may complete it. Then the
// settle wait (an upper bound: it ends as soon as a byte arrives) and the wait for the bytes.
Awaited awaitReplyBytes(Collection& c) {
    Exchange& x = c.x;
    while (x.link.port.available() == 0) {
        if (const auto decision = c.assembly.decisionTime()) {
            if (waitForByte(x, *decision - x.clock.now())) continue;
            if (c.assembly.look(x.clock.now()) == ReplyState::Complete) return Awaited::Complete;
            c.settle = c.assembly.settleBeforeNextWait();
            continue;
        }
        if (c.settle) waitForByte(x, c.tb.settle);
        c.settle = false;
        return awaitBytes(x, c.tb, c.asked_at);
    }
    return Awaited::Bytes;
}

// Takes the bytes that wait into the reply, and hands the pieces of a list to its listener.
ReplyState takeReplyBytes(Collection& c) {
    ProgrammerLink& link = c.x.link;
    const std::string bytes = link.port.read(link.port.available());
    trace(link, TraceEvent::Received, bytes);
    c.x.events.charactersReceived(bytes.size());
    const ReplyState state = c.assembly.receive(bytes, c.x.clock.now());
    // Cleared and drained by guarded, as an overflow of the port is.
    if (state == ReplyState::Overflow)
        throw PlatformError(Failure::SerialOverflow, "reply longer than the receive limit",
                            FailureSite::SerialPort);
    passPieces(c.assembly, c.options, c.listening);
    return state;
}

// Between the bytes of a reply still incomplete: a look at the keyboard, and one sleep for
// the characters that cannot have arrived yet.
void beforeNextBytes(Collection& c) {
    c.settle = c.assembly.settleBeforeNextWait();
    lookAtKeys(c.x, CtrlC::Stays);
    awaitCharacters(c.x, c.assembly.leastStillDue(), c.assembly.decisionTime());
}

// The reply ended before it was complete (silence, Escape, Ctrl-C): the exchange failed with
// what had arrived.
void endIncomplete(Collection& c) {
    ProgrammerLink& link = c.x.link;
    trace(link, TraceEvent::ReplyEnded, {});
    link.reply_buffer = c.assembly.text();
}

// Waits for and takes the reply's bytes until it is complete, or a bound on its silence
// passed (TimedOut, RunLimit). A reply given up meanwhile (Escape, Ctrl-C) ends incomplete
// on the way out.
Awaited collectUntilEnd(Collection& c) {
    try {
        for (;;) {
            const Awaited awaited = awaitReplyBytes(c);
            if (awaited != Awaited::Bytes) return awaited;
            if (takeReplyBytes(c) == ReplyState::Complete) return Awaited::Complete;
            beforeNextBytes(c);
        }
    } catch (const CommandAbandoned&) {
        endIncomplete(c);
        throw;
    }
}

// After a failure reply: the status word asked for and its message shown (and kept in the
// reply), and the link's record of the exchange (its line, its reply) the failed command's
// again. The status query's own failure reply starts no further query, so the nesting ends
// at one level.
void askStatusAfter(Exchange& x, Reply& failed) {
    ProgrammerLink& link = x.link;
    const std::string command = link.current_command;
    failed.status = queryProgrammerError(x);
    link.current_command = command;
    link.last_reply = failed.text;
    link.reply_buffer = failed.text;
}

// The complete reply, judged, and kept as the link's; it disarms the time-out. A failure
// reply has its status word asked for.
Reply judgeComplete(Collection& c) {
    Exchange& x = c.x;
    ProgrammerLink& link = x.link;
    trace(link, TraceEvent::ReplyEnded, {});
    x.events.replyComplete(x.clock.now());
    link.reply_buffer = c.assembly.text();
    link.last_reply = c.assembly.text();
    if (c.options.mode == ReplyMode::ListPieces) link.list_pieces = c.assembly.takePieces();
    link.timeout_armed = false;
    Reply reply{c.assembly.kind(), link.last_reply, {}};
    if (!reply.succeeded() && link.status_query_depth == 0) askStatusAfter(x, reply);
    return reply;
}

// How the collection of one reply ended: complete, with its judgement; or in silence, with
// the bound that passed (the Reply then failed).
struct Collected {
    Reply reply;
    std::optional<SilenceBound> silence;
};

// Collects and judges one reply, continuing `start`.
Collected collectReply(Exchange& x, const ReplyOptions& options, std::string start) {
    const TimeBase tb = currentTimeBase(x.link);
    Collection c{x, options, tb,
                 ReplyAssembly(options.mode, tb.window, std::move(start), options.end),
                 x.clock.now()};
    const CollectionEndTold told(x.events);
    const Awaited end = collectUntilEnd(c);
    if (end == Awaited::Complete) return {judgeComplete(c), std::nullopt};
    endIncomplete(c);
    return {Reply{}, end == Awaited::RunLimit ? SilenceBound::RunLimit : SilenceBound::TimeOut};
}

// The reply of an exchange other than the probe: a bound on its silence that passed abandons
// the operation.
Reply replyOrTimedOut(const Collected& collected) {
    if (collected.silence) throw ReplyTimedOut(*collected.silence);
    return collected.reply;
}

// The time-out that an exchange's options arm for it alone: the link's state armed for the
// exchange, and put back as it was once it is over, so that this exchange neither arms nor
// disarms the ones after it (an unanswered probe's time-out stays armed through it).
class TimeOutOfOptions {
public:
    TimeOutOfOptions(ProgrammerLink& link, const ReplyOptions& options) {
        if (options.under_time_out) armed_.emplace(link.timeout_armed, true);
    }

private:
    std::optional<ScopedSet<bool>> armed_;
};

// The receive side could not keep up (a flood): what is held is dropped and the line is
// drained until it is quiet, once, so that the next command does not meet the rest of the
// flood; then the overflow goes to the failure handler. A drain cut short leaves the line
// marked unquiet, and the next line drains it first.
[[noreturn]] void overflow(Exchange& x) {
    ProgrammerLink& link = x.link;
    std::string().swap(link.reply_buffer);
    std::vector<std::string>().swap(link.list_pieces);
    link.line_unquiet = true;
    drainLine(x);
    throw PlatformError(Failure::SerialOverflow, "reply longer than the receive limit",
                        FailureSite::SerialPort);
}

// Runs one use of the port. A serial fault goes through the one recovery (the exchange has
// then failed, or the operation is abandoned: a failed Reply); an overflow drops what is
// held, drains the line and is reported by the failure handler.
template <class F>
auto guarded(Exchange& x, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const PlatformError& e) {
        const SerialFault fault = serialFaultOf(e.kind);
        if (fault == SerialFault::Overflow) overflow(x);
        if (fault == SerialFault::None) throw;
        Reply failed;
        failed.status = recoverFromSerialFault(x, fault);
        if constexpr (std::is_same_v<decltype(body()), Collected>)
            return Collected{failed, std::nullopt};
        else return failed;
    }
}

// A port left closed (unavailable under both names) is tried once more under its name;
// when it still cannot be had, the link is reported down.
void ensureOpen(Exchange& x) {
    ProgrammerLink& link = x.link;
    if (link.port.isOpen()) return;
    try {
        openAt(link, rateAt(link.settings.baud_index));
    } catch (const PlatformError& e) {
        if (e.kind != Failure::SerialUnavailable) throw;
        reportLinkDown(x);
    }
}

// Writes the bytes; they leave the PC after what was written before them.
void writeLine(Exchange& x, std::string_view bytes) {
    ProgrammerLink& link = x.link;
    const TimePoint start = std::max(x.clock.now(), link.line_free_at);
    link.port.write(bytes);
    link.line_free_at =
        start + characterTime(link.line_baud) * static_cast<Duration::rep>(bytes.size());
    trace(link, TraceEvent::Sent, bytes);
}

// How long until what has been written has left the PC: by the line's rate from the time of
// each write, and by the driver's count where it reports one.
Duration outputLeft(Exchange& x) {
    ProgrammerLink& link = x.link;
    const auto queued = static_cast<Duration::rep>(link.port.outputQueued());
    return std::max(link.line_free_at - x.clock.now(), characterTime(link.line_baud) * queued);
}

// What may still be on its way of the last write when the next is written: one character,
// and never less than kLineAhead.
Duration lineAhead(const ProgrammerLink& link) {
    return std::max(characterTime(link.line_baud), kLineAhead);
}

// Sleeps for `d`; while Escape leaves the waits, in slices with a look at the keyboard before
// each.
void sleepLooking(Exchange& x, Duration d) {
    presentBeforeWait(x, d);
    const TimePoint end = x.clock.now() + d;
    for (;;) {
        lookAtKeys(x, CtrlC::Stays);
        const Duration left = end - x.clock.now();
        if (left <= Duration::zero()) return;
        x.clock.sleepFor(x.link.escape_leaves ? std::min(left, kEscapeSlice) : left);
    }
}

// Writes the line and collects its reply.
Collected exchangeLine(Exchange& x, std::string_view text, const ReplyOptions& options) {
    ProgrammerLink& link = x.link;
    const std::string line(text);  // `text` may be a view of the link's own buffers
    const TimeOutOfOptions time_out(link, options);
    return guarded(x, [&] {
        for (;;) {
            ensureOpen(x);
            // Nothing is written into the rest of a reply given up.
            if (link.line_unquiet && !drainLine(x)) throw EscapePressed{};
            // The traffic alternates: what waits now answers an earlier line (a late probe
            // reply, a prompt after "k", a stray prompt) and must not start this reply.
            discardWaiting(link);
            link.reply_buffer.clear();
            link.last_reply.clear();
            link.current_command = line;
            link.idle_time = Duration::zero();
            if (options.mode == ReplyMode::ListPieces) link.list_pieces.clear();
            writeLine(x, protocol::rawLine(line));
            x.events.lineSent();
            if (!link.baud_change_pending) break;
            // The line went out at the old rate, so the programmer takes over the new one;
            // the PC follows and the line is sent again, now at the new rate.
            link.baud_change_pending = false;
            reopenPort(x, link.settings.baud_index);
            writeLine(x, protocol::rawLine(protocol::kRecordFollows));
            pause(x);
        }
        return collectReply(x, options, {});
    });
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
    openAt(link, rateAt(kDefaultBaudIndex));
    discardWaiting(link);
}

void reopenPort(Exchange& x, int baud_index) {
    ProgrammerLink& link = x.link;
    if (link.port.isOpen()) link.port.close();
    try {
        openAt(link, rateAt(baud_index));
    } catch (const PlatformError& e) {
        if (serialFaultOf(e.kind) != SerialFault::PortLost) throw;
        recoverFromSerialFault(x, SerialFault::PortLost);
    }
}

Reply sendCommand(Exchange& x, std::string_view text, const ReplyOptions& options) {
    return replyOrTimedOut(exchangeLine(x, text, options));
}

Reply sendLines(Exchange& x, std::initializer_list<std::string> lines) {
    Reply reply;
    for (const std::string& line : lines) {
        reply = sendCommand(x, line);
        if (!reply.succeeded()) break;
    }
    return reply;
}

Reply sendProbe(Exchange& x) {
    // The link's state, not the probe's option: unanswered, it holds for what follows.
    x.link.timeout_armed = true;
    return exchangeLine(x, protocol::kProbe, ReplyMode::Terminated).reply;
}

Reply readReply(Exchange& x, const ReplyOptions& options) {
    const TimeOutOfOptions time_out(x.link, options);
    return replyOrTimedOut(guarded(x, [&] {
        ensureOpen(x);
        return collectReply(x, options, x.link.reply_buffer);
    }));
}

void writeRaw(Exchange& x, std::string_view bytes) {
    guarded(x, [&] {
        ensureOpen(x);
        writeLine(x, bytes);
        return Reply{};
    });
}

LineWait waitForLine(Exchange& x, bool answer_ends) {
    ProgrammerLink& link = x.link;
    LineWait result = LineWait::Answered;  // after a fault, a stream is stopped
    guarded(x, [&] {
        if (!link.port.isOpen()) return Reply{};
        const Duration ahead = lineAhead(link);
        for (;;) {
            if (answer_ends && link.port.available() > 0) break;
            const Duration left = outputLeft(x);
            if (left <= ahead) {
                result = LineWait::Free;
                break;
            }
            if (!answer_ends) sleepLooking(x, left - ahead);
            else if (waitForByte(x, left - ahead)) break;
        }
        return Reply{};
    });
    return result;
}

void dropStreamAnswer(Exchange& x, Duration grace) {
    ProgrammerLink& link = x.link;
    guarded(x, [&] {
        std::string tail;  // the last characters dropped
        auto drop = [&] {
            const std::string bytes = link.port.read(link.port.available());
            trace(link, TraceEvent::Dropped, bytes);
            tail += bytes;
            if (tail.size() > kTerminatorLength) tail.erase(0, tail.size() - kTerminatorLength);
        };
        if (!link.port.isOpen()) return Reply{};
        try {
            const Duration ahead = lineAhead(link);
            for (Duration left = outputLeft(x); left > ahead; left = outputLeft(x))
                if (waitForByte(x, left - ahead)) drop();
            const TimePoint end = x.clock.now() + grace;
            while (!endsWithTerminator(tail) && waitForByte(x, end - x.clock.now())) drop();
        } catch (const EscapePressed&) {
        }
        return Reply{};
    });
    link.reply_buffer.clear();
}

bool awaitBlockEnd(Exchange& x, Duration give_up) {
    ProgrammerLink& link = x.link;
    link.line_unquiet = true;
    bool answered = false;
    bool escaped = false;
    bool announced = false;
    guarded(x, [&] {
        if (!link.port.isOpen()) return Reply{};
        // An answer already there (the block was whole) needs no word of a wait.
        if (link.port.available() > 0) {
            answered = true;
            return Reply{};
        }
        x.events.drainBegun(DrainOf::Block);
        announced = true;
        try {
            // The programmer's silence counts from the last byte it got.
            for (Duration left = outputLeft(x); !answered && left > Duration::zero();
                 left = outputLeft(x))
                answered = waitForByte(x, left, CtrlC::BreaksOff, PortWas::Silent);
            const TimePoint end = x.clock.now() + give_up + currentTimeBase(link).window;
            TimePoint next_dot = x.clock.now() + kDrainDot;
            while (!answered) {
                const TimePoint now = x.clock.now();
                if (now >= end) break;
                if (now >= next_dot) {
                    progressDot(x);
                    next_dot += kDrainDot;
                }
                answered = waitForByte(x, std::min(end, next_dot) - now, CtrlC::BreaksOff,
                                       PortWas::Silent);
            }
        } catch (const EscapePressed&) {
            escaped = true;
        }
        return Reply{};
    });
    if (announced) x.events.drainEnded();
    if (escaped) return false;
    if (!answered) {
        link.line_unquiet = false;
        return true;
    }
    return drainLine(x);
}

void pause(Exchange& x) { sleepLooking(x, currentTimeBase(x.link).window); }

void checkEscape(Exchange& x) { lookAtKeys(x, CtrlC::Stays); }

bool drainLine(Exchange& x) {
    ProgrammerLink& link = x.link;
    const Duration quiet = currentTimeBase(link).window;
    link.line_unquiet = true;
    link.reply_buffer.clear();
    const TimePoint start = x.clock.now();
    std::optional<TimePoint> next_dot;  // set once the line says that the drain goes on
    bool escaped = false;
    guarded(x, [&] {
        try {
            for (;;) {
                try {
                    if (!link.port.isOpen() || !waitForByte(x, quiet, CtrlC::BreaksOff)) break;
                    discardWaiting(link);
                } catch (const PlatformError& e) {
                    // What overflowed the port is dropped as the rest is.
                    if (serialFaultOf(e.kind) != SerialFault::Overflow) throw;
                }
                const TimePoint now = x.clock.now();
                if (!next_dot && now - start >= quiet) {
                    x.events.drainBegun(DrainOf::Reply);
                    next_dot = now + kDrainDot;
                } else if (next_dot && now >= *next_dot) {
                    progressDot(x);
                    *next_dot += kDrainDot;
                }
                // Bytes that keep coming never make the wait look at the keyboard.
                lookAtKeys(x, CtrlC::BreaksOff);
            }
        } catch (const EscapePressed&) {
            escaped = true;
        }
        return Reply{};
    });
    if (next_dot) x.events.drainEnded();
    link.reply_buffer.clear();
    if (escaped) return false;
    link.line_unquiet = false;
    return true;
}

void endInterrupted(Exchange& x, bool ask_status) {
    x.events.interrupted();
    // The status query waits for a quiet line: sent into the rest of a chunk, its answer
    // would be read from the chunk and the real one would answer the next command.
    ShownMessage status;
    if (drainLine(x) && ask_status) {
        try {
            status = queryProgrammerError(x);
        } catch (const EscapePressed&) {
            drainLine(x);
        }
    }
    x.events.interruptionEnded();
    throw CommandAbandoned{status};
}

void progressDot(Exchange& x) { x.events.dotDue(); }

int statusMessage(const MessageTable& messages, std::string_view reply) {
    // Characters 1-2 hold bits 31-24, ... 7-8 bits 7-0; within a pair bit 0 is tested first.
    for (int pair = 0; pair < 4; ++pair) {
        const auto at = static_cast<std::size_t>(pair * 2);
        const std::string_view digits = at < reply.size() ? reply.substr(at, 2) : "";
        const std::uint32_t byte = parseHex(digits).value;
        for (int bit = 0; bit < 8; ++bit) {
            if ((byte & (1u << bit)) == 0) continue;
            const int k = (3 - pair) * 8 + bit;
            const int number = msg::kFirstStatus + k;
            if (!messages.text(number).empty()) return number;
        }
    }
    return 0;
}

ShownMessage queryProgrammerError(Exchange& x) {
    ScopedSet depth(x.link.status_query_depth, x.link.status_query_depth + 1);
    // The status word is read whether or not the "F" exchange itself succeeded.
    const Reply status = sendCommand(x, protocol::kStatusQuery);
    const int number = statusMessage(x.messages.table, status.text);
    if (number == 0) return {};
    return reportStatus(x.messages, x.screen, number);
}

}  // namespace orbi
