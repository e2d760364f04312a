// Start-up screen by screen, and the device operations with their per-socket results,
// against the simulated programmer.

#include <algorithm>
#include <regex>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/screen_texts.h"

namespace orbi::e2e {
namespace {

using namespace test;

constexpr const char* kNoConnection = "NO CONNECTION, CHANGE BAUD RATE (Y/N) ?";
constexpr const char* kFormatPrompt = "   Select SERIAL FORMAT (1..3) :";
constexpr const char* kSocketsPrompt = "Enter newly selected sockets, separated by commas: ";

class E2eOperations : public E2eTest {
protected:
    // Rows from `first` on, trimmed, compared with `expected`.
    void expectRows(int first, const std::vector<std::string>& expected) {
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(rowTrimmed(first + static_cast<int>(i)), expected[i])
                << "row " << first + static_cast<int>(i) << "\n"
                << report();
    }
    void expectBanner() {
        for (int r = 1; r <= 6; ++r) {
            EXPECT_EQ(text(r, 15, 56), bannerLines()[static_cast<std::size_t>(r - 1)])
                << "banner row " << r << "\n"
                << report();
            EXPECT_TRUE(inReverse(r, 15, 56)) << "banner row " << r << "\n" << report();
        }
        EXPECT_EQ(rowTrimmed(7), "") << report();
    }
};

std::vector<std::string> sockets(const std::vector<std::string>& codes) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        args.push_back("--socket");
        args.push_back(std::to_string(i + 1) + "=" + codes[i]);
    }
    return args;
}

// First start in a folder without OBFORMAT.TXT, the programmer silent until the operator
// has answered the no-connection question.
TEST_F(E2eOperations, FirstStartScreenByScreen) {
    ASSERT_TRUE(startSimulator(quickSimulator({"--silent"})));
    ASSERT_TRUE(startConsole());
    const Mark start = step();

    // Screen 1: banner, warning box, the format list and its question.
    ASSERT_TRUE(waitForOutput(kFormatPrompt));
    expectBanner();
    int box = output().findText(formatWarningLines()[1]);
    ASSERT_NE(box, 0) << report();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(text(box - 1 + i, 15, 56), formatWarningLines()[static_cast<std::size_t>(i)])
            << report();
        EXPECT_TRUE(inReverse(box - 1 + i, 15, 56)) << report();
    }
    int list = output().findRow(" 1 -INTEL-HEX");
    ASSERT_GT(list, box) << report();
    expectRows(list, {" 1 -INTEL-HEX", " 2 -MOTOROLA", " 3 -BINARY"});
    EXPECT_TRUE(inNormal(list, 1, 13)) << report();
    EXPECT_EQ(output().countRows(kFormatPrompt), 1) << report();

    // An answer out of range asks again on the next line; 2 is MOTOROLA.
    command("9");
    ASSERT_TRUE(waitFor([&] { return output().countRows(kFormatPrompt) == 1; },
                        "the format question again"));
    EXPECT_EQ(output(start).countRows(kFormatPrompt), 2) << report();
    command("2");

    // Screen 2: banner and defaults, then the silent programmer's question.
    ASSERT_TRUE(waitForOutput(kNoConnection));
    EXPECT_EQ(readFile("OBFORMAT.TXT"), " 2 \r\n");
    expectBanner();
    std::vector<std::string> defaults = defaultsLines("MOTOROLA ");
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        const int r = 8 + static_cast<int>(i);
        EXPECT_EQ(rowText(r).substr(0, 12), std::string(12, ' ')) << report();
        EXPECT_EQ(text(r, 13, static_cast<int>(defaults[i].size())), defaults[i]) << report();
    }
    // "SERIAL FORMAT" keeps the name's trailing blank.
    EXPECT_EQ(text(14, 13, 28), "  SERIAL FORMAT  : MOTOROLA ") << report();
    for (std::size_t i = 0; i < defaultsFooter().size(); ++i) {
        const int r = 17 + static_cast<int>(i);
        EXPECT_EQ(text(r, 6, static_cast<int>(defaultsFooter()[i].size())), defaultsFooter()[i])
            << report();
    }
    std::vector<std::string> ex = exchanges();
    EXPECT_EQ(std::count(ex.begin(), ex.end(), "> H"), 3) << report();

    // Screen 3: the programmer answers again; after the dialogue, the configuration.
    ASSERT_TRUE(control("silent off"));
    command("y");
    const std::size_t mark = step().traffic;
    ASSERT_TRUE(waitForOutput("Select BAUD RATE ( 1.. 7 ) ,or press <ESC> to exit"));
    command("7");
    ASSERT_TRUE(waitForPrompt());
    int version = output().findRow("              PROGRAMMER VERSION  : 2-1.4");
    ASSERT_NE(version, 0) << report();
    expectRows(version, {"              PROGRAMMER VERSION  : 2-1.4",
                         "              USER RAM SIZE       : 128K",
                         "              DEVICE CODE         : 110C",
                         "              DEVICE SIZE         :  32K X 8",
                         "              DEVICE ERASED STATE : FF"});

    // The configuration query on the line, and the record written back with the values
    // the program relies on.
    ASSERT_TRUE(waitForExchanges({"> H", "< >\\r\\n", "> G"}, mark));
    ex = exchanges(mark);
    auto j = std::find(ex.begin(), ex.end(), "> j");
    ASSERT_TRUE(j != ex.end() && ex.end() - j >= 4) << report();
    std::smatch m;
    const std::string got = *(j + 1);
    ASSERT_TRUE(std::regex_match(got, m, std::regex(R"(< ([0-9A-F]{64})>\\r\\n)"))) << got;
    const std::string received = m[1].str();
    EXPECT_EQ(*(j + 2), "> k");
    ASSERT_EQ((j + 3)->size(), 66u) << *(j + 3);
    const std::string sent = (j + 3)->substr(2);
    struct Forced {
        int position;  // 1-based, two characters
        const char* value;
    };
    const std::vector<Forced> forced = {{3, "01"},  {7, "02"},  {9, "00"},  {11, "03"},
                                        {15, "00"}, {17, "01"}, {19, "00"}, {27, "00"},
                                        {29, "00"}, {37, "00"}, {39, "00"}, {45, "11"},
                                        {47, "13"}, {49, "02"}, {51, "03"}, {53, "00"}};
    std::string expected = received;
    for (const auto& f : forced)
        expected.replace(static_cast<std::size_t>(f.position - 1), 2, f.value);
    EXPECT_EQ(sent, expected) << "received " << received;
    for (const char* mode : {"> M", "> R", "> 0]", "> 3]", "> 6]"})
        EXPECT_NE(std::find(ex.begin(), ex.end(), mode), ex.end()) << mode << "\n" << report();
    auto pos = [&](const char* l) { return std::find(ex.begin(), ex.end(), l) - ex.begin(); };
    EXPECT_LT(pos("> R"), pos("> 0]"));
    EXPECT_LT(pos("> 0]"), pos("> 3]"));
    EXPECT_LT(pos("> 3]"), pos("> 6]"));
}

// PROGRAM then VERIFY of one block; a socket holding another device type fails in both and
// the success line names the sockets that did succeed.
struct ProgramVerifyCase {
    const char* name;
    std::vector<std::string> devices;  // sockets 1-4
    std::vector<int> succeeding;
    const char* success_line;  // "" when every selected socket succeeds
    friend void PrintTo(const ProgramVerifyCase& c, std::ostream* os) { *os << c.name; }
};

class E2eProgramVerify : public E2eOperations,
                         public ::testing::WithParamInterface<ProgramVerifyCase> {};

TEST_P(E2eProgramVerify, ShowsTheSocketResults) {
    const ProgramVerifyCase& c = GetParam();
    ASSERT_TRUE(startToPrompt(quickSimulator(sockets(c.devices))));
    std::vector<std::string> program_sums;
    for (const std::string line : {"p 0 100", "v 0 100"}) {
        const std::string letter = line == "p 0 100" ? "> P" : "> V";
        command(line);
        ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
        ASSERT_TRUE(waitForExchanges({letter}));
        std::vector<std::string> ex = exchanges(step().traffic);
        auto at = std::find(ex.begin(), ex.end(), letter);
        ASSERT_NE(at + 1, ex.end()) << report();
        // The reply: mask, then one checksum per succeeding socket.
        std::string mask_text = (at + 1)->substr(2, 2);
        int mask = 0;
        for (int s : c.succeeding) mask |= 1 << (s - 1);
        EXPECT_EQ(std::stoi(mask_text, nullptr, 16), mask) << *(at + 1);
        std::vector<std::string> sums;
        std::regex four(R"([0-9A-F]{4})");
        const std::string body = (at + 1)->substr(5);
        for (auto it = std::sregex_iterator(body.begin(), body.end(), four);
             it != std::sregex_iterator(); ++it)
            sums.push_back(it->str());
        ASSERT_EQ(sums.size(), c.succeeding.size()) << *(at + 1);

        int done = output().findRow("*** DONE ***");
        ASSERT_NE(done, 0) << report();
        // Up from "*** DONE ***": one blank row; or, when not every socket succeeded, two
        // and the success line, which ended the last checksum line.
        int r = done - 1;
        EXPECT_EQ(rowTrimmed(r), "") << report();
        if (*c.success_line) {
            --r;
            EXPECT_EQ(rowTrimmed(r), "") << report();
            --r;
            EXPECT_EQ(rowTrimmed(r), c.success_line) << report();
            EXPECT_TRUE(inReverse(r, 1, static_cast<int>(std::string(c.success_line).size())))
                << report();
        } else {
            EXPECT_EQ(output().findText("SUCCEDED DEVICES IN SOCKETS"), 0) << report();
        }
        for (std::size_t k = c.succeeding.size(); k-- > 0;) {
            --r;
            EXPECT_EQ(rowTrimmed(r),
                      "** CHECKSUM DUT " + std::to_string(c.succeeding[k]) + "       - " + sums[k])
                << report();
        }
        if (line == "p 0 100") {
            program_sums = sums;
        } else {
            // What VERIFY reads back is what PROGRAM wrote.
            EXPECT_EQ(sums, program_sums);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, E2eProgramVerify,
    ::testing::Values(ProgramVerifyCase{"AllFour",
                                        {"110C:blank", "110C:blank", "110C:blank", "110C:blank"},
                                        {1, 2, 3, 4},
                                        ""},
                      ProgramVerifyCase{"OtherDeviceInSocket2",
                                        {"110C:blank", "1108:blank", "110C:blank", "110C:blank"},
                                        {1, 3, 4},
                                        "SUCCEDED DEVICES IN SOCKETS :  1, , 3, 4"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// BLANK CHECK always checks the whole device: "00000:", the device size with ";", "B".
struct BlankCase {
    const char* name;
    std::vector<std::string> devices;
    const char* success_line;  // "" for none
    const char* message;       // "" for none; else the message and no "*** DONE ***"
    friend void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }
};

class E2eBlankCheck : public E2eOperations, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(E2eBlankCheck, ReportsTheSockets) {
    const BlankCase& c = GetParam();
    ASSERT_TRUE(startToPrompt(quickSimulator(sockets(c.devices))));
    // Remembered parameters of an earlier command do not change what BLANK CHECK sends.
    command("cr 100 80");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    command("b");
    if (*c.message) {
        const std::string shown = std::string(" ") + c.message + " ";
        ASSERT_TRUE(waitForOutputThenPrompt(shown));
        EXPECT_TRUE(inReverse(output().findText(shown), 1, static_cast<int>(shown.size())))
            << report();
        EXPECT_EQ(output().findText("*** DONE ***"), 0) << report();
    } else {
        ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    }
    // 110C is 8000 words.
    ASSERT_TRUE(waitForExchanges({"> 00000:", "< >\\r\\n", "> 08000;", "< >\\r\\n", "> B"}));
    std::vector<std::string> ex = exchanges(step().traffic);
    if (*c.message) {
        // The failure reply's status query, and the completion step's second one.
        EXPECT_EQ(std::count(ex.begin(), ex.end(), "> F"), 2) << report();
    } else {
        EXPECT_EQ(std::count(ex.begin(), ex.end(), "> F"), 0) << report();
    }
    int line = output().findText("SUCCEDED DEVICES IN SOCKETS");
    if (*c.success_line) {
        ASSERT_NE(line, 0) << report();
        EXPECT_EQ(rowTrimmed(line), c.success_line) << report();
        EXPECT_TRUE(inReverse(line, 1, static_cast<int>(std::string(c.success_line).size())))
            << report();
    } else {
        EXPECT_EQ(line, 0) << report();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, E2eBlankCheck,
    ::testing::Values(
        BlankCase{"AllBlank", {"110C:blank", "110C:blank", "110C:blank", "110C:blank"}, "", ""},
        BlankCase{"Socket3Written",
                  {"110C:blank", "110C:blank", "110C:data", "110C:blank"},
                  "SUCCEDED DEVICES IN SOCKETS :  1, 2, , 4",
                  ""},
        BlankCase{"AllWritten",
                  {"110C:data", "110C:data", "110C:data", "110C:data"},
                  "",
                  "DEVICE NOT ERASED"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// SELECT SOCKETS: malformed answers ask again and send nothing; Esc keeps the selection.
struct SelectCase {
    const char* name;
    std::vector<std::string> answers;  // "" stands for Esc
    const char* sent;                  // "" when nothing is sent
    const char* selected_line;         // the line written at the end
    int prompts;                       // how often the question is asked
    friend void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }
};

class E2eSelectSockets : public E2eOperations, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(E2eSelectSockets, AcceptsOrAsksAgain) {
    const SelectCase& c = GetParam();
    ASSERT_TRUE(startToPrompt());
    command("ss");
    const Mark ss = step();
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
        // Each question comes below the command or below the answer before it.
        ASSERT_TRUE(waitForOutput(kSocketsPrompt)) << "the sockets question, time " << i + 1;
        int column = 0;
        output().findText(kSocketsPrompt, &column);
        EXPECT_EQ(column, 1) << report();
        if (c.answers[i].empty()) {
            press(Key::Esc);
        } else {
            command(c.answers[i]);
        }
    }
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    EXPECT_EQ(output(ss).countRows(kSocketsPrompt), c.prompts) << report();
    // The selection is written below the last answer, before "*** DONE ***".
    int line = output().findRow(c.selected_line);
    ASSERT_NE(line, 0) << report();
    EXPECT_LT(line, output().findRow("*** DONE ***")) << report();
    EXPECT_TRUE(inReverse(line, 1, static_cast<int>(std::string(c.selected_line).size())))
        << report();
    std::vector<std::string> ex = exchanges(ss.traffic);
    std::vector<std::string> masks;
    for (const auto& l : ex)
        if (l.size() > 2 && l.rfind("> ", 0) == 0 && l.back() == '=') masks.push_back(l.substr(2));
    if (*c.sent) {
        EXPECT_EQ(masks, std::vector<std::string>{c.sent}) << report();
    } else {
        EXPECT_TRUE(masks.empty()) << report();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, E2eSelectSockets,
    ::testing::Values(
        SelectCase{"OneAndThree", {"1,3"}, "5=", "SELECTED SOCKETS :  1,-, 3,-", 1},
        SelectCase{"RepeatedDigit", {"4,1,4"}, "9=", "SELECTED SOCKETS :  1,-,-, 4", 1},
        SelectCase{"Semicolon", {"1;3", ""}, "", "SELECTED SOCKETS :  1, 2, 3, 4", 2},
        SelectCase{"NoSocket5", {"1,5", ""}, "", "SELECTED SOCKETS :  1, 2, 3, 4", 2},
        SelectCase{"NoSeparator", {"12", ""}, "", "SELECTED SOCKETS :  1, 2, 3, 4", 2},
        SelectCase{"TrailingComma", {"1,2,", "2"}, "2=", "SELECTED SOCKETS : -, 2,-,-", 2},
        SelectCase{"Esc", {""}, "", "SELECTED SOCKETS :  1, 2, 3, 4", 1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// PROGRAMMER CONFIG. once the programmer has device 1108 (800 words of 8 bits) selected.
class E2eProgrammerConfig : public E2eOperations {
protected:
    // The new configuration below the command line of `pc`, no "*** DONE ***" after it, and
    // the default length following the device: BLANK CHECK sends its size.
    void expectDevice1108(const Mark& pc) {
        ASSERT_TRUE(waitForPrompt());
        int version = output().findRow("              PROGRAMMER VERSION  : 2-1.4");
        ASSERT_NE(version, 0) << report();
        ASSERT_EQ(output(pc).findRow("              PROGRAMMER VERSION  : 2-1.4"), version)
            << report();
        expectRows(version, {"              PROGRAMMER VERSION  : 2-1.4",
                             "              USER RAM SIZE       : 128K",
                             "              DEVICE CODE         : 1108",
                             "              DEVICE SIZE         :   2K X 8",
                             "              DEVICE ERASED STATE : FF"});
        EXPECT_EQ(output(pc).findText("*** DONE ***"), 0) << report();
        command("b");
        ASSERT_TRUE(waitForExchanges({"> 00000:", "< >\\r\\n", "> 00800;"}));
    }
};

// PROGRAMMER CONFIG. after the programmer was replaced by one with another device selected:
// the old line is dead, the dialogue reopens the port, and the new configuration is shown.
TEST_F(E2eProgrammerConfig, AfterTheProgrammerChanged) {
    ASSERT_TRUE(startToPrompt());
    ASSERT_NE(output().findRow("              DEVICE CODE         : 110C"), 0) << report();
    ASSERT_TRUE(stopSimulator());
    // 1108: 800 words of 8 bits.
    ASSERT_TRUE(startSimulator(quickSimulator({"--device", "1108"})));
    command("pc");
    const Mark pc = step();
    ASSERT_TRUE(waitForOutput(kNoConnection));
    command("y");
    ASSERT_TRUE(waitForOutput("Select BAUD RATE ( 1.. 7 ) ,or press <ESC> to exit"));
    command("7");
    ASSERT_TRUE(waitForExchanges({"> [", "<  1108>\\r\\n"}));
    expectDevice1108(pc);
}

// PROGRAMMER CONFIG. after another device type was selected at the programmer itself: the
// query shows the new device at once, and the default length follows it.
TEST_F(E2eProgrammerConfig, AfterTheDeviceWasChangedAtTheProgrammer) {
    ASSERT_TRUE(startToPrompt());
    ASSERT_NE(output().findRow("              DEVICE CODE         : 110C"), 0) << report();
    ASSERT_TRUE(control("device 1108"));
    command("pc");
    const Mark pc = step();
    ASSERT_TRUE(waitForExchanges({"> [", "<  1108>\\r\\n"}));
    expectDevice1108(pc);
}

}  // namespace
}  // namespace orbi::e2e
