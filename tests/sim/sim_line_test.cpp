// Line behaviour of the simulated programmer: line rates, the two-sided rate change, and the
// faults tests inject.

#include <gtest/gtest.h>

#include "tests/sim/sim_rig.h"

namespace orbi::test {
namespace {

TEST(SimLine, NoAnswerAtAnotherRate) {
    struct Case {
        int own;
        int pc;
        bool answers;
    };
    for (const Case& c : {Case{9600, 9600, true}, Case{9600, 4800, false}, Case{2400, 2400, true},
                          Case{2400, 9600, false}, Case{110, 110, true}}) {
        SimulatorConfig cfg;
        cfg.baud = c.own;
        SimRig rig(cfg);
        // Moves only the PC's end of the line; the programmer stays at the rate from its
        // configuration.
        rig.reopen(c.pc);
        EXPECT_EQ(rig.exchange("H"), c.answers ? ">\r\n" : "") << c.own << " / " << c.pc;
    }
}

TEST(SimLine, TwoSidedRateChange) {
    // The console's sequence: "k" CR, pause, record CR at the old rate; it reopens at the new
    // rate at once; "k" CR, pause, record CR again, and reads the reply at the new rate.
    SimRig rig;
    // The reply to "j" is the record of 64 characters followed by ">" CR LF; only the record is
    // sent back.
    std::string rec = rig.exchange("j").substr(0, 64);
    // Characters 4 and 5 of the record carry the line rate code.
    rec.replace(4, 2, "0B");  // 4800 baud
    rig.port.write("k\r");
    rig.clock.sleepFor(std::chrono::milliseconds(50));
    rig.port.write(rec + "\r");
    // No pause between the record and the reopening: the PC has changed over before the test lets
    // any more time pass.
    rig.reopen(4800);
    rig.port.write("k\r");
    rig.clock.sleepFor(std::chrono::milliseconds(50));
    // The exact comparison also shows that nothing from the first round, sent at the old rate,
    // turns up as a second prompt.
    EXPECT_EQ(rig.send(rec + "\r"), ">\r\n") << "one reply, read at the new rate";
    EXPECT_EQ(rig.sim.baud(), 4800);
    EXPECT_EQ(rig.exchange("H"), ">\r\n");
    rig.reopen(9600);
    EXPECT_EQ(rig.exchange("H"), "") << "the programmer no longer runs at 9600";
}

TEST(SimLine, RecordWithAnUnknownRateCodeKeepsTheRate) {
    SimRig rig;
    std::string rec = rig.exchange("j").substr(0, 64);
    // A code that stands for no rate: the record as a whole is still accepted, and only the rate
    // in it is passed over.
    rec.replace(4, 2, "0A");
    rig.send("k\r");
    EXPECT_EQ(rig.exchange(rec), ">\r\n");
    EXPECT_EQ(rig.sim.baud(), 9600);
    EXPECT_EQ(rig.exchange("H"), ">\r\n");
}

TEST(SimLine, SetBaudMovesTheProgrammer) {
    SimRig rig;
    rig.sim.setBaud(2400);
    // Only the programmer has moved, so the PC hears nothing until it reopens at 2400 as well.
    EXPECT_EQ(rig.exchange("H"), "");
    rig.reopen(2400);
    EXPECT_EQ(rig.exchange("H"), ">\r\n");
    // The rate set from outside also shows in the setup record, as code 09.
    EXPECT_EQ(rig.exchange("j").substr(4, 2), "09");
}

TEST(SimLine, LostReplyIsNoted) {
    SimRig rig;
    rig.reopen(1200);
    rig.exchange("H");
    EXPECT_NE(rig.sim.logText().find("# reply lost: PC line at 1200 baud, programmer at 9600"),
              std::string::npos)
        << rig.sim.logText();
}

TEST(SimFaults, SilentThenBack) {
    SimRig rig;
    rig.sim.setSilent(true);
    EXPECT_EQ(rig.exchange("H"), "");
    // Silence suppresses the reply, not the reading of the line, so the log still shows what the
    // PC sent.
    EXPECT_NE(rig.sim.logText().find("> H"), std::string::npos) << "silent lines are still logged";
    rig.sim.setSilent(false);
    EXPECT_EQ(rig.exchange("H"), ">\r\n");
}

TEST(SimFaults, FailNextWithAChosenStatusWord) {
    SimRig rig;
    rig.sim.failNext(0x08000088);
    // The failed command answers F, the F command then reads the chosen word, and the second G
    // shows that the fault is spent.
    EXPECT_EQ(rig.exchange("G"), "F\r\n");
    EXPECT_EQ(rig.exchange("F"), "08000088>\r\n");
    EXPECT_EQ(rig.exchange("G"), "2140>\r\n") << "only the next command fails";
}

TEST(SimFaults, ShortAndMalformedReplies) {
    struct Case {
        ReplyFault fault;
        std::string reply;
    };
    // The full reply is "7FFF/8/1>" CR LF. Short leaves its first two characters and no
    // terminator; Malformed keeps the terminator behind unreadable text.
    for (const Case& c :
         {Case{ReplyFault::Short, "7F"}, Case{ReplyFault::Malformed, "#%&/>\r\n"}}) {
        SimRig rig;
        rig.sim.faultNext(c.fault);
        EXPECT_EQ(rig.exchange("R"), c.reply);
        EXPECT_EQ(rig.exchange("R"), "7FFF/8/1>\r\n");
    }
}

// A fault armed for one line waits for that line's reply; the replies before it are whole.
TEST(SimFaults, AFaultForOneLineWaitsForIt) {
    SimRig rig;
    rig.sim.faultNext(ReplyFault::Malformed, "O");
    // Sets up the block for O. These two replies must come through whole and must not use up the
    // fault.
    EXPECT_EQ(rig.exchange("00000<"), ">\r\n");
    EXPECT_EQ(rig.exchange("00010;"), ">\r\n");
    EXPECT_EQ(rig.exchange("O"), "#%&/>\r\n");
    EXPECT_EQ(rig.exchange("O").substr(0, 3), "\r\n:") << "only the next reply to the line";
}

// The log notes when the last byte of an output block has gone out, not when it was asked.
TEST(SimLog, TheEndOfAnOutputBlockIsNoted) {
    SimRig rig;
    rig.exchange("00000<");
    rig.exchange("00100;");
    // Written without waiting for the whole reply, so that the log can be looked at while the
    // block is still going out.
    rig.port.write("O\r");
    rig.clock.sleepFor(std::chrono::milliseconds(50));
    // Takes what has arrived after 50 ms; the rest is still to come, so the note must not be in
    // the log yet.
    rig.port.read(1 << 16);
    EXPECT_EQ(rig.sim.logText().find("# output delivered"), std::string::npos) << rig.sim.logText();
    const std::string block = rig.collect();
    EXPECT_EQ(block.substr(block.size() - 3), ">\r\n");
    const std::string log = rig.sim.logText();
    // 19 is the length of the note with its LF: it has to be the very last thing logged.
    EXPECT_EQ(log.substr(log.size() - 19), "# output delivered\n") << log;
}

TEST(SimFaults, StaleAnswersForTheConsoleToDrop) {
    {
        SimRig rig;
        rig.sim.faultNext(ReplyFault::StrayPrompt);
        // G's own reply comes first and whole; the extra prompt follows it.
        EXPECT_EQ(rig.exchange("G"), "2140>\r\n>\r\n");
    }
    {
        SimRig rig;
        rig.sim.faultNext(ReplyFault::Late);
        // Nothing for most of kLateBy; then the reply.
        EXPECT_EQ(rig.send("H\r", kLateBy - std::chrono::milliseconds(10)), "");
        EXPECT_EQ(rig.collect(), ">\r\n");
    }
    {
        SimRig rig;
        rig.sim.setAnswerAnnouncement(true);
        // Without this setting "k" gets no prompt of its own, as the rate change test shows with
        // its single reply.
        EXPECT_EQ(rig.exchange("k"), ">\r\n");
        EXPECT_EQ(rig.exchange(rig.sim.setupRecord()), ">\r\n") << "the record is taken as always";
    }
}

TEST(SimFaults, PiecesSplitTheTerminator) {
    SimRig rig;
    rig.sim.setPieces(true, std::chrono::milliseconds(30));
    rig.port.write("j\r");
    // Read each piece as it arrives: the line is quiet between pieces for the gap.
    std::vector<std::string> pieces;
    // The two waits work around the 30 ms gap: 300 ms is long enough to reach the next piece, and
    // the 5 ms inside is short enough to end the current one.
    while (rig.port.waitReadable(std::chrono::milliseconds(300))) {
        std::string piece;
        while (rig.port.waitReadable(std::chrono::milliseconds(5))) piece += rig.port.read(1 << 16);
        pieces.push_back(piece);
    }
    ASSERT_EQ(pieces.size(), 3u);
    // The cut falls between ">" and CR LF, so a reader that takes ">" for the end of the reply
    // would leave two bytes behind.
    EXPECT_EQ(pieces[1].back(), '>');
    EXPECT_EQ(pieces[2], "\r\n");
    // 64 characters of record and 3 of terminator: nothing is lost or doubled by the splitting.
    EXPECT_EQ((pieces[0] + pieces[1] + pieces[2]).size(), 67u);
}

TEST(SimFaults, HangUpAndReconnect) {
    SimRig rig;
    rig.sim.hangUp();
    EXPECT_TRUE(rig.sim.hungUp());
    EXPECT_EQ(rig.exchange("H"), "");
    rig.sim.reconnect();
    EXPECT_EQ(rig.exchange("H"), ">\r\n");
}

TEST(SimFaults, SocketContentPutAtRunTime) {
    SimRig rig;
    rig.sim.putDevice(3, "110C", false);
    // Mask 4 is bit 2, socket 3, the one filled above.
    rig.exchange("4=");
    rig.exchange("00000:");
    rig.exchange("0001;");
    EXPECT_EQ(rig.exchange("B"), "F\r\n");
    EXPECT_EQ(rig.exchange("F"), "00080000>\r\n");
    rig.sim.putDevice(3, "110C", true);
    // The same range passes once a blank device is in the socket: mask 04, and the checksum of a
    // single FF byte.
    EXPECT_EQ(rig.exchange("B"), "04 00FF >\r\n");
}

TEST(SimLine, CommandsQueuedBehindAReplyAreAllAnswered) {
    SimRig rig;
    // Three commands in one write; the replies come whole and in the order of the commands.
    EXPECT_EQ(rig.send("H\rG\r[\r"), ">\r\n2140>\r\n 110C>\r\n");
}

}  // namespace
}  // namespace orbi::test
