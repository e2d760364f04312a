// The result log: each record as one JSON line, read back with the JSON library field by
// field; the totals of a run; the writer over a file that fails.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "records/messages.h"
#include "results/result_log.h"
#include "results/result_record.h"

namespace orbi {
namespace {

using Json = nlohmann::json;
using std::chrono::milliseconds;

// 2026-12-25 04:03:04 UTC; the expected texts below are those of date(1) for it.
constexpr std::int64_t kChristmasMorning = 1798171384;

// The one line of a record, parsed; fails the test when it is not exactly one line.
Json parsedLine(const std::string& line) {
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    return Json::parse(line);
}

// The names of a line's fields in the order they stand in it.
std::vector<std::string> keysOf(const std::string& line) {
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(ResultTime, IsoWithTheOffset) {
    struct Case {
        std::int64_t epoch;
        int offset;
        const char* text;
    };
    for (const Case& c : {
             Case{0, 0, "1970-01-01T00:00:00+00:00"},
             Case{-1, 0, "1969-12-31T23:59:59+00:00"},
             Case{kChristmasMorning, 0, "2026-12-25T04:03:04+00:00"},
             Case{kChristmasMorning, 19800, "2026-12-25T09:33:04+05:30"},     // TZ=Asia/Kolkata
             Case{kChristmasMorning, -12600, "2026-12-25T00:33:04-03:30"},    // TZ=America/St_Johns
         })
        EXPECT_EQ(isoTime({c.epoch, c.offset}), c.text) << c.epoch << " " << c.offset;
}

TEST(ResultTime, TheLocalTimeNowCarriesTheOffsetOfTheZone) {
    const WallTime t = currentWallTime();
    const std::time_t now = std::time(nullptr);
    EXPECT_LE(std::abs(static_cast<long long>(now - t.epoch_seconds)), 2);
    std::tm local{};
    ASSERT_TRUE(::localtime_r(&now, &local));
    EXPECT_EQ(t.utc_offset_seconds, local.tm_gmtoff);
}

// One command record: what the record holds, and the JSON object expected of its line (in
// the order of its fields).
struct RecordCase {
    const char* name;
    std::function<void(CommandRecord&)> fill;
    Json expected;
};

CommandRecord baseRecord() {
    CommandRecord r;
    r.time = {kChristmasMorning, 3600};
    r.device = "110C";
    r.taken = std::chrono::microseconds(4213499);
    return r;
}

class ResultRecordLine : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ResultRecordLine, EveryFieldAndNoOther) {
    CommandRecord r = baseRecord();
    GetParam().fill(r);
    const std::string line = commandRecordLine(r);
    const Json got = parsedLine(line);
    const Json& want = GetParam().expected;
    EXPECT_EQ(got, want) << line;
    EXPECT_EQ(keysOf(line).front(), "time") << line;
    EXPECT_EQ(keysOf(line).back(), "seconds") << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultRecordLine,
    ::testing::Values(
        RecordCase{"DoneWithoutMessageOrSockets",
                   [](CommandRecord& r) {
                       r.command = "CL 0 10";
                       r.outcome.done = true;
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "CL 0 10"},
                    {"outcome", "done"}, {"device", "110C"}, {"seconds", 4.213}}},
        RecordCase{"RefusedWithTheConsolesMessage",
                   [](CommandRecord& r) {
                       r.command = "XYZ";
                       r.outcome.message = 5;
                       r.message_text = "NO SUCH COMMAND";
                       r.device = "";
                       r.taken = {};
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "XYZ"},
                    {"outcome", "failed"}, {"message", "NO SUCH COMMAND"},
                    {"message_number", 5}, {"device", ""}, {"seconds", 0}}},
        RecordCase{"ProgrammersStatusHasNoNumber",
                   [](CommandRecord& r) {
                       r.command = "B";
                       r.outcome.message_text = "DEVICE NOT ERASED";
                       r.message_text = "DEVICE NOT ERASED";
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "B"},
                    {"outcome", "failed"}, {"message", "DEVICE NOT ERASED"}, {"device", "110C"},
                    {"seconds", 4.213}}},
        RecordCase{"DeviceOperationPerSocketChecksumWhereShown",
                   [](CommandRecord& r) {
                       r.set = 2;
                       r.command = "P 0 8000 0";
                       // Ended with DONE, socket 2 failed: the command is recorded failed.
                       r.outcome.done = true;
                       r.outcome.socket_results = {{1, true, "3F2A"}, {2, false, std::nullopt},
                                                   {4, true, "0000"}};
                       r.outcome.sockets = 0x9;
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"set", 2}, {"command", "P 0 8000 0"},
                    {"outcome", "failed"}, {"device", "110C"},
                    {"sockets",
                     Json::array({{{"socket", 1}, {"passed", true}, {"checksum", "3F2A"}},
                                  {{"socket", 2}, {"passed", false}},
                                  {{"socket", 4}, {"passed", true}, {"checksum", "0000"}}})},
                    {"seconds", 4.213}}},
        RecordCase{"TransferWithFileAndBytes",
                   [](CommandRecord& r) {
                       r.command = "TX FW.HEX 0 8000 0";
                       r.outcome.done = true;
                       r.outcome.file = "FW.HEX";
                       r.outcome.bytes = 32768;
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "TX FW.HEX 0 8000 0"},
                    {"outcome", "done"}, {"device", "110C"}, {"file", "FW.HEX"},
                    {"bytes", 32768}, {"seconds", 4.213}}},
        RecordCase{"FailedReceiveNamesTheFileKept",
                   [](CommandRecord& r) {
                       r.command = "RX DUMP.HEX 0 8000";
                       r.outcome.file = "DUMP.HEX";
                       r.outcome.bytes = 2048;
                       r.outcome.kept = "DUMP.$$$";
                       r.message_text = "ended by signal 15";
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "RX DUMP.HEX 0 8000"},
                    {"outcome", "failed"}, {"message", "ended by signal 15"}, {"device", "110C"},
                    {"file", "DUMP.HEX"}, {"bytes", 2048}, {"kept", "DUMP.$$$"},
                    {"seconds", 4.213}}},
        RecordCase{"ChecksumOfTheRam",
                   [](CommandRecord& r) {
                       r.command = "CR 0 8000";
                       r.outcome.done = true;
                       r.outcome.checksum = "3F2A";
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "CR 0 8000"},
                    {"outcome", "done"}, {"device", "110C"}, {"checksum", "3F2A"},
                    {"seconds", 4.213}}},
        RecordCase{"ZeroBytesAreBytes",
                   [](CommandRecord& r) {
                       r.command = "RX E.HEX 0 0";
                       r.outcome.done = true;
                       r.outcome.file = "E.HEX";
                       r.outcome.bytes = 0;
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "RX E.HEX 0 0"},
                    {"outcome", "done"}, {"device", "110C"}, {"file", "E.HEX"}, {"bytes", 0},
                    {"seconds", 4.213}}},
        // Quotes, backslashes, a tab and an escape character typed into the line; a file name
        // with a quote and a byte that is no UTF-8 (it stands as U+FFFD).
        RecordCase{"OddTextIsEscaped",
                   [](CommandRecord& r) {
                       r.command = "TX \"A\\B\"\t\x1b";
                       r.outcome.done = true;
                       r.outcome.file = "O\"DD\xff.HEX";
                       r.outcome.bytes = 1;
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "TX \"A\\B\"\t\x1b"},
                    {"outcome", "done"}, {"device", "110C"}, {"file", "O\"DD\xef\xbf\xbd.HEX"},
                    {"bytes", 1}, {"seconds", 4.213}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ResultRecordLine, ControlCharactersNeverBreakTheLine) {
    CommandRecord r = baseRecord();
    r.command = "A\r\nB";
    r.outcome.file = "\n";
    const std::string line = commandRecordLine(r);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_NE(line.find(R"("command":"A\r\nB")"), std::string::npos) << line;
}

TEST(ResultRunRecords, StartNamesTheJobPortAndProgrammer) {
    const Json j = parsedLine(runStartLine({{kChristmasMorning, 0}, "jobs/7\"43.job",
                                            "/dev/ttyUSB0", "V2.10"}));
    EXPECT_EQ(j, (Json{{"time", "2026-12-25T04:03:04+00:00"}, {"run", "start"},
                       {"job", "jobs/7\"43.job"}, {"port", "/dev/ttyUSB0"},
                       {"programmer", "V2.10"}}));
    // A run that never got as far as the programmer's answer: no version to name.
    const Json unknown = parsedLine(runStartLine({{kChristmasMorning, 0}, "j", "/dev/ttyS0", ""}));
    EXPECT_FALSE(unknown.contains("programmer")) << unknown;
    EXPECT_EQ(unknown.value("port", "?"), "/dev/ttyS0");
}

// Records of a production loop: a preparation outside the loop, then three sets of PROGRAM
// and VERIFY on sockets 1 and 2, socket 2 failing VERIFY in the second set (the command still
// done, as the programmer ends it).
std::vector<CommandRecord> threeSets() {
    std::vector<CommandRecord> out;
    auto add = [&](std::optional<int> set, const char* command, bool done,
                   std::vector<SocketResult> sockets) {
        CommandRecord r = baseRecord();
        r.set = set;
        r.command = command;
        r.outcome.done = done;
        r.outcome.socket_results = std::move(sockets);
        out.push_back(r);
    };
    add(std::nullopt, "SD", true, {});
    add(std::nullopt, "B", false, {{1, true, {}}, {2, false, {}}, {3, false, {}}});
    for (int set = 1; set <= 3; ++set) {
        add(set, "P 0 8000 0", true, {{1, true, "3F2A"}, {2, true, "3F2A"}});
        // VERIFY ends with DONE though socket 2 fails: the command and its set count as failed.
        const bool bad = set == 2;
        add(set, "V 0 8000 0", true, {{1, true, {}}, {2, !bad, {}}});
    }
    return out;
}

TEST(ResultRunRecords, TotalsOfTheLoopCountSetsPerSocket) {
    RunTally tally;
    for (const CommandRecord& r : threeSets()) tally.add(r);
    const Json j =
        parsedLine(runEndLine({kChristmasMorning, 0}, tally.totals(), milliseconds(61500)));
    EXPECT_EQ(j, (Json{{"time", "2026-12-25T04:03:04+00:00"}, {"run", "end"}, {"commands", 8},
                       {"done", 6}, {"failed", 2}, {"sets", 3}, {"sets_failed", 1},
                       {"sockets", Json::array({{{"socket", 1}, {"passed", 3}, {"failed", 0}},
                                                {{"socket", 2}, {"passed", 2}, {"failed", 1}}})},
                       {"seconds", 61.5}}));
}

TEST(ResultRunRecords, WithoutTheLoopTheRunIsOnePart) {
    RunTally tally;
    for (const CommandRecord& r : threeSets())
        if (!r.set) tally.add(r);
    const RunTotals t = tally.totals();
    EXPECT_EQ(t.commands, 2);
    EXPECT_EQ(t.done, 1);
    EXPECT_EQ(t.failed, 1);
    EXPECT_FALSE(t.sets);
    ASSERT_EQ(t.sockets.size(), 3u);
    EXPECT_EQ((std::vector<int>{t.sockets[0].passed, t.sockets[1].failed, t.sockets[2].failed}),
              (std::vector<int>{1, 1, 1}));
    const Json j = parsedLine(runEndLine({0, 0}, t, {}));
    EXPECT_FALSE(j.contains("sets")) << j;
    EXPECT_FALSE(j.contains("sets_failed")) << j;
}

TEST(ResultRunRecords, NothingRunGivesZeroTotals) {
    const Json j = parsedLine(runEndLine({0, 0}, RunTally{}.totals(), {}));
    EXPECT_EQ(j["commands"], 0);
    EXPECT_EQ(j["sockets"], Json::array());
}

// A file whose writes fail from write `fail_from` on (a full disk).
class FailingFile final : public OutputFile {
public:
    explicit FailingFile(int fail_from) : fail_from_(fail_from) {}
    std::vector<std::string> lines;
    int writes = 0;
    int flushes = 0;
    void write(std::string_view bytes) override {
        if (++writes >= fail_from_)
            throw PlatformError(Failure::DiskFull, "cannot write LOG: disk full");
        lines.emplace_back(bytes);
    }
    void flush() override { ++flushes; }
    void close() override {}

private:
    int fail_from_;
};

struct LogBench {
    explicit LogBench(int fail_from) : file(fail_from) {}
    FailingFile file;
    MessageTable messages = buildMessageTable();
    int ticks = 0;
    ResultLog log{file, messages, [this] { return WallTime{kChristmasMorning + ticks++, 0}; }};

    void ended(const char* command, const CommandOutcome& outcome, Duration taken = {}) {
        log.commandEnded({command, outcome, "2764", taken});
    }
};

TEST(ResultLogWriter, OneRecordAWriteEachFlushed) {
    LogBench b(100);
    b.log.startRun("a.job", "/dev/ttyS0", "V2.10");
    CommandOutcome done;
    done.done = true;
    b.ended("CL 0 10", done, milliseconds(250));
    CommandOutcome refused;
    refused.message = msg::kNoSuchCommand;   // the text comes from the table
    b.log.beginSet(1);
    b.ended("XYZ", refused);
    b.log.endRun(milliseconds(1000));
    ASSERT_EQ(b.file.lines.size(), 4u);
    EXPECT_EQ(b.file.flushes, 4);
    EXPECT_EQ(parsedLine(b.file.lines[0])["run"], "start");
    const Json first = parsedLine(b.file.lines[1]);
    EXPECT_EQ(first["time"], "2026-12-25T04:03:05+00:00");
    EXPECT_EQ(first["device"], "2764");
    EXPECT_EQ(first["seconds"], 0.25);
    EXPECT_FALSE(first.contains("set"));
    const Json second = parsedLine(b.file.lines[2]);
    EXPECT_EQ(second["set"], 1);
    EXPECT_EQ(second["message"], b.messages.text(msg::kNoSuchCommand));
    EXPECT_FALSE(second["message"].get<std::string>().empty());
    EXPECT_EQ(second["message_number"], msg::kNoSuchCommand);
    const Json end = parsedLine(b.file.lines[3]);
    EXPECT_EQ(end["commands"], 2);
    EXPECT_EQ(end["failed"], 1);
    EXPECT_EQ(end["sets"], 1);
    EXPECT_TRUE(b.log.failure().empty());
}

TEST(ResultLogWriter, AFailingFileStopsTheLogNotTheCaller) {
    for (int fail_from : {1, 2, 3}) {
        LogBench b(fail_from);
        CommandOutcome done;
        done.done = true;
        for (int n = 0; n < 5; ++n) b.ended("CL 0 10", done);
        b.log.endRun({});
        EXPECT_EQ(b.file.lines.size(), static_cast<std::size_t>(fail_from - 1)) << fail_from;
        EXPECT_EQ(b.file.writes, fail_from) << "no write after the one that failed";
        EXPECT_EQ(b.log.failure(), "cannot write LOG: disk full") << fail_from;
        for (const std::string& line : b.file.lines)
            EXPECT_EQ(parsedLine(line)["command"], "CL 0 10");
        // The totals still count every command, for the console's own summary.
        EXPECT_EQ(b.log.totals().commands, 5);
    }
}

}  // namespace
}  // namespace orbi
