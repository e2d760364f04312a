// The trace of the line: the text of an entry, and the writer told of the exchange's traffic
// in virtual time. A trace that cannot be written ends without touching the exchange.

#include "link/trace_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/exchange.h"
#include "platform/failure.h"
#include "platform/fake/fakes.h"
#include "tests/unit/support/doubles.h"

namespace orbi {
namespace {

using std::chrono::milliseconds;

TEST(LinkTraceEntry, TimeRateEventAndEscapedBytes) {
    struct Case {
        Duration since;
        TraceEvent event;
        int baud;
        std::string bytes;
        std::string entry;
    };
    const std::vector<Case> cases = {
        {Duration{1'234'999}, TraceEvent::Sent, 9600, "H\r", "     1234 ms  9600 sent     H\\r\n"},
        {milliseconds(1240), TraceEvent::Received, 9600, " 110C>\r\n",
         "     1240 ms  9600 received  110C>\\r\\n\n"},
        {milliseconds(5), TraceEvent::Dropped, 300, std::string("\0\x1b\x7f\x80\xff\t", 6),
         "        5 ms   300 dropped  \\x00\\x1B\\x7F\\x80\\xFF\\t\n"},
        {milliseconds(7), TraceEvent::Sent, 9600, "a\\b c ",
         "        7 ms  9600 sent     a\\\\b c\\x20\n"},
        {Duration{0}, TraceEvent::RateChanged, 110, "", "        0 ms   110 rate\n"},
        {std::chrono::hours(100), TraceEvent::Received, 19200, ">\r\n",
         "360000000 ms 19200 received >\\r\\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(traceEntry(c.since, c.event, c.baud, c.bytes), c.entry) << c.entry;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The exchange's traffic in order, with the time of each entry: the opening, a stale answer
// dropped before the line, the line, the reply in one entry although it came in two pieces.
TEST(LinkTraceWriter, WritesTheTrafficOfTheExchange) {
    test::LinkRig rig;
    auto file = rig.files.create("TRACE.LOG");
    TraceWriter writer(*file, rig.clock, "orbi743 started at the test");
    rig.link.trace = &writer;
    openPort(rig.x);
    rig.peer.inject(">\r\n", rig.clock.now() + milliseconds(3));
    rig.clock.sleepFor(milliseconds(10));
    rig.peer.onPieces("G", {"21", "40>\r\n"}, milliseconds(2));
    EXPECT_TRUE(sendCommand(rig.x, "G").succeeded());

    const std::vector<std::string> lines = linesOf(rig.files.files["TRACE.LOG"]);
    ASSERT_EQ(lines.size(), 5u) << rig.files.files["TRACE.LOG"];
    EXPECT_EQ(lines[0], "# orbi743 started at the test");
    EXPECT_EQ(lines[1], "        0 ms  9600 rate");
    EXPECT_EQ(lines[2], "       10 ms  9600 dropped  >\\r\\n");
    EXPECT_EQ(lines[3], "       10 ms  9600 sent     G\\r");
    EXPECT_EQ(lines[4].substr(13), " 9600 received 2140>\\r\\n");
    EXPECT_EQ(writer.failure(), "");
}

// Arrivals told to the writer as the exchange tells them: bytes at moments of the clock, the
// end of a reply, other events. Each case lists the entries written, as time, rate, event and
// bytes.
struct Arrival {
    Duration at;  // since the writer was made
    TraceEvent event;
    std::string bytes;
    int baud = 9600;
};

struct ArrivalCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::vector<std::string> entries;  // after the heading, without the time column
    std::vector<long long> times;      // ms of each entry
};

void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }

class LinkTraceArrivals : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(LinkTraceArrivals, ReceivedEntriesHoldWholeReplies) {
    const ArrivalCase& c = GetParam();
    MemoryFileSystem files;
    ManualClock clock;
    auto file = files.create("TRACE.LOG");
    {
        TraceWriter writer(*file, clock, "h");
        const TimePoint start = clock.now();
        for (const Arrival& a : c.arrivals) {
            clock.sleepFor(start + a.at - clock.now());
            writer.record(a.event, a.bytes, a.baud);
        }
    }  // the end of the writer writes what it still holds
    std::vector<std::string> lines = linesOf(files.files["TRACE.LOG"]);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    std::vector<std::string> entries;
    std::vector<long long> times;
    for (const std::string& line : lines) {
        times.push_back(std::stoll(line.substr(0, 9)));
        entries.push_back(line.substr(13));
    }
    EXPECT_EQ(entries, c.entries) << files.files["TRACE.LOG"];
    EXPECT_EQ(times, c.times);
}

Duration ms(long long n) { return milliseconds(n); }
// `text` arriving one character a character time apart at 9600 baud from `from`.
std::vector<Arrival> oneByOne(const std::string& text, Duration from) {
    std::vector<Arrival> out;
    for (std::size_t i = 0; i < text.size(); ++i)
        out.push_back({from + std::chrono::microseconds(1042 * static_cast<long long>(i)),
                       TraceEvent::Received, text.substr(i, 1)});
    return out;
}
std::vector<Arrival> operator+(std::vector<Arrival> a, const std::vector<Arrival>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const std::string k256(256, 'A');

INSTANTIATE_TEST_SUITE_P(
    Arrivals, LinkTraceArrivals,
    ::testing::Values(
        // A reply that arrives a character at a time is one entry, at its first byte's time.
        ArrivalCase{"OneByOne",
                    std::vector<Arrival>{{ms(1), TraceEvent::Sent, "R\r"}} +
                        oneByOne("7FFF/8/1>\r\n", ms(5)) +
                        std::vector<Arrival>{{ms(20), TraceEvent::ReplyEnded, ""},
                                             {ms(30), TraceEvent::Sent, "H\r"}},
                    {" 9600 sent     R\\r", " 9600 received 7FFF/8/1>\\r\\n",
                     " 9600 sent     H\\r"},
                    {1, 5, 30}},
        // The end of one reply ends its entry even when the next bytes follow at once.
        ArrivalCase{"EndOfTheReply",
                    {{ms(0), TraceEvent::Received, ">\r\n"},
                     {ms(0), TraceEvent::ReplyEnded, ""},
                     {ms(1), TraceEvent::Received, ">\r\n"},
                     {ms(1), TraceEvent::ReplyEnded, ""}},
                    {" 9600 received >\\r\\n", " 9600 received >\\r\\n"},
                    {0, 1}},
        // At 9600 a silence of more than 20 ms (and the time the line took to carry what
        // comes after it) parts two pieces; 19 ms does not.
        ArrivalCase{"QuietLine",
                    {{ms(0), TraceEvent::Received, "00000 FF\r\n"},
                     {ms(19), TraceEvent::Received, "00008"},
                     {ms(50), TraceEvent::Received, " FF\r\n"}},
                    {" 9600 received 00000 FF\\r\\n00008", " 9600 received  FF\\r\\n"},
                    {0, 50}},
        // A late look at the port finds 40 characters that were on the line all the while:
        // no silence.
        ArrivalCase{"BurstAfterALateLook",
                    {{ms(0), TraceEvent::Received, "A"},
                     {ms(60), TraceEvent::Received, std::string(40, 'B')}},
                    {" 9600 received A" + std::string(40, 'B')},
                    {0}},
        // At 110 baud a character takes 91 ms: 200 ms apart is not yet quiet, 800 ms is.
        ArrivalCase{"SlowLine",
                    {{ms(0), TraceEvent::Received, "1", 110},
                     {ms(200), TraceEvent::Received, "2", 110},
                     {ms(1000), TraceEvent::Received, "3", 110}},
                    {"  110 received 12", "  110 received 3"},
                    {0, 1000}},
        // A long stream is cut into entries of 256 bytes.
        ArrivalCase{"LongStream",
                    {{ms(0), TraceEvent::Received, k256 + "BB"},
                     {ms(1), TraceEvent::Received, k256},
                     {ms(2), TraceEvent::ReplyEnded, ""}},
                    {" 9600 received " + k256, " 9600 received BB" + k256.substr(2),
                     " 9600 received AA"},
                    {0, 0, 1}},
        // Dropped bytes, a rate change and the end of the writer write the entry first.
        ArrivalCase{"OtherEventsAndTheEnd",
                    {{ms(0), TraceEvent::Received, "12"},
                     {ms(1), TraceEvent::Dropped, ">\r\n"},
                     {ms(2), TraceEvent::Received, "34"},
                     {ms(3), TraceEvent::RateChanged, "", 1200},
                     {ms(4), TraceEvent::Received, "56", 1200}},
                    {" 9600 received 12", " 9600 dropped  >\\r\\n", " 9600 received 34",
                     " 1200 rate", " 1200 received 56"},
                    {0, 1, 2, 3, 4}},
        // The end of a reply with nothing collected writes nothing.
        ArrivalCase{"EndAlone", {{ms(0), TraceEvent::ReplyEnded, ""}}, {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// A file whose writes fail from the second one on (a full disk).
class FailingFile final : public OutputFile {
public:
    std::string written;
    int writes = 0;
    void write(std::string_view bytes) override {
        if (++writes > 1) throw PlatformError(Failure::DiskFull, "cannot write TRACE: disk full");
        written.append(bytes);
    }
    void flush() override {}
    void close() override {}
};

// A file that notes when each entry was written, by the clock of the exchange.
class TimedFile final : public OutputFile {
public:
    explicit TimedFile(Clock& clock) : clock_(clock) {}
    void write(std::string_view bytes) override { writes.emplace_back(clock_.now(), bytes); }
    void flush() override {}
    void close() override {}
    std::vector<std::pair<TimePoint, std::string>> writes;

private:
    Clock& clock_;
};

// A reply cut short: its part is written once the line has been quiet for the gap, by the
// wait for the rest (here a run's bound of 2 s ends that wait), not at the reply's end.
TEST(LinkTraceWriter, APartReplyIsWrittenAfterTheQuietGapWhileTheRestIsAwaited) {
    test::LinkRig rig;
    TimedFile file(rig.clock);
    TraceWriter writer(file, rig.clock, "h");
    rig.link.trace = &writer;
    rig.peer.on("B", "0F", milliseconds(1));
    limitSilence(rig.link, std::chrono::seconds(2));
    const TimePoint asked = rig.clock.now();
    EXPECT_THROW(sendCommand(rig.x, "B"), ReplyTimedOut);
    const auto part = std::find_if(file.writes.begin(), file.writes.end(), [](const auto& w) {
        return w.second.find(" received 0F\n") != std::string::npos;
    });
    ASSERT_NE(part, file.writes.end());
    const Duration after = part->first - asked;
    EXPECT_GE(after, traceQuietGap(9600)) << after.count() << " us";
    EXPECT_LE(after, traceQuietGap(9600) + milliseconds(10)) << after.count() << " us";
}

// A run adds at most its growth limit to the trace (here 1000 bytes against a flood of
// received bytes): then a note says why the entries end, none follow, and the exchange goes
// on; the console says at the end that the trace stopped.
TEST(LinkTraceWriter, ARunAddsNoMoreThanItsLimit) {
    test::LinkRig rig;
    auto file = rig.files.create("TRACE.LOG");
    constexpr std::uint64_t kLimit = 1000;
    TraceWriter writer(*file, rig.clock, "heading", kLimit);
    rig.link.trace = &writer;
    rig.peer.on("O", std::string(3000, 'x') + ">\r\n");
    EXPECT_TRUE(sendCommand(rig.x, "O", ReplyMode::RawStream).succeeded());
    rig.peer.on("G", "2140>\r\n");
    EXPECT_TRUE(sendCommand(rig.x, "G").succeeded());
    file->close();

    const std::string& text = rig.files.files["TRACE.LOG"];
    const std::string note = "# the trace stops here: this run has added 1000 bytes to it\n";
    ASSERT_GE(text.size(), note.size()) << text;
    EXPECT_EQ(text.substr(text.size() - note.size()), note) << text;
    EXPECT_LE(text.size(), kLimit + note.size()) << text;
    EXPECT_EQ(text.find("G\\r"), std::string::npos) << "no entry after the note";
    EXPECT_EQ(writer.failure(), "this run has added 1000 bytes to it");
}

TEST(LinkTraceWriter, AFailingFileEndsTheTraceNotTheExchange) {
    test::LinkRig rig;
    FailingFile file;
    TraceWriter writer(file, rig.clock, "heading");
    rig.link.trace = &writer;
    rig.peer.on("G", "2140>\r\n");
    const Reply reply = sendCommand(rig.x, "G");
    EXPECT_TRUE(reply.succeeded());
    EXPECT_EQ(reply.text, "2140>\r\n");
    EXPECT_EQ(writer.failure(), "cannot write TRACE: disk full");
    EXPECT_EQ(file.writes, 2);  // the heading, then the first entry that failed; no more
    EXPECT_EQ(file.written, "# heading\n");
}

}  // namespace
}  // namespace orbi
