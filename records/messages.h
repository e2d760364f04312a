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

// A message a step reported (shown, or held back by the rules of reportError): its number,
// and whether the programmer's status word brought it (a failure reply, a status query) or it
// is the console's own. Number 0: none. Steps return it; the command's outcome takes it.
struct ShownMessage {
    int number = 0;
    bool from_status = false;
    explicit operator bool() const { return number != 0; }
};

// Of a step and the one after it, the message that stands: the later one's when it reported
// one, else the earlier one's.
inline ShownMessage later(ShownMessage before, ShownMessage after) {
    return after ? after : before;
}

// What a step came to: whether it did what it set out to, and the message it reported on the
// way, if any (a step may report one and still be done: the command then fails with it).
struct StepEnd {
    bool done = false;
    ShownMessage shown;
};

struct Messages {
    MessageTable table = buildMessageTable();
    int last_message_shown = 0;
    // The last message shown came from the programmer's status word (reportStatus), not the
    // console's own: a record that falls back on it gives it no number.
    bool last_shown_is_status = false;
    bool quiet_messages = false;
    // The adapter messages are shown: before the first command, and while a command whose
    // row has trait::kAdapterMessages runs (BLANK CHECK, MOVE BLOCK RAM).
    bool adapter_messages = true;
    // The "ERROR" line a failure without a message showed in this command and the failure's
    // own words ("ERROR 20 6: a chunk without ..."), for its record; empty: none.
    std::string error_line;
};

// Shows message `number` on a line of its own in reverse video, subject to the
// suppression rules (adapter messages only during BLANK CHECK and MOVE BLOCK RAM,
// quiet_messages). Returns it as the console's own message, shown or held back: the step
// that reported it hands it on.
ShownMessage reportError(Messages& m, TextScreen& screen, int number);

// The same for a message the programmer's status word brought.
ShownMessage reportStatus(Messages& m, TextScreen& screen, int number);

}  // namespace orbi
