#pragma once
// The program's numbered messages (1 to 65) and the one operation that shows them.

#include <array>
#include <string>

namespace orbi {

class TextScreen;

struct MessageTable {
    std::array<std::string, 66> texts;   // index 0 unused; numbers without a text are empty
    const std::string& text(int n) const;
};
MessageTable buildMessageTable();

struct Messages {
    MessageTable table = buildMessageTable();
    int error_number = 0;
    int last_message_shown = 0;
    bool quiet_messages = false;
    int command_index = 0;   // the command being run; 0 before the first one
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
