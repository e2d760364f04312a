#pragma once
// The serial transfer formats and the file OBFORMAT.TXT that keeps the format in force from
// one run to the next.

#include "records/serial_formats.h"

namespace orbi {

struct ProgramState;

constexpr const char* kSerialFormatFile = "OBFORMAT.TXT";

// Reads the file; a missing, empty or invalid one brings the warning box and the question.
void loadSerialFormat(ProgramState& s);
void askSerialFormat(ProgramState& s);

}  // namespace orbi
