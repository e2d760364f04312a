/*
 * Checks the console's command table against a second copy of it, written out by hand in kRows.
 * Each test builds a fresh table with buildCommandTable, so no state passes from one test to the
 * next. The first test joins a row's separate fields into its fixed-width text and then reads that
 * text back through the row's accessors. Later tests follow the links out of a row: its selector
 * to a syntax text, its mnemonic to an index, and its type letters to the labels and suffixes that
 * decide which slots are sent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/command_table.h"

namespace orbi {
namespace {

// The command table column by column: mnemonic, syntax selector, programmer letter and
// parameter types of each row; the 33-character row texts are checked against the texts
// assembled from these fields.
struct RowCase {
    // Serves both as the row number and as the position in syntax_selectors, so the two have to
    // stay in step.
    int index;
    const char* name;
    const char* mnemonic;
    // The one character stored in the row text; selector is the number it decodes to, for example
    // '.' for 11.
    char selector_char;
    // Also the position of the row's line in the syntax texts: CHECKSUM DUT has 11, and entry 11
    // reads "dvc init , length".
    int selector;
    char letter;
    char spare;
    const char* types;   // slots 1-4, blank for no parameter
    // Equals the number of non-blank letters in types, which fill the slots from the left: "RLD "
    // gives 3.
    int count;
    // Written as 'w' or a blank in the row text; sockets is 't' or a blank. The two are
    // independent: SELECT SOCKETS has only the second.
    bool wait;
    bool sockets;
};

// Listed in index order, which is also alphabetical by name. Row 15 assembles to PROGRAM padded to
// 20 characters, then ":", "P ", "3", "P", ".", "RLD ", "3", "w" and "t": 20+1+2+1+1+1+4+1+1+1 =
// 33. Letter case matters: CHECKSUM DUT has 's' and CHECKSUM RAM 'S'.
const std::vector<RowCase> kRows = {
    {0, "BLANK CHECK", "B", '2', 2, ' ', '.', "    ", 0, true, true},
    {1, "CHECKSUM DUT", "CD", '.', 11, 's', '.', "DL  ", 2, true, true},
    {2, "CHECKSUM RAM", "CR", '1', 1, 'S', '.', "RL  ", 2, true, false},
    {3, "CLEAR RAM", "CL", '1', 1, '^', '.', "RL  ", 2, true, false},
    {4, "COMPLEMENT", "CM", '1', 1, 'c', '.', "RL  ", 2, true, false},
    {5, "DELETE RAM", "DL", '4', 4, 'd', '.', "RLU ", 3, true, false},
    {6, "DISPLAY RAM", "D", '5', 5, 'l', ' ', "R   ", 1, false, false},
    {7, "EDIT RAM", "E", '5', 5, ' ', ' ', "R   ", 1, false, false},
    {8, "EEPROM ERASE", "ER", '2', 2, 'x', '.', "    ", 0, true, true},
    {9, "EEPROM TEST", "ET", '2', 2, 'y', '.', "    ", 0, true, true},
    {10, "FILE DIRECTORY", "FD", ',', 12, ' ', ' ', "    ", 0, false, false},
    {11, "FILL", "F", '1', 1, ' ', ' ', "RL  ", 2, false, false},
    {12, "HELP", "H", ' ', 0, ' ', ' ', "    ", 0, false, false},
    {13, "ILLEGAL BIT CHECK", "I", '3', 3, 'T', '.', "RLD ", 3, true, true},
    {14, "MOVE BLOCK RAM", "M", '7', 7, '\\', '.', "SLT ", 3, true, false},
    {15, "PROGRAM", "P", '3', 3, 'P', '.', "RLD ", 3, true, true},
    {16, "PROGRAMMER CONFIG.", "PC", '2', 2, ' ', ' ', "    ", 0, false, false},
    {17, "QUIT", "Q", '2', 2, ' ', ' ', "    ", 0, false, false},
    {18, "READ DUT", "R", '3', 3, 'L', '.', "RLD ", 3, true, true},
    {19, "RECEIVE", "RX", '8', 8, ' ', ' ', "FRL ", 3, true, false},
    {20, "SELECT DEVICE", "SD", '2', 2, ' ', ' ', "    ", 0, false, false},
    {21, "SELECT SOCKETS", "SS", '2', 2, ' ', ' ', "    ", 0, false, true},
    {22, "SETUP", "SU", '2', 2, ' ', ' ', "    ", 0, false, false},
    {23, "SHUFFLE RAM", "SH", '1', 1, '>', ' ', "RL  ", 2, true, false},
    {24, "SIZE(DEFAULT LENGTH)", "S", '6', 6, ' ', ' ', "L   ", 1, false, false},
    {25, "SPLIT RAM", "SP", '1', 1, '?', '.', "RL  ", 2, true, false},
    {26, "TRANSMIT", "TX", '9', 9, ' ', ' ', "FRLI", 4, true, false},
    {27, "VERIFY", "V", '3', 3, 'V', '.', "RLD ", 3, true, true},
};

// Needs s to be no longer than n: the subtraction is unsigned and would wrap to a huge count.
// SIZE(DEFAULT LENGTH) fills the 20 characters exactly and gets no blanks.
std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

TEST(ConsoleCommandTable, RowsMatchTheirColumns) {
    const CommandTable t = buildCommandTable();
    // Stops the test when a row was added to or removed from only one side; the loop alone would
    // not notice an extra row in the table.
    ASSERT_EQ(kRows.size(), static_cast<std::size_t>(cmd::kRowCount));
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(c.name);
        const CommandRow& row = t.row(c.index);
        // Relies on the count being a single digit; two digits would push the marks after it one
        // column to the right.
        std::string expected = padded(c.name, 20) + ":" + padded(c.mnemonic, 2) + c.selector_char +
                               c.letter + c.spare + c.types + std::to_string(c.count) +
                               (c.wait ? 'w' : ' ') + (c.sockets ? 't' : ' ');
        // Tests the expected text itself, so a slip in kRows shows up as such before the table is
        // blamed for it.
        ASSERT_EQ(expected.size(), 33u);
        EXPECT_EQ(row.text, expected);
        EXPECT_EQ(row.text.size(), 33u);
        EXPECT_EQ(row.name(), padded(c.name, 20));
        EXPECT_EQ(row.label(), padded(c.name, 20) + ":" + padded(c.mnemonic, 2));
        // The mnemonic comes back without its padding blank, while label() above keeps it: "P"
        // against "P ".
        EXPECT_EQ(row.mnemonic(), c.mnemonic);
        EXPECT_EQ(row.programmerLetter(), c.letter);
        EXPECT_EQ(row.spareMark(), c.spare);
        // Slots count from 1 and the string from 0, hence the shift by one.
        for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(row.parameterType(slot), c.types[slot - 1]);
        EXPECT_EQ(row.parameterCount(), c.count);
        EXPECT_EQ(row.waitMark(), c.wait);
        EXPECT_EQ(row.socketsMark(), c.sockets);
        EXPECT_EQ(t.syntax_selectors[static_cast<std::size_t>(c.index)], c.selector);
    }
}

TEST(ConsoleCommandTable, NamedIndexesPointAtTheirRows) {
    const CommandTable t = buildCommandTable();
    EXPECT_EQ(t.row(cmd::kBlankCheck).mnemonic(), "B");
    EXPECT_EQ(t.row(cmd::kFileDirectory).mnemonic(), "FD");
    EXPECT_EQ(t.row(cmd::kHelp).mnemonic(), "H");
    EXPECT_EQ(t.row(cmd::kMoveBlockRam).mnemonic(), "M");
    EXPECT_EQ(t.row(cmd::kSize).mnemonic(), "S");
    EXPECT_EQ(t.row(cmd::kLastIndex).mnemonic(), "V");
    // V is found only in row 27, so this difference fixes kHelpPageSplit at 6.
    EXPECT_EQ(cmd::kLastIndex - cmd::kHelpPageSplit, 21);
}

TEST(ConsoleCommandTable, DecodeSyntaxSelector) {
    struct Case { char c; int selector; };
    // A single column has to hold selectors above 9, so '.' and ',' stand for 11 and 12. A blank
    // and '0' both give 0.
    const std::vector<Case> cases = {
        {'.', 11}, {',', 12}, {' ', 0}, {'0', 0}, {'1', 1}, {'5', 5}, {'9', 9},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeSyntaxSelector(c.c), c.selector) << c.c;
}

TEST(ConsoleCommandTable, SyntaxTexts) {
    const CommandTable t = buildCommandTable();
    // The order matters, since a selector is the position in this list. No row has selector 10,
    // but its blank entry keeps 11 and 12 in their places.
    const std::vector<std::string> expected = {
        "dvc init , length  , ram init  <CR>",
        "ram init , length    <CR>",
        "   <CR>",
        "ram init , length  , dvc init  <CR>",
        "ram init , length  , up limit  <CR>",
        "ram init   <CR>",
        "length     <CR>",
        "source   , length  , destin    <CR>",
        "file name, ram init, length    <CR>",
        "file name, ram init, length,  init adr <CR>",
        std::string(30, ' '),
        "dvc init , length    <CR>",
        "file name, <CR>",
    };
    ASSERT_EQ(t.syntax.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(t.syntax[i], expected[i]) << i;
}

TEST(ConsoleCommandTable, LookupByExactMnemonic) {
    const CommandTable t = buildCommandTable();
    struct Case { const char* word; std::optional<int> index; };
    const std::vector<Case> cases = {
        {"B", 0},  {"CD", 1}, {"P", 15}, {"PC", 16}, {"S", 24},  {"SS", 21}, {"TX", 26},
        {"V", 27}, {"M", 14}, {"FD", 10}, {"H", 12},
        {"BX", std::nullopt},   // a two-letter word never matches a one-letter row
        {"B ", std::nullopt},   // the row's padding blank is not part of the mnemonic
        {"", std::nullopt},     // a line that starts with a blank
        {"b", std::nullopt},    // only capitals; the field editor upper-cases what is typed
        {"cd", std::nullopt},
        {"CDX", std::nullopt},
        {"X", std::nullopt},
    };
    // The quotes in the failure text make a trailing blank or an empty word visible.
    for (const Case& c : cases) EXPECT_EQ(t.lookup(c.word), c.index) << '"' << c.word << '"';
}

TEST(ConsoleCommandTable, ParameterTypes) {
    struct Case { char letter; const char* label; char suffix; };
    // The labels are padded to one width so that the values shown after them line up. The suffix
    // ends the value on the line to the programmer, as in "00100;" for a length; '\0' marks a type
    // that is not sent in that way.
    const std::vector<Case> cases = {
        {'R', "** RAM    INITIAL ADDRESS - ", '<'},
        {'S', "** SOURCE INITIAL ADDRESS - ", '<'},
        {'L', "** LENGTH                 - ", ';'},
        {'D', "** DEVICE INITIAL ADDRESS - ", ':'},
        {'U', "** UPPER  LIMIT           - ", ':'},
        {'T', "** DESTINATION            - ", ':'},
        {'F', "** FILE   NAME            - ", '\0'},
        {'I', "** START  ADDRESS         - ", '\0'},
    };
    for (const Case& c : cases) {
        const ParameterType* p = parameterTypeOf(c.letter);
        // Has to be an ASSERT, because the checks below dereference the pointer.
        ASSERT_NE(p, nullptr) << c.letter;
        EXPECT_EQ(p->letter, c.letter);
        EXPECT_STREQ(p->label, c.label);
        EXPECT_EQ(p->suffix, c.suffix) << c.letter;
    }
    // A blank is what an unused slot holds, so callers can pass any slot's letter and test the
    // result for null.
    EXPECT_EQ(parameterTypeOf(' '), nullptr);
    EXPECT_EQ(parameterTypeOf('X'), nullptr);
}

// The parameter step sends every slot whose type has a suffix, except where a command sends
// its values itself: TRANSMIT all of them, RECEIVE its length (chunk by chunk).
TEST(ConsoleCommandTable, SentSlotsAreTheSlotsWithASuffixSaveTransmitAndReceiveLength) {
    const CommandTable t = buildCommandTable();
    for (int index = 0; index < cmd::kRowCount; ++index) {
        const CommandRow& row = t.row(index);
        for (int slot = 1; slot <= 4; ++slot) {
            const ParameterType* type = parameterTypeOf(row.parameterType(slot));
            // The null test comes first because unused slots have no type to read a suffix from.
            bool sent = type && type->suffix != '\0';
            // The types "FRLI" alone would mark slots 2 and 3 as sent.
            if (index == cmd::kTransmit) sent = false;
            // Leaves RECEIVE with slot 2, its RAM address, as the only one sent: the file name in
            // slot 1 has no suffix.
            if (index == cmd::kReceive && row.parameterType(slot) == 'L') sent = false;
            EXPECT_EQ(row.sendsSlot(slot), sent) << row.name() << ", slot " << slot;
        }
    }
}

}  // namespace
}  // namespace orbi
