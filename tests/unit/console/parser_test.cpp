/*
 * Follows a typed command line through tidying, splitting, recognition, parameter checks and the
 * acknowledgement on the screen. tidyCommandLine is tested alone, text in and text out; the other
 * tests run parseCommandLine and look at the returned ParameterSet and at what it left in the
 * ProgramState and on the screen. Where rows and columns are checked, the typed line is written
 * first, because the positions count from it. The fixture's rig keeps its screen and message rules
 * from one parse to the next within a test, so the tables that inspect the screen build a new Rig
 * for each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/parser.h"
#include "tests/unit/support/rig.h"

namespace orbi {
namespace {

TEST(ConsoleTidy, BlanksAndCommas) {
    struct Case {
        const char* line;
        const char* tidy;
    };
    // Commas directly before a blank or the end of the line go, but a comma directly before text
    // stays, because it marks an omitted parameter: "P 0 , 100" becomes "P 0 100" while "P 0 ,100"
    // is unchanged. A run of blanks shrinks to one even at the front, so "  P" keeps a blank, and
    // the parser refuses " P" as an unknown command.
    const std::vector<Case> cases = {
        {"P 0,100,0", "P 0,100,0"},
        {"P 0, 100, 0", "P 0 100 0"},
        {"P  0   100 0", "P 0 100 0"},
        {"P 0 , 100", "P 0 100"},
        {"P 0 ,100", "P 0 ,100"},
        {"P ,,100", "P ,,100"},
        {",,,", ""},
        {"   ", ""},
        {", , ,", ""},
        {" P", " P"},
        {"  P", " P"},
        {"P   ", "P"},
        {"P 0,", "P 0"},
        {"P 0,,", "P 0"},
        {"P 0 ,", "P 0"},
        {"P,, 1", "P 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(tidyCommandLine(c.line), c.tidy) << '"' << c.line << '"';
}

// The tests name this fixture through the alias ConsoleParser, which is also the suite name that
// gtest reports and filters on.
struct ParserRig : ::testing::Test {
    test::Rig rig;
    ProgramState& s = rig.state;
    void SetUp() override {
        // The top is the last valid address and the size is the number of bytes, so the size is
        // one more than the top. Both are hex text.
        s.config.ram_top_hex = "7FFF";
        s.config.ram_size_hex = "08000";
    }
    // The command line as the prompt leaves it: "*" and the typed text, cursor after it.
    ParameterSet parse(const std::string& line) {
        // The parser ends the line from where the cursor stands, so without this write the row
        // expectations would no longer hold.
        rig.screen.write("*" + line);
        return parseCommandLine(s, line);
    }
    bool showsAck() const {
        // Rows count from 1, and rfind with position 0 matches at the start of the row only. The
        // whole screen is searched, so an acknowledgement from an earlier parse in the same test
        // would be found too.
        for (int r = 1; r <= TextScreen::kRows; ++r)
            if (rig.row(r).rfind("! ", 0) == 0) return true;
        return false;
    }
};

using ConsoleParser = ParserRig;

TEST_F(ConsoleParser, SplitsIntoWordsAndCountsSeparators) {
    struct Case {
        const char* line;
        std::vector<std::string> words;  // 0-4
        int count;
    };
    // Each blank or comma left after tidying counts as one separator, and two in a row enclose an
    // empty word. "P 0 ,100" keeps both, giving an empty word 2, "100" as word 3 and a count of 3;
    // "P 0 , 100" is tidied to two separators.
    const std::vector<Case> cases = {
        {"P 0,100,0", {"P", "0", "100", "0", ""}, 3},
        {"P 0, 100, 0", {"P", "0", "100", "0", ""}, 3},
        {"P  0   100 0", {"P", "0", "100", "0", ""}, 3},
        {"P 0 , 100", {"P", "0", "100", "", ""}, 2},
        {"P 0 ,100", {"P", "0", "", "100", ""}, 3},
        {"P ,,100", {"P", "", "", "100", ""}, 3},
        {"P", {"P", "", "", "", ""}, 0},
        {"TX A 1 2 3", {"TX", "A", "1", "2", "3"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ParameterSet p = parseCommandLine(s, c.line);
        EXPECT_EQ(p.kind, LineKind::Command);
        EXPECT_EQ(p.refusal, 0);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(p.words[i], c.words[i]) << i;
        EXPECT_EQ(p.parameter_count, c.count);
    }
}

// Too many separators (1), a missing file name (12) and a word longer than its slot allows (2) are
// refused before the "! " line; bad hex digits (3) and values beyond the RAM (8) come after it.
// The lengths of all words are checked before the digits of the first, so "P 12G 123456" gives 2
// and not 3.
TEST_F(ConsoleParser, RefusalsInTheirOrder) {
    struct Case {
        const char* line;
        const char* ram_top_hex;
        const char* ram_size_hex;
        int error;
        bool ack;               // the "! " line was written
        const char* file_name;  // the parsed file name; nullptr: none ("")
    };
    // An address may reach the RAM top and a length the RAM size: with 7FFF and 08000, "D 8000" is
    // refused but "F 0 8000" passes. The 1 MB cases have a size of six digits against five-digit
    // parameters; comparing the bare texts would put "20000" above "100000" and wrongly refuse it.
    const std::vector<Case> cases = {
        {"B 5", "7FFF", "08000", 2, false, nullptr},
        {"B ,5", "7FFF", "08000", 2, false, nullptr},
        {"TX F 0 1 2 3", "7FFF", "08000", 1, false, "F"},
        {"D ,,,,,1", "7FFF", "08000", 1, false, nullptr},
        {"P ,,,,X", "7FFF", "08000", 1, false, nullptr},
        {"P 1,2,3,4", "7FFF", "08000", 2, false, nullptr},
        {"P 123456", "7FFF", "08000", 2, false, nullptr},
        {"P 12G", "7FFF", "08000", 3, true, nullptr},
        {"P 1 2 x", "7FFF", "08000", 3, true, nullptr},
        {"P 12G 8001", "7FFF", "08000", 3, true, nullptr},  // not hex before beyond the RAM
        {"P 12G 123456", "7FFF", "08000", 2, false, nullptr},
        {"RX", "7FFF", "08000", 12, false, ""},
        {"TX", "7FFF", "08000", 12, false, ""},
        {"RX FILE 0 100000", "7FFF", "08000", 2, false, "FILE"},
        {"RX FILE 0 100", "7FFF", "08000", 0, true, "FILE"},
        {"RX A_LONG_NAME.HEX", "7FFF", "08000", 0, true, "A_LONG_NAME.HEX"},
        {"X", "7FFF", "08000", 5, false, nullptr},
        {"BX", "7FFF", "08000", 5, false, nullptr},
        {" P", "7FFF", "08000", 5, false, nullptr},
        {"D 8000", "7FFF", "08000", 8, true, nullptr},
        {"D 7FFF", "7FFF", "08000", 0, true, nullptr},
        {"D 1FFFF", "1FFFF", "20000", 0, true, nullptr},
        {"D 20000", "1FFFF", "20000", 8, true, nullptr},
        {"F 0 8000", "7FFF", "08000", 0, true, nullptr},
        {"F 0 8001", "7FFF", "08000", 8, true, nullptr},
        {"DL 0 1 8001", "7FFF", "08000", 8, true, nullptr},
        {"DL 0 1 8000", "7FFF", "08000", 0, true, nullptr},
        {"M 9000 1 9000", "7FFF", "08000", 0, true, nullptr},  // S and T have no limit
        {"P", "7FFF", "", 8, true, nullptr},  // no configuration read: every length
        {"CR 0 0", "7FFF", "", 8, true, nullptr},
        {"D 0", "", "", 0, true, nullptr},
        {"D 1", "", "", 8, true, nullptr},
        {"B", "", "", 0, true, nullptr},
        {"F 0 FFFFF", "FFFFF", "100000", 0, true, nullptr},  // a 1 MB RAM
        {"F 0 20000", "FFFFF", "100000", 0, true, nullptr},
        {"F FFFFF 1", "FFFFF", "100000", 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::Rig r;
        r.state.config.ram_top_hex = c.ram_top_hex;
        r.state.config.ram_size_hex = c.ram_size_hex;
        r.state.memory.file_name = "KEEP";
        r.screen.write(std::string("*") + c.line);
        const ParameterSet p = parseCommandLine(r.state, c.line);
        EXPECT_EQ(p.refusal, c.error);
        EXPECT_EQ(p.kind, c.error != 0 ? LineKind::Refused : LineKind::Command);
        // The name is returned even when the line is refused, as "F" is for "TX F 0 1 2 3". In the
        // table nullptr and "" both expect an empty name.
        EXPECT_EQ(p.file_name, c.file_name ? c.file_name : "");
        EXPECT_EQ(r.state.memory.file_name, "KEEP") << "the parser stores nothing";
        // Zero can stand for "not found" because screen rows start at 1.
        int ack_row = 0, message_row = 0;
        for (int row = 1; row <= TextScreen::kRows; ++row) {
            if (r.row(row).rfind("! ", 0) == 0) ack_row = row;
            // The message row is recognised by its background colour in the first column, not by
            // its text, so a message with the wrong wording is still found and then fails the text
            // comparison.
            if (r.screen.cell(row, 1).bg == 7) message_row = row;
        }
        EXPECT_EQ(ack_row != 0, c.ack) << r.dump();
        if (c.error != 0) {
            // An assertion that stops the test, since the text below cannot be read from row 0.
            ASSERT_NE(message_row, 0) << r.dump();
            const std::string shown = " " + r.state.messages.table.text(c.error) + " ";
            EXPECT_EQ(r.screen.text(message_row, 1, static_cast<int>(shown.size())), shown);
            if (c.ack) {
                EXPECT_LT(ack_row, message_row);
            }
        } else {
            EXPECT_EQ(message_row, 0) << r.dump();
        }
        EXPECT_FALSE(r.peer.raw.size() > 0) << "nothing is sent while parsing";
    }
}

TEST_F(ConsoleParser, AcknowledgementLineAndRecognisedRow) {
    s.messages.adapter_messages = true;
    ParameterSet p = parse("P 0 100");
    EXPECT_EQ(p.refusal, 0);
    EXPECT_EQ(p.command_index, cmd::kProgram);
    EXPECT_FALSE(s.messages.adapter_messages) << "PROGRAM shows no adapter message";
    EXPECT_EQ(s.commands.row(p.command_index).label(), "PROGRAM             :P ");
    EXPECT_EQ(rig.row(1), "*P 0 100");
    // The acknowledgement is "! " and the label's 20-character name field, 22 characters in all;
    // the ":P " that ends the label lies outside the compared width.
    EXPECT_EQ(rig.screen.text(2, 1, 22), "! PROGRAM             ");
    EXPECT_EQ(rig.screen.row(), 3);
    EXPECT_EQ(rig.screen.column(), 1);
    EXPECT_EQ(p.kind, LineKind::Command);
}

TEST_F(ConsoleParser, PaddedValuesAndAllowedLengths) {
    ParameterSet p = parse("P 1A");
    EXPECT_EQ(p.padded[1], "0001A");
    EXPECT_EQ(p.padded[2], "00000");
    EXPECT_EQ(p.padded[3], "00000");
    EXPECT_EQ(p.padded[4], "");
    // Slot 0 is the command word. A parameter the command takes is padded to five digits even when
    // omitted, whereas slot 4, which PROGRAM does not take, has length 0 and stays empty.
    EXPECT_EQ(p.allowed_lengths, (std::array<int, 5>{0, 5, 5, 5, 0}));

    ParameterSet rx = parse("RX NAME 0 400");
    EXPECT_EQ(rx.padded[1], "");  // an F slot has no padded value
    EXPECT_EQ(rx.padded[2], "00000");
    EXPECT_EQ(rx.padded[3], "00400");
    // Length 0 does not always mean an unused slot: the file name in slot 1 has it too, yet "NAME"
    // is accepted.
    EXPECT_EQ(rx.allowed_lengths, (std::array<int, 5>{0, 0, 5, 5, 0}));

    ParameterSet tx = parse("TX NAME 0 400 100");
    EXPECT_EQ(tx.padded[4], "00100");
    EXPECT_EQ(tx.allowed_lengths[4], 5);
}

// BLANK CHECK and MOVE BLOCK RAM show the adapter messages, the other commands do not; an
// unknown command leaves the rules of the command before it.
TEST_F(ConsoleParser, TheCommandSetsWhetherAdapterMessagesShow) {
    const std::vector<std::pair<const char*, bool>> cases = {{"B", true},
                                                             {"M 0 10 20", true},
                                                             {"PC", false},
                                                             {"P 0 100", false}};
    for (const auto& [line, shown] : cases) {
        // Starting from the opposite value makes each case fail unless the parse itself sets the
        // flag.
        s.messages.adapter_messages = !shown;
        parse(line);
        EXPECT_EQ(s.messages.adapter_messages, shown) << line;
    }
}

// An unknown command leaves the messages' rules of the command before it.
TEST_F(ConsoleParser, UnknownCommandKeepsTheMessageRules) {
    // Both starting values are tried, because a parser that forced the flag one way would pass
    // with just one of them.
    for (const bool adapter : {false, true}) {
        s.messages.adapter_messages = adapter;
        ParameterSet p = parse("XY 1");
        EXPECT_EQ(p.kind, LineKind::Refused);
        EXPECT_EQ(p.refusal, 5);
        EXPECT_EQ(p.command_index, -1);
        EXPECT_EQ(s.messages.adapter_messages, adapter);
    }
}

TEST_F(ConsoleParser, RefusedAfterRecognitionStillSetsTheCommandIndex) {
    const ParameterSet p = parse("P 12G");
    EXPECT_EQ(p.kind, LineKind::Refused);
    EXPECT_EQ(p.refusal, 3);
    EXPECT_FALSE(s.messages.adapter_messages) << "the rules of PROGRAM hold";
}

TEST_F(ConsoleParser, SyntaxQueries) {
    struct Case {
        const char* line;
        int index;
    };
    // A "?" as the first parameter is seen before the parameter checks: "B ?" is a query although
    // "B 5" is refused, and the words after the "?" do not matter.
    const std::vector<Case> cases = {
        {"P ?", 15}, {"P ?,1", 15}, {"H ?", 12}, {"TX ?", 26}, {"B ?", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::Rig r;
        r.state.memory.file_name = "KEEP";
        r.screen.write(std::string("*") + c.line);
        ParameterSet p = parseCommandLine(r.state, c.line);
        EXPECT_EQ(p.kind, LineKind::SyntaxQuery);
        EXPECT_EQ(p.command_index, c.index);
        EXPECT_EQ(p.refusal, 0);
        EXPECT_EQ(r.state.memory.file_name, "KEEP");
        // The line is ended and nothing else is written.
        EXPECT_EQ(r.screen.row(), 2);
        EXPECT_EQ(r.screen.column(), 1);
        EXPECT_EQ(r.row(2), "");
    }
}

TEST_F(ConsoleParser, FileDirectoryWord) {
    s.memory.file_name = "OLD";
    ParameterSet p = parse("FD *.HEX");
    // FD has a kind of its own and skips the acknowledgement, but its line is still ended, which
    // puts the cursor on row 2.
    EXPECT_EQ(p.kind, LineKind::Directory);
    EXPECT_EQ(p.file_name, "*.HEX");
    EXPECT_EQ(s.memory.file_name, "OLD") << "the parser stores nothing";
    EXPECT_EQ(p.refusal, 0);
    EXPECT_FALSE(showsAck());
    EXPECT_EQ(rig.screen.row(), 2);

    EXPECT_EQ(parse("FD").file_name, "");
}

TEST_F(ConsoleParser, NothingLeftAfterTidying) {
    ParameterSet p = parse(",,,");
    EXPECT_EQ(p.kind, LineKind::Empty);
    EXPECT_EQ(p.command_index, -1);
    EXPECT_EQ(p.refusal, 0);
    // The cursor stays on the prompt's row, unlike after a query or FD, where the line is ended.
    EXPECT_EQ(rig.screen.row(), 1);
}

}  // namespace
}  // namespace orbi
