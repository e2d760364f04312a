#pragma once
// The console's vocabulary: 28 fixed rows of 33 characters, read by column, and the 13
// syntax texts. A row's index is the command's identity everywhere else.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orbi {

namespace cmd {
// Indexes named by rules elsewhere in the program.
constexpr int kBlankCheck = 0, kChecksumDut = 1, kChecksumRam = 2, kClearRam = 3,
              kComplement = 4, kDeleteRam = 5, kDisplayRam = 6, kEditRam = 7,
              kEepromErase = 8, kEepromTest = 9, kFileDirectory = 10, kFill = 11, kHelp = 12,
              kIllegalBitCheck = 13, kMoveBlockRam = 14, kProgram = 15,
              kProgrammerConfig = 16, kQuit = 17, kReadDut = 18, kReceive = 19,
              kSelectDevice = 20, kSelectSockets = 21, kSetup = 22, kShuffleRam = 23,
              kSize = 24, kSplitRam = 25, kTransmit = 26, kVerify = 27;
constexpr int kLastIndex = 27;
constexpr int kHelpPageSplit = 6;   // the help screen's second page shows the last 6 rows
constexpr int kRowCount = 28;
}  // namespace cmd

struct CommandRow {
    std::string text;         // exactly 33 characters
    std::string sent_slots;   // 4 characters: a slot's type letter when the parameter step
                              // sends its value, a blank when not

    std::string_view name() const { return std::string_view(text).substr(0, 20); }
    // The name without the blanks that pad it: "PROGRAM".
    std::string_view trimmedName() const {
        const std::string_view n = name();
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    std::string_view label() const { return std::string_view(text).substr(0, 23); }
    // The mnemonic without its trailing blank ("B", "CD").
    std::string_view mnemonic() const;
    char selectorChar() const { return text[23]; }
    char programmerLetter() const { return text[24]; }   // ' ' when none
    // Type letter of parameter slot 1-4; ' ' for a slot without a parameter.
    char parameterType(int slot) const { return text[25 + slot]; }
    int parameterCount() const { return text[30] - '0'; }
    bool waitMark() const { return text[31] == 'w'; }
    bool socketsMark() const { return text[32] == 't'; }
    // An operation on the sockets' devices: both the sockets and the wait marks.
    bool deviceOperation() const { return socketsMark() && waitMark(); }
    // True when the parameter step sends the value of slot 1-4 with its suffix.
    bool sendsSlot(int slot) const { return sent_slots[static_cast<std::size_t>(slot - 1)] != ' '; }
};

struct CommandTable {
    std::array<CommandRow, cmd::kRowCount> rows;
    std::array<int, cmd::kRowCount> syntax_selectors;   // decoded once
    std::array<std::string, 13> syntax;                 // SyntaxTable

    const CommandRow& row(int index) const { return rows.at(index); }
    // The first row whose mnemonic equals `word` exactly.
    std::optional<int> lookup(std::string_view word) const;
};

CommandTable buildCommandTable();

// Selector character of a row to its SyntaxTable index: "." 11, "," 12, digit, blank 0.
int decodeSyntaxSelector(char c);

// The parameter type letters: label shown before the value, and suffix sent after it.
struct ParameterType {
    char letter;
    const char* label;
    char suffix;   // '\0' for F and I, which the parameter step never sends
};
const ParameterType* parameterTypeOf(char letter);

}  // namespace orbi
