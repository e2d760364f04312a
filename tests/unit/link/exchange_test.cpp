// The exchange with the programmer in virtual time: reply judgement, the list and quiet-window
// modes, the armed time-out, progress dots, the status word, the bounds on what is kept, and
// the two-sided baud change.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/exchange.h"
#include "link/traffic_trace.h"
#include "records/abandon.h"
#include "platform/failure.h"
#include "tests/unit/support/doubles.h"
#include "records/messages.h"

namespace orbi {
namespace {

using std::chrono::milliseconds;
using test::LinkRig;

int count(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const auto& l : lines) n += l == line ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Reply judgement by the last three characters, with the reply arriving in pieces.

struct JudgementCase {
    const char* name;
    std::vector<std::string> pieces;
    bool succeeded;
    bool status_query;  // "F" follows the command
};

class LinkReplyJudgement : public ::testing::TestWithParam<JudgementCase> {};

TEST_P(LinkReplyJudgement, JudgesByTheTerminator) {
    const JudgementCase& c = GetParam();
    LinkRig rig;
    rig.peer.onPieces("G", c.pieces);
    rig.peer.on("F", "00000000>\r\n");
    const Reply reply = sendCommand(rig.x, "G");

    std::string whole;
    for (const auto& p : c.pieces) whole += p;
    EXPECT_EQ(reply.succeeded(), c.succeeded);
    EXPECT_EQ(rig.x.link.last_reply, whole);
    std::vector<std::string> expected{"G"};
    if (c.status_query) expected.push_back("F");
    EXPECT_EQ(rig.sent(), expected);
    EXPECT_FALSE(rig.x.link.timeout_armed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkReplyJudgement,
    ::testing::Values(JudgementCase{"Ready", {"1234>\r\n"}, true, false},
                      JudgementCase{"Question", {"1234?\r\n"}, false, true},
                      JudgementCase{"FailLetter", {"1234F\r\n"}, false, true},
                      JudgementCase{"PromptThenLineEnd", {"1234>", "\r\n"}, true, false},
                      JudgementCase{"CrThenLf", {"1234>\r", "\n"}, true, false},
                      JudgementCase{"ByteByByte", {"1", "2", ">", "\r", "\n"}, true, false},
                      JudgementCase{"FailSplit", {"12?", "\r\n"}, false, true},
                      JudgementCase{"OnlyPrompt", {">\r\n"}, true, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LinkExchange, LineIsTextAndCarriageReturn) {
    LinkRig rig;
    sendCommand(rig.x, "00100;");
    EXPECT_EQ(rig.port.written, "00100;\r");
    EXPECT_EQ(rig.x.link.current_command, "00100;");
}

// What waits in the port when a line is about to be written answers an earlier line: it is
// dropped and traced, so that no reply is ever one step behind.
struct TraceLog final : TrafficTrace {
    std::vector<std::pair<TraceEvent, std::string>> entries;
    void record(TraceEvent event, std::string_view bytes, int) override {
        entries.emplace_back(event, std::string(bytes));
    }
    std::string dropped() const {
        std::string out;
        for (const auto& [event, bytes] : entries)
            if (event == TraceEvent::Dropped) out += bytes;
        return out;
    }
};

struct StaleCase {
    const char* name;
    std::function<void(LinkRig&)> before;  // exchanges that leave a stale answer behind
    const char* dropped;
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class LinkStaleAnswer : public ::testing::TestWithParam<StaleCase> {};

TEST_P(LinkStaleAnswer, IsDroppedBeforeTheNextLine) {
    const StaleCase& c = GetParam();
    LinkRig rig;
    TraceLog log;
    rig.link.trace = &log;
    rig.peer.on("G", "1234>\r\n");
    c.before(rig);
    rig.clock.sleepFor(milliseconds(50));
    const Reply reply = sendCommand(rig.x, "G");
    EXPECT_TRUE(reply.succeeded());
    EXPECT_EQ(reply.text, "1234>\r\n");
    EXPECT_EQ(rig.x.link.last_reply, "1234>\r\n");
    EXPECT_EQ(log.dropped(), c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkStaleAnswer,
    ::testing::Values(
        StaleCase{"CharactersAfterAReply",
                  [](LinkRig& rig) {
                      rig.peer.onPieces("u", {"0F>\r\n", "XY"}, milliseconds(5));
                      sendCommand(rig.x, "u");
                  },
                  "XY"},
        StaleCase{"StrayPromptAfterAReply",
                  [](LinkRig& rig) {
                      rig.peer.onPieces("S", {"S1234>\r\n", ">\r\n"}, milliseconds(50));
                      sendCommand(rig.x, "S");
                  },
                  ">\r\n"},
        // The programmer answers the raw "k" (it answers every line); the record that
        // follows gets its own reply.
        StaleCase{"AnswerToTheRecordAnnouncement",
                  [](LinkRig& rig) {
                      rig.peer.on("k", ">\r\n");
                      writeRaw(rig.x, "k\r");
                      pause(rig.x);
                  },
                  ">\r\n"},
        // A probe answered later than the time-out: the next probe must not take it.
        StaleCase{"ProbeReplyLaterThanTheTimeOut",
                  [](LinkRig& rig) {
                      const TimeBase tb = timeBaseFor(9600);
                      rig.peer.next(">\r\n", tb.settle + tb.window + milliseconds(20));
                      rig.x.link.timeout_armed = true;
                      EXPECT_FALSE(sendProbe(rig.x).succeeded());
                      rig.clock.sleepFor(milliseconds(40));
                      rig.x.link.timeout_armed = true;
                      EXPECT_TRUE(sendProbe(rig.x).succeeded());
                  },
                  ">\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LinkExchange, ReadReplyContinuesTheBufferOfTheLastCommand) {
    LinkRig rig;
    rig.peer.fallback = "";
    rig.peer.on("G", "12>\r\n");
    sendCommand(rig.x, "G");
    rig.peer.inject("?\r\n", rig.clock.now() + milliseconds(30));
    rig.peer.on("F", "00000000>\r\n");
    const Reply reply = readReply(rig.x);
    EXPECT_EQ(rig.x.link.last_reply, "12>\r\n?\r\n");
    EXPECT_FALSE(reply.succeeded());
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"G", "F"}));
}

// ---------------------------------------------------------------------------------------------
// List mode: three characters stay in the working buffer; the pieces hold the reply.

struct ListCase {
    const char* name;
    std::vector<std::string> arrivals;
    std::vector<std::string> pieces;  // one an arrival: the last three characters of the
                                      // piece before (none for the first), then the arrival
};

class LinkListMode : public ::testing::TestWithParam<ListCase> {};

TEST_P(LinkListMode, PiecesRepeatTheLastThreeCharacters) {
    const ListCase& c = GetParam();
    LinkRig rig;
    rig.peer.onPieces("l", c.arrivals);
    const Reply reply = sendCommand(rig.x, "l", ReplyMode::ListPieces);
    const ProgrammerLink& link = rig.x.link;
    EXPECT_TRUE(reply.succeeded());
    EXPECT_EQ(link.list_pieces, c.pieces);
    EXPECT_EQ(link.last_reply, ">\r\n");
    EXPECT_EQ(link.reply_buffer.size(), 3u);

    // Each piece less its last three characters gives the whole reply once, no terminator.
    std::string shown;
    for (const auto& p : link.list_pieces) shown += p.substr(0, p.size() - 3);
    std::string whole;
    for (const auto& a : c.arrivals) whole += a;
    EXPECT_EQ(shown, whole.substr(0, whole.size() - 3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkListMode,
    ::testing::Values(
        ListCase{"OnePiece", {"0000 FF FF\r\n>\r\n"}, {"0000 FF FF\r\n>\r\n"}},
        ListCase{"ShortFirstArrival", {"AB", "CDEF>", "\r\n"}, {"ABCDEF>", "EF>\r\n"}},
        ListCase{"TerminatorAcrossPieces",
                 {"0000 12\r\n>", "\r", "\n"},
                 {"0000 12\r\n>", "\r\n>\r", "\n>\r\n"}},
        ListCase{"ManyLines",
                 {"0000 01\r\n", "0010 02\r\n", ">\r\n"},
                 {"0000 01\r\n", "1\r\n0010 02\r\n", "2\r\n>\r\n"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LinkListMode, NextListReplyReplacesThePieces) {
    LinkRig rig;
    rig.peer.onPieces("l", {"0000 01\r\n", "0010 02\r\n", ">\r\n"});
    sendCommand(rig.x, "l", ReplyMode::ListPieces);
    ASSERT_EQ(rig.x.link.list_pieces.size(), 3u);
    rig.peer.onPieces("l", {"0000 07\r\n>\r\n"});
    sendCommand(rig.x, "l", ReplyMode::ListPieces);
    EXPECT_EQ(rig.x.link.list_pieces, (std::vector<std::string>{"0000 07\r\n>\r\n"}));
}

// ---------------------------------------------------------------------------------------------
// Quiet-window mode ("O").

std::string rawBytes(std::size_t n, char seed) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>(seed + static_cast<char>(i % 40)));
    return out;
}

TEST(LinkQuietWindow, RawBlockEndingInFailLetterSucceeds) {
    LinkRig rig;
    const std::string block = rawBytes(197, 'A') + "F\r\n";
    rig.peer.on("O", block);
    const Reply reply = sendCommand(rig.x, "O", ReplyMode::RawStream);
    EXPECT_TRUE(reply.succeeded());
    EXPECT_EQ(rig.x.link.last_reply, block);
    EXPECT_EQ(rig.sent(), std::vector<std::string>{"O"});
}

TEST(LinkQuietWindow, PromptInsideIsReadOnToTheRealEnd) {
    LinkRig rig;
    const TimeBase tb = timeBaseFor(9600);
    const std::string first = rawBytes(97, 'a') + ">\r\n";
    const std::string second = rawBytes(97, 'A') + ">\r\n";
    // The rest follows after a gap shorter than the quiet window.
    rig.peer.onPieces("O", {first, second}, tb.window - milliseconds(10));
    const Reply reply = sendCommand(rig.x, "O", ReplyMode::RawStream);
    EXPECT_TRUE(reply.succeeded());
    EXPECT_EQ(rig.x.link.last_reply, first + second);
}

TEST(LinkQuietWindow, AQuietWindowEndsTheReply) {
    LinkRig rig;
    const TimeBase tb = timeBaseFor(9600);
    const std::string first = rawBytes(97, 'a') + ">\r\n";
    rig.peer.onPieces("O", {first, "late>\r\n"}, tb.window + milliseconds(30));
    sendCommand(rig.x, "O", ReplyMode::RawStream);
    EXPECT_EQ(rig.x.link.last_reply, first);
    // What came after the window is left for the next reply.
    readReply(rig.x);
    EXPECT_NE(rig.x.link.reply_buffer.find("late>\r\n"), std::string::npos);
}

TEST(LinkQuietWindow, AKnownEndCompletesTheReplyWithoutTheQuietWindow) {
    const TimeBase tb = timeBaseFor(9600);
    const std::string block = rawBytes(200, 'a') + ">\r\n";
    for (const bool known : {true, false}) {
        LinkRig rig;
        rig.peer.on("O", block);
        ReplyOptions options(ReplyMode::RawStream);
        if (known) options.end = outputBlockEnd(SerialFormat::Binary, 200);
        const TimePoint start = rig.clock.now();
        const Reply reply = sendCommand(rig.x, "O", options);
        EXPECT_TRUE(reply.succeeded());
        EXPECT_EQ(rig.x.link.last_reply, block);
        // The peer answers after 1 ms; the quiet window is 120 ms at 9600.
        EXPECT_EQ(rig.clock.now() - start < tb.window, known) << (known ? "known end" : "no end");
    }
}

// ---------------------------------------------------------------------------------------------
// A listener takes the pieces of a list as they arrive.

TEST(LinkListMode, ListenerGetsEachPieceAsItArrivesAndTheLinkKeepsNone) {
    LinkRig rig;
    rig.peer.onPieces("l", {"0000 01\r\n", "0010 02\r\n", ">\r\n"}, milliseconds(30));
    std::vector<std::pair<std::string, TimePoint>> seen;
    ReplyOptions options(ReplyMode::ListPieces);
    options.on_piece = [&](std::string_view piece) {
        seen.emplace_back(std::string(piece), rig.clock.now());
        return true;
    };
    const Reply reply = sendCommand(rig.x, "l", options);
    EXPECT_TRUE(reply.succeeded());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "0000 01\r\n");
    EXPECT_EQ(seen[1].first, "1\r\n0010 02\r\n");
    EXPECT_EQ(seen[2].first, "2\r\n>\r\n");
    EXPECT_LT(seen[0].second, seen[1].second) << "handed over on arrival, not at the end";
    EXPECT_TRUE(rig.x.link.list_pieces.empty());
}

TEST(LinkListMode, AListenerThatStopsStillHasTheReplyReadToItsEnd) {
    LinkRig rig;
    rig.peer.onPieces("l", {"0000 01\r\n", "0010 02\r\n", ">\r\n"}, milliseconds(30));
    int calls = 0;
    ReplyOptions options(ReplyMode::ListPieces);
    options.on_piece = [&](std::string_view) { return ++calls < 1; };
    const Reply reply = sendCommand(rig.x, "l", options);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(reply.succeeded());
    EXPECT_EQ(rig.port.available(), 0u) << "nothing of the list is left for the next reply";
}

// ---------------------------------------------------------------------------------------------
// Escape leaves the waits of a transfer.

TEST(LinkEscape, EscapeLeavesAWaitOnlyWhileATransferAllowsIt) {
    LinkRig rig;
    rig.peer.on("O", "AB>\r\n", std::chrono::minutes(5));
    rig.keys.type("x\x1b");
    {
        EscapeLeavesWaits leave(rig.link);
        const TimePoint start = rig.clock.now();
        EXPECT_THROW(sendCommand(rig.x, "O", ReplyMode::RawStream), EscapePressed);
        EXPECT_LT(rig.clock.now() - start, milliseconds(200));
    }
    EXPECT_FALSE(rig.link.escape_leaves);
    // The other key stays for later reads.
    EXPECT_EQ(rig.keyboard.readKey(Millis{0}), Key::ch('x'));
    // Without the guard an Escape typed during a wait does nothing to it.
    rig.keys.type("\x1b");
    EXPECT_TRUE(sendCommand(rig.x, "O", ReplyMode::RawStream).succeeded());
}

TEST(LinkEscape, EscapeWhileAReplyStreamsInAndDrainingItsRest) {
    LinkRig rig;
    TraceLog log;
    rig.link.trace = &log;
    // A second of stream: 100 pieces 10 ms apart, then the prompt.
    std::vector<std::string> pieces(100, std::string(10, 'd'));
    pieces.push_back(">\r\n");
    rig.peer.onPieces("O", pieces, milliseconds(10));
    rig.keys.type("\x1b");
    EscapeLeavesWaits leave(rig.link);
    EXPECT_THROW(sendCommand(rig.x, "O", ReplyMode::RawStream), EscapePressed);
    // A further Escape ends the drain at once.
    const TimePoint start = rig.clock.now();
    rig.keys.type("\x1b");
    EXPECT_FALSE(drainLine(rig.x));
    EXPECT_LT(rig.clock.now() - start, milliseconds(100));
    EXPECT_TRUE(rig.link.line_unquiet);
    // Drained to the end of the reply, the next exchange is clean.
    EXPECT_TRUE(drainLine(rig.x));
    EXPECT_FALSE(rig.link.line_unquiet);
    EXPECT_EQ(rig.port.available(), 0u);
    EXPECT_EQ(log.dropped().substr(log.dropped().size() - 3), ">\r\n");
    rig.peer.on("F", "00000000>\r\n");
    EXPECT_EQ(sendCommand(rig.x, "F").text, "00000000>\r\n");
}

// A drain cut short, by a further Escape or by Ctrl-C, leaves the rest of the reply to come:
// the next line waits until the line is quiet, so that it is not sent into that rest and its
// answer is its own (a status query sent into a chunk reads the chunk as the status word).
struct CutDrainCase {
    const char* name;
    const char* key;    // pressed at the first byte the drain drops
    bool abandons;      // the drain ends in CommandAbandoned
    const char* shown;  // a row of the screen afterwards
};

void PrintTo(const CutDrainCase& c, std::ostream* os) { *os << c.name; }

class LinkCutDrain : public ::testing::TestWithParam<CutDrainCase> {};

TEST_P(LinkCutDrain, TheNextLineWaitsForTheRestOfTheReply) {
    const CutDrainCase& c = GetParam();
    LinkRig rig;
    TraceLog log;
    rig.link.trace = &log;
    // Three seconds of stream, then the prompt.
    std::vector<std::string> pieces(300, std::string(10, 'd'));
    pieces.push_back(">\r\n");
    rig.peer.onPieces("O", pieces, milliseconds(10));
    rig.peer.on("F", "00000000>\r\n");
    rig.keys.type("\x1b");
    EscapeLeavesWaits leave(rig.link);
    EXPECT_THROW(sendCommand(rig.x, "O", ReplyMode::RawStream), EscapePressed);
    rig.keys.type(c.key);
    const TimePoint start = rig.clock.now();
    if (c.abandons) EXPECT_THROW(drainLine(rig.x), CommandAbandoned);
    else EXPECT_FALSE(drainLine(rig.x));
    EXPECT_LT(rig.clock.now() - start, milliseconds(200)) << "the drain ended at once";
    EXPECT_TRUE(rig.showsRow(c.shown)) << rig.dump();
    EXPECT_TRUE(rig.link.line_unquiet);

    const std::size_t before = log.entries.size();
    const Reply status = sendCommand(rig.x, "F");
    EXPECT_EQ(status.text, "00000000>\r\n");
    EXPECT_FALSE(rig.link.line_unquiet);
    // The line went out after the last byte of the stream, and only its answer came after it.
    std::string after_line;
    bool written = false;
    std::string dropped_before;
    for (std::size_t i = before; i < log.entries.size(); ++i) {
        const auto& [event, bytes] = log.entries[i];
        if (event == TraceEvent::Sent) written = true;
        else if (written) after_line += bytes;
        else if (event == TraceEvent::Dropped) dropped_before += bytes;
    }
    EXPECT_EQ(after_line, "00000000>\r\n");
    ASSERT_GE(dropped_before.size(), 3u);
    EXPECT_EQ(dropped_before.substr(dropped_before.size() - 3), ">\r\n");
    EXPECT_TRUE(rig.showsRow("*** WAITING FOR THE PROGRAMMER TO END ITS REPLY ***")) << rig.dump();
}

INSTANTIATE_TEST_SUITE_P(Keys, LinkCutDrain,
                         ::testing::Values(CutDrainCase{"FurtherEscape", "\x1b", false, ""},
                                           CutDrainCase{"CtrlC", "\x03", true,
                                                        "*** WAIT BROKEN OFF ***"}),
                         [](const auto& param) { return std::string(param.param.name); });

// While the rest of a reply keeps coming, a line says so at once (one window of the time
// base) and a dot follows for every second; a rest that ends within the window shows nothing.
TEST(LinkDrain, ALongRestIsShownAsAWait) {
    struct Case {
        int pieces;  // 10 ms apart, after the Escape
        bool shown;
        const char* dots;
    };
    for (const Case& c : {Case{5, false, ""}, Case{350, true, "..."}}) {
        LinkRig rig;
        std::vector<std::string> pieces(static_cast<std::size_t>(c.pieces) + 1,
                                        std::string(10, 'd'));
        pieces.push_back(">\r\n");
        rig.peer.onPieces("O", pieces, milliseconds(10));
        rig.keys.type("\x1b");
        EscapeLeavesWaits leave(rig.link);
        EXPECT_THROW(sendCommand(rig.x, "O", ReplyMode::RawStream), EscapePressed);
        EXPECT_TRUE(drainLine(rig.x));
        const bool shown = rig.showsRow("*** WAITING FOR THE PROGRAMMER TO END ITS REPLY ***");
        EXPECT_EQ(shown, c.shown) << c.pieces << "\n" << rig.dump();
        if (c.shown) {
            EXPECT_TRUE(rig.showsRow(c.dots)) << c.pieces << "\n" << rig.dump();
        }
        // Told as a drain begun and ended, with its dots (the stream itself shows none).
        const std::vector<std::string> told =
            c.shown ? std::vector<std::string>{"reply drain", "drain ended"}
                    : std::vector<std::string>{};
        EXPECT_EQ(rig.events.notices, told) << c.pieces;
        EXPECT_EQ(rig.events.dots, static_cast<int>(std::string(c.dots).size())) << c.pieces;
        EXPECT_EQ(rig.screen.column(), 1) << "the next output starts on a row of its own";
        EXPECT_EQ(rig.port.available(), 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// The armed time-out.

TEST(LinkTimeout, SilenceAfterProbeFailsTheProbe) {
    LinkRig rig;
    rig.peer.silent = true;
    rig.x.link.timeout_armed = true;
    EXPECT_FALSE(sendProbe(rig.x).succeeded());
    EXPECT_TRUE(rig.x.link.timeout_armed);
    EXPECT_EQ(rig.sent(), std::vector<std::string>{"H"});
}

TEST(LinkTimeout, SilenceAfterAnotherCommandAbandonsIt) {
    LinkRig rig;
    rig.peer.silent = true;
    rig.x.link.timeout_armed = true;
    std::optional<SilenceBound> passed;
    try {
        sendCommand(rig.x, "00000<");
    } catch (const ReplyTimedOut& timed_out) {
        passed = timed_out.bound;
    }
    EXPECT_EQ(passed, SilenceBound::TimeOut) << "thrown, by the armed time-out";
    EXPECT_TRUE(rig.x.link.timeout_armed);
}

// An exchange put under the time-out by its options: its silence ends it after one window
// (no dots, even in a long operation), and the link's own state is as it was before it,
// whether the reply came or not: an unanswered probe's time-out stays armed after it.
TEST(LinkTimeout, TheOptionArmsTheTimeOutForOneExchangeAlone) {
    struct Case {
        const char* name;
        bool armed_before;  // by an unanswered probe
        bool answers;
    };
    for (const Case& c : {Case{"Silent", false, false}, Case{"Answered", false, true},
                          Case{"AnsweredAfterAnUnansweredProbe", true, true}}) {
        LinkRig rig;
        markLongOperation(rig.link, true);
        if (c.armed_before) {
            rig.peer.silent = true;
            EXPECT_FALSE(sendProbe(rig.x).succeeded()) << c.name;
            rig.peer.silent = false;
        }
        if (c.answers) rig.peer.on("DA", ">\r\n");
        else rig.peer.silent = true;
        ReplyOptions options;
        options.under_time_out = true;
        if (c.answers) EXPECT_TRUE(sendCommand(rig.x, "DA", options).succeeded()) << c.name;
        else EXPECT_THROW(sendCommand(rig.x, "DA", options), ReplyTimedOut) << c.name;
        EXPECT_EQ(rig.events.dots, 0) << c.name;
        EXPECT_EQ(rig.link.timeout_armed, c.armed_before) << c.name;
    }
}

TEST(LinkTimeout, WithoutTheTimeOutALongSilenceIsWaitedOut) {
    LinkRig rig;
    rig.peer.on("P", "0F 1234 ABCD 0000 FFFF >\r\n", std::chrono::minutes(10));
    EXPECT_TRUE(sendCommand(rig.x, "P").succeeded());
    EXPECT_EQ(rig.x.link.last_reply, "0F 1234 ABCD 0000 FFFF >\r\n");
}

// A run's bound on the silence in a reply: silence as long as the bound times the reply out,
// counted from the last byte that came, in a long operation's wait as in a short one; a
// reply that keeps coming is waited for however long it takes.
TEST(LinkTimeout, ARunsSilenceLimitTimesOutASilentReply) {
    struct Case {
        const char* name;
        bool long_operation;
        std::vector<std::string> pieces;  // the reply to "P", at once and then 1.5 s apart
        bool times_out;
    };
    const std::vector<Case> cases = {
        {"Silent", false, {}, true},
        {"SilentLongOperation", true, {}, true},
        {"CutShort", true, {"0F"}, true},
        {"PiecesWithinTheLimit", true, {"0F", " 1234", " ABCD 0000 FFFF", " >\r\n"}, false},
    };
    for (const Case& c : cases) {
        LinkRig rig;
        limitSilence(rig.link, std::chrono::seconds(2));
        markLongOperation(rig.link, c.long_operation);
        if (c.pieces.empty()) rig.peer.silent = true;
        else rig.peer.onPieces("P", c.pieces, milliseconds(1500));
        const TimePoint start = rig.clock.now();
        if (!c.times_out) {
            EXPECT_TRUE(sendCommand(rig.x, "P").succeeded()) << c.name;
            continue;
        }
        std::optional<SilenceBound> passed;
        try {
            sendCommand(rig.x, "P");
        } catch (const ReplyTimedOut& timed_out) {
            passed = timed_out.bound;
        }
        EXPECT_EQ(passed, SilenceBound::RunLimit) << c.name;
        const Duration waited = rig.clock.now() - start;
        EXPECT_GE(waited, std::chrono::seconds(2)) << c.name;
        EXPECT_LT(waited, std::chrono::seconds(3)) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Ctrl-C during a wait without the time-out.

// Keys typed at moments of the virtual clock.
class TimedKeys final : public KeySource {
public:
    explicit TimedKeys(ManualClock& clock) : clock_(clock) {}
    void typeAt(Duration at, const std::string& bytes) {
        for (char b : bytes) keys_.emplace_back(TimePoint{at}, static_cast<std::uint8_t>(b));
    }
    std::optional<std::uint8_t> readByte(Millis) override {
        if (keys_.empty() || keys_.front().first > clock_.now()) return std::nullopt;
        const std::uint8_t b = keys_.front().second;
        keys_.pop_front();
        return b;
    }

private:
    ManualClock& clock_;
    std::deque<std::pair<TimePoint, std::uint8_t>> keys_;
};

struct BreakRig : LinkRig {
    TimedKeys timed{clock};
    Keyboard timed_keyboard{timed};
    OperatorQuestions timed_questions{screen, timed_keyboard};
    Exchange ex{link,   screen, timed_keyboard,  clock, messages,
                config, setup,  timed_questions, events};
    TraceLog log;
    BreakRig() { link.trace = &log; }
    std::string typedAhead() {
        std::string out;
        while (auto k = timed_keyboard.readKey(Millis{0}))
            out.push_back(static_cast<char>(k->code));
        return out;
    }
};

struct BreakCase {
    const char* name;
    std::string reply;  // to "P", `reply_after` after the line
    Duration reply_after;
    bool long_operation;
    const char* dropped;  // before the next command
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class LinkBreakOff : public ::testing::TestWithParam<BreakCase> {};

// Ctrl-C typed while the reply is awaited: the wait ends at once with one line that says so,
// the command is abandoned, the keys typed around it stay, and the reply that comes later is
// dropped before the next command.
TEST_P(LinkBreakOff, CtrlCEndsTheWaitAndTheLateReplyIsDropped) {
    const BreakCase& c = GetParam();
    BreakRig rig;
    rig.link.long_operation = c.long_operation;
    rig.peer.on("P", c.reply, c.reply_after);
    rig.peer.on("G", "1234>\r\n");
    rig.timed.typeAt(milliseconds(1000), "ab");
    rig.timed.typeAt(milliseconds(5000), "\x03");
    rig.timed.typeAt(milliseconds(6000), "c");
    rig.screen.write("*** Wait ***");
    rig.screen.endLine();

    EXPECT_THROW(sendCommand(rig.ex, "P"), CommandAbandoned);
    EXPECT_GE(rig.clock.now(), TimePoint{milliseconds(5000)});
    EXPECT_LT(rig.clock.now(), TimePoint{milliseconds(5000) + timeBaseFor(9600).window * 2});
    EXPECT_TRUE(rig.showsRow("*** WAIT BROKEN OFF ***")) << rig.dump();
    EXPECT_EQ(rig.events.notices, std::vector<std::string>{"broken off"});
    EXPECT_EQ(rig.screen.column(), 1);

    rig.clock.sleepFor(std::chrono::minutes(2));  // the late reply arrives meanwhile
    const Reply next = sendCommand(rig.ex, "G");
    EXPECT_TRUE(next.succeeded());
    EXPECT_EQ(next.text, "1234>\r\n");
    EXPECT_EQ(rig.log.dropped(), c.dropped);
    EXPECT_EQ(rig.typedAhead(), "abc");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkBreakOff,
    ::testing::Values(BreakCase{"Silence", "0F 1111 >\r\n", std::chrono::minutes(1), false,
                                "0F 1111 >\r\n"},
                      BreakCase{"SilenceWithDots", "0F 1111 >\r\n", std::chrono::minutes(1), true,
                                "0F 1111 >\r\n"},
                      // The reply comes at once, but its terminator never does.
                      BreakCase{"BrokenTerminator", "0F 1111 >\r", milliseconds(5), false, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Keys other than Ctrl-C typed during the wait neither end it nor are lost.
TEST(LinkBreakOff, OtherKeysTypedDuringTheWaitStay) {
    BreakRig rig;
    rig.peer.on("P", "0F 1111 >\r\n", milliseconds(3000));
    rig.timed.typeAt(milliseconds(1000), "q\x1bx");
    const Reply reply = sendCommand(rig.ex, "P");
    EXPECT_TRUE(reply.succeeded());
    EXPECT_FALSE(rig.showsRow("*** WAIT BROKEN OFF ***")) << rig.dump();
    EXPECT_TRUE(rig.events.notices.empty());
    EXPECT_EQ(rig.typedAhead(), "q\x1bx");
}

TEST(LinkTimeout, ACompleteReplyDisarmsTheTimeOut) {
    LinkRig rig;
    rig.x.link.timeout_armed = true;
    EXPECT_TRUE(sendProbe(rig.x).succeeded());
    EXPECT_FALSE(rig.x.link.timeout_armed);
}

// At every rate a programmer that takes 50 ms to begin, then sends its reply character by
// character at the line rate, is waited for under the armed time-out.
class LinkSlowProgrammer : public ::testing::TestWithParam<int> {};

TEST_P(LinkSlowProgrammer, AnsweredProbeAtEveryRate) {
    const int index = GetParam();
    LinkRig rig;
    reopenPort(rig.x, index);
    const int baud = baudTable()[static_cast<std::size_t>(index)].rate;
    ASSERT_EQ(rig.port.baud(), baud);
    const Duration character{10'000'000 / baud};
    rig.peer.fallback = "";
    // Delivered as the line would: 50 ms of thought, then one character per character time.
    rig.peer.inject(">", rig.clock.now() + milliseconds(50) + character);
    rig.peer.inject("\r", rig.clock.now() + milliseconds(50) + 2 * character);
    rig.peer.inject("\n", rig.clock.now() + milliseconds(50) + 3 * character);
    rig.x.link.timeout_armed = true;
    EXPECT_TRUE(sendProbe(rig.x).succeeded()) << "at " << baud << " baud";
}

INSTANTIATE_TEST_SUITE_P(Rates, LinkSlowProgrammer, ::testing::Range(0, kBaudCount));

// ---------------------------------------------------------------------------------------------
// The time base.

struct TimeBaseCase {
    int baud;
    long long unit_us;  // max(10 ms, 0.4 x 10 bits / rate), rounded up to whole microseconds
};

class LinkTimeBase : public ::testing::TestWithParam<TimeBaseCase> {};

TEST_P(LinkTimeBase, KeepsTheRatiosAndCoversTheLine) {
    const TimeBaseCase& c = GetParam();
    const TimeBase tb = timeBaseFor(c.baud);
    EXPECT_EQ(tb.settle.count(), 10 * c.unit_us);
    EXPECT_EQ(tb.window.count(), 12 * c.unit_us);
    EXPECT_EQ(tb.dot.count(), 2 * c.unit_us);
    // 10 : 12 : 2 exactly.
    EXPECT_EQ(tb.settle.count() * 12, tb.window.count() * 10);
    EXPECT_EQ(tb.settle.count() * 2, tb.dot.count() * 10);
    // A 50 ms start and the first character fit in the settle wait; the quiet window spans
    // several character times.
    const long long character_us = 10'000'000LL / c.baud;
    EXPECT_GE(tb.settle.count(), 50'000 + character_us);
    EXPECT_GE(tb.window.count(), 4 * character_us);
}

INSTANTIATE_TEST_SUITE_P(Rates, LinkTimeBase,
                         ::testing::Values(TimeBaseCase{110, 36364}, TimeBaseCase{300, 13334},
                                           TimeBaseCase{600, 10000}, TimeBaseCase{1200, 10000},
                                           TimeBaseCase{2400, 10000}, TimeBaseCase{4800, 10000},
                                           TimeBaseCase{9600, 10000}));

// ---------------------------------------------------------------------------------------------
// Progress dots.

TEST(LinkProgressDots, SeventyNinthDotWipesTheRow) {
    LinkRig rig;
    rig.screen.locate(10, 1);
    rig.screen.write("*** Wait ***");
    rig.screen.endLine();
    rig.drawing.lineSent();  // the dots begin on the cursor's row
    for (int i = 0; i < 78; ++i) progressDot(rig.x);
    EXPECT_EQ(rig.row(11), std::string(78, '.'));
    progressDot(rig.x);
    EXPECT_EQ(rig.row(11), "");
    EXPECT_EQ(rig.screen.column(), 1);
    EXPECT_EQ(rig.screen.row(), 11);
    EXPECT_EQ(rig.drawing.dotsOnRow(), 0);
    progressDot(rig.x);
    EXPECT_EQ(rig.row(11), ".");
    EXPECT_EQ(rig.row(10), "*** Wait ***");
}

TEST(LinkProgressDots, OneDotPerDotIntervalOfSilence) {
    LinkRig rig;
    const TimeBase tb = timeBaseFor(9600);
    // 100 dot intervals of silence after the settle wait, and half an interval more.
    const int silent_intervals = 100;
    rig.peer.on("P", "0F>\r\n", tb.settle + silent_intervals * tb.dot + tb.dot / 2);
    rig.screen.locate(5, 1);
    rig.x.link.long_operation = true;
    EXPECT_TRUE(sendCommand(rig.x, "P").succeeded());
    // 79 dots wiped the row once; the rest stand from column 1.
    const int on_row = silent_intervals % 79;
    EXPECT_EQ(rig.drawing.dotsOnRow(), on_row);
    EXPECT_EQ(rig.row(5), std::string(static_cast<std::size_t>(on_row), '.'));
}

TEST(LinkProgressDots, NoDotsWhileTheTimeOutIsArmed) {
    LinkRig rig;
    rig.peer.silent = true;
    rig.screen.locate(5, 1);
    rig.x.link.long_operation = true;
    for (int probe = 0; probe < 3; ++probe) {
        rig.x.link.timeout_armed = true;
        EXPECT_FALSE(sendProbe(rig.x).succeeded());
    }
    EXPECT_EQ(rig.row(5), "");
    EXPECT_EQ(rig.drawing.dotsOnRow(), 0);
    EXPECT_EQ(rig.events.dots, 0);
}

TEST(LinkProgressDots, NoDotsForAShortOperation) {
    LinkRig rig;
    rig.screen.locate(5, 1);
    rig.x.link.long_operation = false;
    rig.peer.on("P", "0F>\r\n", std::chrono::seconds(3));
    sendCommand(rig.x, "P");
    EXPECT_EQ(rig.row(5), "");
}

// ---------------------------------------------------------------------------------------------
// The status word: the first set bit with a message, bits 24-31, 16-23, 8-15, 0-7.

struct StatusCase {
    const char* reply;
    int message;
};

class LinkStatusWord : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LinkStatusWord, FirstReportedBitGivesTheMessage) {
    LinkRig rig;
    EXPECT_EQ(statusMessage(rig.x.messages.table, GetParam().reply), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkStatusWord,
    ::testing::Values(StatusCase{"00000008>\r\n", 14},  // bit 3
                      StatusCase{"08000000>\r\n", 38},  // bit 27
                      StatusCase{"00000040>\r\n", 0},   // bit 6: empty text
                      StatusCase{"08000088>\r\n", 38},  // bits 27, 7, 3
                      StatusCase{"00010001>\r\n", 27},  // bit 16 before bit 0
                      StatusCase{"00000090>\r\n", 15},  // bits 7 and 4: bit 4 first in its pair
                      StatusCase{"81000000>\r\n", 0},   // bits 31 and 24: no text
                      StatusCase{"40000000>\r\n", 41},  // bit 30
                      StatusCase{"0000005X>\r\n", 11},  // "5X" reads 5: bit 0
                      StatusCase{"000000X5>\r\n", 0},   // "X5" reads 0
                      StatusCase{"?\r\n", 0}));

TEST(LinkStatusQuery, FailureReplyShowsTheMessageOfTheStatusWord) {
    LinkRig rig;
    rig.peer.on("00000<", "?\r\n");
    rig.peer.on("F", "08000000>\r\n");
    const Reply reply = sendCommand(rig.x, "00000<");
    EXPECT_FALSE(reply.succeeded());
    EXPECT_TRUE(rig.showsRow(" PARAMETERS ERROR")) << rig.dump();
    EXPECT_EQ(reply.status.number, 38);
    EXPECT_TRUE(reply.status.from_status);
    // The caller still sees the reply of its own command.
    EXPECT_EQ(rig.x.link.last_reply, "?\r\n");
    EXPECT_EQ(rig.x.link.current_command, "00000<");
}

TEST(LinkStatusQuery, AnInterruptionCarriesTheStatusMessageToTheCommand) {
    LinkRig rig;
    rig.peer.on("F", "08000000>\r\n");
    try {
        endInterrupted(rig.x, true);
        ADD_FAILURE() << "the command goes on";
    } catch (const CommandAbandoned& abandoned) {
        EXPECT_EQ(abandoned.shown.number, 38);
        EXPECT_TRUE(abandoned.shown.from_status);
    }
    EXPECT_TRUE(rig.showsRow(" PARAMETERS ERROR")) << rig.dump();
}

TEST(LinkStatusQuery, FailureReplyToTheStatusQueryStartsNoFurtherQuery) {
    LinkRig rig;
    rig.peer.on("G", "?\r\n");
    rig.peer.on("F", "F\r\n");
    EXPECT_FALSE(sendCommand(rig.x, "G").succeeded());
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"G", "F"}));
    EXPECT_EQ(rig.x.link.status_query_depth, 0);

    // The same holds for a query started on its own.
    queryProgrammerError(rig.x);
    EXPECT_EQ(count(rig.sent(), "F"), 2);
}

// ---------------------------------------------------------------------------------------------
// Bounds on what is kept.

TEST(LinkOverflow, AReplyBeyondTheLimitIsAnOverflow) {
    LinkRig rig;
    std::vector<std::string> flood(kReplyLimit / 4096 + 2, std::string(4096, 'x'));
    rig.peer.onPieces("O", flood);
    try {
        sendCommand(rig.x, "O", ReplyMode::RawStream);
        FAIL() << "no overflow";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.kind, Failure::SerialOverflow);
    }
    EXPECT_LE(rig.x.link.reply_buffer.capacity(), kReplyLimit);
}

TEST(LinkOverflow, AListFloodIsBoundedToo) {
    LinkRig rig;
    std::vector<std::string> flood(kListLimit / 8192 + 2, std::string(8192, 'x'));
    rig.peer.onPieces("l", flood);
    EXPECT_THROW(sendCommand(rig.x, "l", ReplyMode::ListPieces), PlatformError);
    EXPECT_TRUE(rig.x.link.list_pieces.empty());
}

// A flood (a reply of 200 KB to 5 MB, far beyond what one reply may hold): the overflow is
// reported once, after the line has been drained to its end, and the next command works.
struct FloodCase {
    const char* name;
    const char* command;
    ReplyMode mode;
    std::size_t bytes;
    std::size_t piece;     // bytes per arrival, 1 ms apart
    std::size_t capacity;  // of the port's receive buffer
};

void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

class LinkFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(LinkFlood, IsReportedOnceAndTheNextCommandWorks) {
    const FloodCase& c = GetParam();
    LinkRig rig;
    rig.port.capacity = c.capacity;
    rig.peer.onPieces(c.command,
                      std::vector<std::string>(c.bytes / c.piece, std::string(c.piece, 'x')),
                      milliseconds(1));
    try {
        sendCommand(rig.x, c.command, c.mode);
        FAIL() << "no overflow";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.kind, Failure::SerialOverflow);
    }
    EXPECT_FALSE(rig.x.link.line_unquiet);
    EXPECT_EQ(rig.port.available(), 0u) << "drained before the overflow was reported";
    for (const char* line : {"H", "00000<"}) {
        const Reply r = sendCommand(rig.x, line);
        EXPECT_EQ(r.text, ">\r\n") << line;
        EXPECT_TRUE(r.succeeded()) << line;
    }
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{c.command, "H", "00000<"}));
}

INSTANTIATE_TEST_SUITE_P(
    Floods, LinkFlood,
    ::testing::Values(
        FloodCase{"Reply200K", "O", ReplyMode::RawStream, 200 * 1024, 4096, 1 << 16},
        FloodCase{"Reply5M", "O", ReplyMode::RawStream, 5 * 1024 * 1024, 4096, 1 << 16},
        FloodCase{"List5M", "l", ReplyMode::ListPieces, 5 * 1024 * 1024, 8192, 1 << 16},
        // More at once than the port's buffer holds: the port itself overflows.
        FloodCase{"PortBuffer", "G", ReplyMode::Terminated, 2 * 1024 * 1024, 16384, 8192}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LinkOverflow, ALongReplyWithinTheLimitIsKept) {
    LinkRig rig;
    const std::string reply = std::string(6000, '0') + ">\r\n";
    rig.peer.on("O", reply);
    sendCommand(rig.x, "O", ReplyMode::RawStream);
    EXPECT_EQ(rig.x.link.last_reply, reply);
}

// ---------------------------------------------------------------------------------------------
// The two-sided baud change.

TEST(LinkBaudChange, LineGoesOutTwiceAndTheReplyIsReadAtTheNewRate) {
    LinkRig rig;
    const std::string record(64, '0');
    rig.peer.own_baud = 2400;  // takes the record at 9600, then answers only at 2400
    rig.x.link.settings.baud_index = 4;
    rig.x.link.baud_change_pending = true;
    EXPECT_TRUE(sendCommand(rig.x, record).succeeded());
    EXPECT_FALSE(rig.x.link.baud_change_pending);
    EXPECT_EQ(rig.peer.raw, record + "\rk\r" + record + "\r");
    ASSERT_FALSE(rig.port.opened.empty());
    EXPECT_EQ(rig.port.opened.back(), "COM1:2400,N,8,,CS,DS");
    EXPECT_EQ(rig.x.link.line_baud, 2400);
}

TEST(LinkPort, ReopeningKeepsWaitingBytesOpeningDiscardsThem) {
    LinkRig rig;
    rig.peer.inject("junk", rig.clock.now());
    reopenPort(rig.x, 3);
    EXPECT_EQ(rig.port.opened.back(), "COM1:1200,N,8,,CS,DS");
    EXPECT_EQ(rig.port.available(), 4u);
    openPort(rig.x);
    EXPECT_EQ(rig.port.opened.back(), "COM1:9600,N,8,,CS,DS");
    EXPECT_EQ(rig.port.available(), 0u);
    EXPECT_EQ(rig.x.link.settings.baud_index, 6);
}


// ---------------------------------------------------------------------------------------------
// The time of a long operation goes to the progress meter while its reply is awaited.

TEST(LinkProgressMeter, ALongOperationShowsTheTimeItHasRunUntilItsReply) {
    LinkRig rig;
    NotedProgress sink;
    ProgressMeter meter(sink, rig.clock);
    rig.drawing.showProgressAt(&meter);
    rig.peer.on("P", "0F>\r\n", std::chrono::seconds(5));
    rig.x.link.long_operation = true;
    sendCommand(rig.x, "P");
    ASSERT_GE(sink.shown.size(), 3u);
    EXPECT_EQ(sink.shown.front().kind, ProgressFigures::Kind::Operation);
    EXPECT_GE(sink.shown.front().elapsed, ProgressMeter::kOperationShown);
    const ProgressFigures& last_running = sink.shown[sink.shown.size() - 2];
    EXPECT_EQ(last_running.kind, ProgressFigures::Kind::Operation);
    EXPECT_GE(last_running.elapsed, std::chrono::seconds(4));
    EXPECT_EQ(sink.shown.back().kind, ProgressFigures::Kind::None);
    // Once per interval at most: 4 s shown in no more than 9 reports, and the end.
    EXPECT_LE(sink.shown.size(), 10u);

    // A short one shows nothing.
    sink.shown.clear();
    rig.peer.on("B", "0F>\r\n", std::chrono::milliseconds(500));
    sendCommand(rig.x, "B");
    EXPECT_TRUE(sink.shown.empty());
}

// ---------------------------------------------------------------------------------------------
// The progress the exchange tells: the characters of the replies (not the bytes dropped), the
// waits of a long operation with the time it was asked for, and the end of every reply's
// collection, the status query's included.

TEST(LinkProgressEvents, TellsTheRepliesCharactersTheOperationsWaitsAndEachCollectionsEnd) {
    struct Case {
        const char* name;
        std::function<void(LinkRig&)> exchange;
        std::size_t characters;
        int collections;
        bool operation_told;
    };
    const std::vector<Case> cases = {
        {"FailureReplyAndItsStatusQuery",
         [](LinkRig& rig) {
             rig.peer.inject("stale>\r\n", rig.clock.now());  // dropped before the line
             rig.peer.on("G", "12?\r\n");
             rig.peer.on("F", "00000000>\r\n");
             EXPECT_FALSE(sendCommand(rig.x, "G").succeeded());
         },
         5 + 11, 2, false},
        {"LongOperation",
         [](LinkRig& rig) {
             markLongOperation(rig.link, true);
             rig.peer.on("P", "0F>\r\n", std::chrono::seconds(3));
             EXPECT_TRUE(sendCommand(rig.x, "P").succeeded());
         },
         5, 1, true},
        {"LongOperationUnderTheTimeOut",
         [](LinkRig& rig) {
             markLongOperation(rig.link, true);
             rig.peer.silent = true;
             EXPECT_FALSE(sendProbe(rig.x).succeeded());
         },
         0, 1, false},
    };
    for (const Case& c : cases) {
        LinkRig rig;
        const TimePoint start = rig.clock.now();
        c.exchange(rig);
        EXPECT_EQ(rig.events.characters, c.characters) << c.name;
        EXPECT_EQ(rig.events.collections_ended, c.collections) << c.name;
        const std::vector<TimePoint>& asked = rig.events.operation_asked_at;
        EXPECT_EQ(!asked.empty(), c.operation_told) << c.name;
        // Every wait tells the one time the operation was asked for, not its own.
        for (const TimePoint at : asked) EXPECT_EQ(at, start) << c.name;
    }
}

}  // namespace
}  // namespace orbi
