#include "records/messages.h"

#include <utility>

#include "platform/screen.h"

namespace orbi {

namespace {

// Numbers missing here have no text.
const std::pair<int, const char*> kMessages[] = {
    {1, "TOO MANY PARAMETERS"},
    {2, "PARAMETER TOO LONG "},
    {3, "PARAMETER CHAR NOT HEX"},
    {4, "SYNTAX ERROR       "},
    {5, "COMMAND DOES NOT EXIST"},
    {6, "DEVICE.743 FILE ERROR"},
    {7, "DEVICE.743 FILE NOT FOUND"},
    {8, "USER RAM LIMITS OVERFLOW"},
    {9, "FILE NOT FOUND"},
    {10, "*** NOTHING FOUND ***"},
    {11, "BAD FILE NAME"},
    {12, "NO FILE NAME SPECIFIED"},
    {13, "DISK NOT READY"},
    {14, "DA or FAM are not correctly installed"},
    {15, "DISK FULL"},
    {16, "DISK WRITE PROTECT"},
    {18, "PROGRAMMER RAM ERROR"},
    {22, "PORT CHECKSUM ERROR"},
    {23, "PORT DATA DOES NOT CORRESPOND TO RAM DATA"},
    {27, "DEVICE NOT PROGRAMMABLE"},
    {28, "DEVICE DATA DOES NOT CORRESPOND WITH RAM DATA"},
    {29, "DEVICE NOT PROGRAMMABLE"},
    {30, "DEVICE NOT ERASED"},
    {34, "DEVICE ERROR"},
    {38, "PARAMETERS ERROR"},
    {39, "FAM IS NOT CORRECTLY INSERTED"},
    {40, "INCORRECT DA IS INSERTED"},
    {41, "DA IS NOT PROPERLY INSERTED"},
    {50, "OVER FLOW"},
    {51, "OUT OF MEMORY"},
    {52, "DIVISION BY ZERO"},
    {53, "DEVICE TIME OUT"},
    {54, "DEVICE FAULT"},
    {55, "INTERNAL ERROR"},
    {57, "COMMUNICATION BUFFER OVERFLOW"},
    {60, "DISK MEDIA ERROR"},
};

// The adapter messages, shown only during BLANK CHECK (index 0, which is also the index before
// the first command) and MOVE BLOCK RAM (index 14).
bool isAdapterMessage(int n) { return n == 14 || n == 39 || n == 41; }

}  // namespace

MessageTable buildMessageTable() {
    MessageTable t;
    for (const auto& [number, text] : kMessages) t.texts[static_cast<std::size_t>(number)] = text;
    return t;
}

const std::string& MessageTable::text(int n) const {
    static const std::string kNone;
    if (n < 1 || n >= static_cast<int>(texts.size())) return kNone;
    return texts[static_cast<std::size_t>(n)];
}

void reportError(Messages& m, TextScreen& screen) {
    const int n = m.error_number;
    // 0 means "no failure"; numbers outside the table have nothing to show.
    if (n < 1 || n >= static_cast<int>(m.table.texts.size())) return;

    // After message 7 or 14 in the same command, 39 and 41 are not shown.
    if ((n == 39 || n == 41) && (m.last_message_shown == 7 || m.last_message_shown == 14))
        return;
    if (isAdapterMessage(n)) {
        if (m.command_index != 0 && m.command_index != 14) return;
        // These are shown even while quiet_messages is on.
    } else if (m.quiet_messages) {
        return;
    }

    screen.endLine();
    screen.reverseColours();
    screen.write(" ");
    screen.write(m.table.text(n));
    screen.write(" ");
    screen.normalColours();
    m.last_message_shown = n;
    screen.endLine();
    screen.endLine();
}

}  // namespace orbi
