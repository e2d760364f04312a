#pragma once
// The console's vocabulary: 28 fixed rows of 33 characters, read by column, and the 13
// syntax texts. A row's index is the command's identity everywhere else.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orbi {

namespace cmd {
// The rows' indexes by name, for the places that must name one row; a rule about certain
// rows reads their traits (below) instead.
constexpr int kBlankCheck = 0, kChecksumDut = 1, kChecksumRam = 2, kClearRam = 3, kComplement = 4,
              kDeleteRam = 5, kDisplayRam = 6, kEditRam = 7, kEepromErase = 8, kEepromTest = 9,
              kFileDirectory = 10, kFill = 11, kHelp = 12, kIllegalBitCheck = 13,
              kMoveBlockRam = 14, kProgram = 15, kProgrammerConfig = 16, kQuit = 17, kReadDut = 18,
              kReceive = 19, kSelectDevice = 20, kSelectSockets = 21, kSetup = 22, kShuffleRam = 23,
              kSize = 24, kSplitRam = 25, kTransmit = 26, kVerify = 27;
constexpr int kLastIndex = 27;
constexpr int kHelpPageSplit = 6;  // the help screen's second page shows the last 6 rows
constexpr int kRowCount = 28;
}  // namespace cmd

// What the program does for a row beyond what its 33 characters say, one bit each; the table
// names at each row the ones it has.
namespace trait {
// Its parameters, its file and its sockets.
// Its typed values are stored; nothing is shown or sent.
constexpr unsigned kStoresOnly = 1u << 0;
// Word 1 is a file pattern taken as typed: no parameter checks, no parameter step.
constexpr unsigned kDirectoryPattern = 1u << 1;
// Its handler sends the letter, to show the reply in pieces as they arrive.
constexpr unsigned kLetterByHandler = 1u << 2;
// Escape leaves every wait on the programmer, the waits for its value lines too (the parameter
// step's part; the handler holds the rest).
constexpr unsigned kEscapeLeavesWaits = 1u << 3;
// It makes the file it names: the target is checked before anything is sent.
constexpr unsigned kMakesFile = 1u << 4;
// It moves a file: what it has moved is kept from its parameter step on, however it ends.
constexpr unsigned kTransfersFile = 1u << 5;
// It reads the file it names and sends it.
constexpr unsigned kReadsFile = 1u << 6;
// It chooses the sockets the device operations after it work on.
constexpr unsigned kSelectsSockets = 1u << 7;

// The result step of an operation the programmer did when its letter went, in this order.
// The remembered RAM address moves to the end of the block.
constexpr unsigned kToBlockEnd = 1u << 8;
// The RAM's checksum is shown.
constexpr unsigned kRamChecksum = 1u << 9;
// The checksum of each succeeded socket's device is shown.
constexpr unsigned kDeviceChecksums = 1u << 10;
// The sockets that succeeded are shown.
constexpr unsigned kSocketResult = 1u << 11;
// The remembered RAM address moves past the device block.
constexpr unsigned kPastDeviceBlock = 1u << 12;

// How it ends and how it is shown.
// It ends with neither "*** DONE ***" nor the programmer's status.
constexpr unsigned kNoEndReport = 1u << 13;
// Likewise, when its dialogue stopped before the second byte.
constexpr unsigned kNoEndReportBeforeSecondByte = 1u << 14;
// Its syntax line is never shown.
constexpr unsigned kNoSyntaxLine = 1u << 15;
// The adapter messages (14, 39, 41) are shown while it runs; during any other command they are
// not (before the first command they are).
constexpr unsigned kAdapterMessages = 1u << 16;
}  // namespace trait

struct CommandRow {
    std::string text;        // exactly 33 characters
    std::string sent_slots;  // 4 characters: a slot's type letter when the parameter step
                             // sends its value, a blank when not
    unsigned traits = 0;     // the trait:: bits of the row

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
    char programmerLetter() const { return text[24]; }  // ' ' when none
    // Type letter of parameter slot 1-4; ' ' for a slot without a parameter.
    char parameterType(int slot) const { return text[25 + slot]; }
    int parameterCount() const { return text[30] - '0'; }
    bool waitMark() const { return text[31] == 'w'; }
    bool socketsMark() const { return text[32] == 't'; }
    // An operation on the sockets' devices: both the sockets and the wait marks.
    bool deviceOperation() const { return socketsMark() && waitMark(); }
    // True when the parameter step sends the value of slot 1-4 with its suffix.
    bool sendsSlot(int slot) const { return sent_slots[static_cast<std::size_t>(slot - 1)] != ' '; }
    bool has(unsigned trait) const { return (traits & trait) != 0; }
};

struct CommandTable {
    std::array<CommandRow, cmd::kRowCount> rows;
    std::array<int, cmd::kRowCount> syntax_selectors;  // decoded once
    std::array<std::string, 13> syntax;                // SyntaxTable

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
    char suffix;  // '\0' for F and I, which the parameter step never sends
};
const ParameterType* parameterTypeOf(char letter);

}  // namespace orbi
