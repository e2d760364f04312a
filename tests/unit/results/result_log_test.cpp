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
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros return without a value,
    // which a function returning Json cannot do.
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // find gives the first newline, so its being the last character shows at once that the line is
    // terminated and that no newline stands inside the record.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    return Json::parse(line);
}

// The names of a line's fields in the order they stand in it.
std::vector<std::string> keysOf(const std::string& line) {
    // The plain Json type sorts its keys by name and so loses the written order. ordered_json
    // keeps the keys as they stood in the text.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

// The epoch is shifted by the offset before it is split into date and time: 04:03:04 plus 19800 s
// (5 h 30 min) gives 09:33:04, and the offset itself is printed after it.
TEST(ResultTime, IsoWithTheOffset) {
    struct Case {
        std::int64_t epoch;
        int offset;
        const char* text;
    };
    for (const Case& c : {
             // Epoch -1 must step back into the previous day, which dividing towards zero would
             // get wrong. The -12600 case does the same for the offset: its half hour must print
             // as 30 with a single minus sign in front.
             Case{0, 0, "1970-01-01T00:00:00+00:00"}, Case{-1, 0, "1969-12-31T23:59:59+00:00"},
             Case{kChristmasMorning, 0, "2026-12-25T04:03:04+00:00"},
             Case{kChristmasMorning, 19800, "2026-12-25T09:33:04+05:30"},   // TZ=Asia/Kolkata
             Case{kChristmasMorning, -12600, "2026-12-25T00:33:04-03:30"},  // TZ=America/St_Johns
         })
        EXPECT_EQ(isoTime({c.epoch, c.offset}), c.text) << c.epoch << " " << c.offset;
}

TEST(ResultTime, TheLocalTimeNowCarriesTheOffsetOfTheZone) {
    const WallTime t = currentWallTime();
    const std::time_t now = std::time(nullptr);
    // The two clocks are read one after the other, so a second may turn between them; two seconds
    // of slack keep the test steady on a slow machine.
    EXPECT_LE(std::abs(static_cast<long long>(now - t.epoch_seconds)), 2);
    std::tm local{};
    // localtime_r returns null when it fails. ASSERT stops here so that tm_gmtoff, the seconds
    // east of UTC, is read only from a filled structure.
    ASSERT_TRUE(::localtime_r(&now, &local));
    EXPECT_EQ(t.utc_offset_seconds, local.tm_gmtoff);
}

// One command record: what the record holds, and the JSON object expected of its line (in
// the order of its fields).
struct RecordCase {
    // Becomes the last part of the gtest name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    // Changes only what the case is about; the rest keeps the values of baseRecord.
    std::function<void(CommandRecord&)> fill;
    // Compared as a whole object, so a missing field and an extra one both fail. The order of the
    // keys here has no effect on that comparison.
    Json expected;
};

// The outcome is left untouched, and such a record counts as failed; a case that expects "done"
// has to set outcome.done itself. The offset of 3600 s turns 04:03:04 UTC into the 05:03:04+01:00
// seen in the cases.
CommandRecord baseRecord() {
    CommandRecord r;
    r.time = {kChristmasMorning, 3600};
    r.device = "110C";
    // 4.213499 s is written as 4.213. The value lies just below the half millisecond, so cutting
    // and rounding to the nearest give the same result.
    r.taken = std::chrono::microseconds(4213499);
    return r;
}

// The fixture has no state; it only carries the parameter. Its tests run under the suite name
// Cases/ResultRecordLine, which keeps them apart from the plain TEST further down that uses the
// same suite name.
class ResultRecordLine : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ResultRecordLine, EveryFieldAndNoOther) {
    CommandRecord r = baseRecord();
    GetParam().fill(r);
    const std::string line = commandRecordLine(r);
    const Json got = parsedLine(line);
    const Json& want = GetParam().expected;
    EXPECT_EQ(got, want) << line;
    // The comparison of Json objects cannot see order, so the first and last keys are checked on
    // the text. The order of the fields between them is not tested.
    EXPECT_EQ(keysOf(line).front(), "time") << line;
    EXPECT_EQ(keysOf(line).back(), "seconds") << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultRecordLine,
    ::testing::Values(
        RecordCase{"DoneWithoutMessageOrSockets",
                   [](CommandRecord& r) {
                       r.command = "CL 0 10";
                       // No socket results are given, so the flag alone decides and the line has
                       // no sockets field at all.
                       r.outcome.done = true;
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "CL 0 10"},
                    {"outcome", "done"}, {"device", "110C"}, {"seconds", 4.213}}},
        RecordCase{"RefusedWithTheConsolesMessage",
                   [](CommandRecord& r) {
                       r.command = "XYZ";
                       // With outcome.done left false the record is "failed". The number goes into
                       // message_number, while the text is taken from r.message_text.
                       r.outcome.message = 5;
                       r.message_text = "NO SUCH COMMAND";
                       // An empty device and a zero duration are still written, unlike set,
                       // message or file, which are left out when the record has none. The library
                       // compares 0 and 0.0 as equal, so the integer in the expected object is
                       // enough.
                       r.device = "";
                       r.taken = {};
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "XYZ"},
                    {"outcome", "failed"}, {"message", "NO SUCH COMMAND"},
                    {"message_number", 5}, {"device", ""}, {"seconds", 0}}},
        RecordCase{"ProgrammersStatusHasNoNumber",
                   [](CommandRecord& r) {
                       r.command = "B";
                       // outcome.message stays unset, so the line has the text but no
                       // message_number field.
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
                       // Only the sockets listed here appear, so 3 is absent rather than failed. A
                       // nullopt checksum drops the key, whereas "0000" is a real value and must
                       // be kept.
                       r.outcome.socket_results = {{1, true, "3F2A"}, {2, false, std::nullopt},
                                                   {4, true, "0000"}};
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
                       // file and bytes are written after device, each only when the outcome holds
                       // it.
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
                       // A failed transfer still reports its byte count. The name asked for stays
                       // in file, and the name under which the data was kept goes into its own
                       // field.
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
                       // A checksum of the outcome itself stands at the top level of the line, not
                       // inside a sockets entry.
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
                       // Presence must decide whether the field is written, not the value: a test
                       // such as "if bytes is non-zero" would drop it here.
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
                       // The library's dump throws on invalid UTF-8 by default, so the record
                       // writer has to ask for replacement. The byte FF then comes back as EF BF
                       // BD, the UTF-8 form of U+FFFD. The dot after \xff also ends the hex
                       // escape, which would otherwise take in following hex digits.
                       r.outcome.file = "O\"DD\xff.HEX";
                       r.outcome.bytes = 1;
                   },
                   {{"time", "2026-12-25T05:03:04+01:00"}, {"command", "TX \"A\\B\"\t\x1b"},
                    {"outcome", "done"}, {"device", "110C"}, {"file", "O\"DD\xef\xbf\xbd.HEX"},
                    {"bytes", 1}, {"seconds", 4.213}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ResultRecordLine, ControlCharactersNeverBreakTheLine) {
    CommandRecord r = baseRecord();
    // One raw line break in a value would split the record in two for a reader that takes the log
    // line by line.
    r.command = "A\r\nB";
    r.outcome.file = "\n";
    const std::string line = commandRecordLine(r);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    // In the raw string literal, \r and \n are a backslash and a letter, so this looks for the
    // escaped form. It also fixes the compact layout, with no space after the colon.
    EXPECT_NE(line.find(R"("command":"A\r\nB")"), std::string::npos) << line;
}

TEST(ResultRunRecords, StartNamesTheRunJobPortProgrammerAndFiles) {
    const Json j = parsedLine(runStartLine({{kChristmasMorning, 0},
                                            "0123456789abcdef0123456789abcdef",
                                            "jobs/7\"43.job",
                                            "/dev/ttyUSB0",
                                            "V2.10",
                                            {{"FW.HEX", 90124, std::string(64, 'a')}}}));
    // The extra parentheses keep the commas of the braces from splitting the macro's arguments.
    // Json::array is spelled out because the library turns a braced list of string-and-value pairs
    // into an object.
    EXPECT_EQ(j, (Json{{"time", "2026-12-25T04:03:04+00:00"},
                       {"run_id", "0123456789abcdef0123456789abcdef"},
                       {"run", "start"},
                       {"job", "jobs/7\"43.job"},
                       {"port", "/dev/ttyUSB0"},
                       {"programmer", "V2.10"},
                       {"files", Json::array({{{"file", "FW.HEX"},
                                               {"bytes", 90124},
                                               {"sha256", std::string(64, 'a')}}})}}));
    // A run that never got as far as the programmer's answer: no version to name.
    const Json unknown =
        parsedLine(runStartLine({{kChristmasMorning, 0}, "", "j", "/dev/ttyS0", "", {}}));
    // Empty strings for the version and the run id leave their keys out, while an empty file list
    // stays as an empty array. A reader can rely on files but must test for the other two.
    EXPECT_FALSE(unknown.contains("programmer")) << unknown;
    EXPECT_FALSE(unknown.contains("run_id")) << unknown;
    EXPECT_EQ(unknown["files"], Json::array());
}

// Two sets on sockets 1 and 2: in the second, socket 2 fails VERIFY; a third set is cut
// short by the line lost in PROGRAM.
RunParts threeSets() {
    using namespace std::chrono;
    RunParts parts;
    // Only differences between time points reach the records, so the clock's zero serves as the
    // start.
    const TimePoint t0{};
    for (int set = 1; set <= 3; ++set) {
        const TimePoint begun = t0 + seconds(100 * set);
        parts.beginSet(set, begun);
        if (set == 3) {
            // The mask 0x3 has bits 0 and 1 set, for sockets 1 and 2. No result is given, so both
            // parts get a step marked "not run".
            parts.operationNotRun("PROGRAM", "P 0 8000 0", "110C", 0x3);
            // The reason passed to endSet makes the parts without a verdict unfinished and becomes
            // their reason text.
            parts.endSet(std::string(unfinished::kLineLost), "110C", 0x3, begun + seconds(6));
            break;
        }
        parts.operationJudged("PROGRAM", "P 0 8000 0", "110C", 0x3,
                              {{1, true, "3F2A"}, {2, true, "3F2A"}}, "", begun + seconds(10));
        // The message text is empty, so the failed socket gets the default reason, "not among the
        // succeeded sockets". Socket 2 has no checksum in either set, and its VERIFY step
        // therefore shows none when it fails.
        parts.operationJudged("VERIFY", "V 0 8000 0", "110C", 0x3,
                              {{1, true, "3F2A"}, {2, set != 2, std::nullopt}}, "",
                              begun + seconds(12));
        // nullopt means the set ran to its end, so parts with no failed step count as passed.
        parts.endSet(std::nullopt, "110C", 0x3, begun + seconds(14));
    }
    return parts;
}

TEST(ResultRunRecords, PartAndSetRecordsSayWhichWhyAndHowLong) {
    const RunParts parts = threeSets();
    const std::vector<SetRecord>& sets = parts.sets();
    // ASSERT, because the lines below index sets 1 and 2 directly.
    ASSERT_EQ(sets.size(), 3u);
    // Index 1 is set 2 and its part 1 is socket 2. The 12.0 seconds run from the start of the set
    // to the judgement that failed the part, not to the end of the set at 14.
    const Json failed = parsedLine(partRecordLine({kChristmasMorning, 0}, "ab", sets[1].parts[1]));
    EXPECT_EQ(failed,
              (Json{{"time", "2026-12-25T04:03:04+00:00"},
                    {"run_id", "ab"},
                    {"record", "part"},
                    {"set", 2},
                    {"socket", 2},
                    {"device", "110C"},
                    {"verdict", "failed"},
                    {"steps",
                     Json::array(
                         {{{"step", "PROGRAM"},
                           {"command", "P 0 8000 0"},
                           {"outcome", "passed"},
                           {"checksum", "3F2A"}},
                          {{"step", "VERIFY"}, {"command", "V 0 8000 0"}, {"outcome", "failed"}}})},
                    {"failed_step", "VERIFY"},
                    {"reason", "not among the succeeded sockets"},
                    {"seconds", 12.0}}));
    const Json passed = parsedLine(partRecordLine({0, 0}, "ab", sets[1].parts[0]));
    EXPECT_EQ(passed["verdict"], "passed");
    EXPECT_FALSE(passed.contains("failed_step")) << passed;
    EXPECT_FALSE(passed.contains("reason")) << passed;
    // A part that passes is timed to the end of the set, hence 14 and not the 12 of its last step.
    EXPECT_EQ(passed["seconds"], 14.0);
    const Json lost = parsedLine(partRecordLine({0, 0}, "ab", sets[2].parts[0]));
    EXPECT_EQ(lost["verdict"], "unfinished");
    EXPECT_EQ(lost["failed_step"], "PROGRAM");
    EXPECT_EQ(lost["reason"], "line lost");
    EXPECT_EQ(lost["steps"][0]["outcome"], "not run");

    const Json set = parsedLine(setRecordLine({kChristmasMorning, 0}, "ab", sets[1]));
    // One failed part makes the whole set failed; the three counts add up to the two sockets in
    // use.
    EXPECT_EQ(set, (Json{{"time", "2026-12-25T04:03:04+00:00"},
                         {"run_id", "ab"},
                         {"record", "set"},
                         {"set", 2},
                         {"verdict", "failed"},
                         {"parts", {{"passed", 1}, {"failed", 1}, {"unfinished", 0}}},
                         {"seconds", 14.0}}));
    EXPECT_EQ(parsedLine(setRecordLine({0, 0}, "ab", sets[2]))["verdict"], "unfinished");
}

// Sets 1 to 3 give 2, 1 and 0 passed parts, so 3 in all, with one failed in set 2 and two
// unfinished in set 3. sets_failed is 2 because the unfinished set counts along with the failed
// one.
TEST(ResultRunRecords, TotalsAreThoseOfTheParts) {
    CommandCounts commands;
    CommandRecord done = baseRecord();
    done.outcome.done = true;
    CommandRecord failed = baseRecord();
    // The list holds pointers, so done can be counted twice without copying the record. The
    // commands are tallied apart from the parts, and the two meet only in runTotals.
    for (const CommandRecord* r : {&done, &done, &failed}) commands.add(*r);
    const Json j = parsedLine(runEndLine({kChristmasMorning, 0}, "ab",
                                         runTotals(commands, threeSets(), 2), milliseconds(61500)));
    EXPECT_EQ(j, (Json{{"time", "2026-12-25T04:03:04+00:00"},
                       {"run_id", "ab"},
                       {"run", "end"},
                       {"commands", 3},
                       {"done", 2},
                       {"failed", 1},
                       {"sets", 3},
                       {"sets_failed", 2},
                       {"parts", {{"passed", 3}, {"failed", 1}, {"unfinished", 2}}},
                       {"sockets",
                        Json::array(
                            {{{"socket", 1}, {"passed", 2}, {"failed", 0}, {"unfinished", 1}},
                             {{"socket", 2}, {"passed", 1}, {"failed", 1}, {"unfinished", 1}}})},
                       {"status", 2},
                       {"seconds", 61.5}}));
}

TEST(ResultRunRecords, NothingRunGivesZeroTotals) {
    const Json j = parsedLine(runEndLine({0, 0}, "", runTotals({}, RunParts{}, std::nullopt), {}));
    EXPECT_EQ(j["commands"], 0);
    EXPECT_EQ(j["sets"], 0);
    EXPECT_EQ(j["sockets"], Json::array());
    // An unset status leaves the key out, while the counters stay as zeros. Absence is tested with
    // contains because operator[] on a const object requires the key to exist.
    EXPECT_FALSE(j.contains("status")) << j;
}

// A file whose writes fail from write `fail_from` on (a full disk).
class FailingFile final : public OutputFile {
public:
    explicit FailingFile(int fail_from) : fail_from_(fail_from) {}
    std::vector<std::string> lines;
    int writes = 0;
    int flushes = 0;
    void write(std::string_view bytes) override {
        // The count goes up before the test, so fail_from is counted from 1 and writes includes
        // the attempts that threw. With fail_from 2, the first write is stored and the second
        // throws.
        if (++writes >= fail_from_)
            throw PlatformError(Failure::DiskFull, "cannot write LOG: disk full");
        // The view is copied into a string of its own, so the stored line does not depend on the
        // caller's buffer.
        lines.emplace_back(bytes);
    }
    void flush() override { ++flushes; }
    void close() override {}

private:
    int fail_from_;
};

// The order of the members matters: log is built from file and messages, and its clock uses ticks,
// so all three must be declared before it. The clock captures this, so a bench must stay where it
// was built.
struct LogBench {
    explicit LogBench(int fail_from) : file(fail_from) {}
    FailingFile file;
    MessageTable messages = buildMessageTable();
    int ticks = 0;
    // Each reading of the clock is one second later than the last, which makes the stamps
    // predictable and shows how often the log asked for the time.
    ResultLog log{file, messages, [this] { return WallTime{kChristmasMorning + ticks++, 0}; }};

    void ended(const char* command, const CommandOutcome& outcome, Duration taken = {}) {
        log.commandEnded({command, outcome, "2764", taken});
    }
};

TEST(ResultLogWriter, OneRecordAWriteEachFlushed) {
    // The limit of 100 lies far beyond the six writes of this test, so the file does not fail.
    LogBench b(100);
    b.log.setRunId("ab");
    b.log.startRun("a.job", "/dev/ttyS0", "V2.10");
    CommandOutcome done;
    done.done = true;
    b.ended("CL 0 10", done, milliseconds(250));
    CommandOutcome refused;
    refused.message = msg::kNoSuchCommand;  // the text comes from the table
    // Called between the two commands, so the first record has no set field and the second has set
    // 1.
    b.log.beginSet(1);
    b.ended("XYZ", refused);
    RunParts parts;
    parts.beginSet(1, {});
    parts.operationJudged("BLANK CHECK", "B", "2764", 0x1, {{1, true, std::nullopt}}, "", {});
    // endSet returns the finished set record, and setEnded writes two lines from it: one for its
    // single part, then one for the set. With the start, two commands and the end, that makes six.
    b.log.setEnded(parts.endSet(std::nullopt, "2764", 0x1, {}));
    b.log.endRun(parts, 0, milliseconds(1000));
    ASSERT_EQ(b.file.lines.size(), 6u);
    EXPECT_EQ(b.file.flushes, 6);
    for (const std::string& line : b.file.lines) EXPECT_EQ(parsedLine(line)["run_id"], "ab");
    EXPECT_EQ(parsedLine(b.file.lines[0])["run"], "start");
    const Json first = parsedLine(b.file.lines[1]);
    // One second after the base time: the start record took the first tick, this one the second.
    EXPECT_EQ(first["time"], "2026-12-25T04:03:05+00:00");
    EXPECT_EQ(first["device"], "2764");
    EXPECT_EQ(first["seconds"], 0.25);
    EXPECT_FALSE(first.contains("set"));
    const Json second = parsedLine(b.file.lines[2]);
    EXPECT_EQ(second["set"], 1);
    EXPECT_EQ(second["message"], b.messages.text(msg::kNoSuchCommand));
    EXPECT_FALSE(second["message"].get<std::string>().empty());
    EXPECT_EQ(second["message_number"], msg::kNoSuchCommand);
    EXPECT_EQ(parsedLine(b.file.lines[3])["record"], "part");
    EXPECT_EQ(parsedLine(b.file.lines[4])["record"], "set");
    const Json end = parsedLine(b.file.lines[5]);
    EXPECT_EQ(end["commands"], 2);
    // The refused command is the failed one; the log counted both commands itself, while the sets
    // come from the parts handed to endRun.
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
        // The end record goes the same way as the commands: after a failure it must neither throw
        // nor reach the file.
        b.log.endRun(RunParts{}, std::nullopt, {});
        // With fail_from 3, two lines were stored and the third attempt threw, so writes stands at
        // 3 although six records were handed to the log.
        EXPECT_EQ(b.file.lines.size(), static_cast<std::size_t>(fail_from - 1)) << fail_from;
        EXPECT_EQ(b.file.writes, fail_from) << "no write after the one that failed";
        // The exception is caught inside the log and its text kept, which is how the caller can
        // learn of the failure.
        EXPECT_EQ(b.log.failure(), "cannot write LOG: disk full") << fail_from;
        for (const std::string& line : b.file.lines)
            EXPECT_EQ(parsedLine(line)["command"], "CL 0 10");
        // The totals still count every command, for the console's own summary.
        EXPECT_EQ(b.log.commands().commands, 5);
    }
}

}  // namespace
}  // namespace orbi
