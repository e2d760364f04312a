/*
 * Checks the progress display from figures to output. ProgressMeter turns transfer and operation
 * events into ProgressFigures and limits how often they reach a sink; progressText makes a line of
 * text from them, and StderrProgress writes such lines to a terminal or a plain stream. The meter
 * tests use a clock moved by hand and a sink that notes what it is shown, so timing is exact and
 * nothing really waits. The text for the facts of a serial line is checked separately.
 */
#include "platform/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fakes.h"

namespace orbi {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Kind = ProgressFigures::Kind;

struct TextCase {
    const char* name;
    // In order: kind, name, bytes done, bytes in total and time elapsed.
    ProgressFigures figures;
    // The most characters the text may have. At 19 only "RECEIVE  8192/32768" is left, as 7 + 2 +
    // 10 characters fill it.
    std::size_t width;
    const char* shown;
};

// The figures worked out by hand: 8192 of 32768 bytes in 18 s is 455 B/s, and the 24576
// left take 54 s at that rate; 1000 of 1 MB in 100 s leaves 104757 s, 29 h 5 min 57 s.
const TextCase kTexts[] = {
    {"nothing moved yet",
     {Kind::Transfer, "RECEIVE", 0, 32768, seconds(0)},
     80,
     "RECEIVE  0/32768 B [....................]  -- B/s  --:-- left"},
    {"a quarter",
     {Kind::Transfer, "RECEIVE", 8192, 32768, seconds(18)},
     80,
     "RECEIVE  8192/32768 B [#####...............]  455 B/s  0:54 left"},
    {"all of it",
     {Kind::Transfer, "RECEIVE", 32768, 32768, seconds(72)},
     80,
     "RECEIVE  32768/32768 B [####################]  455 B/s  0:00 left"},
    {"under a second: no rate yet",
     {Kind::Transfer, "TRANSMIT", 100, 2048, milliseconds(500)},
     80,
     "TRANSMIT  100/2048 B [....................]  -- B/s  --:-- left"},
    {"hours left at a low rate",
     {Kind::Transfer, "TRANSMIT", 1000, 1048576, seconds(100)},
     80,
     "TRANSMIT  1000/1048576 B [....................]  10 B/s  29:05:57 left"},
    {"a block of nothing",
     {Kind::Transfer, "RECEIVE", 0, 0, seconds(2)},
     80,
     "RECEIVE  0/0 B [####################]  -- B/s  --:-- left"},
    {"more than the block counts as the block",
     {Kind::Transfer, "RECEIVE", 3000, 2048, seconds(4)},
     80,
     "RECEIVE  2048/2048 B [####################]  512 B/s  0:00 left"},
    {"cut to the width",
     {Kind::Transfer, "RECEIVE", 8192, 32768, seconds(18)},
     19,
     "RECEIVE  8192/32768"},
    {"an operation", {Kind::Operation, "", 0, 0, seconds(65)}, 80, "OPERATION RUNNING 1:05"},
    {"an operation of an hour",
     {Kind::Operation, "", 0, 0, seconds(3601)},
     80,
     "OPERATION RUNNING 1:00:01"},
    {"a named operation",
     {Kind::Operation, "set 3  PROGRAM", 0, 0, seconds(6)},
     80,
     "set 3  PROGRAM  0:06"},
    {"nothing in progress", {Kind::None, "", 0, 0, seconds(9)}, 80, ""},
};

// The bar has 20 cells, filled in proportion and rounded down: 8192 of 32768 fills 5, while 1000
// of 1048576 fills none. Bytes beyond the total are cut to it before the rate is taken, so 3000 of
// 2048 in 4 s shows 512 B/s. A total of zero gives a full bar but no rate.
TEST(ProgressText, FiguresGiveTheShownText) {
    for (const TextCase& c : kTexts) EXPECT_EQ(progressText(c.figures, c.width), c.shown) << c.name;
}

TEST(LineFactsText, NamesThePortRateFormatAndWhatIsOn) {
    struct Case {
        LineFacts facts;
        const char* shown;
    } cases[] = {
        {{"COM1:", "/dev/ttyS0", 9600, "INTEL-HEX", "", ""},
         "COM1: /dev/ttyS0  9600 8N1  INTEL-HEX"},
        {{"com2:", "", 1200, "BINARY", "line.trc", "run.log"},
         "com2:  1200 8N1  BINARY  TRACE line.trc  LOG run.log"},
        // A long trace path leaves no room for the device; a long device keeps its end.
        {{"COM1:", "/dev/ttyUSB0", 110, "MOTOROLA", "/var/tmp/" + std::string(80, 'x'), ""},
         "COM1:  110 8N1  MOTOROLA  TRACE /var/tmp/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {{"COM1:", "/tmp/orbi-e2e-a-long-scratch-folder-name-XXXXXX/COM1", 9600, "INTEL-HEX",
          "t.trc", ""},
         "COM1: ...-long-scratch-folder-name-XXXXXX/COM1  9600 8N1  INTEL-HEX  TRACE t.trc"},
    };
    // An empty device, trace or log leaves its part out. The whole is held to 80 characters: in
    // the last case the other parts take 40, so the device gets "..." and the last 37 characters
    // of its path.
    for (const Case& c : cases) EXPECT_EQ(lineFactsText(c.facts), c.shown);
}

TEST(ProgressMeter, PassesAtMostTwoReportsASecondAndTheEndAtOnce) {
    ManualClock clock;
    NotedProgress sink;
    ProgressMeter meter(sink, clock);
    meter.startTransfer("TRANSMIT", 1000);
    ASSERT_EQ(sink.shown.size(), 1u);  // the start at once
    // Makes 100 reports, with the byte count equal to the milliseconds passed, so the figures
    // shown tell when each one got through.
    for (int ms = 10; ms <= 1000; ms += 10) {
        clock.sleepFor(milliseconds(10));
        meter.moved(static_cast<std::uint64_t>(ms));
    }
    // One second of reports every 10 ms: the start and one per 500 ms.
    ASSERT_EQ(sink.shown.size(), 3u);
    EXPECT_EQ(sink.shown[1].done, 500u);
    EXPECT_EQ(sink.shown[1].elapsed, milliseconds(500));
    EXPECT_EQ(sink.shown.back().done, 1000u);  // the end of the block passes at once
    meter.finishTransfer();
    EXPECT_EQ(sink.shown.back().kind, Kind::None);
}

// While a part is under way, its bytes are estimated from the characters received: 3000 of 6000
// expected characters stand for half of 2048 bytes, 1024. The characters of successive calls add
// up until the next expectPart starts a new count.
TEST(ProgressMeter, CharactersOfAnExpectedPartCountAsItsShareOfTheBytes) {
    ManualClock clock;
    NotedProgress sink;
    ProgressMeter meter(sink, clock);
    meter.startTransfer("RECEIVE", 4096);
    // These must not count towards the part announced next; otherwise the first figure would come
    // from 3500 characters and be 1194.
    meter.received(500);  // no part expected: the reply to another line
    meter.expectPart(2048, 6000);
    // Each step moves the clock past the 500 ms between reports, or the meter would hold the next
    // figure back.
    clock.sleepFor(seconds(1));
    meter.received(3000);
    EXPECT_EQ(sink.shown.back().done, 1024u);
    clock.sleepFor(seconds(1));
    meter.received(4000);  // more than guessed: no more than the part
    EXPECT_EQ(sink.shown.back().done, 2048u);
    // Gives the true total so far. It replaces the estimate and is the base the next part's share
    // is added to: 2048 + 1500/6000 of 2048 = 2560.
    meter.moved(2048);
    meter.expectPart(2048, 6000);
    clock.sleepFor(seconds(1));
    meter.received(1500);
    EXPECT_EQ(sink.shown.back().done, 2048u + 512u);
}

TEST(ProgressMeter, AnOperationIsShownOnceItHasRunASecondAndNotDuringATransfer) {
    ManualClock clock;
    NotedProgress sink;
    ProgressMeter meter(sink, clock);
    // Operations are timed from when they were asked for, not from when they are first shown: 900
    // ms and 1100 ms later the elapsed time is 2 s.
    const TimePoint asked = clock.now();
    clock.sleepFor(milliseconds(900));
    meter.operationRuns(asked);
    EXPECT_TRUE(sink.shown.empty());
    meter.operationEnded();
    EXPECT_TRUE(sink.shown.empty());  // a short one leaves the sink alone

    clock.sleepFor(milliseconds(1100));
    meter.operationRuns(asked);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].kind, Kind::Operation);
    EXPECT_EQ(sink.shown[0].elapsed, seconds(2));
    meter.operationEnded();
    EXPECT_EQ(sink.shown.back().kind, Kind::None);

    meter.startTransfer("RECEIVE", 10);
    // Taken after the transfer's own first report, so anything added from here on would come from
    // the operation.
    const std::size_t before = sink.shown.size();
    clock.sleepFor(seconds(5));
    meter.operationRuns(asked);
    meter.operationEnded();
    EXPECT_EQ(sink.shown.size(), before);
}

TEST(ProgressMeter, AnOperationTakesItsNameWhenItBeginsToBeShown) {
    ManualClock clock;
    NotedProgress sink;
    ProgressMeter meter(sink, clock);
    std::string name = "set 1  BLANK CHECK";
    // The function is called when an operation begins to be shown, not here. It reads name by
    // reference, so later changes to name are seen by the next operation.
    meter.nameOperations([&] { return name; });
    const TimePoint asked = clock.now();
    clock.sleepFor(seconds(2));
    meter.operationRuns(asked);
    name = "set 2  PROGRAM";
    clock.sleepFor(seconds(1));
    meter.operationRuns(asked);
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[1].what, "set 1  BLANK CHECK") << "named once, as it began";
    meter.operationEnded();
    clock.sleepFor(seconds(2));
    // The earlier operation has ended, so this one is new and asks for its name again. It was
    // asked for at 1 s and the clock stands at 5 s, well past the second it must run before it is
    // shown.
    meter.operationRuns(asked + seconds(1));
    EXPECT_EQ(sink.shown.back().what, "set 2  PROGRAM");
}

TEST(StderrProgress, OnATerminalTheLineIsRewrittenInPlaceAndEndedAtTheEnd) {
    std::string out;
    StderrProgress sink(true, [&](std::string_view s) { out += s; });
    sink.show({Kind::Transfer, "RECEIVE", 0, 2048, seconds(0)});
    sink.show({Kind::Transfer, "RECEIVE", 0, 2048, milliseconds(250)});  // the same text
    sink.show({Kind::Transfer, "RECEIVE", 1024, 2048, seconds(2)});
    sink.show({Kind::Operation, "", 0, 0, seconds(1)});
    sink.show({});
    // The line was already ended by the call before, so a second end must not write another
    // newline.
    sink.show({});
    EXPECT_EQ(out, "\rRECEIVE  0/2048 B [....................]  -- B/s  --:-- left"
                   "\rRECEIVE  1024/2048 B [##########..........]  512 B/s  0:02 left"
                   "\rOPERATION RUNNING 0:01" +
                       std::string(41, ' ') + "\n");
}

TEST(StderrProgress, ElsewhereATransferGivesALineAtEachTenth) {
    std::string out;
    StderrProgress sink(false, [&](std::string_view s) { out += s; });
    // Without a terminal, operations write nothing, so the first line found below is the
    // transfer's.
    sink.show({Kind::Operation, "", 0, 0, seconds(3)});
    // Sends 41 reports, of which only those reaching a new tenth give a line. The milliseconds
    // equal the bytes, so a full second is reached only at the last report, and only that line has
    // a rate.
    for (std::uint64_t done = 0; done <= 1000; done += 25)
        sink.show({Kind::Transfer, "TRANSMIT", done, 1000, milliseconds(done)});
    sink.show({});
    std::vector<std::string> lines;
    // Splits at each newline and leaves the newline out; text without one at its end would not be
    // counted as a line.
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 11u) << out;  // 0 %, 10 %, ... 100 %
    EXPECT_EQ(lines[0], "TRANSMIT  0/1000 B [....................]  -- B/s  --:-- left");
    EXPECT_EQ(lines[1], "TRANSMIT  100/1000 B [##..................]  -- B/s  --:-- left");
    EXPECT_EQ(lines[10], "TRANSMIT  1000/1000 B [####################]  1000 B/s  0:00 left");
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace orbi
