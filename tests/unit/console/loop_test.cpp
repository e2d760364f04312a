// The command loop and the steps around a command's handler: parameters remembered, shown
// and sent, the block check, completion, and the failure handler, against a scripted
// programmer in virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "link/traffic_trace.h"
#include "platform/failure.h"
#include "platform/fake/fakes.h"
#include "platform/files.h"
#include "platform/sample_files.h"
#include "records/abandon.h"
#include "console/command_loop.h"
#include "records/messages.h"
#include "tests/unit/support/rig.h"
#include "tests/unit/support/sample_files.h"

namespace orbi {
namespace {

using test::Rig;

// A reply to "O" with the framing of an INTEL-HEX block: its end record alone.
constexpr const char* kEmptyHexBlock = "\r\n:00000001FF\r\n>\r\n";

// A programmer with 128 KB of user RAM and an 8-bit device of 32K words, all four sockets
// selected; every line is answered with the ready prompt unless a test says otherwise.
struct Bench {
    Rig rig;
    ProgramState& s = rig.state;

    Bench() { test::configureStandardProgrammer(s); }

    // One line as the loop runs it; an abandoned command ends here as it ends at the prompt.
    void run(const std::string& line) {
        try {
            runCommandLine(s, line);
        } catch (const CommandAbandoned&) {
        }
    }

    std::vector<std::string> nonBlankRows() const {
        std::vector<std::string> out;
        for (int r = 1; r <= TextScreen::kRows; ++r)
            if (!rig.row(r).empty()) out.push_back(rig.row(r));
        return out;
    }
};

struct LoopTest : ::testing::Test, Bench {};

TEST_F(LoopTest, ProgramRoadShowsAndSendsEachParameterThenTheLetter) {
    rig.peer.on("P", "0F 1111 2222 3333 4444 >\r\n");
    run("P 0 100");

    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"00000<", "00100;", "00000:", "P"}));
    EXPECT_EQ(nonBlankRows(), (std::vector<std::string>{
                                  "! PROGRAM",
                                  "** RAM    INITIAL ADDRESS - 00000",
                                  "** LENGTH                 - 00100",
                                  "** DEVICE INITIAL ADDRESS - 00000",
                                  "SELECTED SOCKETS :  1, 2, 3, 4",
                                  "*** Wait ***",
                                  "** CHECKSUM DUT 1       - 1111",
                                  "** CHECKSUM DUT 2       - 2222",
                                  "** CHECKSUM DUT 3       - 3333",
                                  "** CHECKSUM DUT 4       - 4444",
                                  "*** DONE ***",
                              }))
        << rig.dump();
    // Each socket has its own RAM block (setup item 15 at its first choice): 4 x 0x100.
    EXPECT_EQ(s.memory.ram_init, "00400");
    EXPECT_EQ(s.memory.length, "08000");
    EXPECT_EQ(s.memory.dvc_init, "00000");
}

TEST_F(LoopTest, RememberedValuesFollowTheResetRules) {
    struct Case {
        std::vector<std::string> lines;
        // Lines the last command sent before its handler's format selection (RECEIVE and
        // TRANSMIT begin with it), or all of them.
        std::vector<std::string> sent_by_last;
    };
    const std::vector<Case> cases = {
        // A different command starts at RAM address 0 with the default length.
        {{"CL 100 80", "P"}, {"00000<", "08000;", "00000:", "P"}},
        // The same command again starts where the first block ended.
        {{"CL 100 80", "CL"}, {"00180<", "08000;", "^"}},
        // RECEIVE shows its length but does not send it.
        {{"RX NAME 0 400"}, {"00000<"}},
        // TRANSMIT sends nothing before its handler runs.
        {{"TX NAME 0 400 100"}, {}},
        // SIZE stores the length and sends nothing.
        {{"S 2000"}, {}},
    };
    for (const Case& c : cases) {
        Bench t;
        t.rig.files.files["NAME"] = ":00000001FF\r\n";
        t.rig.peer.on("O", kEmptyHexBlock);
        for (const auto& line : c.lines) {
            t.rig.peer.lines.clear();
            t.run(line);
        }
        const std::vector<std::string>& sent = t.rig.sent();
        const std::vector<std::string> before(sent.begin(),
                                              std::find(sent.begin(), sent.end(), "DA"));
        EXPECT_EQ(before, c.sent_by_last) << c.lines.back() << "\n" << t.rig.dump();
    }
}

TEST_F(LoopTest, TransmitRemembersTheStartAddressAndShowsFourLines) {
    run("TX NAME 0 400 100");
    EXPECT_EQ(s.memory.init_adr, "00100");
    EXPECT_TRUE(rig.showsRow("** FILE   NAME            - NAME")) << rig.dump();
    EXPECT_TRUE(rig.showsRow("** START  ADDRESS         - 00100")) << rig.dump();
}

TEST_F(LoopTest, SizeStoresTheTypedLengthWithoutShowingIt) {
    run("S 2000");
    EXPECT_EQ(s.memory.length, "02000");
    EXPECT_FALSE(rig.showsRow("** LENGTH                 - 02000")) << rig.dump();
}

TEST_F(LoopTest, AFailedParameterExchangeStopsTheSequenceAndKeepsTheTypedLength) {
    rig.peer.on("00100;", "?\r\n");
    rig.peer.on("F", "00000000>\r\n");
    run("P 0 100");
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"00000<", "00100;", "F"}));
    EXPECT_FALSE(rig.showsRow("** DEVICE INITIAL ADDRESS - 00000")) << rig.dump();
    EXPECT_EQ(s.memory.length, "00100");
    EXPECT_FALSE(rig.showsRow("*** DONE ***"));
}

TEST_F(LoopTest, FailureReplyOfTheOperationShowsTheProgrammersMessage) {
    rig.peer.on("P", "?\r\n");
    rig.peer.on("F", "00080000>\r\n");  // bit 19: device not erased
    run("P 0 100");
    EXPECT_TRUE(rig.showsRow(" DEVICE NOT ERASED")) << rig.dump();
    EXPECT_FALSE(rig.showsRow("*** DONE ***"));
}

// The block check looks at the block of the command being prepared: a block that passes
// the end of the user RAM more than once is refused, whatever the previous command was.
TEST_F(LoopTest, BlockCheckUsesTheBlockBeingPrepared) {
    s.config.word_shift = 1;  // 16-bit device: two bytes per word
    run("CL 0 10");           // a small block first, so the previous block fits
    rig.peer.lines.clear();
    run("CL 1FFFF 1FFFF");  // 0x1FFFF + 2 x 0x1FFFF passes the end twice
    EXPECT_TRUE(rig.showsRow(" USER RAM LIMITS OVERFLOW")) << rig.dump();
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"1FFFF<"}));

    Bench fresh;
    fresh.s.config.word_shift = 1;
    fresh.run("CL 1FFFF 1FFFF");  // same line with no earlier block: the same refusal
    EXPECT_TRUE(fresh.rig.showsRow(" USER RAM LIMITS OVERFLOW")) << fresh.rig.dump();

    Bench wraps_once;
    wraps_once.s.config.word_shift = 1;
    wraps_once.run("CR 1FF80 100");  // ends past the RAM once: wraps, accepted
    EXPECT_FALSE(wraps_once.rig.showsRow(" USER RAM LIMITS OVERFLOW")) << wraps_once.rig.dump();
}

TEST_F(LoopTest, CompletionStepByCommand) {
    struct Case {
        const char* line;
        bool done_shown;
    };
    const std::vector<Case> cases = {
        {"CL 0 10", true},
        {"PC", false},
        {"DL 0 10 20", true},
    };
    for (const Case& c : cases) {
        Bench t;
        t.rig.peer.on("G", "1234>\r\n");
        t.rig.peer.on("R", "7FFF/8/1>\r\n");
        t.rig.peer.on("M", "1FFFF>\r\n");
        t.rig.peer.on("j", std::string(64, '0') + ">\r\n");
        t.run(c.line);
        EXPECT_EQ(t.rig.showsRow("*** DONE ***"), c.done_shown) << c.line << "\n" << t.rig.dump();
    }
}

// The RAM and transfer commands end as their own steps say: FILL without a pattern and
// DISPLAY RAM with no completion line, a refused listing as a refused parameter step.
TEST_F(LoopTest, RamAndDiskCommandsEndAsTheirStepsSay) {
    struct Case {
        const char* line;
        const char* keys;
        bool done_shown;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"F 0 10", ".", false, {"00000<", "00010;", "1A", "DA"}},
        {"F 0 2", "1\r2\r", true, {"00000<", "00002;", "1A", "00002;", "I", "\x01\x02", "DA"}},
        // A mistyped byte typed again: its refusal does not outlive the correction.
        {"F 0 2", "G\r1\r2\r", true, {"00000<", "00002;", "1A", "00002;", "I", "\x01\x02", "DA"}},
        {"D 100", "", false, {"00100<", "l"}},
        {"SP 0 1000", "", true, {"00000<", "01000;", "?"}},
        {"S 800", "", true, {}},
    };
    for (const Case& c : cases) {
        Bench t;
        t.rig.keys.type(c.keys);
        t.run(c.line);
        EXPECT_EQ(t.rig.showsRow("*** DONE ***"), c.done_shown) << c.line << "\n" << t.rig.dump();
        EXPECT_EQ(t.rig.sent(), c.sent) << c.line;
    }
}

// An EDIT RAM or FILL left in BINARY on a line that did not answer: the next command that
// uses the line selects the format in force first, once; FILE DIRECTORY sends nothing.
TEST_F(LoopTest, AFormatLeftInBinaryIsSelectedBeforeTheNextCommand) {
    s.link.format_restore_due = true;
    rig.files.files["A.HEX"] = "x";
    run("FD *.HEX");
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{}));
    run("SP 0 1000");
    run("SP 0 1000");
    EXPECT_EQ(rig.sent(),
              (std::vector<std::string>{"DA", "00000<", "01000;", "?", "00000<", "01000;", "?"}));
}

TEST_F(LoopTest, ARefusedListingEndsDisplayRamAsARefusedParameterStep) {
    rig.peer.on("l", "?\r\n");
    rig.peer.on("F", "08000000>\r\n");
    run("CL 0 10");
    const LineOutcome ended = runGuardedLine(s, "D 100");
    EXPECT_TRUE(rig.showsRow(" PARAMETERS ERROR")) << rig.dump();
    EXPECT_EQ(s.memory.last_command_index, cmd::kClearRam) << "the reset rules did not run";
    // The abandonment carried the refusal's status message to the line's outcome.
    EXPECT_EQ(ended.end, LineEnd::Abandoned);
    EXPECT_FALSE(ended.outcome.done);
    EXPECT_EQ(ended.outcome.message, 0) << "the programmer's status has no console number";
    EXPECT_EQ(ended.outcome.message_text, "PARAMETERS ERROR");
}

// Escape leaves RECEIVE and DISPLAY RAM in their parameter step too: here the programmer
// takes ten minutes to answer the address. Nothing after the address is sent, and no file
// is made.
TEST_F(LoopTest, EscapeLeavesTheParameterStepOfReceiveAndDisplayRam) {
    for (const char* line : {"RX NAME 100 10", "D 100"}) {
        Bench t;
        t.rig.peer.on("00100<", ">\r\n", std::chrono::minutes(10));
        t.rig.keys.type("\x1b");
        const TimePoint start = t.rig.clock.now();
        t.run(line);
        EXPECT_LT(t.rig.clock.now() - start, std::chrono::seconds(2)) << line;
        EXPECT_TRUE(t.rig.showsRow("*** INTERRUPTED ***")) << line << "\n" << t.rig.dump();
        EXPECT_EQ(t.rig.sent(), std::vector<std::string>{"00100<"}) << line;
        EXPECT_FALSE(t.rig.files.exists("NAME")) << line;
        EXPECT_EQ(t.s.memory.ram_init, "00100") << line;
    }
}

// DISPLAY RAM left with Escape once its listing shows (after a piece, or in the wait for the
// next) ends with a line end: no "*** INTERRUPTED ***", no completion line and no status
// query; the address stays and the prompt follows on a row of its own.
TEST_F(LoopTest, EscapeInTheListingEndsDisplayRamWithALineEnd) {
    struct EscapeAtFirstPiece final : TrafficTrace {
        explicit EscapeAtFirstPiece(ScriptedKeys& k) : keys(k) {}
        void record(TraceEvent event, std::string_view bytes, int) override {
            if (event == TraceEvent::Received && bytes.find("00100") != std::string_view::npos)
                keys.type("\x1b");
        }
        ScriptedKeys& keys;
    } trace(rig.keys);
    s.link.trace = &trace;
    rig.peer.onPieces("l", {"00100  01 02 \r\n", "00108  03 04 \r\n", ">\r\n"},
                      std::chrono::milliseconds(30));
    run("D 100");
    s.link.trace = nullptr;
    EXPECT_FALSE(rig.showsRow("*** INTERRUPTED ***")) << rig.dump();
    EXPECT_FALSE(rig.showsRow("*** DONE ***")) << rig.dump();
    EXPECT_TRUE(rig.showsRow("00100  01 02")) << rig.dump();
    EXPECT_FALSE(rig.showsRow("00108  03 04")) << rig.dump();
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"00100<", "l"}));
    EXPECT_EQ(s.memory.ram_init, "00100");
    EXPECT_EQ(rig.screen.column(), 1);
}

TEST_F(LoopTest, SizeSetsTheLengthOfALaterReceive) {
    run("S 800");
    EXPECT_TRUE(rig.showsRow("** SIZE                   - 00800")) << rig.dump();
    rig.peer.lines.clear();
    rig.peer.on("O", kEmptyHexBlock);
    run("RX NAME");
    EXPECT_TRUE(rig.showsRow("** LENGTH                 - 00800")) << rig.dump();
    ASSERT_GE(rig.sent().size(), 5u);
    EXPECT_EQ(rig.sent()[4], "00800;");
}

// FILE DIRECTORY has no parameter stage: a failure of the command before does not make its
// listing end with the programmer's status.
TEST_F(LoopTest, FileDirectoryAfterAFailedCommandEndsWithDone) {
    rig.peer.on("P", "?\r\n");
    rig.peer.on("F", "00080000>\r\n");
    run("P 0 100");
    rig.files.files["A.HEX"] = "";
    rig.peer.lines.clear();
    run("FD *.HEX");
    EXPECT_TRUE(rig.showsRow("A.HEX")) << rig.dump();
    EXPECT_TRUE(rig.showsRow("*** DONE ***")) << rig.dump();
    EXPECT_TRUE(rig.sent().empty());
}

// What each command came to, as the completion step reads it: done or not, the console's
// message, and for an operation on the sockets' devices a result for each selected socket
// (the mask of those that passed read off them). A failure reply to the letter of a device
// operation judges every selected device bad.
TEST(LoopOutcome, EachCommandThatRanReturnsWhatItCameTo) {
    struct Case {
        const char* name;
        const char* line;
        const char* letter;  // the line the reply answers; nullptr: every line gets ">"
        const char* reply;
        bool ran;  // the handler ran: an outcome is returned
        bool done;
        int message;
        std::size_t results;  // sockets with a result
        int passed;           // the mask of those that passed
    };
    const std::vector<Case> cases = {
        {"ProgramAllSockets", "P 0 100", "P", "0F 1111 2222 3333 4444 >\r\n", true, true, 0, 4,
         0xF},
        {"ProgramTwoSockets", "P 0 100", "P", "05 1111 3333 >\r\n", true, true, 0, 4, 0x5},
        {"EepromEraseOneSocket", "ER", "x", "08>\r\n", true, true, 0, 4, 0x8},
        {"BlankCheckSendsItsOwnLetter", "B", "B", "03>\r\n", true, true, 0, 4, 0x3},
        {"BlankCheckFailsEverySocket", "B", "B", "F\r\n", true, false, 0, 4, 0},
        {"BlankCheckLengthRefused", "B", "08000;", "?\r\n", true, false, 0, 0, 0},
        {"ClearRamHasNoSockets", "CL 0 100", nullptr, nullptr, true, true, 0, 0, 0},
        {"OperationFailsEverySocket", "P 0 100", "P", "?\r\n", true, false, 0, 4, 0},
        {"RefusedParameterNeverRuns", "P 0 100", "00100;", "?\r\n", false, false, 0, 0, 0},
        {"RefusedLineNeverRuns", "P 12G", nullptr, nullptr, false, false, 0, 0, 0},
        {"FileDirectory", "FD", nullptr, nullptr, true, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        if (c.letter) b.rig.peer.on(c.letter, c.reply);
        b.rig.peer.on("F", "00000000>\r\n");
        b.rig.files.files["A.HEX"] = "";
        LineOutcome line;
        try {
            line = runCommandLine(b.s, c.line);
        } catch (const CommandAbandoned&) {
        }
        ASSERT_EQ(line.end == LineEnd::Ran, c.ran) << b.rig.dump();
        if (line.end != LineEnd::Ran) continue;
        const CommandOutcome* outcome = &line.outcome;
        EXPECT_EQ(outcome->done, c.done);
        EXPECT_EQ(outcome->message, c.message);
        EXPECT_EQ(outcome->socket_results.size(), c.results);
        EXPECT_EQ(passedSockets(*outcome), c.passed);
        EXPECT_EQ(b.rig.showsRow("*** DONE ***"), c.done) << b.rig.dump();
    }
}

// What the record holds beyond done and the message: the text of a failure's message, the
// result of each socket with the checksum shown for it, and the file and bytes a transfer
// moved.
TEST(LoopOutcome, TheRecordHoldsWhatTheCommandShowed) {
    using Replies = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        const char* name;
        const char* line;
        const char* keys;
        Replies replies;     // lines answered otherwise than with ">"
        const char* status;  // the reply to "F"
        bool done;
        int message;
        int text_of;  // the message whose text the record holds; 0: none
        std::vector<SocketResult> sockets;
        const char* file;
        std::optional<long long> bytes;
        const char* kept;  // the file that holds the bytes moved, if any
    };
    // One INTEL-HEX data record of four bytes, then the end record.
    const char* chunk = "\r\n:0400000001020304F2\r\n:00000001FF\r\n>\r\n";
    const std::vector<Case> cases = {
        {"VerifyWithOneFailingSocket",
         "V 0 100",
         "",
         {{"V", "0D 1111 3333 4444 >\r\n"}},
         "00000000>\r\n",
         true,
         0,
         0,
         {{1, true, "1111"}, {2, false, std::nullopt}, {3, true, "3333"}, {4, true, "4444"}},
         "",
         std::nullopt,
         nullptr},
        {"EepromTestShowsNoChecksums",
         "ET",
         "",
         {{"y", "0E>\r\n"}},
         "00000000>\r\n",
         true,
         0,
         0,
         {{1, false, std::nullopt},
          {2, true, std::nullopt},
          {3, true, std::nullopt},
          {4, true, std::nullopt}},
         "",
         std::nullopt,
         nullptr},
        // A refused save does not end the menu, but its status message stands as the
        // command's: the command failed.
        {"RefusedSetupSave",
         "SU",
         "S\r\x1b",
         {{"h", "?\r\n"}},
         "08000000>\r\n",
         false,
         0,
         msg::kParametersError,
         {},
         "",
         std::nullopt,
         nullptr},
        // A refused change shown in the menu clears what the save before it reported.
        {"RefusedSetupSaveThenARefusedChange",
         "SU",
         "S\r17\r2\r \x1b",
         {{"h", "?\r\n"}, {"1]", "?\r\n"}},
         "08000000>\r\n",
         true,
         0,
         0,
         {},
         "",
         std::nullopt,
         nullptr},
        // The menu goes on after the refusal is shown: Escape leaves it done.
        {"RefusedSetupChange",
         "SU",
         "17\r2\r \x1b",
         {{"1]", "?\r\n"}},
         "08000000>\r\n",
         true,
         0,
         0,
         {},
         "",
         std::nullopt,
         nullptr},
        {"ProgrammerConfigRefusedModeLine",
         "PC",
         "",
         {{"0]", "?\r\n"}},
         "00000000>\r\n",
         false,
         0,
         0,
         {},
         "",
         std::nullopt,
         nullptr},
        // The second chunk's address is refused: the first chunk's data is what was moved.
        {"ReceiveRefusedOnTheSecondChunk",
         "RX NAME 0 1000",
         "",
         {{"O", chunk}, {"00800<", "?\r\n"}},
         "08000000>\r\n",
         false,
         0,
         msg::kParametersError,
         {},
         "NAME",
         std::nullopt,
         "NAME.$$$"},
        {"TransmitOfAMissingFile",
         "TX MISSING 0 10",
         "",
         {},
         "00000000>\r\n",
         false,
         msg::kFileNotFound,
         msg::kFileNotFound,
         {},
         "MISSING",
         0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.rig.files.files["SETUP.TXT"] = test::sampleFile("SETUP.TXT");
        for (const auto& [line, reply] : c.replies) b.rig.peer.on(line, reply);
        b.rig.peer.on("F", c.status);
        b.rig.keys.type(c.keys);
        LineOutcome ended;
        try {
            ended = runCommandLine(b.s, c.line);
        } catch (const CommandAbandoned&) {
        }
        ASSERT_EQ(ended.end, LineEnd::Ran) << b.rig.dump();
        const CommandOutcome* outcome = &ended.outcome;
        const std::vector<std::string> sent = b.rig.sent();
        for (const auto& [line, reply] : c.replies)
            EXPECT_NE(std::find(sent.begin(), sent.end(), line), sent.end()) << line << " not sent";
        EXPECT_EQ(outcome->done, c.done) << b.rig.dump();
        EXPECT_EQ(outcome->message, c.message);
        EXPECT_EQ(outcome->message_text, c.text_of ? b.s.messages.table.text(c.text_of) : "");
        ASSERT_EQ(outcome->socket_results.size(), c.sockets.size());
        for (std::size_t i = 0; i < c.sockets.size(); ++i) {
            EXPECT_EQ(outcome->socket_results[i].socket, c.sockets[i].socket) << i;
            EXPECT_EQ(outcome->socket_results[i].passed, c.sockets[i].passed) << i;
            EXPECT_EQ(outcome->socket_results[i].checksum, c.sockets[i].checksum) << i;
        }
        EXPECT_EQ(outcome->file, c.file);
        if (c.kept) {
            ASSERT_TRUE(outcome->bytes.has_value());
            EXPECT_GT(*outcome->bytes, 0);
            EXPECT_EQ(*outcome->bytes, static_cast<long long>(b.rig.files.files[c.kept].size()))
                << b.rig.dump();
        } else {
            EXPECT_EQ(outcome->bytes, c.bytes);
        }
    }
}

// SELECT SOCKETS comes to what the programmer made of the new sockets; an empty answer
// keeps the sockets and is done.
TEST(LoopOutcome, SelectSocketsIsDoneWhenTheProgrammerTakesTheSockets) {
    struct Case {
        const char* keys;
        const char* reply;  // to "1="
        bool done;
        int selected;
    };
    for (const Case& c : {Case{"1\r", ">\r\n", true, 0x1}, Case{"1\r", "?\r\n", false, 0xF},
                          Case{"\r", "?\r\n", true, 0xF}}) {
        SCOPED_TRACE(c.keys);
        Bench b;
        b.s.config.selected_sockets = 0xF;
        b.rig.keys.type(c.keys);
        b.rig.peer.on("1=", c.reply);
        b.rig.peer.on("F", "00000000>\r\n");
        const LineOutcome line = runCommandLine(b.s, "SS");
        ASSERT_EQ(line.end, LineEnd::Ran) << b.rig.dump();
        const CommandOutcome* outcome = &line.outcome;
        EXPECT_EQ(outcome->done, c.done) << b.rig.dump();
        EXPECT_EQ(b.s.config.selected_sockets, c.selected);
    }
}

// FILE DIRECTORY lists by the pattern typed, which the parameter memory then holds.
TEST_F(LoopTest, FileDirectoryListsByThePatternTypedAndKeepsIt) {
    rig.files.files["A.HEX"] = "";
    rig.files.files["B.BIN"] = "";
    run("FD *.HEX");
    EXPECT_TRUE(rig.showsRow("A.HEX")) << rig.dump();
    EXPECT_FALSE(rig.showsRow("B.BIN")) << rig.dump();
    EXPECT_EQ(s.memory.file_name, "*.HEX");
}

// A file name DOS cannot make, and a RECEIVE target that cannot be made or replaced, end the
// command after the name is shown and before the parameter stage sends anything; no file is
// made or removed.
TEST_F(LoopTest, AFileNameThatCannotBeMadeIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* line;
        const char* message;
        std::map<std::string, FileKind> others;
        std::set<std::string> read_only_folders;
        std::set<std::string> write_protected = {};  // files the user may not write
    };
    const Case cases[] = {
        {"RX MY?F.HEX 0 10", " BAD FILE NAME", {}, {}},  // MY_F.HEX as typed
        {"RX ST*R.HEX 0 10", " BAD FILE NAME", {}, {}},
        {"RX SUB<Y.HEX 0 10", " BAD FILE NAME", {}, {}},   // SUB\Y.HEX as typed
        {"RX SUB\\Y.HEX 0 10", " BAD FILE NAME", {}, {}},  // SUB|Y.HEX as typed
        {"TX SUB\\Y.HEX 0 10", " BAD FILE NAME", {}, {}},
        {"TX MY?F.HEX 0 10", " BAD FILE NAME", {}, {}},
        {"TX A[1].HEX 0 10", " BAD FILE NAME", {}, {}},
        {"RX / 0 10", " BAD FILE NAME", {}, {}},
        {"RX . 0 10", " BAD FILE NAME", {}, {}},
        {"RX .. 0 10", " BAD FILE NAME", {}, {}},
        {"RX SUB/ 0 10", " BAD FILE NAME", {}, {}},
        {"RX SUB 0 10", " BAD FILE NAME", {{"SUB", FileKind::Folder}}, {}},
        {"RX NUL.HEX 0 10", " BAD FILE NAME", {{"NUL.HEX", FileKind::Other}}, {}},
        {"RX A.HEX 0 10", " BAD FILE NAME", {{"A.$$$", FileKind::Link}}, {}},
        {"RX RO/A.HEX 0 10", " DISK WRITE PROTECT", {}, {"RO/"}},
        {"RX KEEP.HEX 0 10", " DISK WRITE PROTECT", {}, {}, {"KEEP.HEX"}},
    };
    for (const Case& c : cases) {
        Bench t;
        t.rig.files.files["KEEP.HEX"] = "keep";
        t.rig.files.files["SUB/Y.HEX"] = "keep";
        t.rig.files.others = c.others;
        t.rig.files.read_only_folders = c.read_only_folders;
        t.rig.files.write_protected = c.write_protected;
        // As the loop's guard does: the failure goes to the handler.
        try {
            t.run(c.line);
            ADD_FAILURE() << c.line << ": no failure";
        } catch (const PlatformError& e) {
            handleFailure(t.s, e);
        }
        EXPECT_TRUE(t.rig.sent().empty()) << c.line << "\n" << t.rig.dump();
        EXPECT_TRUE(t.rig.showsRow(c.message)) << c.line << "\n" << t.rig.dump();
        EXPECT_EQ(t.rig.files.files,
                  (std::map<std::string, std::string>{{"KEEP.HEX", "keep"}, {"SUB/Y.HEX", "keep"}}))
            << c.line;
    }
}

TEST_F(LoopTest, SyntaxQueryShowsTheSyntaxLineAndSendsNothing) {
    run("P ?");
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_EQ(rig.row(3), "PROGRAM             :P       ram init , length  , dvc init  <CR>")
        << rig.dump();
}

TEST_F(LoopTest, PromptLoopHandlesEmptyLinesF1AndQuit) {
    // Enter on an empty field, Esc after typing, a line of blanks, a line of commas, then F1
    // (HELP, any key for the second page) and QUIT.
    rig.keyboard.setFunctionKeyText(1, "H\r");
    rig.keys.type("\r12\x1b   \r,,,\r\x1bOP q\r");
    runCommandLoop(s);
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_TRUE(rig.showsRow("VERIFY              :V       ram init , length  , dvc init  <CR>"))
        << rig.dump();
}

TEST_F(LoopTest, FailureHandlerMessages) {
    struct Case {
        Failure kind;
        FailureSite site;
        const char* row;
    };
    const std::vector<Case> cases = {
        {Failure::DiskNotReady, FailureSite::Unknown, " DISK NOT READY"},
        {Failure::DiskFull, FailureSite::TransferFile, " DISK FULL"},
        {Failure::TooManyFiles, FailureSite::Unknown, " DISK FULL"},
        {Failure::WriteProtected, FailureSite::Unknown, " DISK WRITE PROTECT"},
        {Failure::OutOfMemory, FailureSite::Unknown, " OUT OF MEMORY"},
        {Failure::Overflow, FailureSite::Unknown, " OVER FLOW"},
        {Failure::DivisionByZero, FailureSite::Unknown, " DIVISION BY ZERO"},
        {Failure::Internal, FailureSite::Unknown, " INTERNAL ERROR"},
        {Failure::SerialOverflow, FailureSite::Unknown, " COMMUNICATION BUFFER OVERFLOW"},
        {Failure::MediaError, FailureSite::Unknown, " DISK MEDIA ERROR"},
        {Failure::BadFileName, FailureSite::Unknown, " BAD FILE NAME"},
        {Failure::FileNotFound, FailureSite::Directory, " FILE NOT FOUND"},
        {Failure::FileNotFound, FailureSite::SetupFile, " FILE NOT FOUND"},
        {Failure::FileNotFound, FailureSite::DeviceLibrary, " DEVICE.743 FILE NOT FOUND"},
        {Failure::EndOfFile, FailureSite::DeviceLibrary, " DEVICE.743 FILE ERROR"},
        {Failure::LineTooLong, FailureSite::DeviceLibrary, " DEVICE.743 FILE ERROR"},
        {Failure::LineTooLong, FailureSite::SetupFile, " FILE NOT FOUND"},
        {Failure::EndOfFile, FailureSite::SetupFile, " FILE NOT FOUND"},
    };
    for (const Case& c : cases) {
        Bench t;
        handleFailure(t.s, PlatformError(c.kind, "test", c.site));
        EXPECT_TRUE(t.rig.showsRow(c.row)) << failureName(c.kind) << "\n" << t.rig.dump();
    }
}

TEST_F(LoopTest, SelectDeviceAndSetupEndLikeOtherCommands) {
    // Esc at the first prompt of each: nothing sent, the completion line follows.
    std::string setup_file;
    for (int item = 1; item <= 19; ++item) setup_file += "ITEM 0\r\n";
    for (const char* line : {"SD", "SU"}) {
        Bench t;
        t.rig.files.files["SETUP.TXT"] = setup_file;
        t.rig.keys.type("\x1b");
        t.run(line);
        EXPECT_TRUE(t.rig.sent().empty()) << line;
        EXPECT_TRUE(t.rig.showsRow("*** DONE ***")) << line << "\n" << t.rig.dump();
    }
}

// Without SETUP.TXT and DEVICE.743 in the working folder, SETUP and SELECT DEVICE read the
// installed copies and say so once in the run, below what the command showed and before its
// completion line; the working folder's own file, once there, is read instead and not told.
TEST_F(LoopTest, InstalledSampleFilesStandInForMissingOnesAndAreToldOnce) {
    MemoryFileSystem installed;
    installed.files["SETUP.TXT"] = test::sampleFile("SETUP.TXT");
    installed.files["DEVICE.743"] = test::sampleFile("DEVICE.743");
    s.samples = InstalledSamples{&installed, "/opt/orbi/share/orbi743", {}, 0};
    const std::string setup_notice =
        "** SETUP.TXT NOT IN THIS FOLDER, READ FROM /opt/orbi/share/orbi743/SETUP.TXT";
    const std::string device_notice =
        "** DEVICE.743 NOT IN THIS FOLDER, READ FROM /opt/orbi/share/orbi743/DEVICE.743";

    rig.keys.type("\x1b");
    run("SU");
    EXPECT_EQ(nonBlankRows(), (std::vector<std::string>{setup_notice, "*** DONE ***"}))
        << rig.dump();

    rig.screen.clear();
    rig.keys.type("\x1b");
    run("SU");
    EXPECT_EQ(nonBlankRows(), (std::vector<std::string>{"*** DONE ***"})) << "told once\n"
                                                                          << rig.dump();

    // The manufacturer menu read from the installed library, left with Escape.
    rig.screen.clear();
    rig.keys.type("T\r\x1b");  // Enter at the page prompt, Esc at the number
    run("SD");
    EXPECT_TRUE(rig.showsRow(device_notice)) << rig.dump();
    EXPECT_TRUE(rig.showsRow("*** DONE ***")) << rig.dump();

    // A damaged file of the working folder's own wins over the installed copy: its failure.
    rig.screen.clear();
    rig.files.files["SETUP.TXT"] = "SERIAL FORMAT 3\r\nINTEL-HEX\r\n";
    EXPECT_EQ(runGuardedLine(s, "SU").end, LineEnd::Abandoned);
    EXPECT_EQ(nonBlankRows(), (std::vector<std::string>{" FILE NOT FOUND"})) << rig.dump();
    EXPECT_TRUE(untoldSampleNotices(s.samples).empty());
}

TEST_F(LoopTest, SetupFileEndingEarlyLeavesOnlyTheMessage) {
    rig.files.files["SETUP.TXT"] = "SERIAL FORMAT 3\r\nINTEL-HEX\r\n";
    EXPECT_EQ(runGuardedLine(s, "SU").end, LineEnd::Abandoned);
    EXPECT_EQ(nonBlankRows(), (std::vector<std::string>{" FILE NOT FOUND"})) << rig.dump();
    EXPECT_TRUE(rig.sent().empty());
}

TEST_F(LoopTest, FailureWithoutMessageLeavesErrorLineAndReverseColours) {
    handleFailure(s, PlatformError(Failure::Other, "CHUNK WITHOUT THE FRAMING OF INTEL-HEX",
                                   FailureSite::SerialPort));
    EXPECT_EQ(rig.row(24), "ERROR 20 6 CHUNK WITHOUT THE FRAMING OF INTEL-HEX") << rig.dump();
    EXPECT_EQ(rig.screen.cell(24, 1).bg, 7);
    EXPECT_EQ(s.screen.background(), 7);
}

// A failure without a message of its own while the command's rows have reached the bottom of
// the screen (a TRANSMIT whose file holds a line longer than any record): the ERROR line
// stands on a row of its own below them, not over the "*** Wait ***" row.
TEST_F(LoopTest, ErrorLineStartsOnARowOfItsOwn) {
    rig.files.files["A.HEX"] = std::string(InputFile::kLineLimit + 1, '0') + "\r\n";
    rig.peer.on("I", "");  // the stream is answered only at its end
    for (int i = 0; i < TextScreen::kRows; ++i) {
        s.screen.write("earlier output");
        s.screen.endLine();
    }
    EXPECT_EQ(runGuardedLine(s, "TX A.HEX 0 10 0").end, LineEnd::Abandoned);
    const std::string error = "ERROR " + std::to_string(failureCode(Failure::LineTooLong)) + " " +
                              std::to_string(failureSiteCode(FailureSite::TransferFile));
    EXPECT_EQ(rig.row(23), "*** Wait ***") << rig.dump();
    EXPECT_EQ(rig.row(24), error) << rig.dump();
}

TEST_F(LoopTest, SilentProgrammerAfterAProbeLeadsToTheDialogue) {
    // A probe succeeded, then the link was armed again and the programmer went silent.
    rig.peer.silent = true;
    s.link.timeout_armed = true;
    rig.keys.type("n\r");
    EXPECT_EQ(runGuardedLine(s, "CL 0 10").end, LineEnd::Abandoned);
    EXPECT_TRUE(rig.showsRow("RS-232C NOT OPERATING")) << rig.dump();
    EXPECT_TRUE(s.link.timeout_armed);
}

// A reply whose silence outlasts a run's bound is noted for the run, also when it is the
// status query after the switch back that the programmer refuses on FILL's way out (Ctrl-C
// broke off the fill's reply); one that the armed time-out ends is not the run's bound.
TEST(LoopSilenceLimit, APassedRunLimitIsNotedWhereverTheReplyWasAwaited) {
    struct Case {
        const char* name;
        bool broken_off;  // Ctrl-C as the fill's reply is awaited
        bool armed;       // a probe went unanswered, and the programmer stays silent
        bool noted;
    };
    const Case cases[] = {
        {"TheFillsReply", false, false, true},
        {"TheStatusQueryOnTheWayOut", true, false, true},
        {"TheArmedTimeOut", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        limitSilence(b.s.link, std::chrono::seconds(5));
        b.s.link.timeout_armed = c.armed;
        b.rig.peer.silent = c.armed;
        b.rig.peer.responder = [&](const std::string& line) -> std::optional<std::string> {
            if (line != "\x01\x02") return std::nullopt;
            if (c.broken_off) b.rig.keys.type("\x03");
            return std::string();  // the fill's reply never comes
        };
        b.rig.peer.on("I", "");  // the fill's one reply follows its bytes
        b.rig.peer.on("DA", "?\r\n");
        b.rig.peer.on("F", "");
        // The two bytes, then no to the no-connection dialogue's question.
        b.rig.keys.type("1\r2\r");
        if (!c.broken_off) b.rig.keys.type("n\r");
        EXPECT_EQ(runGuardedLine(b.s, "F 0 2").end, LineEnd::Abandoned) << b.rig.dump();
        EXPECT_EQ(b.rig.showsRow("*** WAIT BROKEN OFF ***"), c.broken_off) << b.rig.dump();
        EXPECT_EQ(b.s.silence_limit_passed, c.noted);
    }
}

}  // namespace
}  // namespace orbi
