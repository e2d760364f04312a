#pragma once
// The program's numbered messages (1 to 65) and the one operation that shows them.

#include <array>
#include <string>

namespace orbi {

class TextScreen;

// The numbers of the messages the program shows by name (the numbers of MessageTable).
namespace msg {
inline constexpr int kTooManyParameters = 1;
inline constexpr int kParameterTooLong = 2;
inline constexpr int kParameterNotHex = 3;
inline constexpr int kSyntaxError = 4;
inline constexpr int kNoSuchCommand = 5;
inline constexpr int kDeviceFileError = 6;
inline constexpr int kDeviceFileNotFound = 7;
inline constexpr int kRamLimitsOverflow = 8;
inline constexpr int kFileNotFound = 9;
inline constexpr int kBadFileName = 11;
inline constexpr int kNoFileName = 12;
inline constexpr int kDiskNotReady = 13;
inline constexpr int kAdapterNotInstalled = 14;  // "DA or FAM are not correctly installed"
inline constexpr int kDiskFull = 15;
inline constexpr int kDiskWriteProtect = 16;
inline constexpr int kDeviceError = 34;
inline constexpr int kParametersError = 38;
inline constexpr int kFamNotInserted = 39;
inline constexpr int kDaNotInserted = 41;
inline constexpr int kOverflow = 50;
inline constexpr int kOutOfMemory = 51;
inline constexpr int kDivisionByZero = 52;
inline constexpr int kInternalError = 55;
inline constexpr int kBufferOverflow = 57;
inline constexpr int kDiskMediaError = 60;
// The message of bit 0 of the programmer's status word; bit k has message kFirstStatus + k.
inline constexpr int kFirstStatus = 11;
}  // namespace msg

struct MessageTable {
    std::array<std::string, 66> texts;  // index 0 unused; numbers without a text are empty
    const std::string& text(int n) const;
};
MessageTable buildMessageTable();

struct Messages {
    MessageTable table = buildMessageTable();
    int error_number = 0;
    // The message the programmer's status word brought last in this command (the status query
    // sets it), so that a result can tell it from the console's own; 0: none.
    int status_message = 0;
    int last_message_shown = 0;
    bool quiet_messages = false;
    int command_index = 0;  // the command being run; 0 before the first one
    // The "ERROR" line a failure without a message showed in this command and the failure's
    // own words ("ERROR 20 6: a chunk without ..."), for its record; empty: none.
    std::string error_line;
};

// Shows message `error_number` on a line of its own in reverse video, subject to the
// suppression rules (adapter messages only during BLANK CHECK and MOVE BLOCK RAM,
// quiet_messages).
void reportError(Messages& m, TextScreen& screen);

// Sets error_number and shows it.
inline void reportError(Messages& m, TextScreen& screen, int number) {
    m.error_number = number;
    reportError(m, screen);
}

}  // namespace orbi
