// What a run reads off its one tally: the exit status, the socket map after each set and the
// summary at the end.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/unattended.h"

namespace orbi {
namespace {

// A set of sockets 1 to 4: socket 2 fails BLANK CHECK; `cut` cuts it short afterwards.
void addSet(RunParts& parts, int set, bool socket_fails, std::optional<std::string> cut) {
    // The three calls have to run in this order: the set is opened, the sockets are judged into
    // it, and endSet closes it with or without a reason for the cut.
    parts.beginSet(set, {});
    parts.operationJudged("BLANK CHECK", "B", "110C", 0xF,
                          {{1, true, {}}, {2, !socket_fails, {}}, {3, true, {}}, {4, true, {}}}, "",
                          {});
    parts.endSet(cut, "110C", 0xF, {});
}

TEST(RunStatus, FromTheParts) {
    struct Case {
        const char* name;
        bool socket_fails;
        std::optional<std::string> cut;
        RunEnd end;
        int status;
    };
    // Each row adds a stronger reason to the ones below it in rank. The last row has a rejected
    // part, a cut set and a lost line together and must still give kRunLineLost, so swapping two
    // checks in runStatus shows up here.
    const std::vector<Case> cases = {
        {"EveryPartPassed", false, std::nullopt, RunEnd::AsWritten, kRunPassed},
        {"OnlyDevicesRejected", true, std::nullopt, RunEnd::AsWritten, kRunPartsFailed},
        {"PartsLeftUnfinished", false, std::string(unfinished::kSignal), RunEnd::AsWritten,
         kRunJobBroken},
        {"BrokenJobBeforeBadParts", true, std::nullopt, RunEnd::JobBroken, kRunJobBroken},
        {"StoppedJobBeforeBadParts", true, std::nullopt, RunEnd::JobStopped, kRunJobBroken},
        {"LineLostBeforeAll", true, std::string(unfinished::kLineLost), RunEnd::LineLost,
         kRunLineLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case keeps the tally of one case out of the next.
        RunRecord r;
        addSet(r.parts, 1, c.socket_fails, c.cut);
        reachEnd(r, c.end);
        EXPECT_EQ(runStatus(r), c.status);
    }
}

TEST(RunOutput, SocketMapAndSummary) {
    RunParts parts;
    addSet(parts, 1, false, std::nullopt);
    addSet(parts, 2, true, std::nullopt);
    // This reference is read only before set 3 is added. The later check calls back() again, so
    // nothing depends on a reference outliving growth of the list.
    const SetRecord& set = parts.sets().back();
    EXPECT_EQ(setMapText(set, parts.counts(), false),
              "set 2: 1 PASS  2 FAIL (BLANK CHECK)  3 PASS  4 PASS   run: 7 passed, 1 failed, "
              "0 unfinished");
    // The 22 characters are 9 of plain text, 5 to switch the colour on, 4 for PASS and 4 to reset
    // it.
    EXPECT_EQ(setMapText(set, parts.counts(), true).substr(0, 22), "set 2: 1 \x1b[32mPASS\x1b[0m");
    EXPECT_NE(setMapText(set, parts.counts(), true).find("2 \x1b[31mFAIL\x1b[0m (BLANK CHECK)"),
              std::string::npos);
    // The cut outweighs the passed BLANK CHECK: all four sockets of set 3 become unfinished, while
    // the 7 passed and 1 failed of sets 1 and 2 stay as they were.
    addSet(parts, 3, false, std::string(unfinished::kTransferFailed));
    EXPECT_NE(setMapText(parts.sets().back(), parts.counts(), true)
                  .find("1 \x1b[33mUNFINISHED\x1b[0m (transfer failed)"),
              std::string::npos);
    EXPECT_EQ(summaryLines(parts),
              (std::vector<std::string>{"sets run: 3 (1 passed, 1 failed, 1 unfinished)",
                                        "parts: 7 passed, 1 failed, 4 unfinished",
                                        "socket 1: 2 passed, 0 failed, 1 unfinished",
                                        "socket 2: 1 passed, 1 failed, 1 unfinished",
                                        "socket 3: 2 passed, 0 failed, 1 unfinished",
                                        "socket 4: 2 passed, 0 failed, 1 unfinished"}));
}

}  // namespace
}  // namespace orbi
