// The trace of the line: the text of an entry, and the writer told of the exchange's traffic
// in virtual time. A trace that cannot be written ends without touching the exchange.

#include "link/trace_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/exchange.h"
#include "platform/failure.h"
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
        {milliseconds(7), TraceEvent::Sent, 9600, "a\\b c ", "        7 ms  9600 sent     a\\\\b c\\x20\n"},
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
// dropped before the line, the line, the reply as it came in its pieces.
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
    ASSERT_GE(lines.size(), 6u) << rig.files.files["TRACE.LOG"];
    EXPECT_EQ(lines[0], "# orbi743 started at the test");
    EXPECT_EQ(lines[1], "        0 ms  9600 rate");
    EXPECT_EQ(lines[2], "       10 ms  9600 dropped  >\\r\\n");
    EXPECT_EQ(lines[3], "       10 ms  9600 sent     G\\r");
    EXPECT_EQ(lines[4].substr(13), " 9600 received 21");
    EXPECT_EQ(lines[5].substr(13), " 9600 received 40>\\r\\n");
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_EQ(writer.failure(), "");
}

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
    EXPECT_EQ(file.writes, 2);   // the heading, then the first entry that failed; no more
    EXPECT_EQ(file.written, "# heading\n");
}

}  // namespace
}  // namespace orbi
