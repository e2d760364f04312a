#pragma once
// The serial transfer formats and the file OBFORMAT.TXT that keeps the format in force from
// one run to the next.

#include "records/serial_formats.h"

namespace orbi {

class FileSystem;
class Keyboard;
class TextScreen;
struct SerialSettings;
struct SetupState;

constexpr const char* kSerialFormatFile = "OBFORMAT.TXT";

// What reading and asking for the format works with; the format in force goes to the serial
// settings and to setup item 1.
struct FormatFileContext {
    FileSystem& files;
    TextScreen& screen;
    Keyboard& keyboard;
    SerialSettings& serial;
    SetupState& setup;
    bool may_ask = true;  // false in an unattended run: the question ends it (FormatNotChosen)
};

// What stood in the way of a format from the file: no file at all, or a file that is there
// but empty, without a number from 1 to 3, or with a first line past any the file means.
enum class FormatFileFault { Missing, Damaged };

// A format file missing or damaged in a run nobody answers: the warning is shown, the
// question is not.
struct FormatNotChosen {
    FormatFileFault fault = FormatFileFault::Missing;
};

// Puts `format` in force: the serial settings' format and the choice of setup item 1.
void setSerialFormat(SerialSettings& serial, SetupState& setup, SerialFormat format);

// Reads the file; a missing, empty or invalid one brings the warning box and the question
// (or, when the question may not be asked, the box and FormatNotChosen).
void loadSerialFormat(const FormatFileContext& c);
// The warning box and the question; `fault` is what FormatNotChosen says of the file when
// the question may not be asked (the box is the same for both).
void askSerialFormat(const FormatFileContext& c, FormatFileFault fault = FormatFileFault::Missing);

}  // namespace orbi
