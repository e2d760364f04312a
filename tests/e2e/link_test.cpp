// A typed command against the simulated programmer, on the screen and on the line: the road
// of P 0 100, refusals, failure replies, the no-connection dialogue and the port fallback.

#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

class E2eLink : public E2eTest {};

constexpr const char* kNoConnection = "NO CONNECTION, CHANGE BAUD RATE (Y/N) ?";
constexpr const char* kRatePrompt = "Select BAUD RATE ( 1.. 7 ) ,or press <ESC> to exit";

// The road of one command: P 0 100 with all four sockets selected.
TEST_F(E2eLink, ProgramRoadOnScreenAndLine) {
    ASSERT_TRUE(
        startToPrompt(quickSimulator({"--socket", "1=110C:blank", "--socket", "2=110C:blank",
                                      "--socket", "3=110C:blank", "--socket", "4=110C:blank"})));
    command("p 0 100");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));

    // On the line: each parameter with its suffix, each answered by the ready prompt, then
    // the letter; the reply to P is the success mask and four checksums.
    ASSERT_TRUE(waitForExchanges(
        {"> 00000<", "< >\\r\\n", "> 00100;", "< >\\r\\n", "> 00000:", "< >\\r\\n", "> P"}));
    std::vector<std::string> ex = exchanges(step().traffic);
    auto p = std::find(ex.begin(), ex.end(), "> P");
    ASSERT_NE(p, ex.end());
    ASSERT_NE(p + 1, ex.end()) << report();
    std::smatch m;
    const std::string reply = *(p + 1);
    ASSERT_TRUE(std::regex_match(reply, m,
                                 std::regex(R"(< 0F ([0-9A-F]{4}) ([0-9A-F]{4}) ([0-9A-F]{4}) )"
                                            R"(([0-9A-F]{4}) >\\r\\n)")))
        << reply << "\n"
        << report();
    // Nothing else was sent for the command.
    EXPECT_EQ(ex.end() - p, 2) << report();

    // On the screen, from the acknowledgement line down.
    int ack = output().findRow("! PROGRAM");
    ASSERT_NE(ack, 0) << report();
    EXPECT_EQ(rowTrimmed(ack - 1), "*P 0 100") << report();
    EXPECT_EQ(text(ack, 1, 22), "! PROGRAM             ") << report();
    const std::vector<std::string> rows = {
        "** RAM    INITIAL ADDRESS - 00000", "** LENGTH                 - 00100",
        "** DEVICE INITIAL ADDRESS - 00000", "",
        "SELECTED SOCKETS :  1, 2, 3, 4",    "*** Wait ***",
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rowTrimmed(ack + 1 + static_cast<int>(i)), rows[i]) << report();
    const int sockets_row = ack + 5;
    EXPECT_TRUE(inReverse(sockets_row, 1, 30)) << report();
    // The row the progress dots run on (no dot when the reply came at once).
    const int dots = ack + 7;
    EXPECT_TRUE(std::regex_match(rowTrimmed(dots), std::regex(R"(\.*)"))) << report();
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_EQ(rowTrimmed(dots + socket), "** CHECKSUM DUT " + std::to_string(socket) +
                                                 "       - " +
                                                 m[static_cast<std::size_t>(socket)].str())
            << report();
    // All selected sockets succeeded: no success line.
    EXPECT_EQ(output().findText("SUCCEDED DEVICES IN SOCKETS"), 0) << report();
    EXPECT_EQ(rowTrimmed(dots + 5), "") << report();
    EXPECT_EQ(rowTrimmed(dots + 6), "*** DONE ***") << report();
    EXPECT_EQ(rowTrimmed(dots + 7), "") << report();
    EXPECT_EQ(rowTrimmed(dots + 8), "*") << report();
}

// Lines the parser refuses: the message, nothing on the line.
struct Refusal {
    const char* line;
    const char* shown;  // the line as the prompt row shows it
    const char* message;
    bool acknowledged;  // the "! " line comes before the message
    friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.line; }
};

class E2eRefusal : public E2eLink, public ::testing::WithParamInterface<Refusal> {};

TEST_P(E2eRefusal, ShowsTheMessageAndSendsNothing) {
    ASSERT_TRUE(startToPrompt());
    command(GetParam().line);
    const std::string shown = std::string(" ") + GetParam().message + " ";
    ASSERT_TRUE(waitForOutputThenPrompt(shown));
    int msg = output().findText(shown);
    EXPECT_TRUE(inReverse(msg, 1, static_cast<int>(shown.size()))) << report();
    EXPECT_EQ(rowTrimmed(msg + 1), "") << report();  // one blank row follows
    // The message ends the current line: right under the typed line, or after the
    // acknowledgement line (which ended its own line) with one blank row between.
    if (GetParam().acknowledged) {
        EXPECT_EQ(rowTrimmed(msg - 1), "") << report();
        EXPECT_EQ(rowTrimmed(msg - 2), "! PROGRAM") << report();
        EXPECT_EQ(rowTrimmed(msg - 3), GetParam().shown) << report();
    } else {
        EXPECT_EQ(rowTrimmed(msg - 1), GetParam().shown) << report();
    }
    settle();
    EXPECT_TRUE(exchanges(step().traffic).empty()) << report();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, E2eRefusal,
    ::testing::Values(Refusal{"x 1", "*X 1", "COMMAND DOES NOT EXIST", false},
                      Refusal{"p 123456", "*P 123456", "PARAMETER TOO LONG ", false},
                      Refusal{"b 5", "*B 5", "PARAMETER TOO LONG ", false},
                      Refusal{"p 12g", "*P 12G", "PARAMETER CHAR NOT HEX", true}),
    [](const auto& case_info) { return "Case" + std::to_string(case_info.index); });

// The programmer refuses the first parameter line: its status word's message, and the
// sequence stops there.
TEST_F(E2eLink, RefusedParameterStopsTheSequence) {
    ASSERT_TRUE(startToPrompt());
    // Bit 27 of the status word: "PARAMETERS ERROR" (message 38).
    ASSERT_TRUE(control("fail-next 08000000"));
    command("p 0 100");
    ASSERT_TRUE(waitForOutputThenPrompt(" PARAMETERS ERROR "));
    int msg = output().findText(" PARAMETERS ERROR ");
    EXPECT_TRUE(inReverse(msg, 1, 18)) << report();
    EXPECT_EQ(rowTrimmed(msg - 1), "") << report();
    EXPECT_EQ(rowTrimmed(msg - 2), "** RAM    INITIAL ADDRESS - 00000") << report();
    EXPECT_EQ(output().findText("** LENGTH"), 0) << report();
    EXPECT_EQ(output().findText("*** Wait ***"), 0) << report();
    EXPECT_EQ(output().findText("*** DONE ***"), 0) << report();

    settle();
    std::vector<std::string> ex = exchanges(step().traffic);
    ASSERT_GE(ex.size(), 4u) << report();
    EXPECT_EQ(ex[0], "> 00000<");
    EXPECT_TRUE(ex[1] == "< ?\\r\\n" || ex[1] == "< F\\r\\n") << ex[1];
    EXPECT_EQ(ex[2], "> F");
    EXPECT_EQ(ex[3].substr(0, 10), "< 08000000") << ex[3];
    EXPECT_EQ(ex.size(), 4u) << "sent after the refusal:\n" << report();
}

// The operation itself fails: the status query's first reported bit gives the message.
// EEPROM ERASE sends no parameter lines, only its letter "x".
struct FailureReply {
    const char* status;
    const char* message;
    friend void PrintTo(const FailureReply& f, std::ostream* os) { *os << f.status; }
};

class E2eFailureReply : public E2eLink, public ::testing::WithParamInterface<FailureReply> {};

TEST_P(E2eFailureReply, ShowsTheMessageOfTheFirstReportedBit) {
    ASSERT_TRUE(startToPrompt());
    ASSERT_TRUE(control(std::string("fail-next ") + GetParam().status));
    command("er");
    const std::string shown = std::string(" ") + GetParam().message + " ";
    ASSERT_TRUE(waitForOutputThenPrompt(shown));
    int msg = output().findText(shown);
    EXPECT_TRUE(inReverse(msg, 1, static_cast<int>(shown.size()))) << report();
    EXPECT_EQ(rowTrimmed(msg + 1), "") << report();
    EXPECT_EQ(output().findText("*** DONE ***"), 0) << report();
    EXPECT_EQ(output().findText("SUCCEDED DEVICES"), 0) << report();
    ASSERT_TRUE(waitForExchanges({"> x"}));
    std::vector<std::string> ex = exchanges(step().traffic);
    auto x = std::find(ex.begin(), ex.end(), "> x");
    ASSERT_GE(ex.end() - x, 4) << report();
    EXPECT_TRUE(*(x + 1) == "< ?\\r\\n" || *(x + 1) == "< F\\r\\n") << *(x + 1);
    EXPECT_EQ(*(x + 2), "> F");
    EXPECT_EQ((x + 3)->substr(0, 10), std::string("< ") + GetParam().status);
}

// Bits 27, 7 and 3 together: the scan reads the high byte first, so message 38 only.
INSTANTIATE_TEST_SUITE_P(
    Words, E2eFailureReply,
    ::testing::Values(FailureReply{"00080000", "DEVICE NOT ERASED"},
                      FailureReply{"00020000", "DEVICE DATA DOES NOT CORRESPOND WITH RAM DATA"},
                      FailureReply{"08000088", "PARAMETERS ERROR"}),
    [](const auto& case_info) { return std::string("Status") + case_info.param.status; });

// The programmer runs at 2400 while the PC starts at 9600.
TEST_F(E2eLink, BaudRecoveryFrom2400) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startBoth(quickSimulator({"--baud", "2400"})));
    ASSERT_TRUE(waitForOutput(kNoConnection));
    int q = output().findText(kNoConnection);
    EXPECT_TRUE(inReverse(q, 1, 39)) << report();
    // Three probes; the simulator's answers at 2400 never reach the PC side at 9600.
    std::vector<std::string> ex = exchanges();
    EXPECT_EQ(std::count(ex.begin(), ex.end(), "> H"), 3) << report();
    std::vector<std::string> all = traffic();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& l) {
        return l.rfind("# reply lost", 0) == 0;
    })) << report();

    command("y");
    const std::size_t mark = step().traffic;
    ASSERT_TRUE(waitForOutput(kRatePrompt));
    const std::vector<std::string> list = {" 1 -110",  " 2 -300",  " 3 -600", " 4 -1200",
                                           " 5 -2400", " 6 -4800", " 7 -9600"};
    int first = output().findRow(list[0]);
    ASSERT_NE(first, 0) << report();
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(rowTrimmed(first + static_cast<int>(i)), list[i]) << report();
    int prompt = output().findText(kRatePrompt);
    EXPECT_TRUE(inReverse(prompt, 1, 50)) << report();
    command("5");
    // The probe is answered at 2400 and the configuration query follows.
    ASSERT_TRUE(waitForExchanges({"> H", "< >\\r\\n", "> G"}, mark));
    ASSERT_TRUE(waitForPrompt());
    EXPECT_NE(output().findText("PROGRAMMER VERSION  : "), 0) << report();
}

// A silent programmer: the link-down notice, and the next remote command is still under
// the time-out, so it leads straight back to the question.
TEST_F(E2eLink, LinkDownNoticeAndTheNextCommandUnderTheTimeOut) {
    ASSERT_TRUE(startToPrompt());
    ASSERT_TRUE(control("silent on"));
    // PROGRAMMER CONFIG. checks the connection: three probes in silence.
    command("pc");
    ASSERT_TRUE(waitForOutput(kNoConnection));
    command("n");
    ASSERT_TRUE(waitForOutput("RS-232C NOT OPERATING"));
    int notice = output().findRow("RS-232C NOT OPERATING");
    EXPECT_EQ(rowTrimmed(notice - 1), "CAUTION") << report();
    EXPECT_EQ(rowTrimmed(notice + 1), "PRESS 'Q' TO EXIT") << report();
    ASSERT_TRUE(waitForPrompt());

    // BLANK CHECK sends its own lines; the first meets the armed time-out.
    command("b");
    ASSERT_TRUE(waitForExchanges({"> 00000:"}));
    ASSERT_TRUE(waitForOutput(kNoConnection));
    const int typed = output().typedRow();
    int column = 0;
    const int again = output().findText(kNoConnection, &column);
    ASSERT_NE(typed, 0) << report();
    EXPECT_EQ(rowTrimmed(typed), "*B") << report();
    EXPECT_EQ(column, 1) << report();
    // No message about the command came before the question.
    for (int r = typed + 1; r < again; ++r) {
        const std::string t = rowTrimmed(r);
        EXPECT_TRUE(t.empty() || t == "! BLANK CHECK" || t == "SELECTED SOCKETS :  1, 2, 3, 4" ||
                    t == "*** Wait ***" || std::regex_match(t, std::regex(R"(\.+)")))
            << "unexpected row " << r << "\n"
            << report();
    }
    command("n");
    ASSERT_TRUE(waitForPrompt());
}

// The line under COM1 goes away: reopening it at the rate picked runs the fallback to the
// other name through the rate list.
TEST_F(E2eLink, FallbackFromAnUnavailableCom1ThroughTheRateList) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator({"--baud", "2400"})));
    fs::path com2 = inScratch("COM2");
    fs::create_symlink(simulatorSlave(), com2);
    ConsoleOptions options;
    options.com2 = com2.string();
    ASSERT_TRUE(startConsole(options));
    ASSERT_TRUE(waitForOutput(kNoConnection));
    fs::remove(inScratch("COM1"));
    command("y");
    ASSERT_TRUE(waitForOutput(kRatePrompt));
    command("5");
    const std::size_t mark = step().traffic;
    // COM1 cannot be opened: the rate list and prompt again, for the other port.
    ASSERT_TRUE(waitForOutput(kRatePrompt));
    int column = 0;
    output().findText(kRatePrompt, &column);
    EXPECT_EQ(column, 1) << report();
    EXPECT_TRUE(exchanges(mark).empty()) << "nothing went out on the lost line\n" << report();
    command("5");
    ASSERT_TRUE(waitForExchanges({"> H", "< >\\r\\n", "> G"}, mark));
    ASSERT_TRUE(waitForPrompt());
}

// No device behind COM1 at start-up: the program ends with a report naming the port.
TEST_F(E2eLink, Com1MissingAtStartEndsWithAReport) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ConsoleOptions options;
    options.com1 = inScratch("NO-SUCH-PORT").string();
    ASSERT_TRUE(startConsole(options));
    ASSERT_TRUE(waitForEnd());
    const int st = consoleProcess().status();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0) << consoleProcess().describeStatus();
    EXPECT_FALSE(screen().altScreen());
    EXPECT_NE(output().findText("COM1"), 0) << report();
    auto t = consoleTermios();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

}  // namespace
}  // namespace orbi::e2e
