/*
 * Formats socket masks as text and writes them in reversed colours, restoring normal colours
 * before the line ends.
 */
#include "link/sockets.h"

#include "platform/screen.h"
#include "records/hex.h"

namespace orbi {

std::string socketEntries(int mask, const char* absent) {
    std::string out;
    for (int i = 1; i <= kSockets; ++i) {
        // The comma is added for absent sockets too, so positions hold: mask 5 with "-" gives "
        // 1,-, 3,-".
        if (i > 1) out += ",";
        if (hasSocket(mask, i)) {
            out += " ";
            // One digit character per socket, which works only while kSockets is at most 9.
            out += static_cast<char>('0' + i);
        } else {
            out += absent;
        }
    }
    return out;
}

int succeededSockets(std::string_view reply) {
    return static_cast<int>(parseHex(reply.substr(0, 2)).value);
}

void showSucceededSockets(TextScreen& screen, int succeeded, int selected) {
    // Equal masks leave the screen untouched, without even a line end.
    if (succeeded == selected) return;
    screen.endLine();
    screen.reverseColours();
    screen.write("SUCCEDED DEVICES IN SOCKETS : " + socketEntries(succeeded, " "));
    screen.normalColours();
    screen.endLine();
}

void showSelectedSockets(TextScreen& screen, int selected) {
    screen.endLine();
    screen.reverseColours();
    screen.write("SELECTED SOCKETS : " + socketEntries(selected, "-"));
    screen.normalColours();
    screen.endLine();
}

}  // namespace orbi
