#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/command_table.h"

namespace orbi {
namespace {

// Worked rows of the command table, letter for letter, with what each column means: a
// one-letter and a two-letter mnemonic, a row without a programmer letter, HELP's blank
// selector, MOVE BLOCK RAM's backslash, a sockets mark alone, a blank spare mark before a
// letter, a name of the full 20 characters and the four parameters of TRANSMIT.
struct WorkedRow {
    int index;
    const char* text;
    const char* name;
    const char* mnemonic;
    int selector;
    char letter;
    char spare;
    const char* types;  // slots 1-4, blank for no parameter
    int count;
    bool wait;
    bool sockets;
};

const std::vector<WorkedRow> kWorkedRows = {
    {0, "BLANK CHECK         :B 2 .    0wt", "BLANK CHECK", "B", 2, ' ', '.', "    ", 0, true,
     true},
    {1, "CHECKSUM DUT        :CD.s.DL  2wt", "CHECKSUM DUT", "CD", 11, 's', '.', "DL  ", 2, true,
     true},
    {6, "DISPLAY RAM         :D 5l R   1  ", "DISPLAY RAM", "D", 5, 'l', ' ', "R   ", 1, false,
     false},
    {10, "FILE DIRECTORY      :FD,      0  ", "FILE DIRECTORY", "FD", 12, ' ', ' ', "    ", 0,
     false, false},
    {12, "HELP                :H        0  ", "HELP", "H", 0, ' ', ' ', "    ", 0, false, false},
    {14, "MOVE BLOCK RAM      :M 7\\.SLT 3w ", "MOVE BLOCK RAM", "M", 7, '\\', '.', "SLT ", 3, true,
     false},
    {21, "SELECT SOCKETS      :SS2      0 t", "SELECT SOCKETS", "SS", 2, ' ', ' ', "    ", 0, false,
     true},
    {23, "SHUFFLE RAM         :SH1> RL  2w ", "SHUFFLE RAM", "SH", 1, '>', ' ', "RL  ", 2, true,
     false},
    {24, "SIZE(DEFAULT LENGTH):S 6  L   1  ", "SIZE(DEFAULT LENGTH)", "S", 6, ' ', ' ', "L   ", 1,
     false, false},
    {26, "TRANSMIT            :TX9  FRLI4w ", "TRANSMIT", "TX", 9, ' ', ' ', "FRLI", 4, true,
     false},
    {27, "VERIFY              :V 3V.RLD 3wt", "VERIFY", "V", 3, 'V', '.', "RLD ", 3, true, true},
};

std::string padded(const std::string& s, std::size_t n) {
    return s + std::string(n - s.size(), ' ');
}

TEST(ConsoleCommandTable, WorkedRowsReadByColumn) {
    const CommandTable t = buildCommandTable();
    for (const WorkedRow& c : kWorkedRows) {
        SCOPED_TRACE(c.name);
        const CommandRow& row = t.row(c.index);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.name(), padded(c.name, 20));
        EXPECT_EQ(row.label(), padded(c.name, 20) + ":" + padded(c.mnemonic, 2));
        EXPECT_EQ(row.mnemonic(), c.mnemonic);
        EXPECT_EQ(row.programmerLetter(), c.letter);
        EXPECT_EQ(row.text[25], c.spare);
        for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(row.parameterType(slot), c.types[slot - 1]);
        EXPECT_EQ(row.parameterCount(), c.count);
        EXPECT_EQ(row.waitMark(), c.wait);
        EXPECT_EQ(row.socketsMark(), c.sockets);
        EXPECT_EQ(t.syntax_selectors[static_cast<std::size_t>(c.index)], c.selector);
    }
}

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }

// What every row must be: 33 characters in the columns' forms, a mnemonic of its own that
// the lookup finds at the row, a known selector decoded once, parameter slots filled from
// the left with known type letters, as many as its count says.
TEST(ConsoleCommandTable, EveryRowKeepsTheColumnRules) {
    const CommandTable t = buildCommandTable();
    ASSERT_EQ(t.rows.size(), 28u);
    for (int i = 0; i < cmd::kRowCount; ++i) {
        SCOPED_TRACE(i);
        const CommandRow& row = t.row(i);
        ASSERT_EQ(row.text.size(), 33u);
        EXPECT_TRUE(isCapital(row.text[0]));
        EXPECT_EQ(row.text[20], ':');
        const std::string mnemonic(row.mnemonic());
        ASSERT_FALSE(mnemonic.empty());
        for (char c : mnemonic) EXPECT_TRUE(isCapital(c)) << mnemonic;
        EXPECT_EQ(row.label(), std::string(row.name()) + ":" + padded(mnemonic, 2));
        EXPECT_EQ(t.lookup(mnemonic), i) << mnemonic;
        const char selector = row.selectorChar();
        EXPECT_TRUE(selector == '.' || selector == ',' || selector == ' ' ||
                    (selector >= '0' && selector <= '9'))
            << selector;
        EXPECT_EQ(t.syntax_selectors[static_cast<std::size_t>(i)], decodeSyntaxSelector(selector));
        EXPECT_TRUE(row.text[25] == '.' || row.text[25] == ' ');
        int filled = 0;
        for (int slot = 1; slot <= 4; ++slot) {
            const char type = row.parameterType(slot);
            if (type == ' ') continue;
            EXPECT_EQ(filled, slot - 1) << "slot " << slot << " after a blank slot";
            EXPECT_NE(parameterTypeOf(type), nullptr) << type;
            ++filled;
        }
        EXPECT_EQ(row.parameterCount(), filled);
        EXPECT_TRUE(row.text[31] == 'w' || row.text[31] == ' ');
        EXPECT_TRUE(row.text[32] == 't' || row.text[32] == ' ');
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
    EXPECT_EQ(cmd::kLastIndex - cmd::kHelpPageSplit, 21);
}

TEST(ConsoleCommandTable, DecodeSyntaxSelector) {
    struct Case {
        char c;
        int selector;
    };
    const std::vector<Case> cases = {
        {'.', 11}, {',', 12}, {' ', 0}, {'0', 0}, {'1', 1}, {'5', 5}, {'9', 9},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeSyntaxSelector(c.c), c.selector) << c.c;
}

TEST(ConsoleCommandTable, SyntaxTexts) {
    const CommandTable t = buildCommandTable();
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
    struct Case {
        const char* word;
        std::optional<int> index;
    };
    const std::vector<Case> cases = {
        {"B", 0},
        {"CD", 1},
        {"P", 15},
        {"PC", 16},
        {"S", 24},
        {"SS", 21},
        {"TX", 26},
        {"V", 27},
        {"M", 14},
        {"FD", 10},
        {"H", 12},
        {"BX", std::nullopt},  // a two-letter word never matches a one-letter row
        {"B ", std::nullopt},  // the row's padding blank is not part of the mnemonic
        {"", std::nullopt},    // a line that starts with a blank
        {"b", std::nullopt},   // only capitals; the field editor upper-cases what is typed
        {"cd", std::nullopt},
        {"CDX", std::nullopt},
        {"X", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(t.lookup(c.word), c.index) << '"' << c.word << '"';
}

TEST(ConsoleCommandTable, ParameterTypes) {
    struct Case {
        char letter;
        const char* label;
        char suffix;
    };
    const std::vector<Case> cases = {
        {'R', "** RAM    INITIAL ADDRESS - ", '<'},  {'S', "** SOURCE INITIAL ADDRESS - ", '<'},
        {'L', "** LENGTH                 - ", ';'},  {'D', "** DEVICE INITIAL ADDRESS - ", ':'},
        {'U', "** UPPER  LIMIT           - ", ':'},  {'T', "** DESTINATION            - ", ':'},
        {'F', "** FILE   NAME            - ", '\0'}, {'I', "** START  ADDRESS         - ", '\0'},
    };
    for (const Case& c : cases) {
        const ParameterType* p = parameterTypeOf(c.letter);
        ASSERT_NE(p, nullptr) << c.letter;
        EXPECT_EQ(p->letter, c.letter);
        EXPECT_STREQ(p->label, c.label);
        EXPECT_EQ(p->suffix, c.suffix) << c.letter;
    }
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
            bool sent = type && type->suffix != '\0';
            if (index == cmd::kTransmit) sent = false;
            if (index == cmd::kReceive && row.parameterType(slot) == 'L') sent = false;
            EXPECT_EQ(row.sendsSlot(slot), sent) << row.name() << ", slot " << slot;
        }
    }
}

// What sets each row apart beyond its 33 characters, trait by trait: the rows that have it,
// by mnemonic, as the rules of the command loop, the parameter step, the result steps and
// the syntax line name them. Every other row must be without it, and no row may carry a bit
// this list does not name.
struct TraitRows {
    const char* what;
    unsigned trait;
    std::vector<std::string> mnemonics;
};

const std::vector<TraitRows> kTraitRows = {
    // SIZE(DEFAULT LENGTH) stores its length and shows or sends nothing.
    {"stores only", trait::kStoresOnly, {"S"}},
    // FILE DIRECTORY takes word 1 as its pattern and skips the parameter step.
    {"directory pattern", trait::kDirectoryPattern, {"FD"}},
    // DISPLAY RAM sends its list command itself and shows the listing as it arrives.
    {"letter by handler", trait::kLetterByHandler, {"D"}},
    // DISPLAY RAM and the file transfers may be left with Escape in any wait on the
    // programmer (TRANSMIT sends no value line before its handler).
    {"Escape leaves waits", trait::kEscapeLeavesWaits, {"D", "RX", "TX"}},
    // RECEIVE makes its file, TRANSMIT reads and sends its own; both move a file.
    {"makes file", trait::kMakesFile, {"RX"}},
    {"transfers file", trait::kTransfersFile, {"RX", "TX"}},
    {"reads file", trait::kReadsFile, {"TX"}},
    // SELECT SOCKETS chooses the sockets of the operations that follow.
    {"selects sockets", trait::kSelectsSockets, {"SS"}},
    // The result steps; BLANK CHECK, which sends its own lines, shows its socket result in
    // its own handler, and DELETE RAM, MOVE BLOCK RAM and SHUFFLE RAM have none.
    {"to block end", trait::kToBlockEnd, {"CR", "CL", "CM"}},
    {"RAM checksum", trait::kRamChecksum, {"CR"}},
    {"device checksums", trait::kDeviceChecksums, {"CD", "P", "R", "V"}},
    {"socket result", trait::kSocketResult, {"ER", "ET", "I", "P", "V"}},
    {"past device block", trait::kPastDeviceBlock, {"I", "P", "R", "V"}},
    // No "*** DONE ***" and no status after HELP, PROGRAMMER CONFIG. and DISPLAY RAM, nor
    // after a FILL whose dialogue stopped before its second byte.
    {"no end report", trait::kNoEndReport, {"H", "PC", "D"}},
    {"no end report before the second byte", trait::kNoEndReportBeforeSecondByte, {"F"}},
    // HELP's syntax line is never printed.
    {"no syntax line", trait::kNoSyntaxLine, {"H"}},
    // The adapter messages are shown during BLANK CHECK and MOVE BLOCK RAM alone.
    {"adapter messages", trait::kAdapterMessages, {"B", "M"}},
};

TEST(ConsoleCommandTable, EveryRowHasTheTraitsItsRulesName) {
    const CommandTable t = buildCommandTable();
    unsigned named = 0;
    for (const TraitRows& c : kTraitRows) {
        EXPECT_EQ(named & c.trait, 0u) << c.what << " shares a bit with another trait";
        named |= c.trait;
        for (const std::string& mnemonic : c.mnemonics)
            EXPECT_TRUE(t.lookup(mnemonic).has_value()) << c.what << ": " << mnemonic;
    }
    for (int i = 0; i < cmd::kRowCount; ++i) {
        const CommandRow& row = t.row(i);
        SCOPED_TRACE(std::string(row.name()));
        for (const TraitRows& c : kTraitRows) {
            const bool listed = std::find(c.mnemonics.begin(), c.mnemonics.end(),
                                          std::string(row.mnemonic())) != c.mnemonics.end();
            EXPECT_EQ(row.has(c.trait), listed) << c.what;
        }
        EXPECT_EQ(row.traits & ~named, 0u) << "a trait no rule names";
    }
}

}  // namespace
}  // namespace orbi
