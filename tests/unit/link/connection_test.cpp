// The connection check, the no-connection dialogue, the rate selection, the port fallback and
// the handling of serial faults met by an exchange, in virtual time.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records/abandon.h"
#include "link/connection.h"
#include "link/exchange.h"
#include "platform/failure.h"
#include "simulator/programmer.h"
#include "tests/unit/support/doubles.h"
#include "records/programmer_config.h"

namespace orbi {
namespace {

using test::LinkRig;

// Checks how the link is found, lost and recovered, by typing the operator's answers ahead and
// comparing the probes sent, the ports opened and the screen. Three unanswered "H" probes lead to
// a question; a yes leads to the rate list, a reopened port and new probes, and a refusal ends in
// the notice and CommandAbandoned. A port that cannot be opened swaps the two port names and asks
// for the rate again. Serial faults during an exchange enter the same check. The last group
// repeats the main paths against a simulated programmer with its own line rate.
const std::string kQuestion = "NO CONNECTION, CHANGE BAUD RATE (Y/N) ?";
const std::string kRatePrompt = "Select BAUD RATE ( 1.. 7 ) ,or press <ESC> to exit";

// Counts on the visible screen, which shows how often a prompt or list was written. Calling rfind
// with position 0 matches only at the start of a row, so an answer typed after the prompt does not
// matter.
int rowsStartingWith(const LinkRig& rig, const std::string& prefix) {
    int n = 0;
    for (int r = 1; r <= TextScreen::kRows; ++r) n += rig.row(r).rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Gives the topmost match. Rows count from 1, so 0 means not found, and callers must test for it
// before using the result as a row.
int rowOf(const LinkRig& rig, const std::string& prefix) {
    for (int r = 1; r <= TextScreen::kRows; ++r)
        if (rig.row(r).rfind(prefix, 0) == 0) return r;
    return 0;
}

int count(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const auto& l : lines) n += l == line ? 1 : 0;
    return n;
}

// The notice counts as shown only when all three of its rows are there.
bool showsLinkDown(const LinkRig& rig) {
    return rig.showsRow("CAUTION") && rig.showsRow("RS-232C NOT OPERATING") &&
           rig.showsRow("PRESS 'Q' TO EXIT");
}

// ---------------------------------------------------------------------------------------------

TEST(LinkConnection, AnsweringProgrammerPassesAtTheFirstProbe) {
    LinkRig rig;
    EXPECT_EQ(checkConnection(rig.x).check, LinkCheck::Answered);
    EXPECT_EQ(rig.sent(), std::vector<std::string>{"H"});
    // An answered probe disarms the time-out again, so it does not carry over to later commands.
    EXPECT_FALSE(rig.x.link.timeout_armed);
}

TEST(LinkConnection, ProgrammerAt2400IsFoundThroughTheDialogue) {
    LinkRig rig;
    rig.peer.own_baud = 2400;
    // All answers are typed ahead: "y" to the question, then 5 in the rate list. The list counts
    // from 1 and the table from 0, so rate 5 is baud_index 4.
    rig.keys.type("y\r5\r");
    EXPECT_EQ(checkConnection(rig.x).check, LinkCheck::Restored);

    EXPECT_EQ(rig.x.link.settings.baud_index, 4);
    EXPECT_EQ(rig.port.opened.back(), "COM1:2400,N,8,,CS,DS");
    EXPECT_EQ(rig.port.baud(), 2400);
    // Three silent probes at 9600, one answered at 2400, then the configuration query.
    const auto& sent = rig.sent();
    // An ASSERT, because the iterator range below would run past the end if fewer than four lines
    // had been sent.
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{"H", "H", "H", "H"}));
    EXPECT_EQ(count(sent, "G"), 1);
    EXPECT_EQ(count(sent, "R"), 1);

    // The question in reverse video, then a blank and the answer in normal colours.
    const int q = rowOf(rig, kQuestion);
    ASSERT_GT(q, 0) << rig.dump();
    EXPECT_EQ(rig.row(q), kQuestion + " y");
    EXPECT_EQ(rig.screen.cell(q, 1).bg, 7);
    EXPECT_EQ(rig.screen.cell(q, 1).fg, 0);
    // Columns count from 1, so size + 1 is the first cell after the question: the blank before the
    // answer, already in normal colours.
    EXPECT_EQ(rig.screen.cell(q, static_cast<int>(kQuestion.size()) + 1).bg, 0);
    // The rate list and the prompt.
    EXPECT_EQ(rig.row(q + 1), " 1 -110");
    EXPECT_EQ(rig.row(q + 7), " 7 -9600");
    // Read from the cells, because row() gives the line without its trailing blank.
    EXPECT_EQ(rig.screen.text(q + 1, 1, 8), " 1 -110 ");
    const int p = rowOf(rig, kRatePrompt);
    ASSERT_GT(p, 0) << rig.dump();
    EXPECT_EQ(p, q + 9);  // one blank row between list and prompt
    EXPECT_EQ(rig.row(p), kRatePrompt + "    5");
    EXPECT_EQ(rig.screen.cell(p, 1).bg, 7);
    EXPECT_EQ(rig.screen.cell(p, static_cast<int>(kRatePrompt.size()) + 1).bg, 0);
}

// The two cases reach the configuration by different ways. With an answer at once establishLink
// runs the query itself; after the dialogue the check has already run it, and a second "G" would
// mean it was repeated.
TEST(LinkConnection, EstablishLinkQueriesTheConfigurationOnce) {
    struct Case {
        int own_baud;
        const char* keys;
    };
    for (const Case& c : {Case{0, ""}, Case{2400, "y\r5\r"}}) {
        LinkRig rig;
        rig.peer.own_baud = c.own_baud;
        rig.keys.type(c.keys);
        establishLink(rig.x);
        EXPECT_EQ(count(rig.sent(), "G"), 1) << "programmer at " << c.own_baud;
        EXPECT_TRUE(rig.keys.empty());
    }
}

TEST(LinkConnection, OnlyAWholeYesIsAccepted) {
    // The answer must be exactly one letter, y or Y. More letters, a leading blank or an empty
    // line all count as no, and the rate list is never offered.
    for (const char* answer : {"YES\r", "Yy\r", "n\r", "\r", " y\r"}) {
        LinkRig rig;
        rig.peer.silent = true;
        rig.keys.type(answer);
        EXPECT_THROW(checkConnection(rig.x), CommandAbandoned) << answer;
        EXPECT_TRUE(showsLinkDown(rig)) << rig.dump();
        EXPECT_EQ(rowsStartingWith(rig, kRatePrompt), 0) << answer;
    }
}

TEST(LinkConnection, DialogueRepeatsWhileTheOperatorSaysYesAndTheLineStaysSilent) {
    LinkRig rig;
    rig.peer.silent = true;
    // Three rounds: silent at the first rate, at rate 7 and at rate 3, then "n". With three probes
    // a round that makes nine "H" lines, and rate 3 leaves the port at 600.
    rig.keys.type("y\r7\rY\r3\rn\r");
    EXPECT_THROW(checkConnection(rig.x), CommandAbandoned);
    EXPECT_EQ(count(rig.sent(), "H"), 9);
    EXPECT_EQ(rig.port.opened.back(), "COM1:600,N,8,,CS,DS");
    EXPECT_TRUE(showsLinkDown(rig)) << rig.dump();
}

TEST(LinkConnection, EscAtTheRatePromptGivesTheLinkUp) {
    LinkRig rig;
    rig.peer.silent = true;
    rig.keys.type("y\r\x1b");
    EXPECT_THROW(checkConnection(rig.x), CommandAbandoned);
    EXPECT_TRUE(showsLinkDown(rig)) << rig.dump();
    EXPECT_EQ(rig.port.opened.size(), 1u);  // nothing reopened
}

// Separates two ways for the probes to fail. Silence leaves the time-out armed, whereas a
// programmer that refuses "H" has at least replied, and the time-out is disarmed.
struct ArmedCase {
    const char* name;
    bool silent;
    bool armed_after;
};

TEST(LinkConnection, TimeOutStaysArmedOnlyAfterSilentProbes) {
    for (const ArmedCase& c :
         {ArmedCase{"silent", true, true}, ArmedCase{"refusing", false, false}}) {
        LinkRig rig;
        rig.peer.silent = c.silent;
        // Refused probes lead to the same question as silent ones. In the silent case this entry
        // has no effect, as the peer answers nothing.
        rig.peer.on("H", "?\r\n");
        rig.peer.on("F", "00000000>\r\n");
        rig.keys.type("n\r");
        EXPECT_THROW(checkConnection(rig.x), CommandAbandoned) << c.name;
        EXPECT_EQ(rig.x.link.timeout_armed, c.armed_after) << c.name;
    }
}

TEST(LinkConnection, AfterTheNoticeASilentProgrammerLeadsBackToTheQuestion) {
    LinkRig rig;
    rig.peer.silent = true;
    rig.keys.type("n\r");
    EXPECT_THROW(checkConnection(rig.x), CommandAbandoned);
    // The next remote command is still under the time-out.
    EXPECT_THROW(sendCommand(rig.x, "00000<"), ReplyTimedOut);
}

// ---------------------------------------------------------------------------------------------
// The rate prompt.

struct RateCase {
    const char* name;
    // The field takes three characters and ends by itself when full, so "1e1", "2.5" and "4.4"
    // carry no Enter.
    const char* keys;
    // The number is rounded and reduced by one: 2.5 gives rate 3 and index 2, 4.4 gives rate 4 and
    // index 3. In "1e1" reading stops at the "e", which leaves 1, not 10.
    int index;    // baud_index chosen
    // One more than the number of refused answers: 0 and 8 lie outside 1 to 7, so "0", "8", "7"
    // takes three prompts.
    int prompts;  // times the prompt was shown
};

class LinkRateSelection : public ::testing::TestWithParam<RateCase> {};

TEST_P(LinkRateSelection, ReadsTheLeadingNumber) {
    const RateCase& c = GetParam();
    LinkRig rig;
    rig.keys.type(c.keys);
    selectBaudRate(rig.x);
    EXPECT_EQ(rig.x.link.settings.baud_index, c.index);
    EXPECT_EQ(rig.port.opened.back(),
              std::string("COM1:") + baudTable()[static_cast<std::size_t>(c.index)].option_text);
    EXPECT_EQ(rowsStartingWith(rig, kRatePrompt), c.prompts) << rig.dump();
    // A refused answer repeats only the prompt; the rate list above it is written once.
    EXPECT_EQ(rowsStartingWith(rig, " 1 -110"), 1);
    EXPECT_TRUE(rig.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkRateSelection,
    ::testing::Values(RateCase{"Seven", "7\r", 6, 1},
                      RateCase{"ZeroAndEightRepeat", "0\r8\r7\r", 6, 3},
                      RateCase{"One", "1\r", 0, 1}, RateCase{"LeadingDigits", "5X\r", 4, 1},
                      RateCase{"NotStartingWithADigit", "X5\r3\r", 2, 2},
                      // Only digits and a point make the number.
                      RateCase{"LeadingBlank", " 3\r4\r", 3, 2}, RateCase{"Sign", "+3\r4\r", 3, 2},
                      RateCase{"PointFirst", ".5\r4\r", 3, 2}, RateCase{"NoExponent", "1e1", 0, 1},
                      RateCase{"HalfRoundsUp", "2.5", 2, 1},
                      RateCase{"FractionRoundsDown", "4.4", 3, 1},
                      RateCase{"TooLarge", "10\r4\r", 3, 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LinkRateSelection, EmptyAnswerGivesTheLinkUp) {
    // Esc discards what was typed before it, so "12" followed by Esc gives the link up just as an
    // empty answer does.
    for (const char* keys : {"\r", "\x1b", "12\x1b"}) {
        LinkRig rig;
        rig.keys.type(keys);
        EXPECT_THROW(selectBaudRate(rig.x), CommandAbandoned);
        EXPECT_TRUE(showsLinkDown(rig)) << rig.dump();
        // The rate in use, index 6 for 9600, must survive an abandoned selection.
        EXPECT_EQ(rig.x.link.settings.baud_index, 6);
    }
}

// ---------------------------------------------------------------------------------------------
// The fallback to the alternate port.

TEST(LinkFallback, UnavailableCom1FallsBackToCom2ThroughTheRateList) {
    LinkRig rig;
    rig.port.unavailable = {"COM1"};
    rig.keys.type("4\r");
    reopenPort(rig.x, 6);
    // The names change places instead of one replacing the other, so the failed port remains known
    // as the alternate.
    EXPECT_EQ(rig.x.link.settings.primary_port, "com2:");
    EXPECT_EQ(rig.x.link.settings.alternate_port, "COM1:");
    EXPECT_EQ(rig.port.opened.back(), "com2:1200,N,8,,CS,DS");
    EXPECT_TRUE(rig.port.isOpen());
    EXPECT_EQ(rowsStartingWith(rig, kRatePrompt), 1);
    EXPECT_TRUE(sendCommand(rig.x, "H").succeeded());
}

TEST(LinkFallback, ProgrammerAtAnotherRateBehindAnUnavailableCom1) {
    LinkRig rig;
    rig.port.unavailable = {"COM1"};
    rig.peer.own_baud = 2400;
    // Three silent probes, "y", rate 5 (COM1 unavailable), the list again under com2, 5.
    rig.keys.type("y\r5\r5\r");
    EXPECT_EQ(checkConnection(rig.x).check, LinkCheck::Restored);
    EXPECT_EQ(rig.port.opened.back(), "com2:2400,N,8,,CS,DS");
    EXPECT_EQ(rowsStartingWith(rig, " 1 -110"), 2);
}

TEST(LinkFallback, BothPortsUnavailableEndInTheNoticeWithoutALoop) {
    LinkRig rig;
    rig.port.unavailable = {"COM1", "COM2"};
    rig.keys.type("7\r");
    EXPECT_THROW(reopenPort(rig.x, 6), CommandAbandoned);
    EXPECT_TRUE(showsLinkDown(rig)) << rig.dump();
    EXPECT_EQ(rowsStartingWith(rig, kRatePrompt), 1);
    EXPECT_FALSE(rig.port.isOpen());
    // The fallback was left by an exception, and the flag must be cleared on that way out too;
    // otherwise the link would still count as being in a fallback.
    EXPECT_FALSE(rig.x.link.in_fallback);

    // A later command on the closed port ends in the notice too, writing nothing.
    rig.screen.clear();
    EXPECT_THROW(sendCommand(rig.x, "G"), CommandAbandoned);
    EXPECT_TRUE(showsLinkDown(rig)) << rig.dump();
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_THROW(writeRaw(rig.x, "k\r"), CommandAbandoned);
    EXPECT_FALSE(rig.x.link.port.isOpen());
}

TEST(LinkFallback, PortBackUnderItsNameIsUsedAgain) {
    LinkRig rig;
    rig.port.unavailable = {"COM1", "COM2"};
    rig.keys.type("7\r");
    EXPECT_THROW(reopenPort(rig.x, 6), CommandAbandoned);
    rig.port.unavailable.clear();
    // The command reopens the closed port by itself. The names were swapped before the link was
    // given up, so com2 is tried, at the 9600 chosen with "7".
    EXPECT_TRUE(sendCommand(rig.x, "H").succeeded());
    EXPECT_EQ(rig.port.opened.back(), "com2:9600,N,8,,CS,DS");
}

// ---------------------------------------------------------------------------------------------
// Serial faults met by an exchange.

// A port whose writes fail while `fails` says so.
class FaultyPort final : public SerialPort {
public:
    // Keeps only a reference, so the wrapped port must outlive this one.
    explicit FaultyPort(SerialPort& inner) : inner_(inner) {}
    std::function<bool(std::string_view)> fails;
    Failure kind = Failure::SerialIoError;

    void open(const std::string& name, const std::string& options) override {
        inner_.open(name, options);
    }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    std::size_t available() override { return inner_.available(); }
    std::string read(std::size_t max) override { return inner_.read(max); }
    void write(std::string_view bytes) override {
        // The test of fails itself comes first because calling an empty std::function throws.
        // Throwing before the inner write means the failing bytes never reach the programmer and
        // never appear among the sent lines.
        if (fails && fails(bytes)) throw PlatformError(kind, "line fault", FailureSite::SerialPort);
        inner_.write(bytes);
    }
    std::size_t outputQueued() override { return inner_.outputQueued(); }
    bool waitReadable(Duration timeout) override { return inner_.waitReadable(timeout); }

private:
    SerialPort& inner_;
};

// Members are built in this order and each refers to earlier ones: the faulty port wraps the rig's
// port, the link uses the faulty port and the exchange uses the link. The tests must work through
// state, since rig.x has its own link that goes round the faults.
struct FaultRig {
    LinkRig rig;
    FaultyPort port{rig.port};
    ProgrammerLink link{port};
    Exchange state{link,       rig.screen, rig.keyboard,  rig.clock, rig.messages,
                   rig.config, rig.setup,  rig.questions, rig.events};
};

struct FaultCase {
    const char* name;
    Failure kind;
    int own_baud;  // 0: answers at 9600; -1: silent
    const char* keys;
    // True even when the dialogue restores the link: the interrupted command is given up and not
    // sent again. If the programmer answers at once, the command merely fails.
    bool abandoned;  // CommandAbandoned reaches the caller
    // Whether "G" reaches the programmer at all. The command's own "G" is lost to the fault, so
    // one that arrives belongs to the query after a restored link.
    bool config_query;
};

class LinkLineFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LinkLineFault, ConnectionCheckRunsInPlaceOfTheExchange) {
    const FaultCase& c = GetParam();
    FaultRig f;
    int faults = 1;
    f.port.kind = c.kind;
    // The comparison comes first, so probes do not use up the single fault. A later "G" from the
    // configuration query then passes.
    f.port.fails = [&](std::string_view bytes) { return bytes == "G\r" && faults-- > 0; };
    if (c.own_baud < 0) f.rig.peer.silent = true;
    else f.rig.peer.own_baud = c.own_baud;
    f.rig.keys.type(c.keys);

    if (c.abandoned) {
        EXPECT_THROW(sendCommand(f.state, "G"), CommandAbandoned);
    } else {
        EXPECT_FALSE(sendCommand(f.state, "G").succeeded());
    }
    EXPECT_EQ(f.rig.sent().front(), "H");
    EXPECT_EQ(count(f.rig.sent(), "G") == 1, c.config_query)
        << testing::PrintToString(f.rig.sent());
    EXPECT_TRUE(f.rig.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkLineFault,
    ::testing::Values(
        FaultCase{"AnsweredAtOnce", Failure::SerialIoError, 0, "", false, false},
        FaultCase{"TimeoutAnsweredAtOnce", Failure::SerialTimeout, 0, "", false, false},
        FaultCase{"DeviceFaultGivenUp", Failure::SerialDeviceFault, -1, "n\r", true, false},
        FaultCase{"RestoredByTheDialogue", Failure::SerialIoError, 2400, "y\r5\r", true, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LinkLineFault, FaultsDuringTheProbesDoNotNest) {
    FaultRig f;
    // Probe writes fail as well. They must count as unanswered probes; if each started a check of
    // its own, the question would appear more than once.
    f.port.fails = [](std::string_view) { return true; };
    f.rig.keys.type("n\r");
    EXPECT_THROW(sendCommand(f.state, "G"), CommandAbandoned);
    EXPECT_EQ(rowsStartingWith(f.rig, kQuestion), 1) << f.rig.dump();
    EXPECT_TRUE(showsLinkDown(f.rig));
    // The flag that marks a running check must be cleared although the check ended in an
    // exception.
    EXPECT_FALSE(f.state.link.checking_connection);
}

TEST(LinkLineFault, FaultInAStreamFailsItWhenTheProgrammerAnswers) {
    FaultRig f;
    int faults = 1;
    // Only the first write fails, whatever it holds. The "H" probe that follows gets through, and
    // "data" is not sent again, which leaves "H" as the only line.
    f.port.fails = [&](std::string_view) { return faults-- > 0; };
    writeRaw(f.state, "data");
    EXPECT_EQ(f.rig.sent(), std::vector<std::string>{"H"});
}

// ---------------------------------------------------------------------------------------------
// Against the simulated programmer (paced replies, its own line rate).

struct SimRig {
    // The body runs after both members exist, so the simulator can be attached there. The port is
    // then opened again with the simulator as its peer.
    explicit SimRig(SimulatorConfig config) : sim(config) {
        rig.port.setPeer(&sim);
        openPort(rig.x);
    }
    LinkRig rig;
    SimulatedProgrammer sim;
};

SimulatorConfig simAt(int baud) {
    SimulatorConfig c;
    c.baud = baud;
    return c;
}

TEST(LinkWithSimulator, ProgrammerAt2400IsFoundAndQueried) {
    SimRig f(simAt(2400));
    f.rig.keys.type("y\r5\r");
    EXPECT_EQ(checkConnection(f.rig.x).check, LinkCheck::Restored);
    EXPECT_EQ(f.rig.port.baud(), 2400);
    EXPECT_EQ(f.rig.x.link.line_baud, 2400);
    // The version comes from the simulator's own reply, so finding it here shows that the query
    // really ran at the new rate.
    EXPECT_EQ(f.rig.x.config.programmer_version, "2140");
}

TEST(LinkWithSimulator, BothSidesMoveToTheNewRate) {
    SimRig f(simAt(9600));
    std::string record = factorySetupRecord(9600);
    // Offset 4 holds the rate code, and it must agree with the baud_index set below; otherwise the
    // two sides would move to different rates.
    record.replace(4, 2, "09");  // 2400
    ProgrammerLink& link = f.rig.x.link;
    link.settings.baud_index = 4;
    // Must be set before the record goes out, since the port is expected to follow the programmer
    // to the new rate within that exchange.
    link.baud_change_pending = true;
    writeRaw(f.rig.x, "k\r");
    pause(f.rig.x);
    EXPECT_TRUE(sendCommand(f.rig.x, record).succeeded());
    EXPECT_EQ(f.sim.baud(), 2400);
    EXPECT_EQ(f.rig.port.baud(), 2400);
    // A readable reply at this point shows that both sides really meet at 2400, beyond what their
    // two rate values claim.
    sendCommand(f.rig.x, "G");
    EXPECT_EQ(link.last_reply, "2140>\r\n");
}

TEST(LinkWithSimulator, RepliesInPiecesAndFailureStatus) {
    SimRig f(simAt(9600));
    // Delivers the reply in parts. The exchange must gather them up to the terminator, and
    // last_reply then holds the whole text including its line end.
    f.sim.setPieces(true);
    EXPECT_TRUE(sendCommand(f.rig.x, "G").succeeded());
    EXPECT_EQ(f.rig.x.link.last_reply, "2140>\r\n");

    f.sim.setPieces(false);
    f.sim.failNext(0x08000000);  // bit 27
    EXPECT_FALSE(sendCommand(f.rig.x, "G").succeeded());
    EXPECT_TRUE(f.rig.showsRow(" PARAMETERS ERROR")) << f.rig.dump();
}

TEST(LinkWithSimulator, HungUpProgrammerFailsTheProbes) {
    SimRig f(simAt(9600));
    f.sim.hangUp();
    f.rig.keys.type("n\r");
    EXPECT_THROW(establishLink(f.rig.x), CommandAbandoned);
    EXPECT_TRUE(showsLinkDown(f.rig));
    // A programmer that hangs gives no reply at all, so this ends like the silent case above, with
    // the time-out still armed.
    EXPECT_TRUE(f.rig.x.link.timeout_armed);
}

}  // namespace
}  // namespace orbi
