// ORBI_TRACE: the console appends the traffic of the line to a file as it runs; a trace file
// that cannot be opened stops it before it starts, with the reason.

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

class E2eTrace : public E2eTest {
protected:
    std::vector<std::string> traceLines() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile("trace.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(E2eTrace, EveryLineReplyDropAndRateWithItsTime) {
    ConsoleOptions console;
    console.env = {{"ORBI_TRACE", inScratch("trace.log").string()}};
    ASSERT_TRUE(startToPrompt(quickSimulator(), console));
    // The programmer answers the "k" before a setup record: that answer waits in the port
    // when the record is sent, and is dropped.
    ASSERT_TRUE(control("answer-k on"));
    command("pc");
    ASSERT_TRUE(waitForOutputThenPrompt("DEVICE ERASED STATE : FF"));
    command("q");
    ASSERT_TRUE(waitForExit(0));

    const std::vector<std::string> lines = traceLines();
    ASSERT_GE(lines.size(), 10u) << readFile("trace.log");
    EXPECT_EQ(lines[0].rfind("# orbi743 started ", 0), 0u) << lines[0];
    const std::regex entry(R"( *([0-9]+) ms +([0-9]+) (sent     .*|received .*|dropped  .*|rate))");
    long long last = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, entry)) << lines[i];
        const long long ms = std::stoll(m[1]);
        EXPECT_GE(ms, last) << lines[i];
        last = ms;
        EXPECT_EQ(m[2], "9600") << lines[i];
    }
    EXPECT_EQ(lines[1].substr(lines[1].size() - 10), " 9600 rate");
    auto has = [&](const std::string& tail) {
        for (const auto& l : lines)
            if (l.size() >= tail.size() &&
                l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has("sent     H\\r"));
    EXPECT_TRUE(has("received >\\r\\n"));
    EXPECT_FALSE(has("sent     Q\\r"));  // QUIT sends nothing
    // The answer to "k", dropped right before the record line.
    bool dropped_before_record = false;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        if (lines[i].find("dropped  >\\r\\n") != std::string::npos &&
            std::regex_search(lines[i + 1], std::regex("sent     [0-9A-F]{64}\\\\r$")))
            dropped_before_record = true;
    EXPECT_TRUE(dropped_before_record) << readFile("trace.log");

    // Each reply stands whole in one received entry: the programmer (here unpaced) sends it
    // in one go, so no received entry follows another, and the replies of the
    // configuration query stand in full.
    int received = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const bool here = lines[i].find(" received ") != std::string::npos;
        received += here ? 1 : 0;
        EXPECT_FALSE(here && lines[i + 1].find(" received ") != std::string::npos)
            << lines[i] << "\n"
            << lines[i + 1];
    }
    EXPECT_GE(received, 8) << readFile("trace.log");
    EXPECT_TRUE(has("received  110C>\\r\\n")) << readFile("trace.log");
}

// A paced line (a character time apart, as a real UART delivers them): the trace still
// holds each reply in one entry, not one entry a character.
TEST_F(E2eTrace, RepliesOfAPacedLineStandWholeInOneEntry) {
    ConsoleOptions console;
    console.env = {{"ORBI_TRACE", inScratch("trace.log").string()}};
    ASSERT_TRUE(startToPrompt(SimulatorOptions{}, console));
    const std::size_t mark = step().traffic;
    command("pc");
    ASSERT_TRUE(waitForOutputThenPrompt("DEVICE ERASED STATE : FF"));
    const std::vector<std::string> replies = [&] {
        std::vector<std::string> out;
        for (const std::string& e : exchanges(mark))
            if (e.rfind("< ", 0) == 0) out.push_back(e.substr(2));
        return out;
    }();
    command("q");
    ASSERT_TRUE(waitForExit(0));
    ASSERT_GE(replies.size(), 4u) << report();
    const std::string trace = readFile("trace.log");
    for (const std::string& reply : replies)
        EXPECT_NE(trace.find(" received " + reply + "\n"), std::string::npos)
            << reply << " in one entry\n"
            << trace;
}

// A reply cut short ("0F" of BLANK CHECK's answer, then nothing) reaches the trace once the
// line has been quiet for the gap, while the console still waits for the rest: nothing else
// has to happen first.
TEST_F(E2eTrace, APartOfAReplyIsWrittenOnceTheLineIsQuiet) {
    ConsoleOptions console;
    console.env = {{"ORBI_TRACE", inScratch("trace.log").string()}};
    ASSERT_TRUE(startToPrompt(quickSimulator({"--socket", "1=110C:blank"}), console));
    ASSERT_TRUE(control("short-next B"));
    command("B");
    const auto part_after_b = [&] {
        const std::string trace = readFile("trace.log");
        const std::size_t sent = trace.rfind(" sent     B\\r\n");
        return sent != std::string::npos &&
               std::regex_search(trace.substr(sent), std::regex(" received [0-9A-F]{2}\n"));
    };
    ASSERT_TRUE(waitFor(part_after_b, "the part of the reply after B in the trace"))
        << readFile("trace.log");
    type("\x03");
    ASSERT_TRUE(waitForOutputThenPrompt("*** WAIT BROKEN OFF ***"));
    command("q");
    ASSERT_TRUE(waitForExit(0));
}

TEST_F(E2eTrace, AFileThatCannotBeOpenedStopsTheStart) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator()));
    ConsoleOptions console;
    console.env = {{"ORBI_TRACE", inScratch("none/trace.log").string()}};
    ASSERT_TRUE(startConsole(console));
    ASSERT_TRUE(waitForExit(4));
    EXPECT_FALSE(nowhereOnScreen("orbi743: ORBI_TRACE: cannot open ")) << report();
    EXPECT_TRUE(exchanges(0).empty()) << report();
}

}  // namespace
}  // namespace orbi::e2e
