// The parts of a run: which sockets a set's parts are, how each gets its verdict, and the
// counts every view of the run reads off them.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "results/run_parts.h"

namespace orbi {
namespace {

using std::chrono::seconds;

const TimePoint kStart{};

std::vector<std::string> verdicts(const SetRecord& set) {
    std::vector<std::string> out;
    for (const PartRecord& p : set.parts)
        out.push_back(std::to_string(p.socket) + " " + verdictName(p.verdict));
    return out;
}

// A set on sockets 1, 2 and 4: socket 2 fails BLANK CHECK with the status shown and takes
// no part in PROGRAM, which leaves socket 4 out of its succeeded sockets.
TEST(RunParts, AFailedPartLeavesTheSetTheOthersGoOn) {
    RunParts parts;
    parts.beginSet(1, kStart);
    EXPECT_EQ(parts.survivors(0xB), 0xB) << "before the first operation: the selection";
    parts.operationJudged("BLANK CHECK", "B", "110C", 0xB,
                          {{1, true, {}}, {2, false, {}}, {4, true, {}}}, "DEVICE NOT ERASED",
                          kStart + seconds(2));
    EXPECT_EQ(parts.survivors(0xB), 0x9);
    parts.operationJudged("PROGRAM", "P 0 100", "110C", 0x9, {{1, true, "FF00"}, {4, false, {}}},
                          "", kStart + seconds(9));
    EXPECT_EQ(parts.survivors(0x9), 0x1);
    const SetRecord& set = parts.endSet(std::nullopt, "110C", 0x1, kStart + seconds(10));
    EXPECT_EQ(verdicts(set), (std::vector<std::string>{"1 passed", "2 failed", "4 failed"}));
    EXPECT_EQ(set.verdict(), Verdict::Failed);
    const PartRecord& two = set.parts[1];
    EXPECT_EQ(two.steps.size(), 1u) << "no step after the one it failed";
    EXPECT_EQ(two.failed_step, "BLANK CHECK");
    EXPECT_EQ(two.reason, "DEVICE NOT ERASED");
    EXPECT_EQ(two.taken, seconds(2));
    EXPECT_EQ(set.parts[2].reason, "not among the succeeded sockets");
    EXPECT_EQ(set.parts[0].steps.back().checksum, "FF00");
    EXPECT_EQ(set.parts[0].taken, seconds(10));
}

// A stamped part keeps its number and the stamping as its last step; one whose stamping
// failed fails with its number spent; a part that failed before is not stamped over.
TEST(RunParts, AStampingIsAPartsLastStep) {
    RunParts parts;
    parts.beginSet(1, kStart);
    parts.operationJudged("PROGRAM", "P 0 100", "110C", 0x7,
                          {{1, true, {}}, {2, true, {}}, {3, false, {}}}, "", kStart + seconds(1));
    parts.serialStamped(1, SerialGiven{1000, "E8030000", false}, true, "SERIAL NUMBER",
                        "--serial 0:4:le", "", "", kStart + seconds(2));
    parts.serialStamped(2, SerialGiven{1001, "E9030000", true}, false, "SERIAL NUMBER",
                        "--serial 0:4:le", "VERIFY", "the serial field did not verify",
                        kStart + seconds(3));
    parts.serialStamped(3, SerialGiven{1002, "EA030000", false}, true, "SERIAL NUMBER",
                        "--serial 0:4:le", "", "", kStart + seconds(4));
    const SetRecord& set = parts.endSet(std::nullopt, "110C", 0x7, kStart + seconds(5));
    EXPECT_EQ(verdicts(set), (std::vector<std::string>{"1 passed", "2 failed", "3 failed"}));
    const PartRecord& one = set.parts[0];
    ASSERT_TRUE(one.serial);
    EXPECT_EQ(one.serial->number, 1000u);
    EXPECT_EQ(one.steps.back().step, "SERIAL NUMBER");
    EXPECT_EQ(one.steps.back().command, "--serial 0:4:le");
    EXPECT_EQ(one.steps.back().outcome, StepOutcome::Passed);
    const PartRecord& two = set.parts[1];
    ASSERT_TRUE(two.serial);
    EXPECT_TRUE(two.serial->spent);
    EXPECT_EQ(two.failed_step, "VERIFY");
    EXPECT_EQ(two.reason, "the serial field did not verify");
    EXPECT_EQ(two.steps.back().outcome, StepOutcome::Failed);
    EXPECT_EQ(two.taken, seconds(3));
    EXPECT_FALSE(set.parts[2].serial)
        << "a part that failed PROGRAM keeps its verdict and gets no number";
    EXPECT_EQ(set.parts[2].steps.size(), 1u);
}

// The job's own socket selection within a set: a part it leaves out of every run of an
// operation the set ran on other parts is unfinished at that step, never passed; a part
// each operation ran on once, in whichever of its runs, has passed.
TEST(RunParts, APartTheJobLeftOutOfAnOperationIsUnfinished) {
    struct Run {
        const char* step;
        int mask;  // the sockets it ran on; each reported good
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        std::vector<std::string> verdicts;
        const char* step_missed;  // of socket 3
    };
    const std::vector<Case> cases = {
        {"ProgramOnTwoOfFour",
         {{"BLANK CHECK", 0xF}, {"PROGRAM", 0x3}, {"VERIFY", 0x3}},
         {"1 passed", "2 passed", "3 unfinished", "4 unfinished"},
         "PROGRAM"},
        {"EachPairProgrammedOnce",
         {{"BLANK CHECK", 0xF}, {"PROGRAM", 0x3}, {"PROGRAM", 0xC}, {"VERIFY", 0xF}},
         {"1 passed", "2 passed", "3 passed", "4 passed"},
         ""},
        {"VerifyLeftOut",
         {{"PROGRAM", 0xF}, {"VERIFY", 0xB}},
         {"1 passed", "2 passed", "3 unfinished", "4 passed"},
         "VERIFY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunParts parts;
        parts.beginSet(1, kStart);
        for (const Run& r : c.runs) {
            std::vector<SocketResult> results;
            for (int socket = 1; socket <= 4; ++socket)
                if ((r.mask >> (socket - 1)) & 1) results.push_back({socket, true, {}});
            parts.operationJudged(r.step, r.step, "110C", r.mask, results, "", kStart);
        }
        const SetRecord& set = parts.endSet(std::nullopt, "110C", 0xF, kStart + seconds(1));
        EXPECT_EQ(verdicts(set), c.verdicts);
        const PartRecord& three = set.parts[2];
        EXPECT_EQ(three.failed_step, c.step_missed);
        EXPECT_EQ(three.reason, *c.step_missed ? "not selected" : "");
    }
}

// The parts that failed have left the set; the others are still in it.
TEST(RunParts, TheFailedPartsHaveLeftTheSet) {
    RunParts parts;
    parts.beginSet(1, kStart);
    EXPECT_EQ(parts.leftTheSet(), 0);
    parts.operationJudged("BLANK CHECK", "B", "110C", 0xF,
                          {{1, true, {}}, {2, false, {}}, {3, true, {}}, {4, false, {}}}, "",
                          kStart);
    EXPECT_EQ(parts.leftTheSet(), 0xA);
    EXPECT_EQ(parts.survivors(0xF), 0x5);
}

// However a set is cut short, the parts still in it are unfinished, never passed.
TEST(RunParts, ASetCutShortLeavesItsPartsUnfinished) {
    struct Case {
        const char* name;
        bool operation_ran;  // BLANK CHECK passed on every socket first
        bool not_run;        // PROGRAM came to no results
        std::vector<std::string> verdicts;
        const char* failed_step;
    };
    const std::vector<Case> cases = {
        {"BeforeAnyOperation", false, false, {"1 unfinished", "3 unfinished"}, ""},
        {"AfterAnOperation", true, false, {"1 unfinished", "3 unfinished"}, ""},
        {"InAnOperation", true, true, {"1 unfinished", "3 unfinished"}, "PROGRAM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunParts parts;
        parts.beginSet(4, kStart);
        if (c.operation_ran)
            parts.operationJudged("BLANK CHECK", "B", "110C", 0x5, {{1, true, {}}, {3, true, {}}},
                                  "", kStart);
        if (c.not_run) parts.operationNotRun("PROGRAM", "P", "110C", 0x5);
        const SetRecord& set =
            parts.endSet(std::string(unfinished::kLineLost), "110C", 0x5, kStart + seconds(1));
        EXPECT_EQ(verdicts(set), c.verdicts);
        EXPECT_EQ(set.verdict(), Verdict::Unfinished);
        EXPECT_EQ(set.parts[0].failed_step, c.failed_step);
        EXPECT_EQ(set.parts[0].reason, "line lost");
        EXPECT_EQ(set.parts[0].set, 4);
        EXPECT_EQ(parts.counts().passed, 0);
    }
}

TEST(RunParts, CountsPerRunPerSocketAndSets) {
    RunParts parts;
    parts.beginSet(1, kStart);
    parts.operationJudged("PROGRAM", "P", "110C", 0x3, {{1, true, {}}, {2, true, {}}}, "", kStart);
    parts.endSet(std::nullopt, "110C", 0x3, kStart);
    parts.beginSet(2, kStart);
    parts.operationJudged("PROGRAM", "P", "110C", 0x3, {{1, true, {}}, {2, false, {}}}, "", kStart);
    parts.endSet(std::nullopt, "110C", 0x3, kStart);
    parts.beginSet(3, kStart);  // no device operation, and nothing went wrong: no parts
    EXPECT_FALSE(parts.hasParts());
    EXPECT_TRUE(parts.endSet(std::nullopt, "110C", 0x3, kStart).parts.empty());
    const PartCounts c = parts.counts();
    EXPECT_EQ((std::vector<int>{c.passed, c.failed, c.unfinished}), (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(parts.setsNotPassed(), 1);
    const std::vector<SocketCounts> sockets = parts.sockets();
    ASSERT_EQ(sockets.size(), 2u);
    EXPECT_EQ(sockets[1].socket, 2);
    EXPECT_EQ(sockets[1].parts.passed, 1);
    EXPECT_EQ(sockets[1].parts.failed, 1);
}

}  // namespace
}  // namespace orbi
