#include "link/sockets.h"

#include "records/hex.h"
#include "console/program_state.h"

namespace orbi {

namespace {
constexpr int kSockets = 4;
}  // namespace

std::string socketEntries(int mask, const char* absent) {
    std::string out;
    for (int i = 1; i <= kSockets; ++i) {
        if (i > 1) out += ",";
        if ((mask & (1 << (i - 1))) != 0) {
            out += " ";
            out += static_cast<char>('0' + i);
        } else {
            out += absent;
        }
    }
    return out;
}

void decodeSucceededSockets(ProgramState& s) {
    const std::string& reply = s.link.last_reply;
    s.succeeded_sockets = static_cast<int>(parseHex(reply.substr(0, 2)).value);
}

void showSucceededSockets(ProgramState& s) {
    if (s.succeeded_sockets == s.config.selected_sockets) return;
    TextScreen& screen = s.screen;
    screen.endLine();
    screen.reverseColours();
    screen.write("SUCCEDED DEVICES IN SOCKETS : " + socketEntries(s.succeeded_sockets, " "));
    screen.normalColours();
    screen.endLine();
}

void showSelectedSockets(ProgramState& s) {
    TextScreen& screen = s.screen;
    screen.endLine();
    screen.reverseColours();
    screen.write("SELECTED SOCKETS : " + socketEntries(s.config.selected_sockets, "-"));
    screen.normalColours();
    screen.endLine();
}

}  // namespace orbi
