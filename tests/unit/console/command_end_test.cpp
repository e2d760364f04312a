// The command listener: the loop tells it of every line it ran, however the line ended, with
// the tidied line, the outcome and its message, the device code and the time taken.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "console/command_end.h"
#include "console/command_loop.h"
#include "platform/job_keys.h"
#include "records/command_listener.h"
#include "records/messages.h"
#include "tests/unit/support/rig.h"

namespace orbi {
namespace {

struct Heard {
    std::string command;
    CommandOutcome outcome;
    std::string device;
    Duration taken;
};

class RecordingListener final : public CommandListener {
public:
    std::vector<Heard> heard;
    void commandEnded(const CommandEnd& end) noexcept override {
        heard.push_back(
            {std::string(end.command), end.outcome, std::string(end.device), end.taken});
    }
};

struct ListenerTest : ::testing::Test {
    test::Rig rig;
    ProgramState& s = rig.state;
    RecordingListener listener;

    ListenerTest() {
        s.command_listener = &listener;
        test::configureStandardProgrammer(s);
        s.config.current_device_code = "110C";
    }
};

TEST_F(ListenerTest, EveryLineTheLoopRanInOrderHoweverItEnded) {
    rig.peer.on("P", "?\r\n");
    rig.peer.on("F", "00080000>\r\n");  // bit 19: device not erased
    rig.files.files["BAD.HEX"] = ":00000001FF\r\n";
    rig.files.unreadable["BAD.HEX"] = EIO;
    // Done; refused by the parser; a syntax query; failed by the programmer; a disk failure
    // that reaches the loop's guard (a file the disk cannot read); an empty line and one of
    // blanks (not commands); QUIT. The field takes the letters in upper case.
    rig.keys.type("cl  0,10\rXYZ\rP ?\rP 0 100\rTX BAD.HEX 0 10\r\r   \rq\r");
    runCommandLoop(s);

    struct Want {
        const char* command;
        bool done;
        int message;
        std::string text;
    };
    const std::vector<Want> want = {
        {"CL 0,10", true, 0, ""},
        {"XYZ", false, msg::kNoSuchCommand, s.messages.table.text(msg::kNoSuchCommand)},
        {"P ?", true, 0, ""},
        {"P 0 100", false, 0, "DEVICE NOT ERASED"},  // the programmer's status: no number
        {"TX BAD.HEX 0 10", false, msg::kDiskMediaError,
         s.messages.table.text(msg::kDiskMediaError)},
        {"Q", true, 0, ""},
    };
    ASSERT_EQ(listener.heard.size(), want.size()) << rig.dump();
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Heard& h = listener.heard[i];
        EXPECT_EQ(h.command, want[i].command) << i;
        EXPECT_EQ(h.outcome.done, want[i].done) << h.command;
        EXPECT_EQ(h.outcome.message, want[i].message) << h.command;
        EXPECT_EQ(h.outcome.message_text, want[i].text) << h.command;
        EXPECT_EQ(h.device, "110C") << h.command;
        EXPECT_GE(h.taken.count(), 0) << h.command;
    }
    EXPECT_FALSE(want[1].text.empty());
}

// A transfer that fails however it fails (its parameter step, the disk at its start or on
// its way) is recorded with its file, the bytes moved and the file that keeps them.
TEST(ListenerTransfers, AFailedTransferNamesItsFileAndTheBytesMoved) {
    // One INTEL-HEX data record of four bytes, then the end record.
    const char* chunk = "\r\n:0400000001020304F2\r\n:00000001FF\r\n>\r\n";
    struct Case {
        const char* name;
        const char* line;
        std::function<void(test::Rig&)> arrange;
        long long bytes;
        const char* kept;  // "": none
    };
    const std::vector<Case> cases = {
        {"TransmitOfAFileTheDiskCannotRead", "TX BAD.HEX 0 10",
         [](test::Rig& r) {
             r.files.files["BAD.HEX"] = ":00000001FF\r\n";
             r.files.unreadable["BAD.HEX"] = EIO;
         },
         0, ""},
        {"ReceiveWithAParameterRefused", "RX NAME.HEX 0 10",
         [](test::Rig& r) { r.peer.on("00000<", "?\r\n"); }, 0, ""},
        {"ReceiveOntoADiskThatFillsUp", "RX NAME.HEX 0 1000",
         [&](test::Rig& r) {
             r.peer.on("O", chunk);
             // The first chunk's record and its line end, then a full disk.
             r.files.write_limit = 21;
             r.files.write_errno = ENOSPC;
         },
         21, "NAME.$$$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Rig rig;
        RecordingListener listener;
        rig.state.command_listener = &listener;
        test::configureStandardProgrammer(rig.state);
        rig.peer.on("F", "08000000>\r\n");
        c.arrange(rig);
        rig.keys.type(std::string(c.line) + "\rq\r");
        runCommandLoop(rig.state);
        ASSERT_EQ(listener.heard.size(), 2u) << rig.dump();
        const CommandOutcome& o = listener.heard[0].outcome;
        EXPECT_FALSE(o.done) << rig.dump();
        EXPECT_FALSE(o.message_text.empty()) << rig.dump();
        EXPECT_EQ(o.file, std::string(c.line).substr(3, std::string(c.line).find(' ', 3) - 3));
        EXPECT_EQ(o.bytes, c.bytes) << rig.dump();
        EXPECT_EQ(o.kept, c.kept) << rig.dump();
        if (*c.kept) {
            EXPECT_EQ(rig.files.files[c.kept].size(), static_cast<std::size_t>(c.bytes));
        }
    }
}

// A failure that has no message of its own is shown as an "ERROR" line: the record holds that
// line and the failure's words.
// A failure that carries no message of its own (an abandonment whose way out reported
// nothing) is recorded with the last message shown; the console's own keeps its number, the
// programmer's status has none.
TEST_F(ListenerTest, AFailureWithoutAMessageRecordsTheLastShownWithItsNumber) {
    struct Case {
        const char* name;
        bool from_status;
        int shown;
        int number;  // recorded
    };
    const std::vector<Case> cases = {
        {"TheConsolesOwn", false, msg::kSyntaxError, msg::kSyntaxError},
        {"TheProgrammersStatus", true, msg::kParametersError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.messages.last_message_shown = 0;
        if (c.from_status) reportStatus(s.messages, s.screen, c.shown);
        else reportError(s.messages, s.screen, c.shown);
        const CommandOutcome recorded = recordedOutcome(s, CommandOutcome{});
        EXPECT_FALSE(recorded.done);
        EXPECT_EQ(recorded.message, c.number);
        EXPECT_EQ(recorded.message_text, s.messages.table.text(c.shown));
    }
}

TEST_F(ListenerTest, AnErrorLineGivesTheRecordItsWords) {
    rig.peer.on("O", "#%&/>\r\n");      // no framing of INTEL-HEX
    rig.peer.on("F", "00000000>\r\n");  // and no status to show
    rig.keys.type("RX DUMP.HEX 0 10\rq\r");
    runCommandLoop(s);
    ASSERT_EQ(listener.heard.size(), 2u) << rig.dump();
    const CommandOutcome& o = listener.heard[0].outcome;
    EXPECT_FALSE(o.done);
    EXPECT_EQ(o.message, 0);
    EXPECT_EQ(o.message_text.rfind("ERROR ", 0), 0u) << o.message_text;
    EXPECT_NE(o.message_text.find("FRAMING OF INTEL-HEX"), std::string::npos) << o.message_text;
    EXPECT_TRUE(listener.heard[1].outcome.message_text.empty()) << "QUIT keeps no earlier words";
}

TEST_F(ListenerTest, ChecksumRamGivesItsChecksum) {
    rig.peer.on("S", "=9A0F>\r\n");
    rig.keys.type("CR 0 10\rq\r");
    runCommandLoop(s);
    ASSERT_EQ(listener.heard.size(), 2u) << rig.dump();
    EXPECT_TRUE(listener.heard[0].outcome.done) << rig.dump();
    EXPECT_EQ(listener.heard[0].outcome.checksum, std::optional<std::string>("9A0F")) << rig.dump();
}

// The field moves every code above 90 down by 32; the record holds the bytes above 127 as
// the job gave them (UTF-8 whole, other bytes as they were), the letters in capitals.
TEST_F(ListenerTest, BytesAbove127AreRecordedAsRead) {
    JobAnswers answers(parseJob("xyz \xc3\xa9\x80\xe0\xff{\n"));
    s.keyboard.setAnswers(&answers);
    EXPECT_THROW(runCommandLoop(s), JobEnded);
    ASSERT_EQ(listener.heard.size(), 1u) << rig.dump();
    EXPECT_EQ(listener.heard[0].command, "XYZ \xc3\xa9\x80\xe0\xff[");
    EXPECT_EQ(bytesAsRead("AZ[_@ \x60\x7f\x80\xdf"), "AZ[_@ \x80\x9f\xa0\xff");
}

TEST_F(ListenerTest, TheTimeTakenIsThatOfTheProgramsClock) {
    // The programmer answers the operation after two seconds of the test's clock.
    rig.peer.on("P", "0F 1111 2222 3333 4444 >\r\n", std::chrono::seconds(2));
    rig.keys.type("P 0 100\rq\r");
    runCommandLoop(s);
    ASSERT_EQ(listener.heard.size(), 2u) << rig.dump();
    EXPECT_TRUE(listener.heard[0].outcome.done) << rig.dump();
    EXPECT_GE(listener.heard[0].taken, std::chrono::seconds(2));
    EXPECT_LT(listener.heard[0].taken, std::chrono::seconds(3));
}

}  // namespace
}  // namespace orbi
