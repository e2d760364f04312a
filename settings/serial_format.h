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
    bool may_ask = true;   // false in an unattended run: the question ends it (FormatNotChosen)
};

// A missing format file in a run nobody answers: the warning is shown, the question is not.
struct FormatNotChosen {};

// Puts `format` in force: the serial settings' format and the choice of setup item 1.
void setSerialFormat(SerialSettings& serial, SetupState& setup, SerialFormat format);

// Reads the file; a missing, empty or invalid one brings the warning box and the question
// (or, when the question may not be asked, the box and FormatNotChosen).
void loadSerialFormat(const FormatFileContext& c);
void askSerialFormat(const FormatFileContext& c);

}  // namespace orbi
